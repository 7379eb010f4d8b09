#pragma once
// Fills seen through (a translucent colour, a painter's opacity below 1) drawn in
// horizontal bands, as pictures are (ImageBands.h): the raster engine hands a blend over
// more than about a hundred device rows to the global thread pool in pieces and waits
// for them all, and on a busy machine the frame waits for its threads to be woken and
// scheduled. Band by band it is blended on the calling thread alone, pixel for pixel
// the same. Any thread that paints.

#include <QColor>
#include <QRectF>

class QPainter;

namespace platform {

// As painter->fillRect(rect, color).
void fillRectInBands(QPainter* painter, const QRectF& rect, const QColor& color);

// The most device rows a band of a shape whose sides lie at left and right (device
// pixels) may have for the engine to draw it on the calling thread.
[[nodiscard]] int bandRows(double left, double right);

}  // namespace platform
