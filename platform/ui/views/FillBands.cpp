#include "platform/ui/views/FillBands.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace platform {

int bandRows(double left, double right)
{
    // The engine shares a call's spans out from 96 on. A row is one span where the
    // sides lie on whole pixels, else up to three (the cut pixel at each end apart).
    const auto whole = [](double x) { return std::abs(x - std::round(x)) < 1e-6; };
    return whole(left) && whole(right) ? 64 : 31;
}

void fillRectInBands(QPainter* painter, const QRectF& rect, const QColor& color)
{
    const QTransform device = painter->deviceTransform();
    // An opaque colour is written over the pixels by the calling thread alone.
    const bool blended = color.alpha() < 255 || painter->opacity() < 1
                         || painter->compositionMode() != QPainter::CompositionMode_SourceOver;
    const QRectF pixels = device.mapRect(rect);
    const int rows = bandRows(pixels.left(), pixels.right());
    if (!blended || device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0
        || pixels.height() <= rows) {
        painter->fillRect(rect, color);
        return;
    }
    painter->save();
    // Device pixels from here, whose rows are whole.
    painter->setWorldTransform(device.inverted() * painter->worldTransform());
    for (double row = std::floor(pixels.top()); row < pixels.bottom(); row += rows) {
        painter->save();
        // A pixel wider on each side than the fill: only its rows are cut.
        painter->setClipRect(
            QRectF(pixels.left() - 1, row, pixels.width() + 2, std::min(row + rows, std::ceil(pixels.bottom())) - row),
            Qt::IntersectClip);
        painter->fillRect(pixels, color);
        painter->restore();
    }
    painter->restore();
}

}  // namespace platform
