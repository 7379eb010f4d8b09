#include "album/KPRecommendCollectionViewCell.h"

#include "album/KPAlbumPosterCells.h"

KPRecommendCollectionViewCell::KPRecommendCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPAlbumCollectionViewCell(frame, superview)
{
}

void KPRecommendCollectionViewCell::updateData(const QVariant& item)
{
    KPAlbumCollectionViewCell::updateData(item);
    KPAlbumPosterCells::showAlbum(posterView(), item);
}
