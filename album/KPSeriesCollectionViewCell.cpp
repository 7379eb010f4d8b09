#include "album/KPSeriesCollectionViewCell.h"

#include "album/KPAlbumPosterCells.h"

KPSeriesCollectionViewCell::KPSeriesCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPAlbumCollectionViewCell(frame, superview)
{
}

void KPSeriesCollectionViewCell::updateData(const QVariant& item)
{
    KPAlbumCollectionViewCell::updateData(item);
    KPAlbumPosterCells::showAlbum(posterView(), item);
}
