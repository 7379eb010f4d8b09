/*
 * Adds a badge image to the common poster and lays the parts out at the home poster's picture
 * size, with the badge held to the view's right edge rather than the picture's.
 */
#include "catalogue/KPRecommendTopPosterView.h"

#include "common/KPRecommendPosterView.h"
#include "ui/Additions.h"

#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPRecommendTopPosterView::KPRecommendTopPosterView(const QRectF& frame, platform::View* superview)
    : KPCommonPosterView(frame, superview)
{
    setBorderWidth(0);
    m_topImageView = new platform::ImageView(QRectF(), this);
}

void KPRecommendTopPosterView::layoutSubviews()
{
    // The base layout runs first, so that the frames set below are the ones that stand.
    KPCommonPosterView::layoutSubviews();
    constexpr double width = KPRecommendPosterView::kPictureWidth;
    platform::ImageView* picture = imageView();
    picture->setFrame(QRectF(0, 0, width, KPRecommendPosterView::kPictureHeight));
    shadeImageView()->setFrame(QRectF(0, Additions::height(picture) - 49, width, 49));
    title()->setFrame(QRectF(0, Additions::bottom(picture) + 5, Additions::width(picture), 12));
    // Starts 16 points above the picture's bottom, so this line lies over the 49-point shade.
    subTitle()->setFrame(QRectF(5, Additions::bottom(picture) - 16, width, 12));
    m_topImageView->setFrame(QRectF(bounds().width() - 22, 0, 22, 31));
}

#include "moc_KPRecommendTopPosterView.cpp"
