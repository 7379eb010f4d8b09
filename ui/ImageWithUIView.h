#pragma once
// Snapshots of a view at scale 1 and the aspect-fit scaling of a picture into a canvas.
// Keeps no state.

#include <QImage>
#include <QSizeF>

namespace platform {
class View;
}

class ImageWithUIView final {
public:
    ImageWithUIView() = delete;

    // The view drawn at its bounds size into a picture at scale 1.
    [[nodiscard]] static QImage imageWithUIView(const platform::View* view);
    // The picture fitted whole into a transparent canvas of size pixels (scale 1),
    // centred; the bands around it stay transparent.
    [[nodiscard]] static QImage scaleToSize(const QImage& image, const QSizeF& size);
};
