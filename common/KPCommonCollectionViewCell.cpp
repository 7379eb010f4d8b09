/*
 * Shows one album in a strip and passes taps on its poster to the strip's controller. updateData
 * fills the poster and keeps the album, which the tap handler later hands over, so a tap before
 * the first fill does nothing.
 */
#include "common/KPCommonCollectionViewCell.h"

#include "common/KPCatalogueLook.h"
#include "common/KPRecommendPosterView.h"
#include "common/KPStripController.h"
#include "service/KPUtility.h"
#include "service/KPVariantList.h"

#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPCommonCollectionViewCell::KPCommonCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPCollectionViewCell(frame, superview)
{
    contentView()->setBackgroundColor(QColor());
    m_posterView = new KPRecommendPosterView(QRectF(), contentView());
    m_posterView->setUserInteractionEnabled(true);
    m_posterView->addGestureRecognizer(new platform::TapGestureRecognizer(
        [this](platform::GestureRecognizer* recognizer) { tapPosterViewAction(recognizer); }, this));
}

void KPCommonCollectionViewCell::updateData(const QVariant& item)
{
    const auto* album = KPVariantList::as<KPAlbumModel>(item);
    // Leaving before anything is assigned keeps the previous album and its poster together.
    if (!album)
        return;
    // Copied because the pointer refers to the record inside the item, which may be gone by the
    // time of a tap.
    m_albumModel = *album;
    KPCatalogueLook::bindPicture(m_posterView->imageView(), album->vert_image_240x330,
                                 QStringLiteral("placeholer_93_128@2x"));
    m_posterView->title()->setText(album->name);
    KPCatalogueLook::setAttributedText(m_posterView->subTitle(), KPUtility::IMDbScoreString(album->imdb_score));
}

void KPCommonCollectionViewCell::tapPosterViewAction(platform::GestureRecognizer*)
{
    // Both may be missing: the controller if none was set or it was destroyed, the album until the
    // first fill.
    if (KPStripController* controller = recommendController(); controller && m_albumModel)
        controller->tapCommonCollectionViewCellActionWithAlumModel(*m_albumModel);
}

void KPCommonCollectionViewCell::layoutSubviews()
{
    KPCollectionViewCell::layoutSubviews();
    m_posterView->setFrame(bounds());
}

#include "moc_KPCommonCollectionViewCell.cpp"

#include "moc_KPStripController.cpp"
