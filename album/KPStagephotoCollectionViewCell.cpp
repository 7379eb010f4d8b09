#include "album/KPStagephotoCollectionViewCell.h"

#include "album/KPCollectionItems.h"
#include "album/KPAlbumPosterCells.h"
#include "album/KPAlbumPosterView.h"
#include "album/KPStagephotoModel.h"
#include "ui/WebCache.h"

#include "platform/ui/ImageView.h"

#include <QUrl>

KPStagephotoCollectionViewCell::KPStagephotoCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPAlbumCollectionViewCell(frame, superview)
{
    KPAlbumPosterView* poster = posterView();
    poster->setShowsTitle(false);
    poster->shadeImageView()->setHidden(true);
    poster->setBorderWidth(0.5);
    poster->setBorderColor(QColor(57, 57, 57));
}

void KPStagephotoCollectionViewCell::updateData(const QVariant& item)
{
    const KPStagephotoModel* still = KPCollectionItems::as<KPStagephotoModel>(item);
    if (!still)
        return;
    KPAlbumCollectionViewCell::updateData(item);
    WebCache::zd_setImageWithURL(posterView()->imageView(), QUrl(still->image_350x350),
                                 KPAlbumPosterCells::placeholder());
}

void KPStagephotoCollectionViewCell::layoutSubviews()
{
    KPAlbumCollectionViewCell::layoutSubviews();
    const double side = bounds().width();
    posterView()->setFrame(QRectF(0, 0, side, side));
}
