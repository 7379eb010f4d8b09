// Pictures drawn in bands: the same pixels as one drawing, whatever the scale, place,
// size, transparency or clip, and drawn without waiting for the global thread pool.

#include "platform/ui/views/ImageBands.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>

namespace {

using ImageBandsTest = testsupport::Test;

// A picture with a gradient and a see-through half, so that a row drawn twice or
// missed shows.
QImage picture(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, 90, x < width / 2 ? 255 : 120));
    }
    return image;
}

QImage frame(double scale, const std::function<void(QPainter&)>& draw)
{
    QImage target(int(340 * scale), int(600 * scale), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    target.fill(QColor(20, 30, 40));
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    draw(painter);
    return target;
}

TEST_F(ImageBandsTest, DrawsTheSamePixelsAsOneDrawing)
{
    const struct {
        const char* name;
        double scale;
        QSize size;
        QRectF target;
        QRectF clip;
    } cases[] = {
        {"full screen at 2x", 2, {640, 1136}, {0, 0, 320, 568}, {}},
        {"scaled down, half-point place", 2, {186, 256}, {10.5, 20.5, 93, 128}, {}},
        {"scaled up, odd height", 2, {100, 301}, {3, 7.25, 150, 333.3}, {}},
        {"clipped by the view", 2, {640, 360}, {0, 40, 320, 180}, {0, 60, 320, 100}},
        {"at 1x", 1, {300, 500}, {5, 5, 300, 500}, {}},
        {"a scale the bands leave alone", 1.5, {300, 500}, {5, 5, 200, 333}, {}},
        {"a short picture", 2, {40, 40}, {1, 1, 20, 20}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
            const QImage image = picture(c.size.width(), c.size.height(), format);
            const QRectF source(QPointF(0, 0), image.size());
            auto draw = [&](bool bands) {
                return frame(c.scale, [&](QPainter& painter) {
                    if (!c.clip.isNull())
                        painter.setClipRect(c.clip);
                    if (bands)
                        platform::drawImageInBands(&painter, c.target, image, source);
                    else
                        painter.drawImage(c.target, image, source);
                });
            };
            EXPECT_EQ(draw(true), draw(false));
        }
    }
}

TEST_F(ImageBandsTest, ATallPictureIsDrawnWhileThePoolIsBusy)
{
    // Every pool thread held for two seconds: a drawing handed to them would end only
    // after some of them had.
    QThreadPool* pool = QThreadPool::globalInstance();
    std::atomic<int> ended = 0;
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        pool->start([&ended] {
            QThread::msleep(2000);
            ++ended;
        });
    }
    const QImage image = picture(640, 1136, QImage::Format_ARGB32_Premultiplied);
    (void)frame(2, [&](QPainter& painter) {
        platform::drawImageInBands(&painter, QRectF(0, 0, 320, 568), image, QRectF(0, 0, 640, 1136));
    });
    EXPECT_EQ(ended, 0);
    pool->waitForDone();
}

}  // namespace
