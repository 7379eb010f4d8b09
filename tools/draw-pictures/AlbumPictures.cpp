// The album page's pictures: the IMDb badge, the play buttons and their icons, the
// background placeholder, the purchase bar's buttons and strips, the follow button,
// the episode grid's free badge, the director badge and the review star.

#include "Pictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

using namespace pictures;

namespace {

const QColor kDarkGold(143, 121, 81);
const QColor kGrey(90, 90, 90);
const QColor kHairline(98, 86, 58);

// The size is in pixels and loses its fraction. Qt refuses a pixel size of zero or less, so
// callers must pass at least 1.
QFont font(double size, bool bold)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(int(size));
    f.setBold(bold);
    return f;
}

void imdbBadge(QPainter& p, const QSizeF& s)
{
    const QRectF outer(0.5, 0.5, s.width() - 1, s.height() - 1);
    p.setPen(QPen(QColor(226, 182, 34), 1));
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(outer, 3, 3);
    QPainterPath left;
    // The two shapes below overlap. Winding fill keeps the overlap solid, where the default
    // odd-even rule would leave a hole.
    left.setFillRule(Qt::WindingFill);
    left.addRoundedRect(QRectF(0, 0, s.width() / 2, s.height()), 3, 3);
    // Covers the right half of the gold block, 15 to 30 of 60, to square off its inner corners.
    // Only the corners on the badge's outer edge stay round.
    left.addRect(QRectF(s.width() / 4, 0, s.width() / 4, s.height()));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(226, 182, 34));
    p.drawPath(left.simplified());
    p.setPen(QColor(20, 20, 20));
    // The word fits the gold half whatever the font's widths.
    const QRectF half(0, 0, s.width() / 2, s.height());
    QFont label(QStringLiteral("DejaVu Sans"));
    label.setBold(true);
    label.setPixelSize(int(s.height() * 0.6));
    // Starts at 10 pixels for an 18-high badge (0.6 of the height, cut to a whole number) and
    // shrinks until the word is at most 26 wide. It stops at 5 pixels even if the word is still
    // too wide, so the loop ends with any font.
    while (label.pixelSize() > 5 && QFontMetricsF(label).horizontalAdvance(QStringLiteral("IMDb")) > half.width() - 4)
        label.setPixelSize(label.pixelSize() - 1);
    p.setFont(label);
    p.drawText(half, Qt::AlignCenter, QStringLiteral("IMDb"));
}

// A clapper board: the trailer button's icon.
void clapper(QPainter& p, const QSizeF& s, const QColor& color)
{
    p.setPen(roundPen(color, 1.2));
    p.setBrush(Qt::NoBrush);
    const QRectF board(1, s.height() * 0.38, s.width() - 2, s.height() * 0.55);
    p.drawRoundedRect(board, 1.2, 1.2);
    QPainterPath top;
    top.moveTo(1, s.height() * 0.38);
    // The raised arm hinges at the board's top left corner. In a 14-unit icon it climbs from y 5.3
    // to about 2.
    top.lineTo(s.width() - 2, s.height() * 0.14);
    p.drawPath(top);
    for (int i = 1; i <= 2; ++i) {
        // Two stripes divide the board's width into thirds, at x 5 and 9 for a 14-unit icon. Their
        // upper ends rise by 0.07 of the height per step to follow the arm's slope, and their feet
        // sit 2 units to the left on the board's edge.
        const double x = 1 + i * (s.width() - 2) / 3;
        p.drawLine(QPointF(x, s.height() * 0.34 - (i * 0.07 * s.height())), QPointF(x - 2, s.height() * 0.38));
    }
}

// A play triangle in a ring: the feature button's icon.
void playRing(QPainter& p, const QSizeF& s, const QColor& color)
{
    p.setPen(roundPen(color, 1.2));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(1, 1, s.width() - 2, s.height() - 2);
    p.drawEllipse(ring);
    QPainterPath play;
    const QPointF c = ring.center();
    // The point reaches 0.24 to the right but the back only 0.14 to the left, which puts the
    // triangle's centre of mass almost exactly on the ring's centre.
    play.moveTo(c + QPointF(-s.width() * 0.14, -s.height() * 0.22));
    play.lineTo(c + QPointF(s.width() * 0.24, 0));
    play.lineTo(c + QPointF(-s.width() * 0.14, s.height() * 0.22));
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(play);
}

void playButtonBackground(QPainter& p, const QSizeF& s, bool pressed)
{
    p.setPen(QPen(pressed ? kDarkGold : kHairline, 1));
    // Both fills are translucent, so what lies behind shows through: a faint white veil at rest, a
    // much darker one when pressed.
    p.setBrush(pressed ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 18));
    p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 4, 4);
}

void backgroundPlaceholder(QPainter& p, const QSizeF& s)
{
    QLinearGradient wash(0, 0, 0, s.height());
    wash.setColorAt(0, QColor(34, 34, 38));
    wash.setColorAt(0.6, QColor(24, 24, 27));
    wash.setColorAt(1, QColor(17, 17, 17));
    p.fillRect(QRectF(QPointF(0, 0), s), wash);
    // A faint reel where the picture will be.
    const QPointF c(s.width() / 2, s.height() * 0.3);
    p.setPen(QPen(QColor(52, 52, 56), 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(52, 52, 56));
    for (int i = 0; i < 5; ++i) {
        // Five holes 72 degrees apart, the first at the top because of the quarter turn
        // subtracted. They reach 18 + 6.5 = 24.5 from the centre, inside the ring's inner edge at
        // 32.
        const double angle = i * 2 * 3.14159265 / 5 - 3.14159265 / 2;
        p.drawEllipse(c + QPointF(std::cos(angle) * 18, std::sin(angle) * 18), 6.5, 6.5);
    }
    // The hub reuses the holes' brush and missing pen.
    p.drawEllipse(c, 3.5, 3.5);
}

void purchaseButton(QPainter& p, const QSizeF& s, bool pressed)
{
    QLinearGradient gold(0, 0, 0, s.height());
    if (pressed) {
        gold.setColorAt(0, QColor(163, 132, 76));
        gold.setColorAt(1, QColor(138, 110, 62));
    } else {
        gold.setColorAt(0, QColor(214, 181, 116));
        gold.setColorAt(1, QColor(190, 154, 90));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawRoundedRect(QRectF(0, 0, s.width(), s.height()), 4, 4);
    p.setPen(QPen(QColor(255, 255, 255, pressed ? 25 : 60), 1));
    // A highlight along the top edge, dimmed when pressed. It stops 4 units short of each side,
    // the corner radius, so it does not run past the rounded corners.
    p.drawLine(QPointF(4, 0.5), QPointF(s.width() - 4, 0.5));
}

// The strip at the page's foot once the film or the membership is the user's: a dark
// band with a gold rule and an emblem at the left.
void ownedStrip(QPainter& p, const QSizeF& s, bool membership)
{
    p.fillRect(QRectF(QPointF(0, 0), s), QColor(14, 14, 14));
    p.fillRect(QRectF(0, 0, s.width(), 0.5), kGold);
    // The 16-unit emblem is centred in the 26-high strip, with 5 above and below. It ends at x 28,
    // which leaves 6 before the text at 34.
    const QRectF emblem(12, 5, 16, 16);
    p.setPen(roundPen(kGold, 1.3));
    p.setBrush(Qt::NoBrush);
    if (membership) {
        QPainterPath crown;
        // The crown runs from the lower left over three peaks, the middle one highest at y 6 and
        // the outer two at 9, with dips at 13. Its body ends at 18, so the separate line at 21
        // reads as a band beneath it.
        crown.moveTo(emblem.left(), emblem.bottom() - 3);
        crown.lineTo(emblem.left(), emblem.top() + 4);
        crown.lineTo(emblem.left() + 4.5, emblem.top() + 8);
        crown.lineTo(emblem.center().x(), emblem.top() + 1);
        crown.lineTo(emblem.right() - 4.5, emblem.top() + 8);
        crown.lineTo(emblem.right(), emblem.top() + 4);
        crown.lineTo(emblem.right(), emblem.bottom() - 3);
        crown.closeSubpath();
        p.drawPath(crown);
        p.drawLine(QPointF(emblem.left(), emblem.bottom()), QPointF(emblem.right(), emblem.bottom()));
    } else {
        QPainterPath ticket;
        // Trimming 3 from top and bottom turns the square into a 16 by 10 ticket. The line down
        // its middle stops 2 units short of either edge.
        ticket.addRoundedRect(emblem.adjusted(0, 3, 0, -3), 2, 2);
        p.drawPath(ticket);
        p.drawLine(QPointF(emblem.center().x(), emblem.top() + 5), QPointF(emblem.center().x(), emblem.bottom() - 5));
    }
    // Text is drawn with the pen, so the emblem's stroke is replaced by a plain gold one.
    p.setPen(kGold);
    p.setFont(font(12, false));
    p.drawText(QRectF(34, 0, 120, s.height()), Qt::AlignVCenter | Qt::AlignLeft,
               membership ? QStringLiteral("VIP会员") : QStringLiteral("已购影片"));
}

void followBackground(QPainter& p, const QSizeF& s)
{
    p.setPen(QPen(QColor(203, 203, 203, 150), 1));
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 9, 9);
}

void plusOrMinus(QPainter& p, const QSizeF& s, bool plus)
{
    p.setPen(roundPen(kLight, 1.4));
    // Both signs share this bar, and the plus only adds the upright. The 1.5 margin holds half the
    // 1.4 stroke inside the picture.
    p.drawLine(QPointF(1.5, s.height() / 2), QPointF(s.width() - 1.5, s.height() / 2));
    if (plus)
        p.drawLine(QPointF(s.width() / 2, 1.5), QPointF(s.width() / 2, s.height() - 1.5));
}

// The free badge in an episode button's corner: a red corner with "免".
void freeBadge(QPainter& p, const QSizeF& s)
{
    QPainterPath corner;
    // The triangle covers the half of the picture above the diagonal from top left to bottom
    // right. The rest stays unpainted.
    corner.moveTo(0, 0);
    corner.lineTo(s.width(), 0);
    corner.lineTo(s.width(), s.height());
    corner.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(206, 72, 52));
    p.drawPath(corner);
    p.setPen(Qt::white);
    p.setFont(font(7, true));
    // The text box is the top right 58 percent of each side, about 10.4 units of 18. Centred
    // there, the 7-pixel character stays on the red side of the diagonal.
    p.drawText(QRectF(s.width() * 0.42, 0, s.width() * 0.58, s.height() * 0.58), Qt::AlignCenter,
               QStringLiteral("免"));
}

void directorBadge(QPainter& p, const QSizeF& s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    QPainterPath tag;
    tag.setFillRule(Qt::WindingFill);
    tag.addRoundedRect(QRectF(0, 0, s.width(), s.height()), 2, 2);
    // Squares off the top right corner and leaves the other three round. Winding fill again keeps
    // the overlap solid.
    tag.addRect(QRectF(s.width() - 3, 0, 3, 3));
    p.drawPath(tag.simplified());
    p.setPen(QColor(20, 20, 20));
    p.setFont(font(9, true));
    p.drawText(QRectF(0, 0, s.width(), s.height()), Qt::AlignCenter, QStringLiteral("导演"));
}

void star(QPainter& p, const QSizeF& s)
{
    QPainterPath path;
    // A five-pointed star reaches a full radius upwards but only about 0.81 of it downwards.
    // Lowering the centre by 0.4 evens the margins: in a 10-unit picture the star spans about 0.4
    // to 9.4.
    const QPointF c(s.width() / 2, s.height() / 2 + 0.4);
    for (int i = 0; i < 10; ++i) {
        // Even steps are the tips, odd ones the notches between them: radii 5 and about 2.2 at 10
        // units. Steps are 36 degrees apart, starting at the top.
        const double r = (i % 2 == 0) ? s.width() / 2 : s.width() / 4.6;
        const double angle = i * 3.14159265 / 5 - 3.14159265 / 2;
        const QPointF point = c + QPointF(std::cos(angle) * r, std::sin(angle) * r);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    p.drawPath(path);
}

}  // namespace

DRAW_PICTURES(album)
{
    // Functions that take just a painter and a size are listed directly. Those needing a colour or
    // state are wrapped in a lambda that fixes it, so paired entries share one drawing and differ
    // in that argument alone.
    return {
        {"IMDb", {60, 18}, imdbBadge},
        {"trailer_nor_icon", {14, 14}, [](QPainter& p, const QSizeF& s) { clapper(p, s, kLight); }},
        {"trailer_selected_icon", {14, 14}, [](QPainter& p, const QSizeF& s) { clapper(p, s, kGrey); }},
        {"issue_nor_icon", {14, 14}, [](QPainter& p, const QSizeF& s) { playRing(p, s, kGold); }},
        {"issue_selected_icon", {14, 14}, [](QPainter& p, const QSizeF& s) { playRing(p, s, kDarkGold); }},
        {"play_button_bg_normal", {20, 28}, [](QPainter& p, const QSizeF& s) { playButtonBackground(p, s, false); }},
        {"play_button_bg_selected", {20, 28}, [](QPainter& p, const QSizeF& s) { playButtonBackground(p, s, true); }},
        {"placeholder_320_568", {320, 568}, backgroundPlaceholder},
        {"purchase_btn", {20, 50}, [](QPainter& p, const QSizeF& s) { purchaseButton(p, s, false); }},
        {"purchase_btn_press", {20, 50}, [](QPainter& p, const QSizeF& s) { purchaseButton(p, s, true); }},
        {"purchase_btn_vip", {320, 26}, [](QPainter& p, const QSizeF& s) { ownedStrip(p, s, true); }},
        {"purchase_btn_buy", {320, 26}, [](QPainter& p, const QSizeF& s) { ownedStrip(p, s, false); }},
        {"follow_btn_bg", {24, 27}, followBackground},
        {"add_follow_icon_normal", {11, 11}, [](QPainter& p, const QSizeF& s) { plusOrMinus(p, s, true); }},
        {"cancel_follow_icon_normal", {11, 11}, [](QPainter& p, const QSizeF& s) { plusOrMinus(p, s, false); }},
        {"vido_free", {18, 18}, freeBadge},
        {"director_icon", {26, 14}, directorBadge},
        {"comment_star_icon", {10, 10}, star},
    };
}
