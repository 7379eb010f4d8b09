// The in-app browser's back and forward arrows (its toolbar and bar buttons).

#include "Pictures.h"

#include <QPainterPath>

using namespace pictures;

namespace {

// An open arrow head pointing left (or right), drawn inside the picture with room
// for the round pen.
void arrow(QPainter& p, const QSizeF& s, bool forward)
{
    p.setPen(roundPen(kLight, 2.2));
    const double inset = 2.0;
    const double tipX = forward ? s.width() - inset : inset;
    const double tailX = forward ? inset + 1.5 : s.width() - inset - 1.5;
    QPainterPath path;
    path.moveTo(tailX, inset);
    path.lineTo(tipX, s.height() / 2);
    path.lineTo(tailX, s.height() - inset);
    p.drawPath(path);
}

}  // namespace

DRAW_PICTURES(web)
{
    return {
        {"KPWebViewController.bundle/KPWebViewControllerBack", {12, 20},
         [](QPainter& p, const QSizeF& s) { arrow(p, s, false); }},
        {"KPWebViewController.bundle/KPWebViewControllerNext", {12, 20},
         [](QPainter& p, const QSizeF& s) { arrow(p, s, true); }},
    };
}
