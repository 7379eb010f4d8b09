#pragma once
// The player's top bar: the back button, the video's title and the wireless-route
// button. It passes the back tap and the route's state on to its delegate (the player
// screen). Owned by the screen's view; main thread.

#include "player/KPAirPlayButton.h"
#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/View.h"

namespace platform {
class Button;
class Label;
}

// Every message optional.
class KPPlayerTitleViewDelegate {
public:
    virtual ~KPPlayerTitleViewDelegate() = default;
    virtual void tapBackButton() {}
    virtual void airplayConnectedAction(bool, bool) {}
};

class KPPlayerTitleView : public platform::View, public KPAirPlayButtonDelegate {
    Q_OBJECT
public:
    // The bar's height below and from system 7 on.
    static constexpr double kHeightBefore7 = 39;
    static constexpr double kHeight = 59;
    [[nodiscard]] static double barHeight();

    explicit KPPlayerTitleView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    ~KPPlayerTitleView() override;

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);

    [[nodiscard]] KPPlayerTitleViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPPlayerTitleViewDelegate* delegate) { m_delegate.reset(delegate); }

    [[nodiscard]] platform::Button* backButton() const { return m_backButton; }
    [[nodiscard]] platform::Label* labelText() const { return m_labelText; }
    [[nodiscard]] KPAirPlayButton* airplayBtn() const { return m_airplayBtn; }

    void airplayConnected(bool connected, bool mirroring) override;

private:
    platform::Label* m_labelText = nullptr;
    QString m_title;
    platform::Button* m_backButton = nullptr;
    KPAirPlayButton* m_airplayBtn = nullptr;
    KPWeakDelegate<KPPlayerTitleViewDelegate> m_delegate;
};
