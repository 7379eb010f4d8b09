// The bare side of the start benchmark: a Qt Widgets program with a graphics scene of
// twenty items, drawn once at scale 2 into the PNG named by its argument.

#include "PeakMemory.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QGraphicsScene scene(0, 0, 320, 568);
    scene.setBackgroundBrush(Qt::white);
    for (int i = 0; i < 20; ++i) {
        auto* item = scene.addRect(QRectF(10, 10 + i * 27.5, 300, 24), Qt::NoPen, QColor::fromHsl(i * 17, 160, 120));
        item->setZValue(i);
    }
    QImage image(640, 1136, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    scene.render(&painter, QRectF(0, 0, 320, 568), QRectF(0, 0, 320, 568));
    painter.end();
    const bool saved = image.save(QString::fromLocal8Bit(argv[1]), "PNG");
    return saved && benchstart::writePeak(argv[1]) ? 0 : 1;
}
