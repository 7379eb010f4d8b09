#pragma once
// Drawing a picture in horizontal bands. The raster engine hands a picture drawn over
// more than about a hundred device rows to the global thread pool in pieces and waits
// for them all; on a busy machine the frame then waits for pool threads to be woken
// and scheduled. Drawn band by band (each a clip of fewer rows) it is drawn on the
// calling thread alone, pixel for pixel the same. Any thread that paints.

#include <QImage>
#include <QRectF>

class QPainter;

namespace platform {

// As painter->drawImage(target, image, source).
void drawImageInBands(QPainter* painter, const QRectF& target, const QImage& image, const QRectF& source);

// The whole picture scaled smoothly to pixels, as the raster engine scales it when it
// draws it over exactly those device pixels: drawn there, the copy gives the same
// pixels as the picture drawn directly. Premultiplied with an alpha channel, else RGB32.
[[nodiscard]] QImage scaledAsDrawn(const QImage& image, const QSize& pixels);

}  // namespace platform
