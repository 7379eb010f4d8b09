// The player's controls: play and pause, the definition frame, the slider's thumb, the
// swipe overlay's arrows, the buffering spinner, the wireless-route icon and the sixty
// frames of the loading slogan.

#include "Pictures.h"

#include <QConicalGradient>
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <string>

using namespace pictures;

namespace {

void playMark(QPainter& p, const QSizeF& s, const QColor& colour)
{
    const double w = s.width();
    const double h = s.height();
    QPainterPath triangle;
    triangle.moveTo(w * 0.3, h * 0.2);
    triangle.lineTo(w * 0.8, h * 0.5);
    triangle.lineTo(w * 0.3, h * 0.8);
    triangle.closeSubpath();
    // The pen has the fill's colour, so it isn't seen as a border. Its round joins soften the
    // triangle's corners and widen the shape by 0.75 points all round.
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(triangle);
}

void pauseMark(QPainter& p, const QSizeF& s, const QColor& colour)
{
    const double w = s.width();
    const double h = s.height();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The bars cover 0.28 to 0.43 and 0.57 to 0.72 of the width, mirrored about the middle. They
    // share the play triangle's span of 0.2 to 0.8 in height, so the two marks stand equally tall
    // when one replaces the other.
    p.drawRoundedRect(QRectF(w * 0.28, h * 0.2, w * 0.15, h * 0.6), 1.5, 1.5);
    p.drawRoundedRect(QRectF(w * 0.57, h * 0.2, w * 0.15, h * 0.6), 1.5, 1.5);
}

// The frame behind the definition's name.
void definitionFrame(QPainter& p, const QSizeF& s, const QColor& colour)
{
    p.setPen(QPen(colour, 1.0));
    p.setBrush(Qt::NoBrush);
    // In a 44-point button the frame runs from 11.5 to 32.5. The half points make the 1-point
    // stroke cover whole points, 11 to 12 at the top, which keeps it sharp.
    p.drawRoundedRect(QRectF(3.5, s.height() / 2 - 10.5, s.width() - 7, 21), 3, 3);
}

void thumb(QPainter& p, const QSizeF& s, const QColor& colour)
{
    const QPointF c(s.width() / 2, s.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    // The shadow is 1 point larger in radius than the disc and sits 0.6 lower, so 1.6 points show
    // below and 0.4 above. It has to be painted before the disc, and the gold dot after it.
    p.drawEllipse(c + QPointF(0, 0.6), s.width() / 2 - 1, s.height() / 2 - 1);
    p.setBrush(colour);
    p.drawEllipse(c, s.width() / 2 - 2, s.height() / 2 - 2);
    p.setBrush(kGold);
    p.drawEllipse(c, 2.2, 2.2);
}

// Two chevrons pointing the way of the seek.
void seekArrows(QPainter& p, const QSizeF& s, bool forward)
{
    const double w = s.width();
    const double h = s.height();
    p.setPen(roundPen(Qt::white, 3.2));
    for (int i = 0; i < 2; ++i) {
        // The second chevron starts 0.22 of the width after the first. Each is 0.18 wide, so the
        // pair spans 0.3 to 0.7 and is centred; the backward branch mirrors it by measuring from
        // the right edge.
        const double x = w * (0.3 + 0.22 * i);
        QPainterPath chevron;
        if (forward) {
            chevron.moveTo(x, h * 0.3);
            chevron.lineTo(x + w * 0.18, h * 0.5);
            chevron.lineTo(x, h * 0.7);
        } else {
            chevron.moveTo(w - x, h * 0.3);
            chevron.lineTo(w - x - w * 0.18, h * 0.5);
            chevron.lineTo(w - x, h * 0.7);
        }
        p.drawPath(chevron);
    }
}

// An arc fading from gold to nothing: it turns to show that data is awaited.
void spinner(QPainter& p, const QSizeF& s)
{
    const QRectF ring(4, 4, s.width() - 8, s.height() - 8);
    // The gradient starts at 90 degrees, the top, and turns anticlockwise, just as the arc does,
    // so the colour fades along the stroke. It is clear from 0.75 of a turn, 270 degrees, while
    // the arc goes on to 300: the tail vanishes before the stroke's end could show.
    QConicalGradient gradient(ring.center(), 90);
    gradient.setColorAt(0.0, QColor(kGold.red(), kGold.green(), kGold.blue(), 255));
    gradient.setColorAt(0.75, QColor(kGold.red(), kGold.green(), kGold.blue(), 0));
    gradient.setColorAt(1.0, QColor(kGold.red(), kGold.green(), kGold.blue(), 0));
    QPen pen(QBrush(gradient), 3.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(ring, 90 * 16, 300 * 16);
}

// A screen with waves rising from its foot: play on another screen.
void routeIcon(QPainter& p, const QSizeF& s, const QColor& colour)
{
    const double w = s.width();
    const double h = s.height();
    p.setPen(roundPen(colour, 1.4));
    p.setBrush(Qt::NoBrush);
    QPainterPath screen;
    // The outline is left open at the bottom between 0.28 and 0.72 of the width, the same span as
    // the foot's base. The foot's tip rises to 0.56 of the height, through that opening.
    screen.moveTo(w * 0.28, h * 0.72);
    screen.lineTo(w * 0.08, h * 0.72);
    screen.lineTo(w * 0.08, h * 0.08);
    screen.lineTo(w * 0.92, h * 0.08);
    screen.lineTo(w * 0.92, h * 0.72);
    screen.lineTo(w * 0.72, h * 0.72);
    p.drawPath(screen);
    QPainterPath foot;
    foot.moveTo(w * 0.5, h * 0.56);
    foot.lineTo(w * 0.72, h * 0.96);
    foot.lineTo(w * 0.28, h * 0.96);
    foot.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(foot);
}

// Frame n (1 to 60) of the loading slogan: the words in grey with a gold light
// sweeping across them once per cycle.
void sloganFrame(QPainter& p, const QSizeF& s, int n)
{
    const QString slogan = QStringLiteral("精彩即将呈现");
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(font);
    const QRectF box(QPointF(0, 0), s);
    // Spreads the 60 frames over -0.3 to 1.3: frame 1 gives -0.3, frame 30 about 0.49 and frame 60
    // gives 1.3. At both ends the light, 0.18 wide on either side, is wholly off the words, so the
    // cycle can start again without a jump.
    const double sweep = -0.3 + 1.6 * (n - 1) / 59.0;
    QLinearGradient light(0, 0, s.width(), 0);
    const QColor rest(150, 150, 150);
    light.setColorAt(0, rest);
    // Gradient positions must lie between 0 and 1, so the three stops of the light are clamped.
    // Stops that land on the same position replace one another.
    light.setColorAt(std::clamp(sweep - 0.18, 0.0, 1.0), rest);
    // The clamp alone would hold the gold at an edge while the light is still outside. Hence the
    // test: at a sweep of -0.1 this stop is grey, and so is the whole slogan.
    light.setColorAt(std::clamp(sweep, 0.0, 1.0), sweep >= 0 && sweep <= 1 ? kGold.lighter(125) : rest);
    light.setColorAt(std::clamp(sweep + 0.18, 0.0, 1.0), rest);
    light.setColorAt(1, rest);
    // Text is painted with the pen, so the gradient has to be the pen's brush to run through the
    // letters.
    p.setPen(QPen(QBrush(light), 1));
    p.drawText(box, Qt::AlignCenter, slogan);
}

std::vector<Picture> sloganFrames()
{
    // Picture keeps only a pointer to its name, so the strings are static and outlive this call.
    // Clearing them ends the names handed out before, which is why the function may be called only
    // once while its pictures are in use.
    static std::vector<std::string> names;
    names.clear();
    names.reserve(60);
    // Pads the number to two digits after the three zeros: 1 gives "00001" and 60 gives "00060".
    // All the names are made before the second loop takes pointers to them.
    for (int n = 1; n <= 60; ++n)
        names.push_back(QStringLiteral("000%1").arg(n, 2, 10, QLatin1Char('0')).toStdString());
    std::vector<Picture> frames;
    for (int n = 1; n <= 60; ++n)
        frames.push_back({names[size_t(n - 1)].c_str(), {84, 22},
                          [n](QPainter& p, const QSizeF& s) { sloganFrame(p, s, n); }});
    return frames;
}

}  // namespace

DRAW_PICTURES(player)
{
    std::vector<Picture> all = {
        {"btn_video_play_normal", {33, 33}, [](QPainter& p, const QSizeF& s) { playMark(p, s, Qt::white); }},
        {"btn_video_play_tap", {33, 33}, [](QPainter& p, const QSizeF& s) { playMark(p, s, kGold); }},
        {"btn_video_pause_normal", {33, 33}, [](QPainter& p, const QSizeF& s) { pauseMark(p, s, Qt::white); }},
        {"btn_video_pause_tap", {33, 33}, [](QPainter& p, const QSizeF& s) { pauseMark(p, s, kGold); }},
        {"btn_definition_normal", {44, 44}, [](QPainter& p, const QSizeF& s) { definitionFrame(p, s, kLight); }},
        {"btn_definition_tap", {44, 44}, [](QPainter& p, const QSizeF& s) { definitionFrame(p, s, kGold); }},
        {"track_thumb_normal", {17, 17}, [](QPainter& p, const QSizeF& s) { thumb(p, s, Qt::white); }},
        {"track_thumb_tap", {17, 17}, [](QPainter& p, const QSizeF& s) { thumb(p, s, QColor(235, 235, 235)); }},
        {"video_forward_bg", {55, 55}, [](QPainter& p, const QSizeF& s) { seekArrows(p, s, true); }},
        {"video_backward_bg", {55, 55}, [](QPainter& p, const QSizeF& s) { seekArrows(p, s, false); }},
        {"video_loading_indicator", {40, 40}, spinner},
        {"btn_airplay_normal", {21, 16}, [](QPainter& p, const QSizeF& s) { routeIcon(p, s, kLight); }},
    };
    // The frames belong to a temporary list that lives until the loop ends, so each can be moved
    // out, which saves copying its callable. With the twelve controls above this makes 72
    // pictures.
    for (Picture& frame : sloganFrames())
        all.push_back(std::move(frame));
    return all;
}
