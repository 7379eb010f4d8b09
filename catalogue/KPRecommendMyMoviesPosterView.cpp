/*
 * Adds tap handling and two buttons to the inherited poster and passes what was tapped to a
 * delegate. The picture and the detail button end in the same delegate message, the play button in
 * its own. Without a delegate a tap does nothing. Layout places the inherited parts first and then
 * sets the buttons against the picture.
 */
#include "catalogue/KPRecommendMyMoviesPosterView.h"

#include "common/KPCatalogueLook.h"
#include "ui/Additions.h"

#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <cmath>

void KPRecommendMyMoviesPosterViewDelegate::tapImageViewAction() {}
void KPRecommendMyMoviesPosterViewDelegate::tapPlayButtonAction() {}

namespace {

// Makes a button with one image for the normal state and one for the pressed state. The superview
// is given at creation, so callers only attach the action and set the frame in layout.
platform::Button* makeButton(platform::View* superview, const char* normal, const char* tap)
{
    auto* button = new platform::Button(platform::Button::Type::Custom, superview);
    button->setImage(KPCatalogueLook::imageNamed(QLatin1String(normal)), platform::ControlStateNormal);
    button->setImage(KPCatalogueLook::imageNamed(QLatin1String(tap)), platform::ControlStateHighlighted);
    return button;
}

}  // namespace

KPRecommendMyMoviesPosterView::KPRecommendMyMoviesPosterView(const QRectF& frame, platform::View* superview)
    : KPRecommendPosterView(frame, superview)
{
    setBorderWidth(0);
    // The recognizer sits on the image view, so that view has to accept touches for a picture tap
    // to arrive.
    imageView()->setUserInteractionEnabled(true);
    imageView()->addGestureRecognizer(new platform::TapGestureRecognizer(
        [this](platform::GestureRecognizer* recognizer) { tapImageViewAction(recognizer); }, this));
    m_playButton = makeButton(this, "play_btn_posterview_normal@2x", "play_btn_posterview_tap@2x");
    m_playButton->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control*) { tapPlayButtonAction(); }, this);
    m_detailButton = makeButton(this, "detail_btn_posterview_normal@2x", "detail_btn_posterview_tap@2x");
    m_detailButton->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control*) { tapDetailButtonAction(); }, this);
}

void KPRecommendMyMoviesPosterView::tapPlayButtonAction()
{
    if (KPRecommendMyMoviesPosterViewDelegate* delegate = m_delegate.get())
        delegate->tapPlayButtonAction();
}

// Sends the picture's message on purpose: a delegate can't tell a detail tap from a picture tap.
void KPRecommendMyMoviesPosterView::tapDetailButtonAction()
{
    if (KPRecommendMyMoviesPosterViewDelegate* delegate = m_delegate.get())
        delegate->tapImageViewAction();
}

void KPRecommendMyMoviesPosterView::tapImageViewAction(platform::GestureRecognizer*)
{
    if (KPRecommendMyMoviesPosterViewDelegate* delegate = m_delegate.get())
        delegate->tapImageViewAction();
}

void KPRecommendMyMoviesPosterView::layoutSubviews()
{
    // Every frame is this class's own: the inherited layouts do not run.
    platform::View::layoutSubviews();
    // Has to come before the buttons are placed, since their frames are computed from the image
    // view's current geometry.
    placeHomePosterParts();
    const double width = bounds().width();
    const double pictureHeight = Additions::height(imageView());
    // Centres a 30-point button, rounded up to whole points: width 110 gives x = 40, picture
    // height 145 gives 57.5, so y = 58. Only the picture's height enters, so the button is centred
    // on the picture as long as that starts at y = 0.
    m_playButton->setFrame(QRectF(std::ceil(float((width - 30) * 0.5)), std::ceil(float((pictureHeight - 30) * 0.5)),
                                  30, 30));
    // A 25-point button offset by 26 leaves one point free at the right and below: with width 110
    // it spans x 84 to 109.
    m_detailButton->setFrame(QRectF(width - 26, Additions::bottom(imageView()) - 26, 25, 25));
}

#include "moc_KPRecommendMyMoviesPosterView.cpp"
