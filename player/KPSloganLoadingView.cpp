/*
 * Plays a series of bundled pictures in an image view that fills the bounds. The pictures are read
 * on the first start and kept for later ones.
 */
#include "player/KPSloganLoadingView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/views/ImageView.h"

KPSloganLoadingView::KPSloganLoadingView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
    m_imageView = new platform::ImageView(bounds(), this);
    // Sixty pictures in 1.2 s give each one 0.02 s.
    m_imageView->setAnimationDuration(kCycleSeconds);
    // Zero means no limit: the cycle runs until stopAnimation().
    m_imageView->setAnimationRepeatCount(0);
}

void KPSloganLoadingView::loadFrames()
{
    // Read when first needed: the player starts its stream before it shows anything.
    if (!m_imageView->animationImages().isEmpty())
        return;
    QList<QImage> frames;
    for (int i = 1; i <= kFrameCount; ++i) {
        // Pads the number to two digits, so 7 becomes "00007". A picture that can't be read is
        // left out; if none can, the next start tries again.
        const QImage image = platform::Bundle::image(QStringLiteral("000%1").arg(i, 2, 10, QLatin1Char('0')));
        if (!image.isNull())
            frames.append(image);
    }
    m_imageView->setAnimationImages(frames);
}

void KPSloganLoadingView::layoutSubviews()
{
    m_imageView->setFrame(bounds());
}

void KPSloganLoadingView::startAnimation()
{
    loadFrames();
    m_imageView->startAnimating();
}

void KPSloganLoadingView::stopAnimation()
{
    m_imageView->stopAnimating();
}

bool KPSloganLoadingView::isAnimating() const
{
    return m_imageView->isAnimatingImages();
}

#include "moc_KPSloganLoadingView.cpp"
