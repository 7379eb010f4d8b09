// The account screens' pictures: the application icon, the sign-on buttons (WeChat,
// QQ, Weibo; plain glyphs of our own), the share sheet's entries, the form buttons'
// backgrounds, the big-screen confirmation picture and the scanner's box and line.

#include "Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

using namespace pictures;

namespace {

// The resting badge fill. chatGlyph also uses it for the dots, so that they look cut through the
// bubble.
const QColor kPanel(40, 40, 44);
const QColor kInk(24, 24, 26);
const QColor kGoldDark(155, 124, 68);

// A round badge: outlined at rest, filled when pressed; glyph draws in the given colour.
void badge(QPainter& p, const QSizeF& s, bool pressed, const std::function<void(QPainter&, const QColor&)>& glyph)
{
    // The inset of 2 keeps the outline inside the picture: half of the 1.6 stroke, 0.8, falls
    // outside the circle.
    const QRectF circle(2, 2, s.width() - 4, s.height() - 4);
    p.setPen(roundPen(kGold, 1.6));
    p.setBrush(pressed ? kGold : kPanel);
    p.drawEllipse(circle);
    // Drawn last, over the disc. The badge's pen and brush are still set here, so a glyph must
    // choose its own.
    glyph(p, pressed ? kInk : kGold);
}

// Fills a rounded speech bubble with its tail at the lower left. It leaves the painter with no
// pen, which chatGlyph relies on for its dots.
void bubble(QPainter& p, const QColor& c, const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(r, r.height() * 0.45, r.height() * 0.45);
    QPainterPath tail;
    // The tail starts 2 units inside the bubble so the shapes overlap, and united() merges them
    // into one outline. For chatGlyph at 50 by 50 the bubble's bottom is at 32 and the tail's tip
    // at about 36.8.
    tail.moveTo(r.left() + r.width() * 0.22, r.bottom() - 2);
    tail.lineTo(r.left() + r.width() * 0.12, r.bottom() + r.height() * 0.28);
    tail.lineTo(r.left() + r.width() * 0.42, r.bottom() - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path.united(tail));
}

void chatGlyph(QPainter& p, const QColor& c, const QSizeF& s)
{
    const double w = s.width();
    const double h = s.height();
    bubble(p, c, QRectF(w * 0.24, h * 0.3, w * 0.52, h * 0.34));
    // The dots take the colour of the disc behind the bubble: panel when the glyph is gold, gold
    // when it is ink. This depends on badge passing exactly kGold for the resting state.
    p.setBrush(c == kGold ? kPanel : kGold);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(w * (0.37 + 0.13 * i), h * 0.47), w * 0.035, w * 0.035);
}

void letters(QPainter& p, const QColor& c, const QSizeF& s, const QString& text, double size)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // A pixel size ties the text to the picture's own units rather than to the device's
    // resolution. Fractions are cut off.
    font.setPixelSize(int(size));
    font.setBold(true);
    p.setFont(font);
    p.setPen(c);
    p.drawText(QRectF(0, 0, s.width(), s.height()), Qt::AlignCenter, text);
}

void personGlyph(QPainter& p, const QColor& c, const QSizeF& s)
{
    const double w = s.width();
    const double h = s.height();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The figure stands left of centre to leave room for the bubble. At 50 by 50 the head ends at
    // y 25 and the shoulders peak at about 27.8, so a small gap separates them.
    p.drawEllipse(QPointF(w * 0.42, h * 0.4), w * 0.1, w * 0.1);
    QPainterPath body;
    body.moveTo(w * 0.24, h * 0.72);
    body.cubicTo(w * 0.26, h * 0.5, w * 0.58, h * 0.5, w * 0.6, h * 0.72);
    body.closeSubpath();
    p.drawPath(body);
    bubble(p, c, QRectF(w * 0.56, h * 0.26, w * 0.2, h * 0.13));
}

void ringGlyph(QPainter& p, const QColor& c, const QSizeF& s)
{
    const QPointF centre(s.width() / 2, s.height() / 2);
    const double r = s.width() * 0.2;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        QColor dot = c;
        // Opacity climbs from 0.45 to 0.90 over the six dots, which makes the ring seem to turn.
        // As y grows downwards, the dots run clockwise from the right.
        dot.setAlphaF(0.45 + 0.09 * i);
        p.setBrush(dot);
        const double angle = i * M_PI / 3;
        p.drawEllipse(centre + QPointF(r * std::cos(angle), r * std::sin(angle)), s.width() * 0.07, s.width() * 0.07);
    }
}

void buttonBackground(QPainter& p, const QSizeF& s, const QColor& top, const QColor& bottom, const QColor& edge)
{
    QLinearGradient fill(0, 0, 0, s.height());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // The half-unit inset centres the 1-wide edge so that the whole stroke lies inside the
    // picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 4, 4);
}

Picture signOn(const char* name, bool pressed, std::function<void(QPainter&, const QColor&, const QSizeF&)> glyph)
{
    // pressed and glyph are captured by value because the returned picture runs this function
    // after signOn has ended. The inner lambda may capture by reference, since badge calls it
    // before returning. It also supplies the size that badge does not pass on.
    return Picture{name, QSizeF(50, 50), [pressed, glyph](QPainter& p, const QSizeF& s) {
                       badge(p, s, pressed, [&](QPainter& painter, const QColor& c) { glyph(painter, c, s); });
                   }};
}

}  // namespace

DRAW_PICTURES(account)
{
    auto chat = [](QPainter& p, const QColor& c, const QSizeF& s) { chatGlyph(p, c, s); };
    auto qq = [](QPainter& p, const QColor& c, const QSizeF& s) { letters(p, c, s, QStringLiteral("QQ"), 15); };
    auto weibo = [](QPainter& p, const QColor& c, const QSizeF& s) { letters(p, c, s, QStringLiteral("微博"), 13); };
    auto person = [](QPainter& p, const QColor& c, const QSizeF& s) { personGlyph(p, c, s); };
    auto ring = [](QPainter& p, const QColor& c, const QSizeF& s) { ringGlyph(p, c, s); };
    // Each entry gives a name, a size and a drawing function. Several functions use fixed
    // coordinates that suit only the size beside them, so changing a size means reworking its
    // drawing.
    return {
        {"AppIcon60x60", QSizeF(60, 60),
         [](QPainter& p, const QSizeF& s) {
             QLinearGradient fill(0, 0, 0, s.height());
             fill.setColorAt(0, QColor(46, 42, 38));
             fill.setColorAt(1, QColor(18, 18, 20));
             p.setPen(Qt::NoPen);
             p.setBrush(fill);
             p.drawRoundedRect(QRectF(0, 0, s.width(), s.height()), 13, 13);
             // A film frame with a play mark.
             p.setPen(roundPen(kGold, 2.2));
             p.setBrush(Qt::NoBrush);
             // The frame spans 12 to 48 and 16 to 44, so its centre is that of the 60 by 60 icon.
             p.drawRoundedRect(QRectF(12, 16, 36, 28), 4, 4);
             p.setPen(Qt::NoPen);
             p.setBrush(kGold);
             // Perforations start at x 15, 23.5, 32 and 40.5. The rows end at y 14 and begin at y
             // 46, just clear of the frame's stroke, which reaches 14.9 and 45.1.
             for (int i = 0; i < 4; ++i) {
                 p.drawRect(QRectF(15 + i * 8.5, 11, 4, 3));
                 p.drawRect(QRectF(15 + i * 8.5, 46, 4, 3));
             }
             QPainterPath play;
             play.moveTo(26, 23);
             play.lineTo(37, 30);
             play.lineTo(26, 37);
             play.closeSubpath();
             p.drawPath(play);
         }},
        signOn("wx_icon_normal", false, chat),
        signOn("wx_icon_selected", true, chat),
        signOn("qq_icon_normal", false, qq),
        signOn("qq_icon_selected", true, qq),
        signOn("wb_icon_normal", false, weibo),
        signOn("wb_icon_selected", true, weibo),
        signOn("weixin_btn", false, person),
        signOn("friends_weixin_btn", false, ring),
        {"com_btn_normal", QSizeF(12, 30),
         [](QPainter& p, const QSizeF& s) { buttonBackground(p, s, QColor(214, 180, 114), kGold, kGoldDark); }},
        {"com_btn_tap", QSizeF(12, 30),
         [](QPainter& p, const QSizeF& s) { buttonBackground(p, s, kGoldDark, QColor(130, 102, 54), kGoldDark); }},
        {"com_btn_cancel_normal", QSizeF(12, 30),
         [](QPainter& p, const QSizeF& s) { buttonBackground(p, s, QColor(66, 66, 68), QColor(56, 56, 58), QColor(80, 80, 82)); }},
        {"com_btn_cancel_tap", QSizeF(12, 30),
         [](QPainter& p, const QSizeF& s) { buttonBackground(p, s, QColor(44, 44, 46), QColor(38, 38, 40), QColor(70, 70, 72)); }},
        {"confrim_login", QSizeF(120, 91),
         [](QPainter& p, const QSizeF& s) {
             // A big screen on its stand with a phone before it.
             p.setPen(roundPen(kLight, 2.4));
             p.setBrush(QColor(34, 34, 38));
             p.drawRoundedRect(QRectF(6, 4, s.width() - 12, 62), 5, 5);
             p.drawLine(QPointF(s.width() / 2 - 18, 84), QPointF(s.width() / 2 + 18, 84));
             // The stand starts at 66, where the screen ends (4 + 62), and meets its foot at 84.
             p.drawLine(QPointF(s.width() / 2, 66), QPointF(s.width() / 2, 84));
             p.setPen(roundPen(kGold, 4));
             QPainterPath tick;
             tick.moveTo(44, 35);
             tick.lineTo(55, 46);
             tick.lineTo(76, 23);
             // Qt also fills an open path, as if its ends were joined. The brush is still the
             // screen's own colour, so that filled triangle does not show.
             p.drawPath(tick);
             p.setPen(roundPen(kGold, 2));
             p.setBrush(kInk);
             // The opaque phone overlaps the screen's lower right corner and must be drawn after
             // it. Its bottom edge, 44 + 40 = 84, is level with the stand's foot.
             p.drawRoundedRect(QRectF(88, 44, 22, 40), 4, 4);
             p.drawLine(QPointF(96, 79), QPointF(102, 79));
         }},
        {"scanbox_bg", QSizeF(230, 230),
         [](QPainter& p, const QSizeF& s) {
             p.setPen(QPen(QColor(255, 255, 255, 70), 1));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1));
             // Square caps extend each arm by 2, half the pen's width, so two arms meeting at a
             // corner fill it without a notch.
             p.setPen(QPen(kGold, 4, Qt::SolidLine, Qt::SquareCap));
             const double l = 22;
             // w and h are the far corners' coordinates, not lengths: 228 in a 230 box, inset by
             // half the pen like the 2.0 at the near corners.
             const double w = s.width() - 2;
             const double h = s.height() - 2;
             // dx and dy point inwards from each corner. The top right one, (228, 2) with -1 and
             // 1, draws its arms to x 206 and to y 24.
             for (const auto& [x, y, dx, dy] : {std::tuple{2.0, 2.0, 1.0, 1.0}, std::tuple{w, 2.0, -1.0, 1.0},
                                                  std::tuple{2.0, h, 1.0, -1.0}, std::tuple{w, h, -1.0, -1.0}}) {
                 p.drawLine(QPointF(x, y), QPointF(x + dx * l, y));
                 p.drawLine(QPointF(x, y), QPointF(x, y + dy * l));
             }
         }},
        {"scan_light", QSizeF(262, 7.5),
         [](QPainter& p, const QSizeF& s) {
             QLinearGradient across(0, 0, s.width(), 0);
             // The ends keep the gold's hue at zero alpha, so only the opacity changes along the
             // line.
             QColor clear = kGold;
             clear.setAlpha(0);
             across.setColorAt(0, clear);
             across.setColorAt(0.5, kGold);
             across.setColorAt(1, clear);
             p.setPen(Qt::NoPen);
             p.setBrush(across);
             // The flat ellipse fills the middle half of the height, 1.875 to 5.625 of 7.5, and
             // tapers towards both ends.
             p.drawEllipse(QRectF(0, s.height() * 0.25, s.width(), s.height() * 0.5));
         }},
    };
}
