#pragma once
// Drawing a picture in horizontal bands. The raster engine hands a picture drawn over
// many device rows to the global thread pool in pieces and waits for them all; on a
// busy machine the frame then waits for pool threads to be woken and scheduled. Drawn
// band by band (each a clip of fewer rows, bandRows() of FillBands.h, where the Qt
// version whose threshold they mirror is named, and listed in docs/ARCHITECTURE.md,
// "What the code knows of Qt") it is drawn on the calling thread alone, pixel for
// pixel the same. Any thread that paints.

#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

namespace platform {

// As painter->drawImage(target, image, source).
void drawImageInBands(QPainter* painter, const QRectF& target, const QImage& image, const QRectF& source);

// Draws image 1:1 over the device pixels of pixels (a copy made for them), whatever the
// painter's transform; the painter's state is kept.
void drawOnDevicePixels(QPainter* painter, const QRect& pixels, const QImage& image);

// Where a picture drawn scaled lands on the device: the whole device pixels shown of it
// (all of it, or the part inside the bounds of a view that clips it) and the whole
// picture's place relative to their top left, fractions of a pixel included.
struct ScaledPiece {
    QSize pixels;
    QRectF picture;
    [[nodiscard]] bool isNull() const { return pixels.isEmpty(); }
    bool operator==(const ScaledPiece& other) const = default;
};

// The piece of a picture of imageSize drawn over picture (device pixels), cut by clip
// when it is not null; null where that piece does not lie on whole pixels, or where the
// picture lies unscaled on whole pixels (a copy would save nothing).
[[nodiscard]] ScaledPiece scaledPiece(const QSize& imageSize, const QRectF& picture, const QRectF& clip);

// The piece of the picture scaled smoothly as the raster engine scales it when it draws
// the picture there directly: drawn 1:1 over the piece's pixels, the copy gives the
// same pixels where the direct drawing draws each row of the piece whole.
// Premultiplied where a pixel of it can be seen through, else RGB32.
[[nodiscard]] QImage scaledAsDrawn(const QImage& image, const ScaledPiece& piece);

// Whether no pixel of image can be seen through: it has no alpha channel, or 32-bit
// pixels whose alpha is full everywhere (a scan of them). Any thread.
[[nodiscard]] bool everyPixelOpaque(const QImage& image);

// Drops the alpha channel of a 32-bit picture that is opaque everywhere (the same
// pixels): the raster engine then copies it over what lies under it instead of blending
// it pixel by pixel. In place when image is not shared; any thread.
void dropOpaqueAlpha(QImage& image);

// How many stretchable pictures (drawImage with caps, Geometry.h) were put together on
// the main thread and kept since the launch: one drawn again at the same size and scale
// is drawn from the kept one.
[[nodiscard]] qint64 stretchablePicturesComposed();

}  // namespace platform
