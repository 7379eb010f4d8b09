/*
 * Updates through the common cell and then applies the album page's fitting to the poster, on
 * every update and not just once at construction.
 */
#include "album/KPSeriesCollectionViewCell.h"

#include "album/KPAlbumPosterLook.h"
#include "common/KPRecommendPosterView.h"

KPSeriesCollectionViewCell::KPSeriesCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPCommonCollectionViewCell(frame, superview)
{
}

void KPSeriesCollectionViewCell::updateData(const QVariant& item)
{
    KPCommonCollectionViewCell::updateData(item);
    // The base update must come first, or it could undo the fitting.
    KPAlbumPosterLook::fitForAlbumPage(posterView());
}

#include "moc_KPSeriesCollectionViewCell.cpp"
