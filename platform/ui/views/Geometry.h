#pragma once
// Small value types of the view kit: edge insets, content modes, alignment and the
// drawing of stretchable images. Geometry is in points (doubles); images carry their
// scale in devicePixelRatio.

#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace platform {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
    [[nodiscard]] constexpr bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
    // The rectangle shrunk by the insets.
    [[nodiscard]] QRectF inset(const QRectF& r) const
    {
        return QRectF(r.x() + left, r.y() + top, r.width() - left - right, r.height() - top - bottom);
    }
    friend constexpr bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// How the middle of a stretchable image fills its rectangle.
enum class ImageResizingMode { Tile, Stretch };

// An image with its stretch caps, as set on buttons and image views.
struct ResizableImage {
    QImage image;
    EdgeInsets capInsets;  // points
    ImageResizingMode mode = ImageResizingMode::Tile;

    [[nodiscard]] bool isNull() const { return image.isNull(); }
    [[nodiscard]] bool isResizable() const { return !capInsets.isZero(); }
};

// Size of an image in points (pixels divided by its devicePixelRatio).
[[nodiscard]] QSizeF imageSizeInPoints(const QImage& image);

// Where content of the given size goes inside bounds for a content mode.
[[nodiscard]] QRectF contentRect(const QRectF& bounds, const QSizeF& contentSize, ContentMode mode);

// Draws an image into target; with caps, the corners keep their size and the
// middle and edges tile or stretch.
void drawImage(QPainter* painter, const QRectF& target, const QImage& image, const EdgeInsets& caps = {},
               ImageResizingMode mode = ImageResizingMode::Stretch);
void drawImage(QPainter* painter, const QRectF& target, const ResizableImage& image);

}  // namespace platform
