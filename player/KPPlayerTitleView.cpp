/*
 * Builds the bar once in the constructor, with positions that depend on the system version and the
 * frame given. Taps and route changes arrive here from the two buttons and go on to whatever
 * delegate is set at that moment, or nowhere when there is none.
 */
#include "player/KPPlayerTitleView.h"

#include "service/KPUtility.h"
#include "ui/KPSystemVersion.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <cmath>

namespace {

bool fromSystem7()
{
    return KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0;
}

}  // namespace

double KPPlayerTitleView::barHeight()
{
    return fromSystem7() ? kHeight : kHeightBefore7;
}

KPPlayerTitleView::KPPlayerTitleView(const QRectF& frame, platform::View* superview) : platform::View(frame, superview)
{
    setBackgroundColor(QColor(0, 0, 0, 128));
    const double w = frame.width();
    const double h = frame.height();
    const bool modern = fromSystem7();

    m_backButton = new platform::Button(QRectF(0, 4, 84, h), this);
    m_backButton->setBackgroundColor(QColor());
    // Both sets leave the picture the same room at their bar height: 84 - 13 - 53 = 18 wide, and
    // 59 - 25 - 14.5 or 39 - 10 - 9.5 = 19.5 high.
    m_backButton->setContentEdgeInsets(modern ? platform::EdgeInsets(25, 13, 14.5, 53)
                                              : platform::EdgeInsets(10, 13, 9.5, 53));
    m_backButton->setImage(KPUtility::imageWithName(QStringLiteral("navi_back_normal@2x")));
    const QImage tap = KPUtility::imageWithName(QStringLiteral("navi_back_tap@2x"));
    m_backButton->setImage(tap, platform::ControlStateHighlighted);
    m_backButton->setImage(tap, platform::ControlStateSelected);
    m_backButton->addTarget(
        platform::ControlEventTouchUpInside,
        [this](platform::Control*) {
            if (auto* d = m_delegate.get())
                d->tapBackButton();
        },
        this);

    // The title sits 8 points below the middle from system 7 on: at height 59 its top is 16 + 8 =
    // 24, at height 39 it is 6.
    m_labelText = new platform::Label(QRectF(0, std::ceil((h - 28) / 2) + (modern ? 8 : 0), w, 28), this);
    m_labelText->setBackgroundColor(QColor());
    m_labelText->setTextColor(Qt::white);
    m_labelText->setFont(platform::Font::systemFont(16));
    m_labelText->setTextAlignment(platform::TextAlignment::Center);
    m_labelText->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    // The back button stays tappable above the centred title.
    m_labelText->setUserInteractionEnabled(false);
    bringSubviewToFront(m_backButton);

    // Leaves 12 points to the right edge and 10 to the bottom.
    m_airplayBtn = new KPAirPlayButton(QRectF(w - 33, h - 26, 21, 16), this);
    m_airplayBtn->setDelegate(this);
}

KPPlayerTitleView::~KPPlayerTitleView()
{
    // Keeps the route button from calling back into a bar that is being destroyed.
    m_airplayBtn->setDelegate(nullptr);
}

void KPPlayerTitleView::setTitle(const QString& title)
{
    m_title = title;
    m_labelText->setText(title);
}

void KPPlayerTitleView::airplayConnected(bool connected, bool mirroring)
{
    if (auto* d = m_delegate.get())
        d->airplayConnectedAction(connected, mirroring);
}

#include "moc_KPPlayerTitleView.cpp"
