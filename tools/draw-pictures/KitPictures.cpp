// The interface kit's bar buttons, empty-state artwork, button backgrounds and shadows.

#include "Pictures.h"

#include <QLinearGradient>
#include <QPainterPath>

using namespace pictures;

namespace {

// The 1.5-point inset keeps a 2-point stroke, which reaches 1 point either side, within the
// picture. At 9 x 17 the corners are (7.5, 1.5), (1.5, 8.5) and (7.5, 15.5). A single path makes
// the tip a join and not two loose ends. No brush is set here, so the open path stays unfilled
// only when the painter arrives without one, as a new QPainter does.
void chevron(QPainter& p, const QSizeF& s, const QColor& color)
{
    p.setPen(roundPen(color, 2.0));
    QPainterPath path;
    path.moveTo(s.width() - 1.5, 1.5);
    path.lineTo(1.5, s.height() / 2);
    path.lineTo(s.width() - 1.5, s.height() - 1.5);
    p.drawPath(path);
}

void cross(QPainter& p, const QSizeF& s, const QColor& color)
{
    p.setPen(roundPen(color, 2.0));
    p.drawLine(QPointF(2, 2), QPointF(s.width() - 2, s.height() - 2));
    p.drawLine(QPointF(s.width() - 2, 2), QPointF(2, s.height() - 2));
}

void share(QPainter& p, const QSizeF& s, const QColor& color)
{
    const double w = s.width();
    const double h = s.height();
    p.setPen(roundPen(color, 1.6));
    QPainterPath box;
    // The box is left open at the top between 0.32 and 0.68 of the width, which is where the
    // arrow's shaft passes through. Like the chevron, it needs a painter with an empty brush.
    box.moveTo(w * 0.32, h * 0.38);
    box.lineTo(w * 0.12, h * 0.38);
    box.lineTo(w * 0.12, h * 0.94);
    box.lineTo(w * 0.88, h * 0.94);
    box.lineTo(w * 0.88, h * 0.38);
    box.lineTo(w * 0.68, h * 0.38);
    p.drawPath(box);
    p.drawLine(QPointF(w / 2, h * 0.06), QPointF(w / 2, h * 0.66));
    QPainterPath head;
    head.moveTo(w * 0.3, h * 0.24);
    head.lineTo(w / 2, h * 0.05);
    head.lineTo(w * 0.7, h * 0.24);
    p.drawPath(head);
}

void noNetwork(QPainter& p, const QSizeF& s)
{
    // The dot's centre is also the centre of the three arcs. At 107 x 96 it is (53.5, 74.88), and
    // the radii of 17, 34 and 51 are fixed in points, so the arcs don't grow with the picture.
    const QPointF base(s.width() / 2, s.height() * 0.78);
    p.setPen(roundPen(kDim, 6));
    for (int i = 1; i <= 3; ++i) {
        const double r = 17.0 * i;
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 45 degrees and turning 90 centres each arc on the upright.
        p.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kDim);
    p.drawEllipse(base, 5, 5);
    // The slash, with a band of background colour so it reads over the arcs.
    p.setPen(roundPen(QColor(17, 17, 17), 11));
    p.drawLine(QPointF(s.width() * 0.24, s.height() * 0.1), QPointF(s.width() * 0.76, s.height() * 0.9));
    // The narrow stroke follows the wide dark one on the same line, leaving (11 - 5) / 2 = 3
    // points of dark on either side. In the other order the dark stroke would hide the slash.
    p.setPen(roundPen(kDim, 5));
    p.drawLine(QPointF(s.width() * 0.24, s.height() * 0.1), QPointF(s.width() * 0.76, s.height() * 0.9));
}

void filmStrip(QPainter& p, const QSizeF& s)
{
    const QRectF frame(s.width() * 0.14, s.height() * 0.12, s.width() * 0.72, s.height() * 0.76);
    p.setPen(Qt::NoPen);
    p.setBrush(kDim);
    p.drawRoundedRect(frame, 7, 7);
    // Sprocket holes down both sides.
    p.setBrush(QColor(17, 17, 17));
    const double holeW = 6;
    const double holeH = 5;
    for (int i = 0; i < 6; ++i) {
        // Six holes have five gaps. Taking 12 points of margin and one hole's height off first
        // puts the top hole 6 points below the frame's top and the last one's foot 6 points above
        // its bottom.
        const double y = frame.top() + 6 + i * (frame.height() - 12 - holeH) / 5;
        p.drawRoundedRect(QRectF(frame.left() + 4, y, holeW, holeH), 1.5, 1.5);
        p.drawRoundedRect(QRectF(frame.right() - 4 - holeW, y, holeW, holeH), 1.5, 1.5);
    }
    // The picture area with a play mark.
    const QRectF screen = frame.adjusted(15, 7, -15, -7);
    // The picture area is inset by 15 at the sides; the holes end 10 points in, so 5 points of
    // strip remain between them.
    p.setBrush(kDimmer);
    p.drawRoundedRect(screen, 3, 3);
    QPainterPath play;
    const QPointF c = screen.center();
    // The mark reaches 8 points left and 12 right of the centre, to balance the heavy back edge
    // against the thin tip.
    play.moveTo(c.x() - 8, c.y() - 11);
    play.lineTo(c.x() + 12, c.y());
    play.lineTo(c.x() - 8, c.y() + 11);
    play.closeSubpath();
    p.setBrush(kDim);
    p.drawPath(play);
}

void buttonBackground(QPainter& p, const QSizeF& s, const QColor& fill, const QColor& border)
{
    // A 1-point pen on a rectangle inset by 0.5 covers exactly the outermost point of the picture,
    // so the border is not cut. In the 11-point width, corners of radius 4 leave 2 straight points
    // between them.
    p.setPen(QPen(border, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 4, 4);
}

void topShadow(QPainter& p, const QSizeF& s)
{
    // The stops are fractions of the height, so both bar heights get the same fade: alpha falls to
    // 60 at 26.4 of 44 points, or 38.4 of 64.
    QLinearGradient gradient(0, 0, 0, s.height());
    gradient.setColorAt(0.0, QColor(0, 0, 0, 150));
    gradient.setColorAt(0.6, QColor(0, 0, 0, 60));
    gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(QPointF(0, 0), s), gradient);
}

}  // namespace

// Pairs for two states share one drawing function and differ only in the colours passed, so the
// shape can't shift when a button changes state. A change to such a function alters both pictures.
DRAW_PICTURES(kit)
{
    return {
        {"navi_back_normal", {9, 17}, [](QPainter& p, const QSizeF& s) { chevron(p, s, kLight); }},
        {"navi_back_tap", {9, 17}, [](QPainter& p, const QSizeF& s) { chevron(p, s, kGold); }},
        {"navi_back_close_normal", {16, 16}, [](QPainter& p, const QSizeF& s) { cross(p, s, kLight); }},
        {"navi_back_close_tap", {16, 16}, [](QPainter& p, const QSizeF& s) { cross(p, s, kGold); }},
        {"no_network_icon", {107, 96}, noNetwork},
        {"res_movie_icon", {107, 96}, filmStrip},
        {"vip_btn_nor", {11, 30},
         [](QPainter& p, const QSizeF& s) { buttonBackground(p, s, QColor(30, 30, 30), QColor(72, 72, 72)); }},
        {"vip_btn_sel", {11, 30},
         [](QPainter& p, const QSizeF& s) { buttonBackground(p, s, QColor(48, 44, 36), kGold); }},
        {"movie_nav_top_shadow_6", {320, 44}, topShadow},
        {"movie_nav_top_shadow_7", {320, 64}, topShadow},
        {"share_btn", {20, 20}, [](QPainter& p, const QSizeF& s) { share(p, s, kLight); }},
        {"share_btn_selected", {20, 20}, [](QPainter& p, const QSizeF& s) { share(p, s, kGold); }},
    };
}
