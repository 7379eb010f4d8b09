#include "platform/ui/ImageBands.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Below the rows at which the raster engine starts sharing a fill out.
constexpr int kBandRows = 64;
}  // namespace

void drawImageInBands(QPainter* painter, const QRectF& target, const QImage& image, const QRectF& source)
{
    const QTransform device = painter->deviceTransform();
    const double scale = device.m22();
    // Band edges must fall on whole device rows, or a row would be drawn twice or not
    // at all: only for an upright whole-number scale and a whole-row offset.
    const bool whole = device.type() <= QTransform::TxScale && scale >= 1 && scale == std::floor(scale)
        && device.dy() == std::floor(device.dy());
    const double top = target.top() * scale + device.dy();
    const double bottom = target.bottom() * scale + device.dy();
    if (!whole || bottom - top <= kBandRows) {
        painter->drawImage(target, image, source);
        return;
    }
    for (double row = std::floor(top); row < bottom; row += kBandRows) {
        const double from = (row - device.dy()) / scale;
        const double to = (std::min(row + kBandRows, std::ceil(bottom)) - device.dy()) / scale;
        painter->save();
        // A point wider on each side than the picture: only its rows are cut.
        painter->setClipRect(QRectF(target.left() - 1, from, target.width() + 2, to - from), Qt::IntersectClip);
        painter->drawImage(target, image, source);
        painter->restore();
    }
}

QImage scaledAsDrawn(const QImage& image, const QSize& pixels)
{
    if (image.isNull() || pixels.isEmpty())
        return {};
    QImage scaled(pixels, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    scaled.fill(Qt::transparent);
    QPainter scaler(&scaled);
    scaler.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageInBands(&scaler, QRectF(scaled.rect()), image, QRectF(image.rect()));
    scaler.end();
    return scaled;
}

}  // namespace platform
