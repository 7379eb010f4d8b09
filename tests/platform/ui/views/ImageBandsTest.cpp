// Pictures and fills seen through drawn in bands: the same pixels as one drawing,
// whatever the scale, place, size, transparency or clip, and drawn without waiting for
// the global thread pool, which the same drawings made whole wait for.

#include "platform/ui/views/FillBands.h"
#include "platform/ui/views/ImageBands.h"
#include "tests/support/HeldPool.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>

namespace {

using testsupport::HeldPool;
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

TEST_F(ImageBandsTest, AFillDrawsTheSamePixelsAsOneFill)
{
    const struct {
        const char* name;
        double scale;
        QRectF rect;
        QColor colour;
        double opacity;
        QRectF clip;
    } cases[] = {
        {"full screen at 2x", 2, {0, 0, 320, 568}, QColor(0, 0, 0, 178), 1, {}},
        {"between pixels at 1.5", 1.5, {0.3, 10.7, 320, 500.2}, QColor(0, 0, 0, 178), 1, {}},
        {"between pixels on every side at 1.75", 1.75, {3.1, 7.3, 300.3, 333.3}, QColor(30, 60, 90, 100), 1, {}},
        {"an opaque colour under a painter's opacity", 2, {1.25, 2.5, 200, 400.25}, QColor(200, 10, 10), 0.6, {}},
        {"an opaque colour", 1.5, {0.5, 0.5, 300, 500}, QColor(200, 10, 10), 1, {}},
        {"clipped", 2, {0, 40, 320, 500}, QColor(255, 255, 255, 40), 1, {0, 60.5, 200, 300}},
        {"short", 2, {0, 0, 320, 20}, QColor(255, 255, 255, 40), 1, {}},
        {"at 1x", 1, {0, 0.5, 320, 560}, QColor(255, 255, 255, 40), 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](bool bands) {
            return frame(c.scale, [&](QPainter& painter) {
                painter.setOpacity(c.opacity);
                if (!c.clip.isNull())
                    painter.setClipRect(c.clip);
                if (bands)
                    platform::fillRectInBands(&painter, c.rect, c.colour);
                else
                    painter.fillRect(c.rect, c.colour);
            });
        };
        EXPECT_EQ(draw(true), draw(false));
    }
}

// The raster engine of Qt 6.4.2 hands a blend of 96 spans or more to the global pool
// in pieces and waits for them (FillBands.h): the same drawings made whole wait for the
// held pool, in bands they do not. Should the engine stop using that pool, or share out
// at another size, the first half fails and the bands' sizes want a new look.
TEST_F(ImageBandsTest, ATallPictureOrFillIsDrawnWhileThePoolIsBusy)
{
    const QImage image = picture(640, 1136, QImage::Format_ARGB32_Premultiplied);
    const QRectF source(0, 0, 640, 1136);
    const struct {
        const char* name;
        std::function<void(QPainter&, bool bands)> draw;
    } drawings[] = {
        {"a picture on whole pixels",
         [&](QPainter& painter, bool bands) {
             const QRectF target(0, 0, 320, 568);
             bands ? platform::drawImageInBands(&painter, target, image, source)
                   : painter.drawImage(target, image, source);
         }},
        // Its sides between pixels: three spans a row.
        {"a picture between pixels",
         [&](QPainter& painter, bool bands) {
             const QRectF target(0.3, 0, 300.3, 568);
             bands ? platform::drawImageInBands(&painter, target, image, source)
                   : painter.drawImage(target, image, source);
         }},
        {"a fill seen through",
         [](QPainter& painter, bool bands) {
             const QRectF rect(0, 0.3, 320, 568);
             bands ? platform::fillRectInBands(&painter, rect, QColor(0, 0, 0, 178))
                   : painter.fillRect(rect, QColor(0, 0, 0, 178));
         }},
        {"a fill seen through between pixels",
         [](QPainter& painter, bool bands) {
             const QRectF rect(0.3, 0, 300.3, 568);
             bands ? platform::fillRectInBands(&painter, rect, QColor(0, 0, 0, 178))
                   : painter.fillRect(rect, QColor(0, 0, 0, 178));
         }},
    };
    // Made whole: drawn only once a held thread has been let go (after a moment) and
    // has ended.
    for (const auto& d : drawings) {
        HeldPool held(300);
        (void)frame(2, [&](QPainter& painter) { d.draw(painter, false); });
        EXPECT_GT(held.ended(), 0) << d.name << " was drawn without the pool";
    }
    // In bands: drawn while every thread stays held (for a minute at most, were one of
    // them handed to the pool).
    for (const double scale : {1.5, 2.0}) {
        HeldPool held(60000);
        for (const auto& d : drawings) {
            (void)frame(scale, [&](QPainter& painter) { d.draw(painter, true); });
            EXPECT_EQ(held.ended(), 0) << d.name << " at " << scale << " waited for the pool";
        }
    }
}

}  // namespace
