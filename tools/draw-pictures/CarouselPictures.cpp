// The page dots of the carousels: a small round dot at rest and a gold bar for the lit
// page, both in a 12 x 6 point slot so that the lit dot takes an unlit dot's place.

#include "Pictures.h"

using namespace pictures;

DRAW_PICTURES(carousel)
{
    return {
        {"pagecontrol_dot_normal", {12, 6},
         [](QPainter& p, const QSizeF& s) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(255, 255, 255, 120));
             p.drawEllipse(QPointF(s.width() / 2, s.height() / 2), 2.75, 2.75);
         }},
        {"pagecontrol_dot_select", {12, 6},
         [](QPainter& p, const QSizeF& s) {
             p.setPen(Qt::NoPen);
             p.setBrush(kGold);
             p.drawRoundedRect(QRectF(0.25, 0.25, s.width() - 0.5, s.height() - 0.5), 2.75, 2.75);
         }},
    };
}
