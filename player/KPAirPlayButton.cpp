/*
 * Shows a route icon while wireless routes exist and reports the connection to a delegate. The
 * route-change signal and one check queued at construction both lead to routeButtonAlphaChanged,
 * which takes 1 for routes and 0 for none. With none it only hides the view; otherwise it shows it
 * and tells the delegate about the AirPlay output and the screen count.
 */
#include "player/KPAirPlayButton.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/AudioRoute.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"

KPAirPlayButton::KPAirPlayButton(const QRectF& frame, platform::View* superview) : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
    m_volumeView = new platform::View(QRectF(), this);
    m_volumeView->setBackgroundColor(QColor());
    // The system's route button; taps go to it through the icon above.
    m_airplayButton = new platform::Button(QRectF(), m_volumeView);
    m_iconView = new platform::ImageView(platform::Bundle::image(QStringLiteral("btn_airplay_normal")), this);
    m_iconView->setUserInteractionEnabled(false);
    setAirplayButtonStyle(-1);
    platform::AudioRoute& route = platform::AudioRoute::shared();
    connect(&route, &platform::AudioRoute::routesChanged, this,
            [this] { routeButtonAlphaChanged(platform::AudioRoute::shared().wirelessRoutesAvailable() ? 1 : 0); });
    // The system shows its route button after the view is made when routes exist.
    platform::Dispatch::mainAsync(this, [this] {
        // Queued because no delegate can be set while the constructor runs; a report made at once
        // would reach nobody.
        if (platform::AudioRoute::shared().wirelessRoutesAvailable())
            routeButtonAlphaChanged(1);
    });
}

KPAirPlayButton::~KPAirPlayButton() = default;

void KPAirPlayButton::layoutSubviews()
{
    m_volumeView->setFrame(bounds());
    m_airplayButton->setFrame(bounds());
    m_iconView->setFrame(bounds());
}

void KPAirPlayButton::setAirplayButtonStyle(int style)
{
    if (style == 0 || style == 1)
        setHidden(false);
    else if (style == -1)
        setHidden(true);
}

bool KPAirPlayButton::isAirplayConnected()
{
    return platform::AudioRoute::shared().isFirstOutputAirPlay();
}

bool KPAirPlayButton::checkForExistingScreenCount()
{
    return platform::AudioRoute::shared().screenCount() > 1;
}

void KPAirPlayButton::routeButtonAlphaChanged(double alpha)
{
    // The cast truncates, so 0.99 counts as 0 and hides the button, while 1.0 shows it. Hiding
    // sends the delegate nothing.
    if (int(alpha) != 1) {
        setAirplayButtonStyle(-1);
        return;
    }
    const bool connected = isAirplayConnected();
    setAirplayButtonStyle(connected ? 1 : 0);
    if (auto* d = m_delegate.get())
        d->airplayConnected(connected, checkForExistingScreenCount());
}

#include "moc_KPAirPlayButton.cpp"
