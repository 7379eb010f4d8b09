#pragma once
// The title bar's wireless-route button: shown only while wireless routes exist (the
// system's route button is on view), it tells its delegate whether a wireless player
// (AirPlay) is connected and whether the screen is mirrored. Owned by the title bar;
// main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/View.h"

namespace platform {
class Button;
class ImageView;
}

class KPAirPlayButtonDelegate {
public:
    virtual ~KPAirPlayButtonDelegate() = default;
    virtual void airplayConnected(bool connected, bool mirroring) = 0;
};

class KPAirPlayButton : public platform::View {
    Q_OBJECT
public:
    explicit KPAirPlayButton(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    ~KPAirPlayButton() override;

    // 0 and 1 show the button, -1 hides it, other values change nothing.
    void setAirplayButtonStyle(int style);
    // Whether the first audio output is a wireless player.
    [[nodiscard]] static bool isAirplayConnected();
    // Whether more than one screen is attached (the picture is mirrored).
    [[nodiscard]] static bool checkForExistingScreenCount();

    [[nodiscard]] KPAirPlayButtonDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPAirPlayButtonDelegate* delegate) { m_delegate.reset(delegate); }
    [[nodiscard]] platform::Button* airplayButton() const { return m_airplayButton; }

    void layoutSubviews() override;

private:
    // The system's route button came on view (routes exist) or went.
    void routeButtonAlphaChanged(double alpha);

    platform::View* m_volumeView = nullptr;
    platform::Button* m_airplayButton = nullptr;
    platform::ImageView* m_iconView = nullptr;
    KPWeakDelegate<KPAirPlayButtonDelegate> m_delegate;
};
