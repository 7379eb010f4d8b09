#pragma once
// A view showing an image by its content mode, or a sequence of images as an
// animation. Images are QImages whose devicePixelRatio gives their scale; an image
// with stretch caps fills the bounds stretched or tiled. Does not take touches by
// default.

#include "platform/ui/View.h"
#include "platform/foundation/Clock.h"

#include <QImage>
#include <QList>
#include <QSize>

#include <utility>

namespace platform {

class ImageView : public View {
    Q_OBJECT
public:
    explicit ImageView(const QRectF& frame = QRectF(), View* superview = nullptr);
    explicit ImageView(const QImage& image, View* superview = nullptr);
    ~ImageView() override;

    [[nodiscard]] QImage image() const { return m_image.image; }
    void setImage(const QImage& image);
    // An image with stretch caps (drawn to fill the bounds whatever the content mode).
    void setImage(const ResizableImage& image);
    // The image with a copy of it scaled elsewhere (scaledAsDrawn) to the device pixels
    // the view draws it at, so that even its first drawing only copies; a copy of
    // another size than the view then draws is dropped and the image drawn as usual.
    void setImage(const QImage& image, const QImage& scaled);
    // The device pixels the view would scale image to, drawn now by its bounds,
    // content mode, the views above it and the device scale; empty when it would draw
    // the image unscaled, not on whole pixels, or cut on its left.
    [[nodiscard]] QSize scaledSizeForImage(const QImage& image) const;
    // The size of the scaled copy of the image the view holds (empty without one).
    [[nodiscard]] QSize scaledCopySize() const
    {
        return m_scaledFrom == m_image.image.cacheKey() ? m_scaled.size() : QSize();
    }
    [[nodiscard]] const ResizableImage& resizableImage() const { return m_image; }
    [[nodiscard]] QImage highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const QImage& image);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // Image sequence: the frames shown one after another over animationDuration
    // seconds (0 = 1/30 s per frame), repeated animationRepeatCount times (0 = forever).
    [[nodiscard]] const QList<QImage>& animationImages() const { return m_animationImages; }
    void setAnimationImages(const QList<QImage>& images);
    [[nodiscard]] double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double seconds) { m_animationDuration = seconds; }
    [[nodiscard]] int animationRepeatCount() const { return m_repeatCount; }
    void setAnimationRepeatCount(int count) { m_repeatCount = count; }
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimatingImages() const { return m_frameTimer != nullptr; }
    // The frame of the sequence shown now (-1 when not animating).
    [[nodiscard]] int currentAnimationFrame() const { return m_animating ? m_frame : -1; }

    // The image size in points; (0, 0) without an image.
    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    [[nodiscard]] QSizeF intrinsicContentSize() const override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    void advanceFrame();
    bool drawScaledOnce(QPainter* painter, const QRectF& target, const QImage& image);

    ResizableImage m_image;
    QImage m_highlightedImage;
    bool m_highlighted = false;
    QList<QImage> m_animationImages;
    double m_animationDuration = 0;
    int m_repeatCount = 0;
    Timer* m_frameTimer = nullptr;
    bool m_animating = false;
    int m_frame = 0;
    int m_loops = 0;
    QImage m_scaled;  // the image at the size it was last drawn
    qint64 m_scaledFrom = 0;
    std::pair<qint64, QSize> m_drawnAt;  // the last image and size drawn
};

}  // namespace platform
