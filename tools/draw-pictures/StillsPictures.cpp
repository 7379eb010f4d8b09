// The stills' pictures: the photo browser's failure picture, the caption bar's shade,
// the saved check mark, the selection ticks, the toolbar's arrows and grid item, the
// stills grid's placeholder and the storyline button's arrow.

#include "Pictures.h"

#include <QLinearGradient>
#include <QPainterPath>

using namespace pictures;

namespace {

// A landscape picture frame with hills and a sun; broken adds a crack through it.
void pictureFrame(QPainter& p, const QRectF& frame, const QColor& colour, bool broken)
{
    // A tenth of the frame's width sets the pen, the corners and the sun, so the drawing keeps its
    // weight at any size. For the 80-point failure picture the frame is 57.6 wide, the unit 5.76
    // and the pen about 3.2.
    const double unit = frame.width() / 10;
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(colour, unit * 0.55));
    p.drawRoundedRect(frame, unit * 0.6, unit * 0.6);
    // The hills are left open and unfilled, so no ground line is drawn between their two feet.
    QPainterPath hills;
    hills.moveTo(frame.left() + unit * 0.6, frame.bottom() - unit * 1.2);
    hills.lineTo(frame.left() + unit * 3.4, frame.top() + frame.height() * 0.45);
    hills.lineTo(frame.left() + unit * 5.4, frame.bottom() - unit * 2.6);
    hills.lineTo(frame.left() + unit * 6.8, frame.top() + frame.height() * 0.58);
    hills.lineTo(frame.right() - unit * 0.6, frame.bottom() - unit * 1.2);
    p.drawPath(hills);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(frame.right() - unit * 2.4, frame.top() + unit * 2.2), unit * 0.9, unit * 0.9);
    if (broken) {
        // The crack runs in the background colour, cutting the frame in two.
        QPainterPath crack;
        // The crack starts and ends one unit outside the frame, so it cuts right through the
        // border's stroke at the top and the bottom.
        crack.moveTo(frame.left() + frame.width() * 0.55, frame.top() - unit);
        crack.lineTo(frame.left() + frame.width() * 0.47, frame.top() + frame.height() * 0.35);
        crack.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.58);
        crack.lineTo(frame.left() + frame.width() * 0.5, frame.bottom() + unit);
        // Clear mode erases to transparent whatever the pen's colour, so only the pen's width and
        // shape count here and the page behind shows through the crack. It relies on the target
        // image having an alpha channel, as the one made in main.cpp does.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, unit * 0.9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPath(crack);
        // Puts the normal mode back; otherwise whatever the caller draws next with this painter
        // would erase as well.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// The picture of a still that could not be loaded, on the black page.
void photoNone(QPainter& p, const QSizeF& s)
{
    // The fractions leave equal margins on opposite sides: 0.14 + 0.72 + 0.14 across and 0.22 +
    // 0.56 + 0.22 down.
    const QRectF frame(s.width() * 0.14, s.height() * 0.22, s.width() * 0.72, s.height() * 0.56);
    pictureFrame(p, frame, QColor(92, 92, 92), true);
}

// Black whose opacity grows downwards: none at the top, about 43% at 35 points of the 100-point
// picture and about 84% at the bottom. Nothing varies across, so a column one point wide holds the
// whole shade.
void shade(QPainter& p, const QSizeF& s)
{
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(0.35, QColor(0, 0, 0, 110));
    g.setColorAt(1, QColor(0, 0, 0, 215));
    p.fillRect(QRectF(QPointF(0, 0), s), g);
}

void checkmark(QPainter& p, const QSizeF& s)
{
    QPainterPath tick;
    // At 37 points the tick runs from about (5.9, 19.6) down to (14.8, 28.1) and up to (31.8,
    // 9.6), with a 3.7 pen.
    tick.moveTo(s.width() * 0.16, s.height() * 0.53);
    tick.lineTo(s.width() * 0.4, s.height() * 0.76);
    tick.lineTo(s.width() * 0.86, s.height() * 0.26);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(Qt::white, s.width() * 0.1));
    p.drawPath(tick);
}

// Both states use the same ring, so the mark does not shift when one picture replaces the other.
// At 44 points the ring spans 8.8 to 35.2 and the margin around it stays transparent. The off
// state is filled with translucent black, which keeps the white ring readable over a bright photo.
void selection(QPainter& p, const QSizeF& s, bool on)
{
    const QRectF ring(s.width() * 0.2, s.height() * 0.2, s.width() * 0.6, s.height() * 0.6);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(on ? kGold : QColor(0, 0, 0, 90));
    p.drawEllipse(ring);
    if (on) {
        QPainterPath tick;
        // The tick is placed from the ring's own edges, so it follows the ring if that is moved or
        // resized.
        tick.moveTo(ring.left() + ring.width() * 0.24, ring.center().y());
        tick.lineTo(ring.left() + ring.width() * 0.43, ring.bottom() - ring.height() * 0.27);
        tick.lineTo(ring.right() - ring.width() * 0.22, ring.top() + ring.height() * 0.3);
        p.setBrush(Qt::NoBrush);
        p.setPen(roundPen(Qt::white, 1.8));
        p.drawPath(tick);
    }
}

void arrow(QPainter& p, const QSizeF& s, bool left, bool outline)
{
    QPainterPath path;
    // x0 is the open end and x1 the tip; swapping them mirrors the arrow. At 24 points the left
    // arrow goes from x = 16.32 to its tip at 7.68.
    const double x0 = left ? s.width() * 0.68 : s.width() * 0.32;
    const double x1 = left ? s.width() * 0.32 : s.width() * 0.68;
    path.moveTo(x0, s.height() * 0.2);
    path.lineTo(x1, s.height() * 0.5);
    path.lineTo(x0, s.height() * 0.8);
    // The same three points give either a stroked chevron or, once closed, a solid triangle.
    if (outline) {
        p.setBrush(Qt::NoBrush);
        p.setPen(roundPen(Qt::white, 2));
    } else {
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
    }
    p.drawPath(path);
}

void gridItem(QPainter& p, const QSizeF& s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const double cell = s.width() * 0.2;
    const double gap = s.width() * 0.06;
    // Centres the block of three cells and two gaps. At 24 points a cell is 4.8 and a gap 1.44, so
    // the block is 17.28 wide and starts at 3.36.
    const double left = (s.width() - 3 * cell - 2 * gap) / 2;
    const double top = (s.height() - 3 * cell - 2 * gap) / 2;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(left + col * (cell + gap), top + row * (cell + gap), cell, cell));
}

// A thumbnail still to come: a dark tile with a faint picture frame.
void thumbnailPlaceholder(QPainter& p, const QSizeF& s)
{
    // The tile is filled edge to edge, so unlike the failure picture this one is opaque.
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, QColor(42, 42, 44));
    g.setColorAt(1, QColor(30, 30, 32));
    p.fillRect(QRectF(QPointF(0, 0), s), g);
    const QRectF frame(s.width() * 0.3, s.height() * 0.34, s.width() * 0.4, s.height() * 0.32);
    // The shared dim grey is lightened to stand out from the tile. The frame is asked for
    // unbroken: the crack would erase a hole through the tile as well.
    pictureFrame(p, frame, kDimmer.lighter(135), false);
}

// The storyline button's chevron pointing up: the wheel comes up from below.
void videoUp(QPainter& p, const QSizeF& s)
{
    QPainterPath chevron;
    chevron.moveTo(s.width() * 0.1, s.height() * 0.85);
    // The tip keeps 1.35 of the 9 points above it, enough for half of the 1.6 pen and its round
    // join.
    chevron.lineTo(s.width() * 0.5, s.height() * 0.15);
    chevron.lineTo(s.width() * 0.9, s.height() * 0.85);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(QColor(20, 20, 20), 1.6));
    p.drawPath(chevron);
}

}  // namespace

DRAW_PICTURES(stills)
{
    // Sizes are in points, and the writer scales the painter for 2x. A slash in a name puts the
    // picture in a subfolder, which the writer creates. The two grid names share one drawing.
    return {
        {"photoNone", {80, 64}, photoNone},
        {"shade_1_100", {1, 100}, shade},
        {"placeholder_95_95", {95, 95}, thumbnailPlaceholder},
        {"video_up", {17, 9}, videoUp},
        {"YqPhotoBrowser.bundle/images/Checkmark", {37, 37}, checkmark},
        {"YqPhotoBrowser.bundle/images/ImageSelectedOff", {44, 44}, [](QPainter& p, const QSizeF& s) { selection(p, s, false); }},
        {"YqPhotoBrowser.bundle/images/ImageSelectedOn", {44, 44}, [](QPainter& p, const QSizeF& s) { selection(p, s, true); }},
        {"YqPhotoBrowser.bundle/images/UIBarButtonItemArrowLeft", {24, 24}, [](QPainter& p, const QSizeF& s) { arrow(p, s, true, false); }},
        {"YqPhotoBrowser.bundle/images/UIBarButtonItemArrowRight", {24, 24}, [](QPainter& p, const QSizeF& s) { arrow(p, s, false, false); }},
        {"YqPhotoBrowser.bundle/images/UIBarButtonItemArrowOutlineLeft", {24, 24},
         [](QPainter& p, const QSizeF& s) { arrow(p, s, true, true); }},
        {"YqPhotoBrowser.bundle/images/UIBarButtonItemArrowOutlineRight", {24, 24},
         [](QPainter& p, const QSizeF& s) { arrow(p, s, false, true); }},
        {"YqPhotoBrowser.bundle/images/UIBarButtonItemGrid", {24, 24}, gridItem},
        {"YqPhotoBrowser.bundle/images/UIBarButtonItemGridiOS6", {24, 24}, gridItem},
    };
}
