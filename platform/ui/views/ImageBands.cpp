#include "platform/ui/views/ImageBands.h"

#include "platform/ui/views/FillBands.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace platform {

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
    const int rows = bandRows(target.left() * device.m11() + device.dx(), target.right() * device.m11() + device.dx());
    if (bottom - top <= rows || device.type() > QTransform::TxScale || device.m11() <= 0 || scale <= 0) {
        painter->drawImage(target, image, source);
        return;
    }
    if (!whole) {
        // Another scale (a desktop window's 1.5 or 1.75, say), or rows cut between
        // pixels: the same drawing over the device's own pixels, whose rows are whole.
        painter->save();
        painter->setWorldTransform(device.inverted() * painter->worldTransform());
        drawImageInBands(painter, device.mapRect(target), image, source);
        painter->restore();
        return;
    }
    for (double row = std::floor(top); row < bottom; row += rows) {
        const double from = (row - device.dy()) / scale;
        const double to = (std::min(row + rows, std::ceil(bottom)) - device.dy()) / scale;
        painter->save();
        // A point wider on each side than the picture: only its rows are cut.
        painter->setClipRect(QRectF(target.left() - 1, from, target.width() + 2, to - from), Qt::IntersectClip);
        painter->drawImage(target, image, source);
        painter->restore();
    }
}

void drawOnDevicePixels(QPainter* painter, const QRect& pixels, const QImage& image)
{
    painter->save();
    // Device pixels from here: the world transform that makes the device's the identity.
    painter->setWorldTransform(painter->deviceTransform().inverted() * painter->worldTransform());
    drawImageInBands(painter, QRectF(pixels), image, QRectF(image.rect()));
    painter->restore();
}

ScaledPiece scaledPiece(const QSize& imageSize, const QRectF& picture, const QRectF& clip)
{
    const QRectF shown = clip.isNull() ? picture : picture.intersected(clip);
    const QRect pixels(QPoint(qRound(shown.left()), qRound(shown.top())),
                       QPoint(qRound(shown.right()) - 1, qRound(shown.bottom()) - 1));
    // Edges between pixels would be blended by their coverage, which a copy cannot keep.
    constexpr double kWhole = 1e-3;
    const auto whole = [](double a, int b) { return std::abs(a - b) < kWhole; };
    if (pixels.isEmpty() || !whole(shown.left(), pixels.left()) || !whole(shown.top(), pixels.top())
        || !whole(shown.right(), pixels.right() + 1) || !whole(shown.bottom(), pixels.bottom() + 1))
        return {};
    const QRectF placed = picture.translated(-QPointF(pixels.topLeft()));
    if (std::abs(picture.width() - imageSize.width()) < kWhole && std::abs(picture.height() - imageSize.height()) < kWhole
        && whole(placed.left(), qRound(placed.left())) && whole(placed.top(), qRound(placed.top())))
        return {};
    return {pixels.size(), placed};
}

bool everyPixelOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint all = 0xff;
        for (int x = 0; x < image.width(); ++x)
            all &= qAlpha(row[x]);
        if (all != 0xff)
            return false;
    }
    return true;
}

void dropOpaqueAlpha(QImage& image)
{
    if (image.hasAlphaChannel() && everyPixelOpaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
}

QImage scaledAsDrawn(const QImage& image, const ScaledPiece& piece)
{
    if (image.isNull() || piece.isNull())
        return {};
    QImage scaled(piece.pixels, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    scaled.fill(Qt::transparent);
    QPainter scaler(&scaled);
    // As a view draws.
    scaler.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    drawImageInBands(&scaler, piece.picture, image, QRectF(image.rect()));
    scaler.end();
    dropOpaqueAlpha(scaled);
    return scaled;
}

}  // namespace platform
