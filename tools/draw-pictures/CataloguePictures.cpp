// The catalogue's pictures: the home bar's logo and buttons, the shades laid over
// posters and banners, the placeholders of every poster shape, the ranking's place
// badges and the shelf's play and detail buttons.

#include "Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

using namespace pictures;

namespace {

// The three colours rank the ribbons in badge(), which lightens and darkens them for its gradient,
// so they are middle tones rather than colours painted as they stand.
const QColor kBadgeRed(214, 72, 54);
const QColor kBadgeOrange(226, 128, 48);
const QColor kBadgeGrey(86, 86, 86);

// Rounds to the nearest whole pixel and holds the result at 1 or more, since setPixelSize takes an
// integer above zero. The logo asks for 44 * 0.62 = 27.28 and gets 27.
QFont font(double pixelSize, bool bold)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setBold(bold);
    return f;
}

void logo(QPainter& p, const QSizeF& s)
{
    // A gold disc with a play mark, then the name in gold letters.
    const double h = s.height();
    // The disc's side is 76% of the height, with 12% above and below. In the 44-point logo it runs
    // from y 5.28 to 38.72, so it scales with the height and not with the width.
    const QRectF disc(2, h * 0.12, h * 0.76, h * 0.76);
    QRadialGradient glow(disc.center(), disc.width() / 2);
    glow.setColorAt(0, kGold.lighter(125));
    glow.setColorAt(1, kGold.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(disc);
    QPainterPath play;
    const QPointF c = disc.center();
    // The mark's tip lies 1.05 r to the right of the centre and its back edge only 0.7 r to the
    // left. That brings the triangle's centre of mass near the disc's centre; with equal distances
    // the mark would look shifted to the left.
    const double r = disc.width() * 0.22;
    play.moveTo(c + QPointF(-r * 0.7, -r));
    play.lineTo(c + QPointF(r * 1.05, 0));
    play.lineTo(c + QPointF(-r * 0.7, r));
    play.closeSubpath();
    // The pen is still off from the disc, so the mark is filled without an outline.
    p.setBrush(QColor(17, 17, 17));
    p.drawPath(play);
    p.setPen(kGold);
    p.setFont(font(h * 0.62, true));
    p.drawText(QRectF(disc.right() + h * 0.22, 0, s.width() - disc.right(), h), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("VARN"));
}

// Draws an outlined head and an open curve for the shoulders. The brush must be empty, or drawPath
// would fill the area under the curve. The curve peaks at 0.675 of the height, below the head's
// lowest point at 0.53 in a square picture: 13.5 against 10.6 points at a size of 20.
void person(QPainter& p, const QSizeF& s, const QColor& color)
{
    const double w = s.width();
    p.setPen(roundPen(color, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w / 2, s.height() * 0.34), w * 0.19, w * 0.19);
    QPainterPath body;
    body.moveTo(w * 0.16, s.height() * 0.9);
    body.cubicTo(w * 0.18, s.height() * 0.6, w * 0.82, s.height() * 0.6, w * 0.84, s.height() * 0.9);
    p.drawPath(body);
}

void magnifier(QPainter& p, const QSizeF& s, const QColor& color)
{
    const double w = s.width();
    p.setPen(roundPen(color, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w * 0.44, s.height() * 0.44), w * 0.27, w * 0.27);
    // The handle starts just outside the lens. On the diagonal the ring's edge is at 0.44 + 0.27 *
    // 0.707 = 0.631, so a start at 0.64 meets the ring without entering the glass.
    p.drawLine(QPointF(w * 0.64, s.height() * 0.64), QPointF(w * 0.86, s.height() * 0.86));
}

void sliders(QPainter& p, const QSizeF& s, const QColor& color)
{
    const double w = s.width();
    const double h = s.height();
    p.setPen(roundPen(color, 1.7));
    // The two arrays are read by the same index: rows gives each line's height and knobs the place
    // of the knob along it, both as fractions of the picture.
    const double rows[] = {0.26, 0.5, 0.74};
    const double knobs[] = {0.66, 0.34, 0.58};
    for (int i = 0; i < 3; ++i) {
        const double y = h * rows[i];
        p.drawLine(QPointF(w * 0.12, y), QPointF(w * 0.88, y));
    }
    // The knobs come after the lines because their dark fill has to hide the stretch of line
    // beneath them. The coloured pen stays set and draws their rims.
    p.setBrush(QColor(17, 17, 17));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(w * knobs[i], h * rows[i]), w * 0.09, w * 0.09);
}

// A vertical shade from clear to dark, for stretching across a picture's width.
void shade(QPainter& p, const QSizeF& s, int darkest, bool topLine)
{
    // The dark gathers towards the bottom: half of the full alpha is reached at 55% of the height
    // and the rest over the last 45%. With darkest at 210 the stops are 0, 105 and 210.
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(0.55, QColor(0, 0, 0, darkest / 2));
    g.setColorAt(1, QColor(0, 0, 0, darkest));
    p.fillRect(QRectF(QPointF(0, 0), s), g);
    // The flag adds a half-point gold line along the lower edge, where the shade is darkest: y
    // 48.5 to 49 in the 49-point picture. It is painted after the shade so that it isn't dimmed.
    if (topLine)
        p.fillRect(QRectF(0, s.height() - 0.5, s.width(), 0.5), QColor(195, 160, 96, 90));
}

// A poster-shaped placeholder: a dark card with a film frame in its middle.
void placeholder(QPainter& p, const QSizeF& s)
{
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, QColor(42, 42, 44));
    g.setColorAt(1, QColor(30, 30, 32));
    p.fillRect(QRectF(QPointF(0, 0), s), g);
    // Everything in the middle is measured from the shorter side, so the film frame keeps its
    // proportions in upright and wide cards alike. At 93 x 128 side is 29.76 and the frame about
    // 36.9 x 26.8.
    const double side = qMin(s.width(), s.height()) * 0.32;
    const QRectF frame(s.width() / 2 - side * 0.62, s.height() / 2 - side * 0.45, side * 1.24, side * 0.9);
    p.setPen(Qt::NoPen);
    p.setBrush(kDimmer.lighter(125));
    p.drawRoundedRect(frame, side * 0.1, side * 0.1);
    p.setBrush(QColor(36, 36, 38));
    const double hole = side * 0.1;
    for (int i = 0; i < 4; ++i) {
        // Four holes have three gaps, hence the division by 3. The first hole starts 0.14 side
        // from the left edge and the last ends 0.14 side from the right edge, because the margins
        // and one hole's width are taken off before dividing.
        const double x = frame.left() + side * 0.14 + i * (frame.width() - side * 0.28 - hole) / 3;
        p.drawRect(QRectF(x, frame.top() + hole * 0.6, hole, hole * 0.8));
        // The bottom hole starts 1.4 holes above the edge and is 0.8 high, which leaves the same
        // 0.6 margin as at the top.
        p.drawRect(QRectF(x, frame.bottom() - hole * 1.4, hole, hole * 0.8));
    }
    QPainterPath play;
    const QPointF c = frame.center();
    const double r = side * 0.14;
    play.moveTo(c + QPointF(-r * 0.7, -r));
    play.lineTo(c + QPointF(r, 0));
    play.lineTo(c + QPointF(-r * 0.7, r));
    play.closeSubpath();
    p.setBrush(QColor(36, 36, 38));
    p.drawPath(play);
}

// A bookmark ribbon with the place number.
void badge(QPainter& p, const QSizeF& s, int place)
{
    // Place 1 is red, 2 and 3 are orange, and 4 onwards are grey.
    const QColor colour = place == 1 ? kBadgeRed : place <= 3 ? kBadgeOrange : kBadgeGrey;
    QPainterPath ribbon;
    const double w = s.width();
    const double h = s.height();
    ribbon.moveTo(0, 0);
    ribbon.lineTo(w, 0);
    ribbon.lineTo(w, h);
    // This point cuts the notch into the ribbon's foot, at 24.8 of 31 points in the ordinary
    // badge.
    ribbon.lineTo(w / 2, h * 0.8);
    ribbon.lineTo(0, h);
    ribbon.closeSubpath();
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, colour.lighter(112));
    g.setColorAt(1, colour.darker(110));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(ribbon);
    p.setPen(Qt::white);
    // Two digits get a smaller letter so that they fit the same width: 12 pixels for place 10
    // against 15 for place 9 in a badge 31 high. The text box stops at the notch, which centres
    // the number on the ribbon's solid part.
    p.setFont(font(place >= 10 ? h * 0.4 : h * 0.48, true));
    p.drawText(QRectF(0, 0, w, h * 0.8), Qt::AlignCenter, QString::number(place));
}

void bigBadge(QPainter& p, const QSizeF& s)
{
    // The ribbon has to come first, since its fill would cover the label. The label takes the band
    // from 6% to 26% of the height, above the number: y 3 to 13 of 50.
    badge(p, s, 1);
    p.setPen(QColor(255, 236, 200));
    p.setFont(font(s.height() * 0.16, true));
    p.drawText(QRectF(0, s.height() * 0.06, s.width(), s.height() * 0.2), Qt::AlignCenter, QStringLiteral("TOP"));
}

void playButton(QPainter& p, const QSizeF& s, bool tapped)
{
    // The inset of 1 leaves room for the outer half of the 1.3-point outline, 0.65.
    const QRectF disc(1, 1, s.width() - 2, s.height() - 2);
    p.setPen(QPen(QColor(255, 255, 255, tapped ? 255 : 220), 1.3));
    p.setBrush(tapped ? QColor(195, 160, 96, 230) : QColor(0, 0, 0, 120));
    p.drawEllipse(disc);
    QPainterPath play;
    const QPointF c = disc.center();
    const double r = disc.width() * 0.22;
    play.moveTo(c + QPointF(-r * 0.6, -r));
    play.lineTo(c + QPointF(r * 1.05, 0));
    play.lineTo(c + QPointF(-r * 0.6, r));
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(play);
}

void detailButton(QPainter& p, const QSizeF& s, bool tapped)
{
    // There is no outline here, so the inset of 2 is plain margin around the disc.
    const QRectF disc(2, 2, s.width() - 4, s.height() - 4);
    p.setPen(Qt::NoPen);
    p.setBrush(tapped ? QColor(195, 160, 96, 240) : QColor(0, 0, 0, 130));
    p.drawEllipse(disc);
    p.setBrush(Qt::white);
    // The size is a radius, and the centres lie 3.2 radii apart, which leaves 1.2 radii between
    // neighbouring dots. For a 25-point button the radius is 1.89 and the step about 6.05.
    const double dot = disc.width() * 0.09;
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(disc.center() + QPointF(i * dot * 3.2, 0), dot, dot);
}

}  // namespace

// The macro calls this function while the program's static objects are being set up, and
// Registration moves the list into registry(). Nothing is painted then: each entry only keeps a
// callable, which reads the palette when it is run.
DRAW_PICTURES(catalogue)
{
    std::vector<Picture> all = {
        {"logo", {130, 44}, logo},
        {"profile_btn_normal", {20, 20}, [](QPainter& p, const QSizeF& s) { person(p, s, kLight); }},
        {"profile_btn_tap", {20, 20}, [](QPainter& p, const QSizeF& s) { person(p, s, kGold); }},
        {"search_btn_normal", {20, 20}, [](QPainter& p, const QSizeF& s) { magnifier(p, s, kLight); }},
        {"search_btn_tap", {20, 20}, [](QPainter& p, const QSizeF& s) { magnifier(p, s, kGold); }},
        {"filter_btn_normal", {20, 20}, [](QPainter& p, const QSizeF& s) { sliders(p, s, kLight); }},
        {"filter_btn_tap", {20, 20}, [](QPainter& p, const QSizeF& s) { sliders(p, s, kGold); }},
        {"shade_1_49_line", {1, 49}, [](QPainter& p, const QSizeF& s) { shade(p, s, 210, true); }},
        {"shade_1_35", {1, 35}, [](QPainter& p, const QSizeF& s) { shade(p, s, 200, false); }},
        {"shade_1_65", {1, 65}, [](QPainter& p, const QSizeF& s) { shade(p, s, 220, false); }},
        {"placeholder_320_180", {320, 180}, placeholder},
        {"placeholer_93_128", {93, 128}, placeholder},
        {"placeholder_147_202.5", {147, 202.5}, placeholder},
        {"placeholder_117_66", {117, 66}, placeholder},
        {"special_topic_placeholder", {143, 80.5}, placeholder},
        {"top_1_big", {36, 50}, bigBadge},
        {"play_btn_posterview_normal", {30, 30}, [](QPainter& p, const QSizeF& s) { playButton(p, s, false); }},
        {"play_btn_posterview_tap", {30, 30}, [](QPainter& p, const QSizeF& s) { playButton(p, s, true); }},
        {"detail_btn_posterview_normal", {25, 25}, [](QPainter& p, const QSizeF& s) { detailButton(p, s, false); }},
        {"detail_btn_posterview_tap", {25, 25}, [](QPainter& p, const QSizeF& s) { detailButton(p, s, true); }},
    };
    // Place badges for the first twenty places.
    static const std::vector<std::string> names = [] {
        // Picture stores a bare char pointer, so the text has to live elsewhere for as long as the
        // pictures do. The static vector holds it, and it is complete before a pointer is taken;
        // growing it later could move the strings and break those pointers.
        std::vector<std::string> list;
        for (int place = 1; place <= 20; ++place)
            list.push_back("top_" + std::to_string(place));
        return list;
    }();
    for (int place = 1; place <= 20; ++place) {
        // Place 1 reads names[0]. The place is captured by value because the loop variable is gone
        // by the time the badge is drawn.
        all.push_back({names[size_t(place - 1)].c_str(), {22, 31},
                       [place](QPainter& p, const QSizeF& s) { badge(p, s, place); }});
    }
    return all;
}
