/*
 * Replaces the inherited layout with fixed frames that come from constants and not from the view's
 * bounds. The base layout has to run first, or it would overwrite them.
 */
#include "common/KPRecommendPosterView.h"

#include "ui/Additions.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPRecommendPosterView::KPRecommendPosterView(const QRectF& frame, platform::View* superview)
    : KPCommonPosterView(frame, superview)
{
    setBorderWidth(0);
    title()->setFont(platform::Font::systemFont(13));
    subTitle()->setFont(platform::Font::systemFont(10));
}

void KPRecommendPosterView::placeHomePosterParts()
{
    platform::ImageView* picture = imageView();
    picture->setFrame(QRectF(0, 0, kPictureWidth, kPictureHeight));
    // Measured from the picture's bottom edge at 128: the shade covers 79 to 128, the title starts
    // at 133 and the score at 112.
    shadeImageView()->setFrame(QRectF(0, Additions::bottom(picture) - 49, kPictureWidth, 49));
    title()->setFrame(QRectF(0, Additions::bottom(picture) + 5, Additions::width(picture), 12));
    subTitle()->setFrame(QRectF(5, Additions::bottom(picture) - 16, kPictureWidth, 12));
}

void KPRecommendPosterView::layoutSubviews()
{
    KPCommonPosterView::layoutSubviews();
    placeHomePosterParts();
}

#include "moc_KPRecommendPosterView.cpp"
