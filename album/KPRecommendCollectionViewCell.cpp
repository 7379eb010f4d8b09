/*
 * Lets the common cell take the item first and then fits its poster for the album page, repeating
 * both steps for each item the cell is given.
 */
#include "album/KPRecommendCollectionViewCell.h"

#include "album/KPAlbumPosterLook.h"
#include "common/KPRecommendPosterView.h"

KPRecommendCollectionViewCell::KPRecommendCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPCommonCollectionViewCell(frame, superview)
{
}

void KPRecommendCollectionViewCell::updateData(const QVariant& item)
{
    KPCommonCollectionViewCell::updateData(item);
    // Fitting comes last so that it has the final say over the poster.
    KPAlbumPosterLook::fitForAlbumPage(posterView());
}

#include "moc_KPRecommendCollectionViewCell.cpp"
