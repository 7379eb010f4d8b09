// The store pages: the banner above the VIP and movie-coin tables, the membership
// badge (member and not), and the redeem-code card.

#include "Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

using namespace pictures;

namespace {

// The light and deep ends of the gold gradient that both the crown and the member's badge use.
const QColor kGoldLight(236, 206, 142);
const QColor kGoldDeep(150, 114, 58);
const QColor kNight(14, 14, 18);

QFont font(double pixels, bool bold)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    // A fraction is cut off, not rounded, and Qt needs a pixel size above zero, so pass at least
    // 1. The size is in the painter's units, so the text doubles with the 2x scale.
    f.setPixelSize(int(pixels));
    f.setBold(bold);
    return f;
}

// A five-pointed crown over a band.
void crown(QPainter& p, const QRectF& box, const QBrush& fill)
{
    // All points are fractions of the box. The crown's body ends at 0.78 of the height and the
    // band starts at 0.84, which leaves a thin gap between them.
    const double w = box.width();
    const double h = box.height();
    QPainterPath path;
    path.moveTo(box.left(), box.top() + h * 0.78);
    path.lineTo(box.left() + w * 0.04, box.top() + h * 0.22);
    path.lineTo(box.left() + w * 0.30, box.top() + h * 0.52);
    path.lineTo(box.left() + w * 0.50, box.top());
    path.lineTo(box.left() + w * 0.70, box.top() + h * 0.52);
    path.lineTo(box.left() + w * 0.96, box.top() + h * 0.22);
    path.lineTo(box.right(), box.top() + h * 0.78);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
    p.drawRoundedRect(QRectF(box.left(), box.top() + h * 0.84, w, h * 0.16), h * 0.05, h * 0.05);
}

// Painted from back to front, so the order of the steps matters. The crown, the glow, the rays'
// start and the texts have fixed places meant for 320 by 98; only the background, the rays' length
// and the film strip follow the size given.
void banner(QPainter& p, const QSizeF& s)
{
    QLinearGradient sky(0, 0, s.width(), s.height());
    sky.setColorAt(0, QColor(44, 36, 26));
    sky.setColorAt(0.45, QColor(24, 22, 24));
    sky.setColorAt(1, kNight);
    p.fillRect(QRectF(QPointF(0, 0), s), sky);

    // A spotlight behind the crown, and light falling across.
    QRadialGradient glow(QPointF(58, 49), 70);
    // The glow is centred at x = 58, the middle of the crown's box (34 + 48 / 2). It fades to the
    // same colour at zero opacity.
    glow.setColorAt(0, QColor(195, 160, 96, 120));
    glow.setColorAt(1, QColor(195, 160, 96, 0));
    p.fillRect(QRectF(QPointF(0, 0), s), glow);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        QPainterPath ray;
        // The rays start at x = 170, 216 and 262. Each is 22 wide, leans 60 to the left by the
        // bottom edge and is slightly brighter than the one before.
        const double x = 170 + i * 46;
        ray.moveTo(x, 0);
        ray.lineTo(x + 22, 0);
        ray.lineTo(x - 38, s.height());
        ray.lineTo(x - 60, s.height());
        ray.closeSubpath();
        p.setBrush(QColor(255, 236, 190, 10 + i * 4));
        p.drawPath(ray);
    }

    // A film strip along the bottom.
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRect(QRectF(0, s.height() - 12, s.width(), 12));
    p.setBrush(QColor(195, 160, 96, 70));
    // A hole every 14 points: at a width of 320 the last one starts at 312 and ends at 319, just
    // inside the edge.
    for (double x = 4; x < s.width(); x += 14)
        p.drawRoundedRect(QRectF(x, s.height() - 9, 7, 6), 1.5, 1.5);

    // The gradient is set in the banner's coordinates and reaches a little beyond the crown's box
    // (26 to 60), so the body and the band share one continuous run of colour.
    QLinearGradient gold(0, 24, 0, 64);
    gold.setColorAt(0, kGoldLight);
    gold.setColorAt(1, kGoldDeep);
    crown(p, QRectF(34, 26, 48, 34), gold);

    p.setPen(kGoldLight);
    p.setFont(font(22, true));
    p.drawText(QRectF(102, 20, 210, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("尊享会员特权"));
    p.setPen(QColor(203, 203, 203));
    p.setFont(font(12, false));
    p.drawText(QRectF(102, 52, 210, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("海量大片 · 高清画质 · 抢先观看"));
}

// A rounded badge with "VIP" cut out of it.
void badge(QPainter& p, const QSizeF& s, bool member)
{
    // The inset leaves room for half of the 1.2 border. Members get no border but the same box, so
    // both badges have the same size.
    const QRectF box(0.75, 0.75, s.width() - 1.5, s.height() - 1.5);
    if (member) {
        QLinearGradient fill(0, 0, 0, s.height());
        fill.setColorAt(0, kGoldLight);
        fill.setColorAt(1, kGoldDeep);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
    } else {
        p.setPen(QPen(QColor(96, 96, 96), 1.2));
        p.setBrush(QColor(52, 52, 52));
    }
    p.drawRoundedRect(box, 4, 4);
    // The letters are painted over the fill: dark brown on gold for a member, mid grey on dark
    // grey otherwise.
    p.setPen(member ? QColor(40, 28, 10) : QColor(130, 130, 130));
    p.setFont(font(12, true));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("VIP"));
}

void card(QPainter& p, const QSizeF& s)
{
    const QRectF box(0.75, 1.5, s.width() - 1.5, s.height() - 3);
    QLinearGradient fill(0, 0, s.width(), s.height());
    fill.setColorAt(0, QColor(92, 78, 52));
    fill.setColorAt(1, QColor(52, 44, 32));
    p.setPen(QPen(kGold, 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(box, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRect(QRectF(box.left(), box.top() + 4, box.width(), 3.5));
    p.setBrush(kGold);
    // The small block and the bar beside it share a middle line: 4 high from 7 above the bottom,
    // and 2 high from 6 above it.
    p.drawRoundedRect(QRectF(box.left() + 4, box.bottom() - 7, 9, 4), 1, 1);
    p.setBrush(QColor(195, 160, 96, 150));
    p.drawRect(QRectF(box.left() + 16, box.bottom() - 6, 12, 2));
}

}  // namespace

DRAW_PICTURES(store)
{
    // A width of 34.5 is exact only at 2x, where it gives 69 pixels; at 1x the writer rounds it to
    // whole pixels.
    return {
        {"vip_posterview", {320, 98}, banner},
        {"vip_icon", {34.5, 20}, [](QPainter& p, const QSizeF& s) { badge(p, s, true); }},
        {"vip_icon_n", {34.5, 20}, [](QPainter& p, const QSizeF& s) { badge(p, s, false); }},
        {"vip_card", {34.5, 20}, card},
    };
}
