// The search and filter pages: the search box and its icons, the history clock, the
// hot-word arrows, the no-result mark, the clear button, the separator line, the
// filter summary's marks, the poster shade and the poster placeholders.

#include "Pictures.h"

#include <QLinearGradient>
#include <QPainterPath>

using namespace pictures;

namespace {

// The common stroke and fill grey of this page's icons; the pressed clear button takes the shared
// gold instead.
const QColor kGrey(93, 93, 93);
const QColor kBox(34, 34, 34);
// Rising words are red and falling ones green, the reverse of the usual Western colouring.
const QColor kRise(214, 86, 66);
const QColor kFall(92, 158, 104);

// Every measure is a fraction of the shorter side, so the lens stays a circle in any picture,
// placed from the top left. At 14 points the pen is 1.68 wide, the lens runs from 1.4 to 9.52 and
// the handle from 8.68 to 12.6. The handle starts just outside the lens's centre line, and its
// round cap closes the small gap.
void magnifier(QPainter& p, const QSizeF& s, const QColor& color)
{
    const double side = std::min(s.width(), s.height());
    p.setPen(roundPen(color, side * 0.12));
    const QRectF lens(side * 0.1, side * 0.1, side * 0.58, side * 0.58);
    p.drawEllipse(lens);
    p.drawLine(QPointF(side * 0.62, side * 0.62), QPointF(side * 0.9, side * 0.9));
}

// The disc fills the whole picture and the cross is laid over it in near black. The cross takes
// both coordinates from the width, so it is centred only in a square picture: at 11 points it
// spans 3.52 to 7.48 each way.
void clearMark(QPainter& p, const QSizeF& s, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(QPointF(0, 0), s));
    p.setPen(roundPen(QColor(17, 17, 17), s.width() * 0.13));
    const double a = s.width() * 0.32;
    const double b = s.width() * 0.68;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(b, a), QPointF(a, b));
}

// The head takes half the height with its tip on the picture's edge. The stem takes 0.55 of the
// height, so it runs a little way into the head and no seam shows between the two antialiased
// shapes. At 9 by 10 pointing up, the head's base is at y = 5 and the stem starts at 4.5.
void arrow(QPainter& p, const QSizeF& s, const QColor& color, bool up)
{
    QPainterPath head;
    const double w = s.width();
    const double h = s.height();
    if (up) {
        head.moveTo(w / 2, 0);
        head.lineTo(w, h * 0.5);
        head.lineTo(0, h * 0.5);
    } else {
        head.moveTo(w / 2, h);
        head.lineTo(w, h * 0.5);
        head.lineTo(0, h * 0.5);
    }
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(head);
    const double stem = w * 0.36;
    p.drawRect(QRectF((w - stem) / 2, up ? h * 0.45 : 0, stem, h * 0.55));
}

void clock(QPainter& p, const QSizeF& s)
{
    const double side = std::min(s.width(), s.height());
    // The one-point inset keeps the outer half of the 1.4 pen inside the picture. At 17 by 16 the
    // face is 14 across and starts at (1.5, 1).
    const QRectF face((s.width() - side) / 2 + 1, (s.height() - side) / 2 + 1, side - 2, side - 2);
    p.setPen(roundPen(kGrey, 1.4));
    p.drawEllipse(face);
    p.drawLine(face.center(), face.center() + QPointF(0, -side * 0.28));
    p.drawLine(face.center(), face.center() + QPointF(side * 0.22, 0));
}

void posterPlaceholder(QPainter& p, const QSizeF& s)
{
    p.fillRect(QRectF(QPointF(0, 0), s), QColor(30, 30, 30));
    // A film frame in the middle, a third of the poster wide.
    const double w = s.width() / 3;
    const double h = w * 0.8;
    const QRectF frame((s.width() - w) / 2, (s.height() - h) / 2, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(kDimmer);
    p.drawRoundedRect(frame, w * 0.1, w * 0.1);
    // The holes are painted in the background's colour, so they look punched through although the
    // picture stays opaque.
    p.setBrush(QColor(30, 30, 30));
    const double hole = w * 0.1;
    for (int i = 0; i < 4; ++i) {
        // Spreads four holes evenly with the same margin of 0.6 of a hole above the first and
        // below the last: at i = 3 the hole starts 1.6 holes above the frame's bottom and is one
        // hole high.
        const double y = frame.top() + hole * 0.6 + i * (frame.height() - hole * 2.2) / 3;
        p.drawRect(QRectF(frame.left() + hole * 0.5, y, hole, hole));
        p.drawRect(QRectF(frame.right() - hole * 1.5, y, hole, hole));
    }
    QPainterPath play;
    const QPointF c = frame.center();
    play.moveTo(c + QPointF(-w * 0.1, -h * 0.16));
    play.lineTo(c + QPointF(w * 0.14, 0));
    play.lineTo(c + QPointF(-w * 0.1, h * 0.16));
    play.closeSubpath();
    p.setBrush(kDim);
    p.drawPath(play);
}

}  // namespace

DRAW_PICTURES(search)
{
    return {
        {"search_box", QSizeF(12, 28),
         [](QPainter& p, const QSizeF& s) {
             p.setPen(QPen(QColor(52, 52, 52), 1));
             p.setBrush(kBox);
             // The half-point inset puts the one-point border wholly inside the picture, on whole
             // pixels at 1x.
             p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 5, 5);
         }},
        {"search_btn", QSizeF(14, 14), [](QPainter& p, const QSizeF& s) { magnifier(p, s, kGrey); }},
        {"clear_btn", QSizeF(11, 11), [](QPainter& p, const QSizeF& s) { clearMark(p, s, kGrey); }},
        {"clear_pressed", QSizeF(11, 11), [](QPainter& p, const QSizeF& s) { clearMark(p, s, kGold); }},
        {"search_history", QSizeF(17, 16), [](QPainter& p, const QSizeF& s) { clock(p, s); }},
        {"trend_up", QSizeF(9, 10), [](QPainter& p, const QSizeF& s) { arrow(p, s, kRise, true); }},
        {"trend_down", QSizeF(9, 10), [](QPainter& p, const QSizeF& s) { arrow(p, s, kFall, false); }},
        {"no_result", QSizeF(16.5, 16.5),
         [](QPainter& p, const QSizeF& s) {
             magnifier(p, s, kGrey);
             p.setPen(roundPen(kGrey, 1.2));
             // The cross is centred in the lens, which spans 0.1 to 0.68 of the side: 0.28 and 0.5
             // lie equally far from its middle at 0.39.
             const double a = s.width() * 0.28;
             const double b = s.width() * 0.5;
             p.drawLine(QPointF(a, a), QPointF(b, b));
             p.drawLine(QPointF(b, a), QPointF(a, b));
         }},
        {"vip_line", QSizeF(4, 1), [](QPainter& p, const QSizeF& s) { p.fillRect(QRectF(QPointF(0, 0), s), QColor(40, 40, 40)); }},
        // com_btn_cancel_normal and com_btn_cancel_tap are the account forms' pictures, shared.
        {"retrieval_sep", QSizeF(20, 8),
         [](QPainter& p, const QSizeF& s) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(120, 120, 120));
             p.drawEllipse(QPointF(s.width() / 2, s.height() / 2), 1.5, 1.5);
         }},
        {"retrieval_pull", QSizeF(17, 9),
         [](QPainter& p, const QSizeF& s) {
             p.setPen(roundPen(kLight, 1.6));
             QPainterPath v;
             v.moveTo(2, 1.5);
             // The tip stops 1.5 above the lower edge, which leaves room for half of the 1.6 pen.
             v.lineTo(s.width() / 2, s.height() - 1.5);
             v.lineTo(s.width() - 2, 1.5);
             p.drawPath(v);
         }},
        // shade_1_35 and placeholder_147_202.5 are the catalogue's pictures, shared.
        {"search_ placeholder", QSizeF(86, 118), [](QPainter& p, const QSizeF& s) { posterPlaceholder(p, s); }},
    };
}
