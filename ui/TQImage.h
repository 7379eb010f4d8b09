#pragma once
// Snapshots of a view at the screen's scale, cropped or scaled, and a snapshot kept as
// a file. Every call draws into a context of its own: no shared state.

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace platform {
class View;
}

class TQImage final {
public:
    TQImage() = delete;

    // A drawing surface of a size in points.
    struct ImageContext {
        QImage bitmap;
    };
    // Opaque at scale 2 when the screen's scale is exactly 2; otherwise not opaque at
    // scale 1.
    [[nodiscard]] static ImageContext beginImageContextWithSize(const QSizeF& size);
    // Closes the context and gives what was drawn into it.
    [[nodiscard]] static QImage endImageContext(ImageContext& context);

    // The view drawn at its bounds size; a hidden view is drawn too and stays hidden.
    [[nodiscard]] static QImage imageFromView(platform::View* view);
    // The snapshot stretched to size when the view's size differs.
    [[nodiscard]] static QImage imageFromView(platform::View* view, const QSizeF& size);
    [[nodiscard]] static QImage imageWithImage(const QImage& image, const QSizeF& size);
    // The snapshot cropped to rect (points), as a picture at scale 1.
    [[nodiscard]] static QImage imageFromView(platform::View* view, const QRectF& clipRect);
    // Writes the snapshot as JPEG to "tmpScreenShot.jpg" in the caches folder,
    // replacing the last one, and gives its path; empty when nothing was written.
    [[nodiscard]] static QString screenshotImagePathFromView(platform::View* view);
};
