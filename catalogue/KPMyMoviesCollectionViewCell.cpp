/*
 * Shows one film as a poster and passes taps on it to the home controller. updateData fills the
 * poster view and keeps a copy of the film; the poster view calls back as its delegate, and both
 * tap methods go through report, which sends the kept film with a push type. A tap before the
 * first successful updateData therefore does nothing.
 */
#include "catalogue/KPMyMoviesCollectionViewCell.h"

#include "catalogue/KPRecommendController.h"
#include "common/KPCatalogueLook.h"
#include "service/KPJson.h"
#include "service/KPUtility.h"
#include "service/KPVariantList.h"

#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPMyMoviesCollectionViewCell::KPMyMoviesCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPCollectionViewCell(frame, superview)
{
    contentView()->setBackgroundColor(QColor());
    // Created with an empty frame; layoutSubviews gives it its real size.
    m_posterView = new KPRecommendMyMoviesPosterView(QRectF(), contentView());
    m_posterView->setDelegate(this);
}

void KPMyMoviesCollectionViewCell::updateData(const QVariant& item, bool showPlayButton)
{
    const auto* film = KPVariantList::as<KPMyMovieModel>(item);
    if (!film)
        return;
    // The copy lets a later tap report this film without relying on the item passed in.
    m_myMovieModel = *film;
    KPCatalogueLook::bindPicture(m_posterView->imageView(), film->vert_image_240x330,
                                 QStringLiteral("placeholer_93_128@2x"));
    m_posterView->title()->setText(film->name);
    KPCatalogueLook::setAttributedText(m_posterView->subTitle(),
                                       KPUtility::IMDbScoreString(KPJson::scoreText(film->imdb_score)));
    m_posterView->playButton()->setHidden(!showPlayButton);
    m_posterView->detailButton()->setHidden(!showPlayButton);
}

// Needs both a KPRecommendController as the cell's controller and a stored film; the cast yields
// null for another kind of controller, and the tap is dropped.
void KPMyMoviesCollectionViewCell::report(int pushType)
{
    if (auto* controller = qobject_cast<KPRecommendController*>(recommendController()); controller && m_myMovieModel)
        controller->tapCommonCollectionViewCellActionWithMyMovieModel(*m_myMovieModel, pushType);
}

void KPMyMoviesCollectionViewCell::tapPlayButtonAction()
{
    report(KPRecommendController::kPushPlay);
}

void KPMyMoviesCollectionViewCell::tapImageViewAction()
{
    report(KPRecommendController::kPushDetails);
}

void KPMyMoviesCollectionViewCell::layoutSubviews()
{
    KPCollectionViewCell::layoutSubviews();
    m_posterView->setFrame(bounds());
}

#include "moc_KPMyMoviesCollectionViewCell.cpp"
