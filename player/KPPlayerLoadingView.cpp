/*
 * Shows and hides a spinning picture through one layer animation stored under a fixed key.
 * Starting unhides the view and adds the rotation; stopping removes it and hides the view again.
 * The view counts as animating only while both hold, and layout keeps the picture centred.
 */
#include "player/KPPlayerLoadingView.h"

#include "service/KPUtility.h"

#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/LayerAnimation.h"

#include <cmath>

namespace {

const QString kSpinKey = QStringLiteral("transform");

}  // namespace

KPPlayerLoadingView::KPPlayerLoadingView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
    setHidden(true);
    // Touches on the indicator are not taken by it while it covers the surface.
    setUserInteractionEnabled(false);
    m_indicatorView = new platform::ImageView(KPUtility::imageWithName(QStringLiteral("video_loading_indicator@2x")));
    addSubview(m_indicatorView);
}

void KPPlayerLoadingView::setContentSize(const QSizeF& size)
{
    m_contentSize = size;
    setNeedsDisplay();
    setNeedsLayout();
}

void KPPlayerLoadingView::layoutSubviews()
{
    m_contentSize = platform::imageSizeInPoints(m_indicatorView->image());
    const QRectF b = bounds();
    // Half the leftover space goes on each side: a 40 point picture in 100 points starts at 30.
    m_indicatorView->setFrame(QRectF(b.x() + (b.width() - m_contentSize.width()) / 2,
                                     b.y() + (b.height() - m_contentSize.height()) / 2, m_contentSize.width(),
                                     m_contentSize.height()));
}

void KPPlayerLoadingView::startAnimation()
{
    setHidden(false);
    platform::LayerAnimation spin;
    spin.keyPath = QStringLiteral("transform.rotation.z");
    spin.fromValue = 0.0;
    // Just short of half a turn, added up turn after turn: a steady spin.
    spin.toValue = 0.9999 * M_PI;
    // Each 0.8 s cycle adds 0.9999 of half a turn to the last, so two cycles give nearly a full
    // one.
    spin.duration = 0.8;
    // An infinite count: only removing the animation ends the spin.
    spin.repeatCount = HUGE_VAL;
    spin.cumulative = true;
    spin.removedOnCompletion = false;
    m_indicatorView->addAnimation(kSpinKey, spin);
}

void KPPlayerLoadingView::stopAnimation()
{
    m_indicatorView->removeAllAnimations();
    setHidden(true);
}

bool KPPlayerLoadingView::isAnimating() const
{
    return !isHidden() && m_indicatorView->animationKeys().contains(kSpinKey);
}

#include "moc_KPPlayerLoadingView.cpp"
