#pragma once
// The see-through top bar laid over full-bleed pictures in place of the navigation
// bar: a back button, a share button, a shadow picture behind them and a black
// background whose opacity the owner changes as its content scrolls. It draws no title
// and takes no decision: its buttons go to the delegate. Main thread only.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/Button.h"
#include "platform/ui/views/View.h"

#include <QPointer>

namespace platform {
class Control;
class ImageView;
}  // namespace platform

class KPNavigationBarView;

// Every message is optional: the defaults do nothing.
class KPNavigationBarViewDelegate {
public:
    virtual ~KPNavigationBarViewDelegate() = default;
    virtual void navigationBarViewDidPop(KPNavigationBarView* bar);
    virtual void navigationBarViewDidShare(KPNavigationBarView* bar);
    virtual void navigationBarViewDidCollect(KPNavigationBarView* bar);
    // Declared for owners; the bar never sends it.
    virtual void navigationBarViewDidDownload(KPNavigationBarView* bar);
};

class KPNavigationBarView : public platform::View {
    Q_OBJECT
public:
    // The bar takes the frame's origin and width; its height is 44 before system 7.0
    // and 64 from then on, whatever the frame says. The delegate is held weakly.
    KPNavigationBarView(const QRectF& frame, KPNavigationBarViewDelegate* delegate,
                        platform::View* superview = nullptr);

    [[nodiscard]] static double barHeight();

    // Enables or disables the share button (it starts disabled).
    void updateBtnStatus(bool enabled);
    // Hides the share button for good.
    void displayOnlyBack();
    // The background becomes black with that alpha; the shadow picture stays.
    void didChangeBackgroundAlpha(float alpha);

    void leftButtonClicked(platform::Control* sender);
    void shareMovie(platform::Control* sender);
    void addMovie(platform::Control* sender);

    [[nodiscard]] KPNavigationBarViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPNavigationBarViewDelegate* delegate) { m_delegate.reset(delegate); }
    [[nodiscard]] platform::ImageView* bgImageView() const { return m_bgImageView; }
    void setBgImageView(platform::ImageView* view);
    [[nodiscard]] platform::Button* backButton() const { return m_backButton; }
    [[nodiscard]] platform::Button* shareBtn() const { return m_shareBtn; }
    // Slots for owners' follow and download buttons; the bar makes neither.
    [[nodiscard]] platform::Button* collectBtn() const { return m_collectBtn; }
    void setCollectBtn(platform::Button* button) { m_collectBtn = button; }
    [[nodiscard]] platform::Button* downloadBtn() const { return m_downloadBtn; }
    void setDownloadBtn(platform::Button* button) { m_downloadBtn = button; }

private:
    KPWeakDelegate<KPNavigationBarViewDelegate> m_delegate;
    platform::ImageView* m_bgImageView = nullptr;
    platform::Button* m_backButton = nullptr;
    QPointer<platform::Button> m_shareBtn;
    QPointer<platform::Button> m_collectBtn;
    QPointer<platform::Button> m_downloadBtn;
};
