/*
 * Creates the poster view with an empty frame and sizes it at layout; updateData() here only
 * stores the item, so a cell that shows it must override it.
 */
#include "album/KPAlbumCollectionViewCell.h"

#include "album/KPAlbumPosterView.h"

KPAlbumCollectionViewCell::KPAlbumCollectionViewCell(const QRectF& frame, platform::View* superview)
    : platform::CollectionViewCell(frame, superview)
{
    m_posterView = new KPAlbumPosterView(QRectF(), contentView());
}

void KPAlbumCollectionViewCell::updateData(const QVariant& item)
{
    m_item = item;
}

void KPAlbumCollectionViewCell::layoutSubviews()
{
    platform::CollectionViewCell::layoutSubviews();
    m_posterView->setFrame(contentView()->bounds());
}
