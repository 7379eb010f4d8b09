// The arrow of the pull-to-refresh header and footer: it points down at rest (pull
// down) and is turned by the views for the other states.

#include "Pictures.h"

#include <QPainterPath>

using namespace pictures;

namespace {

const QColor kArrow(150, 150, 150);

void dragArrow(QPainter& p, const QSizeF& s)
{
    const double w = s.width();
    const double h = s.height();
    const double mid = w / 2;
    p.setPen(roundPen(kArrow, 1.8));
    p.drawLine(QPointF(mid, 1.5), QPointF(mid, h - 2.5));
    QPainterPath head;
    head.moveTo(mid - 5.5, h - 7.5);
    head.lineTo(mid, h - 1.8);
    head.lineTo(mid + 5.5, h - 7.5);
    p.drawPath(head);
    // A short tail cap so the arrow reads at 16 points.
    p.drawLine(QPointF(mid - 2.5, 1.5), QPointF(mid + 2.5, 1.5));
}

}  // namespace

DRAW_PICTURES(pull)
{
    return {{"pulledview_default_icon.bundle/bg_dragArrow", {16, 17}, dragArrow}};
}
