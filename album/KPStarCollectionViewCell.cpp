#include "album/KPStarCollectionViewCell.h"

#include "album/KPCollectionItems.h"
#include "album/KPAlbumPosterCells.h"
#include "album/KPAlbumPosterView.h"
#include "album/KPCelebrity.h"
#include "service/KPUtility.h"
#include "ui/WebCache.h"

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QUrl>

KPStarCollectionViewCell::KPStarCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPAlbumCollectionViewCell(frame, superview)
{
    m_tipsIcon = new platform::ImageView(KPUtility::imageWithName(QStringLiteral("director_icon@2x")), contentView());
    m_tipsIcon->setHidden(true);
}

void KPStarCollectionViewCell::updateData(const QVariant& item)
{
    const KPCelebrity* person = KPCollectionItems::as<KPCelebrity>(item);
    if (!person)
        return;
    KPAlbumCollectionViewCell::updateData(item);
    KPAlbumPosterView* poster = posterView();
    m_tipsIcon->setHidden(!person->is_director);
    WebCache::zd_setImageWithURL(poster->imageView(), QUrl(person->avatar), KPAlbumPosterCells::placeholder());
    poster->title()->setText(person->name);
    poster->title()->setFont(platform::Font::systemFont(11));
    poster->shadeImageView()->setHidden(true);
    poster->subTitle()->setHidden(true);
    poster->setBackgroundColor(QColor());
}

void KPStarCollectionViewCell::layoutSubviews()
{
    KPAlbumCollectionViewCell::layoutSubviews();
    const QRectF poster = posterView()->frame();
    const QSizeF badge = platform::imageSizeInPoints(m_tipsIcon->image());
    m_tipsIcon->setFrame(QRectF(poster.width() - badge.width(), poster.top(), badge.width(), badge.height()));
}
