// The yardstick of the client's start: a bare Qt Graphics View scene (Qt Widgets only)
// that draws as many plain items as the client's home page has views into an image at
// scale 2, as the client draws its window offscreen, then prints its resident memory
// and quits. bare-graphics-window ITEMS

#include <QApplication>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

long long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 200;
    QGraphicsScene scene(0, 0, 320, 568);
    // Half boxes, half texts, spread over the screen as a page's views are.
    for (int i = 0; i < items; ++i) {
        const double x = (i * 37) % 300;
        const double y = (i * 53) % 560;
        if (i % 2 == 0) {
            auto* box = scene.addRect(x, y, 20, 8, QPen(Qt::NoPen), QColor(40 + i % 200, 60, 90));
            box->setOpacity(0.9);
        } else {
            scene.addSimpleText(QStringLiteral("热播 %1").arg(i))->setPos(x, y);
        }
    }
    // Drawn once the event loop runs, as the client's first frame is.
    QTimer::singleShot(0, &app, [&] {
        QImage frame(640, 1136, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(2);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        scene.render(&painter, QRectF(0, 0, 320, 568), QRectF(0, 0, 320, 568));
        painter.end();
        std::printf("{\"views\":%d,\"rssKb\":%lld}\n", items, residentKilobytes());
        std::fflush(stdout);
        std::_Exit(0);
    });
    return app.exec();
}
