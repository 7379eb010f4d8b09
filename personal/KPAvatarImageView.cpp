/*
 * Both constructors run setup() for the fixed fill, clipping and ellipse mask, and each ring
 * setter stores its value and calls applyRing(), the one place where the ring reaches the base
 * view's border.
 */
#include "personal/KPAvatarImageView.h"


KPAvatarImageView::KPAvatarImageView(const QRectF& frame, platform::View* superview)
    : platform::ImageView(frame, superview)
{
    setup();
}

KPAvatarImageView::KPAvatarImageView(const QImage& image, platform::View* superview)
    : platform::ImageView(image, superview)
{
    setup();
}

void KPAvatarImageView::setup()
{
    setContentMode(platform::ContentMode::ScaleAspectFill);
    setClipsToBounds(true);
    setMasksToEllipse(true);
    applyRing();
}

void KPAvatarImageView::setRingWidth(double width)
{
    m_ringWidth = width;
    applyRing();
}

void KPAvatarImageView::setRingColor(const QColor& color)
{
    m_ringColor = color;
    applyRing();
}

void KPAvatarImageView::applyRing()
{
    setBorderColor(m_ringColor);
    // A width of 0.9 truncates to 0 and gives no border; 1.5 passes showsRing() and goes on as
    // 1.5, unrounded.
    setBorderWidth(showsRing() ? m_ringWidth : 0);
    setNeedsLayout();
}

#include "moc_KPAvatarImageView.cpp"
