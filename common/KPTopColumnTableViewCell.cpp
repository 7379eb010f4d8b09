/*
 * Fills a ranking row from an album held in a variant and leaves the drawing to one
 * KPTopPosterView child. The row's tag picks the badge, so it has to be set before
 * updateViewWithModel runs.
 */
#include "common/KPTopColumnTableViewCell.h"

#include "common/KPAlbumModel.h"
#include "common/KPCatalogueLook.h"
#include "common/KPTopPosterView.h"
#include "service/KPVariantList.h"

#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPTopColumnTableViewCell::KPTopColumnTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPColumnTableViewCell(style, reuseIdentifier)
{
    m_posterView = new KPTopPosterView(QRectF(), contentView());
}

void KPTopColumnTableViewCell::updateViewWithModel(const QVariant& item)
{
    const auto* album = KPVariantList::as<KPAlbumModel>(item);
    if (!album)
        return;
    m_posterView->title()->setText(album->name);
    m_posterView->subTitle()->setText(QStringLiteral("IMDb %1分").arg(album->imdb_score));
    m_posterView->subTwoTitle()->setText(
        QStringLiteral("%1 | %2").arg(album->year, album->serializeCategorysWithSpacing(QString())));
    KPCatalogueLook::bindPicture(m_posterView->imageView(), album->horz_image_240x135,
                                 QStringLiteral("placeholder_117_66@2x"));
    // Tag 0 asks for top_2@2x and tag 3 for top_5@2x.
    m_posterView->topImageView()->setImage(KPCatalogueLook::imageWithName(QStringLiteral("top_%1@2x").arg(tag() + 2)));
}

void KPTopColumnTableViewCell::layoutSubviews()
{
    KPColumnTableViewCell::layoutSubviews();
    // Starting 10 points down and 67 high, the poster ends at 77, the height cellHeight returns.
    m_posterView->setFrame(QRectF(8, 10, 304, 67));
}

#include "moc_KPTopColumnTableViewCell.cpp"
