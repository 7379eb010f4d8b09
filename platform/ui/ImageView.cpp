/*
 * Draws one picture chosen among three sources: the current animation frame while animating, else
 * the highlighted image when highlighted, else the plain image. The setters store state and
 * request a repaint, and drawRect makes the choice anew each time. The animation is driven by a
 * timer that exists only between startAnimating and stopAnimating and advances the frame index
 * drawRect reads.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/ImageBands.h"

#include <QPainter>

namespace platform {

ImageView::ImageView(const QRectF& frame, View* superview) : View(frame, superview)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const QImage& image, View* superview)
    : View(QRectF(QPointF(0, 0), imageSizeInPoints(image)), superview)
{
    setUserInteractionEnabled(false);
    m_image.image = image;
}

ImageView::~ImageView()
{
    delete m_frameTimer;
}

void ImageView::setImage(const QImage& image)
{
    // Replaces the caps as well, so those of an earlier resizable image do not linger.
    m_image = ResizableImage{image, {}, ImageResizingMode::Stretch};
    update();
}

void ImageView::setImage(const ResizableImage& image)
{
    m_image = image;
    update();
}

void ImageView::setHighlightedImage(const QImage& image)
{
    m_highlightedImage = image;
    update();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void ImageView::setAnimationImages(const QList<QImage>& images)
{
    // Stopped first, since the frame index and the timer's interval belong to the old sequence.
    stopAnimating();
    m_animationImages = images;
}

void ImageView::startAnimating()
{
    if (m_animationImages.isEmpty())
        return;
    if (!m_frameTimer) {
        m_frameTimer = new Timer();
        connect(m_frameTimer, &Timer::fired, this, [this] { advanceFrame(); });
    }
    m_animating = true;
    m_frame = 0;
    m_loops = 0;
    // Without a duration, 15 images take 0.5 s in all; with one of 2 s, 4 images get 0.5 s each.
    // Calling this while animating restarts from frame 0 on the same timer.
    const double duration = m_animationDuration > 0 ? m_animationDuration : m_animationImages.size() / 30.0;
    m_frameTimer->start(duration / m_animationImages.size(), true);
    update();
}

void ImageView::stopAnimating()
{
    if (m_frameTimer) {
        m_frameTimer->stop();
        // Deleted later, not at once, because advanceFrame can come here from inside the timer's
        // own signal.
        m_frameTimer->deleteLater();
        m_frameTimer = nullptr;
    }
    m_animating = false;
    update();
}

void ImageView::advanceFrame()
{
    if (m_animationImages.isEmpty()) {
        stopAnimating();
        return;
    }
    ++m_frame;
    if (m_frame >= m_animationImages.size()) {
        m_frame = 0;
        ++m_loops;
        // A pass counts when the index wraps: 3 images repeated twice stop at the sixth firing,
        // and the view goes back to its still image.
        if (m_repeatCount > 0 && m_loops >= m_repeatCount) {
            stopAnimating();
            return;
        }
    }
    update();
}

QSizeF ImageView::sizeThatFits(const QSizeF&) const
{
    if (m_image.isNull())
        return QSizeF(0, 0);
    return imageSizeInPoints(m_image.image);
}

QSizeF ImageView::intrinsicContentSize() const
{
    if (m_image.isNull())
        return QSizeF(-1, -1);
    return imageSizeInPoints(m_image.image);
}

void ImageView::drawRect(QPainter* painter, const QRectF& rect)
{
    QImage image = m_image.image;
    if (m_animating && !m_animationImages.isEmpty())
        image = m_animationImages.value(m_frame);
    else if (m_highlighted && !m_highlightedImage.isNull())
        image = m_highlightedImage;
    if (image.isNull())
        return;
    // Stretch caps belong to the plain image, so animation frames and the highlighted image are
    // placed by the content mode instead.
    if (!m_animating && !(m_highlighted && !m_highlightedImage.isNull()) && m_image.isResizable()) {
        drawImage(painter, rect, m_image);
        return;
    }
    const QRectF target = contentRect(rect, imageSizeInPoints(image), contentMode());
    painter->save();
    // A content mode may make the picture larger than the view; it is cut to the view only when
    // the view clips.
    if (target.width() > rect.width() + 0.01 || target.height() > rect.height() + 0.01) {
        if (clipsToBounds())
            painter->setClipRect(rect, Qt::IntersectClip);
    }
    drawImageInBands(painter, target, image, QRectF(0, 0, image.width(), image.height()));
    painter->restore();
}

}  // namespace platform
