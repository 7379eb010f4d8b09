#pragma once
// A view showing an image by its content mode, or a sequence of images as an
// animation. Images are QImages whose devicePixelRatio gives their scale; an image
// with stretch caps fills the bounds stretched or tiled. Does not take touches by
// default.

#include "platform/foundation/Clock.h"
#include "platform/ui/views/ImageBands.h"
#include "platform/ui/views/View.h"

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
    // The image with a copy of the piece of it the view shows, scaled elsewhere
    // (scaledAsDrawn) for the place where the view draws it, so that even its first
    // drawing only copies; a copy for another place than the view then draws it at is
    // dropped and the image drawn as usual.
    void setImage(const QImage& image, const ScaledPiece& piece, const QImage& scaled);
    // The piece of image the view would show, drawn now by its bounds, content mode,
    // clipping, the views above it and the scale its window is shown at (the desktop
    // window's, else the device's); null when it would draw it unscaled.
    [[nodiscard]] ScaledPiece scaledPieceForImage(const QImage& image) const;
    // The size of the scaled copy of the image the view holds (empty without one); a
    // copy outlives another image shown meanwhile and serves its picture when it comes back.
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

protected:
    // With its bounds, a picture larger than them where the view does not clip.
    [[nodiscard]] QRectF drawingRect(const QRectF& bounds) const override;

private:
    void advanceFrame();
    // The picture drawn now (a frame of the sequence, the highlighted or the own one),
    // and whether it is the own one stretched by its caps over the bounds.
    [[nodiscard]] QImage shownImage() const;
    [[nodiscard]] bool stretchesOwnImage() const;
    // clip: the bounds the view clips its image to (null when it does not).
    bool drawScaledOnce(QPainter* painter, const QRectF& target, const QRectF& clip, const QImage& image);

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
    QImage m_scaled;  // the piece of the image shown where it was last drawn, scaled
    qint64 m_scaledFrom = 0;
    ScaledPiece m_scaledPiece;
    std::pair<qint64, ScaledPiece> m_drawnAt;  // the last image and piece drawn
};

}  // namespace platform
