/*
 * Fills a poster cell with a person and keeps a director badge over the picture. updateData sets
 * the content and the badge's visibility, while layoutSubviews places the badge, so the two can
 * run in either order.
 */
#include "album/KPStarCollectionViewCell.h"

#include "album/KPAlbumPosterLook.h"
#include "common/KPCatalogueLook.h"
#include "common/KPCelebrity.h"
#include "common/KPRecommendPosterView.h"
#include "service/KPVariantList.h"

#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPStarCollectionViewCell::KPStarCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPCommonCollectionViewCell(frame, superview)
{
    m_tipsIcon = new platform::ImageView(KPCatalogueLook::imageWithName(QStringLiteral("director_icon@2x")), contentView());
    m_tipsIcon->setHidden(true);
}

void KPStarCollectionViewCell::updateData(const QVariant& item)
{
    const KPCelebrity* person = KPVariantList::as<KPCelebrity>(item);
    if (!person)
        return;
    KPRecommendPosterView* poster = posterView();
    KPAlbumPosterLook::fitForAlbumPage(poster);
    // Set both ways, because a cell that last showed a director may now be given someone else.
    m_tipsIcon->setHidden(!person->is_director);
    KPCatalogueLook::bindPicture(poster->imageView(), person->avatar, QStringLiteral("placeholer_93_128@2x"));
    poster->title()->setText(person->name);
    poster->shadeImageView()->setHidden(true);
    poster->subTitle()->setHidden(true);
}

void KPStarCollectionViewCell::layoutSubviews()
{
    // The base class lays out first, so that the poster frame read next is the current one. A
    // poster 93 wide with a badge 20 wide puts the badge at x 73.
    KPCommonCollectionViewCell::layoutSubviews();
    const QRectF poster = posterView()->frame();
    const QSizeF badge = platform::imageSizeInPoints(m_tipsIcon->image());
    m_tipsIcon->setFrame(QRectF(poster.width() - badge.width(), poster.top(), badge.width(), badge.height()));
}

#include "moc_KPStarCollectionViewCell.cpp"
