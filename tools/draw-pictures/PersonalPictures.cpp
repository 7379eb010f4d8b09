// The personal pages and the rest of the store: the profile header and default
// avatar, the menu icons and the row arrow, the my-films tab icons, the redeem page's
// scan button, the small membership badges, the coin icon, the profile buttons'
// background, the disabled purchase button and the film purchase page's card and
// result board.

#include "Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

using namespace pictures;

namespace {

// The light and deep golds are the two ends of the gradients for the coin and the member badge.
// The greys are the resting colours of the menu icons and of the tabs.
const QColor kGoldLight(236, 206, 142);
const QColor kGoldDeep(150, 114, 58);
const QColor kIcon(203, 203, 203);
const QColor kTab(93, 93, 93);

// The size is cut down to a whole number, not rounded: the badge's 11.5 * 0.78 = 8.97 gives 8. The
// argument must be at least 1, since nothing here guards against a size of zero.
QFont font(double pixels, bool bold)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(int(pixels));
    f.setBold(bold);
    return f;
}

// Paints from back to front: the dark ground, a gold glow, the seats and last the beam. Later
// layers are partly transparent and rely on what lies below them, so the order matters.
void header(QPainter& p, const QSizeF& s)
{
    QLinearGradient sky(0, 0, 0, s.height());
    sky.setColorAt(0, QColor(40, 34, 28));
    sky.setColorAt(0.55, QColor(26, 24, 26));
    sky.setColorAt(1, QColor(17, 17, 17));
    p.fillRect(QRectF(QPointF(0, 0), s), sky);
    // The glow's centre height and radius are in points, not fractions. Past the radius the
    // gradient goes on with its last colour, which is clear, so filling the whole picture leaves
    // the far corners as they were.
    QRadialGradient glow(QPointF(s.width() / 2, 108), 150);
    glow.setColorAt(0, QColor(195, 160, 96, 90));
    glow.setColorAt(1, QColor(195, 160, 96, 0));
    p.fillRect(QRectF(QPointF(0, 0), s), glow);
    // Seats of a cinema, row after row, fading into the page.
    p.setPen(Qt::NoPen);
    // Rows are laid from the bottom up, and each is smaller, fainter and shifted 7 points to the
    // right. In the 208-point header row 0 has y 190, seats 22 wide and alpha 90; row 3 has y 142,
    // seats 16 wide and alpha 36.
    for (int row = 0; row < 4; ++row) {
        const double y = s.height() - 18 - row * 16;
        const double w = 22 - row * 2;
        p.setBrush(QColor(0, 0, 0, 90 - row * 18));
        // The first row starts at -8, so its first seat is cut by the left edge, and the loop runs
        // until a seat would start beyond the right one. The row then looks continuous instead of
        // ending in a margin.
        for (double x = -8 + row * 7; x < s.width(); x += w + 6)
            p.drawRoundedRect(QRectF(x, y, w, 12), 4, 4);
    }
    // A beam from the projector.
    QPainterPath beam;
    beam.moveTo(s.width() - 18, 8);
    beam.lineTo(s.width() * 0.18, s.height() * 0.62);
    beam.lineTo(s.width() * 0.05, s.height() * 0.46);
    beam.closeSubpath();
    p.setBrush(QColor(255, 236, 190, 14));
    p.drawPath(beam);
}

// Heights are taken from the box's width too, so the box should be square. The body is an ellipse
// reaching 1.18 widths down, past the foot of the box, and the caller has to cut it off.
void person(QPainter& p, const QRectF& box, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double w = box.width();
    p.drawEllipse(QRectF(box.left() + w * 0.32, box.top() + w * 0.16, w * 0.36, w * 0.36));
    QPainterPath body;
    body.addEllipse(QRectF(box.left() + w * 0.14, box.top() + w * 0.58, w * 0.72, w * 0.6));
    p.drawPath(body);
}

void defaultPhoto(QPainter& p, const QSizeF& s)
{
    const QRectF r(QPointF(0, 0), s);
    QLinearGradient bg(0, 0, 0, s.height());
    bg.setColorAt(0, QColor(70, 66, 60));
    bg.setColorAt(1, QColor(44, 42, 40));
    QPainterPath circle;
    circle.addEllipse(r);
    // The circular clip must be set before anything is painted. It rounds the background and also
    // trims the shoulders, which in the 70-point picture would otherwise run on to y 82.6.
    p.setClipPath(circle);
    p.fillRect(r, bg);
    person(p, r, QColor(150, 140, 125));
}

// Sets the pen and also empties the brush, so that shapes drawn next are outlines. A caller that
// wants a filled part has to set a brush after this call, as myMovies does.
void strokeIcon(QPainter& p, const QColor& c, double width = 1.4)
{
    p.setPen(roundPen(c, width));
    p.setBrush(Qt::NoBrush);
}

// The coordinates are meant for a 20 x 20 picture and the size is ignored. A different size in the
// list would leave the icon as large as it is now; the same holds for the crown, records, card and
// gear.
void myMovies(QPainter& p, const QSizeF&)
{
    strokeIcon(p, kIcon);
    p.drawRoundedRect(QRectF(2.5, 4, 15, 12), 2, 2);
    // From here on the drawing is filled instead of stroked, so the mark gets no outline to
    // thicken it.
    p.setBrush(kIcon);
    p.setPen(Qt::NoPen);
    QPainterPath play;
    play.moveTo(8.5, 7.5);
    play.lineTo(13, 10);
    play.lineTo(8.5, 12.5);
    play.closeSubpath();
    p.drawPath(play);
}

void crownIcon(QPainter& p, const QSizeF&)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGoldLight);
    QPainterPath path;
    path.moveTo(2.5, 15);
    path.lineTo(3, 6);
    path.lineTo(7, 10);
    path.lineTo(10, 4);
    path.lineTo(13, 10);
    path.lineTo(17, 6);
    path.lineTo(17.5, 15);
    path.closeSubpath();
    p.drawPath(path);
    // The band starts at 15.8, which leaves 0.8 points clear under the crown's foot at 15.
    p.drawRoundedRect(QRectF(2.5, 15.8, 15, 1.8), 0.8, 0.8);
}

// All insets come from the width, so the rectangle should be square. At 16 points the inner ring
// is inset by 3.2 and its stroke is 1.44 wide. Both the menu's coin and the smaller profile coin
// are drawn here, which keeps them alike.
void coin(QPainter& p, const QRectF& r)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kGoldLight);
    g.setColorAt(1, kGoldDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(r);
    p.setPen(roundPen(QColor(90, 66, 30), r.width() * 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(r.width() * 0.2, r.width() * 0.2, -r.width() * 0.2, -r.width() * 0.2));
}

void coins(QPainter& p, const QSizeF& s)
{
    coin(p, QRectF(2, 2, s.width() - 4, s.height() - 4));
}

void records(QPainter& p, const QSizeF&)
{
    strokeIcon(p, kIcon);
    p.drawRoundedRect(QRectF(4, 2.5, 12, 15), 1.5, 1.5);
    for (double y : {7.0, 10.5, 14.0})
        p.drawLine(QPointF(7, y), QPointF(13, y));
}

void card(QPainter& p, const QSizeF&)
{
    strokeIcon(p, kIcon);
    p.drawRoundedRect(QRectF(2, 5, 16, 11), 2, 2);
    p.drawLine(QPointF(2, 8.5), QPointF(18, 8.5));
    p.drawLine(QPointF(5, 13), QPointF(9, 13));
}

void scanIcon(QPainter& p, const QSizeF& s, const QColor& c)
{
    const double m = s.width() * 0.15;
    const double e = s.width() * 0.22;
    const double w = s.width();
    // The stroke grows with the icon only above 25.2 points; at 20 and 22 the quotients are 1.11
    // and 1.22, so both use the minimum of 1.4.
    strokeIcon(p, c, std::max(1.4, s.width() / 18));
    for (const QPointF& corner : {QPointF(m, m), QPointF(w - m, m), QPointF(m, w - m), QPointF(w - m, w - m)}) {
        // Each corner's two arms must point inwards. A corner in the left or upper half gets a
        // positive offset, the others a negative one: at 20 points the corner (17, 3) has arms to
        // (12.6, 3) and (17, 7.4). The lower corners use the width, so the icon has to be square.
        const double dx = corner.x() < w / 2 ? e : -e;
        const double dy = corner.y() < w / 2 ? e : -e;
        p.drawLine(corner, corner + QPointF(dx, 0));
        p.drawLine(corner, corner + QPointF(0, dy));
    }
    p.drawLine(QPointF(m + 1, w / 2), QPointF(w - m - 1, w / 2));
}

void gear(QPainter& p, const QSizeF&)
{
    strokeIcon(p, kIcon);
    const QPointF c(10, 10);
    for (int i = 0; i < 8; ++i) {
        // Eight teeth stand 45 degrees apart. Each is a stroke from the rim at radius 5.5 out to
        // 8, so it touches the ring drawn afterwards.
        const double a = i * M_PI / 4;
        p.drawLine(c + QPointF(std::cos(a) * 5.5, std::sin(a) * 5.5), c + QPointF(std::cos(a) * 8, std::sin(a) * 8));
    }
    p.drawEllipse(c, 5.5, 5.5);
    p.drawEllipse(c, 2.2, 2.2);
}

// The tip lies at half the height, 1.5 points from the right edge. At 8 x 13 both strokes meet at
// (6.5, 6.5).
void arrow(QPainter& p, const QSizeF& s)
{
    strokeIcon(p, QColor(100, 100, 100), 1.5);
    p.drawLine(QPointF(1.5, 1.5), QPointF(s.width() - 1.5, s.height() / 2));
    p.drawLine(QPointF(s.width() - 1.5, s.height() / 2), QPointF(1.5, s.height() - 1.5));
}

void clockTab(QPainter& p, const QSizeF& s, const QColor& c)
{
    strokeIcon(p, c, 1.6);
    const QPointF m(s.width() / 2, s.height() / 2);
    // With its 1.6-point stroke the ring reaches 9.8 points from the centre, inside the 12
    // available in a 24-point tab.
    p.drawEllipse(m, 9, 9);
    p.drawLine(m, m + QPointF(0, -5.5));
    p.drawLine(m, m + QPointF(4, 2));
}

void heartTab(QPainter& p, const QSizeF& s, const QColor& c)
{
    strokeIcon(p, c, 1.6);
    QPainterPath heart;
    const double cx = s.width() / 2;
    // One closed outline in two mirrored curves: from the tip at the bottom up the left side to
    // the dip at 7.5, then down the right side to the tip. Only the horizontal place follows the
    // size; the heights suit a 24-point tab.
    heart.moveTo(cx, 19.5);
    heart.cubicTo(cx - 12, 11, cx - 7, 2.5, cx, 7.5);
    heart.cubicTo(cx + 7, 2.5, cx + 12, 11, cx, 19.5);
    p.drawPath(heart);
}

void ticketTab(QPainter& p, const QSizeF&, const QColor& c)
{
    strokeIcon(p, c, 1.6);
    QPainterPath ticket;
    ticket.moveTo(3, 6);
    ticket.lineTo(21, 6);
    ticket.lineTo(21, 10);
    // The arc starts at the top of a circle centred on (21, 12) and turns 180 degrees
    // anticlockwise, so it passes through (19, 12) and bites into the ticket. It begins exactly at
    // the current point (21, 10); otherwise arcTo would add a joining line.
    ticket.arcTo(QRectF(19, 10, 4, 4), 90, 180);
    ticket.lineTo(21, 18);
    ticket.lineTo(3, 18);
    ticket.lineTo(3, 14);
    // The matching bite on the left runs from the bottom of its circle, (3, 14), through (5, 12)
    // to (3, 10).
    ticket.arcTo(QRectF(1, 10, 4, 4), 270, 180);
    ticket.closeSubpath();
    p.drawPath(ticket);
    // The dashed pen is set only now, so that the ticket's outline stays solid.
    p.setPen(QPen(c, 1.2, Qt::DashLine));
    p.drawLine(QPointF(15, 7), QPointF(15, 17));
}

// One shape serves both badges. The flag picks the gradient and the letter colour together: dark
// brown on gold for a member, near black on grey otherwise.
void smallBadge(QPainter& p, const QSizeF& s, bool member)
{
    const QRectF r(QPointF(0, 0), s);
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, member ? kGoldLight : QColor(120, 120, 120));
    g.setColorAt(1, member ? kGoldDeep : QColor(80, 80, 80));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, 2.5, 2.5);
    p.setPen(member ? QColor(40, 28, 10) : QColor(30, 30, 30));
    p.setFont(font(s.height() * 0.78, true));
    p.drawText(r, Qt::AlignCenter, QStringLiteral("VIP"));
}

void resizableBg(QPainter& p, const QSizeF& s, bool tapped)
{
    p.setPen(QPen(QColor(52, 52, 52), 1));
    // Only the fill differs between the states; border and corners stay the same.
    p.setBrush(tapped ? QColor(40, 40, 40) : QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 3, 3);
}

void disabledPurchase(QPainter& p, const QSizeF& s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 96, 96));
    p.drawRoundedRect(QRectF(QPointF(0, 0), s), 3, 3);
}

void buyCard(QPainter& p, const QSizeF& s)
{
    QLinearGradient g(0, 0, s.width(), 0);
    g.setColorAt(0, kGoldLight);
    g.setColorAt(1, QColor(214, 182, 118));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(QRectF(QPointF(0, 0), s));
    // The tear line before the price.
    p.setPen(QPen(QColor(150, 114, 58, 160), 1, Qt::DashLine));
    // The line's place is fixed at 163 points from the left, which leaves 68 for the price in the
    // 231-point card. Anything laid over the card has to keep to the same split.
    p.drawLine(QPointF(163, 6), QPointF(163, s.height() - 6));
}

void resultBoard(QPainter& p, const QSizeF& s)
{
    p.setPen(QPen(QColor(58, 52, 42), 1));
    p.setBrush(QColor(28, 27, 26));
    p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 6, 6);
    p.setPen(QPen(QColor(195, 160, 96, 90), 1));
    // The rule lies 62 points down, whatever the board's height, and stops 16 points short of
    // either side.
    p.drawLine(QPointF(16, 62), QPointF(s.width() - 16, 62));
}

// The disc follows the size, but the tick and the cross use coordinates for 25 x 25. The cross
// runs from 8 to 17, which centres it on 12.5.
void resultIcon(QPainter& p, const QSizeF& s, bool success)
{
    p.setPen(Qt::NoPen);
    p.setBrush(success ? kGold : QColor(214, 92, 92));
    p.drawEllipse(QRectF(QPointF(0, 0), s));
    p.setPen(roundPen(QColor(20, 20, 20), 2.4));
    if (success) {
        p.drawLine(QPointF(6.5, 13), QPointF(11, 17.5));
        p.drawLine(QPointF(11, 17.5), QPointF(18.5, 8));
    } else {
        p.drawLine(QPointF(8, 8), QPointF(17, 17));
        p.drawLine(QPointF(17, 8), QPointF(8, 17));
    }
}

}  // namespace

DRAW_PICTURES(personal)
{
    return {
        {"profile_head_bg", {320, 208}, header},
        {"profile_photo_default", {70, 70}, defaultPhoto},
        {"icon_mymovies", {20, 20}, myMovies},
        {"icon_vip", {20, 20}, crownIcon},
        {"icon_movie_coins", {20, 20}, coins},
        {"icon_purchased_records", {20, 20}, records},
        {"icon_activatecard", {20, 20}, card},
        {"icon_scan", {20, 20}, [](QPainter& p, const QSizeF& s) { scanIcon(p, s, kIcon); }},
        {"icon_setting", {20, 20}, gear},
        {"arrow_right_icon", {8, 13}, arrow},
        {"btn_scaning_normal", {44, 44}, [](QPainter& p, const QSizeF&) {
             // Moves the origin so that the 22-point icon sits in the middle of the 44-point
             // button: (44 - 22) / 2 = 11 on each side. The icon is then given its own size, not
             // the button's.
             p.translate(11, 11);
             scanIcon(p, {22, 22}, kIcon);
         }},
        {"btn_scaning_tap", {44, 44}, [](QPainter& p, const QSizeF&) {
             p.translate(11, 11);
             scanIcon(p, {22, 22}, kGold);
         }},
        {"btn_watching_record_normal", {24, 24}, [](QPainter& p, const QSizeF& s) { clockTab(p, s, kTab); }},
        {"btn_watching_record_selected", {24, 24}, [](QPainter& p, const QSizeF& s) { clockTab(p, s, kGold); }},
        {"btn_attention_normal", {24, 24}, [](QPainter& p, const QSizeF& s) { heartTab(p, s, kTab); }},
        {"btn_attention_selected", {24, 24}, [](QPainter& p, const QSizeF& s) { heartTab(p, s, kGold); }},
        {"btn_purchased_normal", {24, 24}, [](QPainter& p, const QSizeF& s) { ticketTab(p, s, kTab); }},
        {"btn_purchased_selected", {24, 24}, [](QPainter& p, const QSizeF& s) { ticketTab(p, s, kGold); }},
        {"vip_small", {18.5, 11.5}, [](QPainter& p, const QSizeF& s) { smallBadge(p, s, true); }},
        {"vip_small_n", {18.5, 11.5}, [](QPainter& p, const QSizeF& s) { smallBadge(p, s, false); }},
        {"profile_coins_icon", {14, 14}, [](QPainter& p, const QSizeF& s) { coin(p, QRectF(QPointF(0.5, 0.5), s - QSizeF(1, 1))); }},
        {"profile_resizable_bg_normal", {12, 40}, [](QPainter& p, const QSizeF& s) { resizableBg(p, s, false); }},
        {"profile_resizable_bg_tap", {12, 40}, [](QPainter& p, const QSizeF& s) { resizableBg(p, s, true); }},
        {"purchase_disable", {20, 50}, disabledPurchase},
        {"buy_card_bg", {231, 52}, buyCard},
        {"buy_result", {291, 157}, resultBoard},
        {"buy_s", {25, 25}, [](QPainter& p, const QSizeF& s) { resultIcon(p, s, true); }},
        {"buy_f", {25, 25}, [](QPainter& p, const QSizeF& s) { resultIcon(p, s, false); }},
    };
}
