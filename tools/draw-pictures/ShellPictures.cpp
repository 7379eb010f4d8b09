// The start-up's pictures: the local launch images (a tall one and the 568-point one)
// and the launch picture's countdown digits.

#include "Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

using namespace pictures;

namespace {

QFont font(double pixelSize, bool bold)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setBold(bold);
    return f;
}

// A gold disc with a play mark, centred at c.
void mark(QPainter& p, const QPointF& c, double radius)
{
    QRadialGradient disc(c - QPointF(radius * 0.3, radius * 0.3), radius * 1.4);
    disc.setColorAt(0, QColor(232, 202, 140));
    disc.setColorAt(1, kGold.darker(125));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(c, radius, radius);
    QPainterPath play;
    play.moveTo(c + QPointF(-radius * 0.28, -radius * 0.42));
    play.lineTo(c + QPointF(radius * 0.46, 0));
    play.lineTo(c + QPointF(-radius * 0.28, radius * 0.42));
    play.closeSubpath();
    p.setBrush(QColor(24, 22, 20));
    p.drawPath(play);
}

// The splash: a dark hall with a faint beam from the top, the mark and the name in the
// middle, and the brand row in the lowest 93 points, which stays visible under the
// day's picture.
void launchImage(QPainter& p, const QSizeF& s)
{
    const double w = s.width();
    const double h = s.height();
    QLinearGradient hall(0, 0, 0, h);
    hall.setColorAt(0, QColor(30, 28, 34));
    hall.setColorAt(0.6, QColor(14, 13, 16));
    hall.setColorAt(1, QColor(8, 8, 9));
    p.fillRect(QRectF(0, 0, w, h), hall);
    QRadialGradient beam(QPointF(w / 2, -h * 0.05), h * 0.6);
    beam.setColorAt(0, QColor(255, 236, 200, 46));
    beam.setColorAt(1, QColor(255, 236, 200, 0));
    p.fillRect(QRectF(0, 0, w, h), beam);

    const double centreY = (h - 93) * 0.42;
    mark(p, QPointF(w / 2, centreY), 30);
    p.setPen(QColor(236, 224, 200));
    p.setFont(font(26, true));
    p.drawText(QRectF(0, centreY + 42, w, 36), Qt::AlignCenter, QStringLiteral("栎川影院"));
    p.setPen(QColor(200, 200, 200, 150));
    p.setFont(font(12, false));
    p.drawText(QRectF(0, centreY + 80, w, 20), Qt::AlignCenter, QStringLiteral("VARN VIDEO"));

    // Foot: a hairline, the small mark, the name and the slogan.
    const double top = h - 93;
    p.fillRect(QRectF(0, top, w, 93), QColor(12, 12, 13));
    p.fillRect(QRectF(w * 0.1, top, w * 0.8, 0.5), QColor(255, 255, 255, 30));
    const double rowY = top + 46;
    const double left = w / 2 - 78;
    mark(p, QPointF(left + 16, rowY), 16);
    p.setPen(QColor(236, 224, 200));
    p.setFont(font(18, true));
    p.drawText(QRectF(left + 40, rowY - 22, 140, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("栎川影院"));
    p.setPen(QColor(190, 190, 190));
    p.setFont(font(11, false));
    p.drawText(QRectF(left + 40, rowY + 2, 140, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("好电影 随时看"));
}

// A capsule with the seconds left.
void digit(QPainter& p, const QSizeF& s, int seconds)
{
    const QRectF box(1, 1, s.width() - 2, s.height() - 2);
    p.setPen(QPen(QColor(255, 255, 255, 150), 0.8));
    p.setBrush(QColor(0, 0, 0, 130));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(Qt::white);
    p.setFont(font(12, true));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("%1 秒").arg(seconds));
}

}  // namespace

DRAW_PICTURES(shell)
{
    return {
        {"LaunchImage", {375, 667}, launchImage},
        {"LaunchImage-568h", {320, 568}, launchImage},
        {"launcher_time_1", {41, 25}, [](QPainter& p, const QSizeF& s) { digit(p, s, 1); }},
        {"launcher_time_2", {41, 25}, [](QPainter& p, const QSizeF& s) { digit(p, s, 2); }},
        {"launcher_time_3", {41, 25}, [](QPainter& p, const QSizeF& s) { digit(p, s, 3); }},
    };
}
