/*
 * Turns an album record into the contents of a strip's poster, setting each visible part anew so
 * that nothing from an earlier filling remains.
 */
#include "album/KPAlbumPosterCells.h"

#include "album/KPAlbumCollectionViewCell.h"
#include "album/KPAlbumModel.h"
#include "album/KPCollectionItems.h"
#include "album/KPAlbumPosterView.h"
#include "album/KPAttributedText.h"
#include "service/KPUtility.h"
#include "ui/WebCache.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QUrl>

namespace KPAlbumPosterCells {

QImage placeholder()
{
    return platform::Bundle::image(QStringLiteral("placeholer_93_128"));
}

void showAlbum(KPAlbumPosterView* poster, const QVariant& item)
{
    // A null poster or a record of another kind leaves the poster exactly as it was.
    const KPAlbumModel* album = KPCollectionItems::as<KPAlbumModel>(item);
    if (!poster || !album)
        return;
    // The placeholder is handed over along with the address, for the time without a picture.
    WebCache::zd_setImageWithURL(poster->imageView(), QUrl(album->vert_image_240x330), placeholder());
    poster->title()->setText(album->name);
    poster->title()->setFont(platform::Font::systemFont(11));
    KPAttributedText::apply(poster->subTitle(), KPUtility::IMDbScoreString(album->imdb_score));
    // Shown explicitly, because the same poster may have had its subtitle and shade hidden before.
    poster->subTitle()->setHidden(false);
    poster->shadeImageView()->setHidden(false);
    poster->setBackgroundColor(QColor());
}

}  // namespace KPAlbumPosterCells
