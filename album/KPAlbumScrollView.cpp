/*
 * Translates scrolling into two resting positions and a progress report. The view receives its own
 * scroll callbacks, turns the offset into a slide for the album delegate, and rewrites the target
 * of a released drag so that it does not stop halfway. Both calculations are static functions of
 * plain numbers and share the open offset computed in the constructor.
 */
#include "album/KPAlbumScrollView.h"

#include "platform/ui/gestures/TapGestureRecognizer.h"

#include <algorithm>

void KPAlbumScrollViewDelegate::didScroll(KPAlbumScrollView*, quint64, float) {}

KPAlbumScrollView::KPAlbumScrollView(const QRectF& frame, platform::View* superview)
    : platform::ScrollView(frame, superview)
{
    setShowsVerticalScrollIndicator(false);
    setDelegate(this);
    // With a view 568 high the open offset is 408, which is also the height of the area above the
    // body.
    m_defaultContentInset = float(bounds().height() - kRestShown);

    m_tapView = new platform::View(QRectF(bounds().x(), bounds().y(), bounds().width(), m_defaultContentInset), this);
    m_tapView->setBackgroundColor(QColor());
    m_tapView->setUserInteractionEnabled(true);
    auto* tap = new platform::TapGestureRecognizer([this](platform::GestureRecognizer* recognizer) {
        if (recognizer->state() == platform::GestureRecognizer::Recognized)
            tapTopScrollView();
    });
    m_tapView->addGestureRecognizer(tap);

    m_footerView = new platform::View(bounds(), this);
    m_footerView->setBackgroundColor(QColor(0, 0, 0, int(0.7 * 255)));
}

void KPAlbumScrollView::changeFootView()
{
    QRectF footer = m_footerView->frame();
    // For content shorter than the view the footer starts at the view's lower edge, so it does not
    // cover the visible area.
    footer.moveTop(std::max(contentSize().height(), frame().height()));
    m_footerView->setFrame(footer);
}

void KPAlbumScrollView::tapTopScrollView()
{
    changeOffsetWithAnimated(true);
}

void KPAlbumScrollView::changeOffsetWithAnimated(bool animated)
{
    // Any offset short of the open position opens, even one nearly there; at or beyond it the view
    // returns to rest.
    if (contentOffset().y() < m_defaultContentInset)
        setContentOffset(QPointF(0, m_defaultContentInset), animated);
    else
        setContentOffset(QPointF(0, 0), animated);
}

KPAlbumScrollView::Slide KPAlbumScrollView::slideForOffset(float y, float defaultContentInset)
{
    // Offsets below 1 count as rest, which absorbs fractions left by an animation. With an open
    // offset of 408, an offset of 204 gives Sliding at 0.5.
    if (y >= 1 && y <= defaultContentInset)
        return {KPAlbumScrollViewDelegate::Sliding, y / defaultContentInset};
    if (y > defaultContentInset)
        return {KPAlbumScrollViewDelegate::Beyond, 0};
    return {KPAlbumScrollViewDelegate::AtRest, 0};
}

double KPAlbumScrollView::snappedTarget(double targetY, double velocityY, double insetTop, double frameHeight,
                                        double defaultContentInset)
{
    // The ratio is the share of the way from rest to open: with no inset and a frame of 568, a
    // target of 204 gives 204 / 408 = 0.5.
    const double ratio = (targetY + insetTop) / (frameHeight - insetTop - kRestShown);
    // Targets outside the stretch are kept, so the body scrolls freely once open. The negated test
    // also catches a NaN ratio.
    if (!(ratio > 0 && ratio < 1))
        return targetY;
    // The direction of the flick lowers or raises the bar. A target of 50 (ratio about 0.12) opens
    // with an upward velocity but returns to rest without one; a downward flick stays open only
    // above 0.9.
    double threshold = 0.5;
    if (velocityY > 0)
        threshold = 0.1;
    else if (velocityY < 0)
        threshold = 0.9;
    return ratio > threshold ? defaultContentInset - insetTop : 0 - insetTop;
}

void KPAlbumScrollView::scrollViewDidScroll(platform::ScrollView*)
{
    // The delegate is held weakly, so it is fetched on each scroll and may be gone.
    KPAlbumScrollViewDelegate* delegate = m_albumDelegate.get();
    if (!delegate)
        return;
    const Slide slide = slideForOffset(float(contentOffset().y()), m_defaultContentInset);
    delegate->didScroll(this, slide.type, slide.percent);
}

void KPAlbumScrollView::scrollViewWillEndDragging(platform::ScrollView*, QPointF velocity, QPointF* targetContentOffset)
{
    if (!targetContentOffset)
        return;
    // Writing through the pointer is what redirects the drag; x is left as proposed.
    targetContentOffset->setY(snappedTarget(targetContentOffset->y(), velocity.y(), contentInset().top,
                                            frame().height(), m_defaultContentInset));
}

#include "moc_KPAlbumScrollView.cpp"
