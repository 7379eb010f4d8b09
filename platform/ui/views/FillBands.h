#pragma once
// Fills seen through (a translucent colour, a painter's opacity below 1) drawn in
// horizontal bands, as pictures are (ImageBands.h): the raster engine hands a blend of
// many spans to the global thread pool in pieces and waits for them all, and on a busy
// machine the frame waits for its threads to be woken and scheduled. Band by band it is
// blended on the calling thread alone, pixel for pixel the same. Any thread that paints.
//
// The bands' sizes mirror a private threshold of Qt 6.4.2's raster engine
// (src/gui/painting/qdrawhelper.cpp, QT_THREAD_PARALLEL_FILLS): a blend call of 96
// spans or more ((count + 32) / 64 pieces, more than one) goes to
// QThreadPool::globalInstance(). A row is one span, or three where its sides are cut
// between pixels, hence bands of 64 and of 31 rows. A Qt whose engine shares out
// otherwise trips ImageBandsTest.ATallPictureOrFillIsDrawnWhileThePoolIsBusy; every
// note of this kind is listed in docs/ARCHITECTURE.md ("What the code knows of Qt").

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
