/*
 * Fills a ranking poster with picture, title, score and place badge, and keeps the album for the
 * tap, which hands it to the strip's controller. Filling must come before a tap for the tap to
 * have any effect.
 */
#include "catalogue/KPTopCollectionViewCell.h"

#include "catalogue/KPRecommendTopPosterView.h"
#include "common/KPCatalogueLook.h"
#include "common/KPStripController.h"
#include "service/KPUtility.h"
#include "service/KPVariantList.h"

#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPTopCollectionViewCell::KPTopCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPCollectionViewCell(frame, superview)
{
    contentView()->setBackgroundColor(QColor());
    m_posterView = new KPRecommendTopPosterView(QRectF(), contentView());
    m_posterView->addGestureRecognizer(new platform::TapGestureRecognizer(
        [this](platform::GestureRecognizer* recognizer) { tapPosterViewAction(recognizer); }, this));
}

void KPTopCollectionViewCell::updateData(const QVariant& item, int index)
{
    const auto* album = KPVariantList::as<KPAlbumModel>(item);
    // Returning here leaves the former album in place along with its picture and texts, so what is
    // shown and what a tap opens still agree.
    if (!album)
        return;
    // The cell keeps its own copy, because the tap comes long after this call.
    m_albumModel = *album;
    KPCatalogueLook::bindPicture(m_posterView->imageView(), album->vert_image_240x330,
                                 QStringLiteral("placeholer_93_128@2x"));
    m_posterView->title()->setText(album->name);
    KPCatalogueLook::setAttributedText(m_posterView->subTitle(), KPUtility::IMDbScoreString(album->imdb_score));
    // The index counts from 0 and the image names from 1, so index 0 loads "top_1@2x".
    m_posterView->topImageView()->setImage(
        KPCatalogueLook::imageWithName(QStringLiteral("top_%1@2x").arg(index + 1)));
}

void KPTopCollectionViewCell::tapPosterViewAction(platform::GestureRecognizer*)
{
    if (KPStripController* controller = recommendController(); controller && m_albumModel)
        controller->tapCommonCollectionViewCellActionWithAlumModel(*m_albumModel);
}

void KPTopCollectionViewCell::layoutSubviews()
{
    KPCollectionViewCell::layoutSubviews();
    m_posterView->setFrame(bounds());
}

#include "moc_KPTopCollectionViewCell.cpp"
