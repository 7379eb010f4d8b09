/*
 * Stacks two image views at fixed frames that ignore the view's own bounds.
 */
#include "catalogue/KPRecommendSpecialTopicPosterView.h"

#include "platform/ui/views/ImageView.h"

KPRecommendSpecialTopicPosterView::KPRecommendSpecialTopicPosterView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    m_imgViewTop = new platform::ImageView(QRectF(), this);
    m_imgViewBottom = new platform::ImageView(QRectF(), this);
}

void KPRecommendSpecialTopicPosterView::layoutSubviews()
{
    platform::View::layoutSubviews();
    m_imgViewTop->setFrame(QRectF(0, 0, 143, 80));
    // The upper picture ends at 80, so starting at 90 leaves a 10-point gap and the pair ends at
    // 170.
    m_imgViewBottom->setFrame(QRectF(0, 90, 143, 80));
}

#include "moc_KPRecommendSpecialTopicPosterView.cpp"
