#pragma once
// The base of every screen: its HTTP client made on first use and cancelled when the
// screen goes, a status view over any of its views with a retry block, the loading,
// screen-locking and tip overlays, the back and close buttons, the dark background,
// portrait only, and the release of an off-screen view when memory runs low.
// Main thread only.

#include "ui/KPStatusView.h"

#include "platform/net/Error.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/overlays/ProgressHUD.h"

#include <QPointer>

#include <functional>
#include <memory>

class KPAFDataSource;

namespace platform {
class Control;
}

class KPViewController : public platform::ViewController,
                         public KPStatusViewDelegate,
                         public platform::ProgressHUDDelegate {
    Q_OBJECT
public:
    explicit KPViewController(QObject* parent = nullptr);
    ~KPViewController() override;

    // The screen's client, made the first time it is read; its requests are exactly
    // this screen's requests.
    [[nodiscard]] KPAFDataSource* dataSource();
    void setDataSource(std::unique_ptr<KPAFDataSource> dataSource);

    // Shows a status view of the error's look over view below point (one status view
    // per screen: an earlier one goes first). A null error has the no-connection look;
    // an empty block keeps the block given before. The view is returned so that the
    // caller can change its text.
    KPStatusView* statusViewToView(platform::View* view, const QPointF& point, const platform::Error& error,
                                   std::function<void()> refreshAgain);
    KPStatusView* statusViewToView(platform::View* view, const platform::Error& error,
                                   std::function<void()> refreshAgain);
    // Removes the status view when it is in a view; otherwise keeps the reference.
    void hideStatusView();
    // The reload button: runs the retry block (nothing without one); the status view stays.
    void reloadRequestData(KPStatusView* statusView) override;

    // A spinner over the screen's view that lets touches through.
    void showLoadingView(const QString& text = {});
    void hideLoadingView();
    // A spinner over the whole window, bar included, that takes every touch.
    void showLockScreenLoadingView(const QString& text = {});
    void hideLockScreenLoadingView();
    // A text for 2.0 s; a second tip while one shows reuses it.
    void showTipMessage(const QString& text);

    // Put the back (close, for screens shown modally) button into the navigation item.
    void createLeftButton();
    void createLeftButtonWithPresent();
    // Pops the navigation stack; modal screens override it to dismiss themselves.
    virtual void leftButtonClicked(platform::Control* sender);

    [[nodiscard]] platform::ProgressHUD* loadingProgressHUD() const { return m_loadingProgressHUD; }
    void setLoadingProgressHUD(platform::ProgressHUD* hud) { m_loadingProgressHUD = hud; }
    [[nodiscard]] platform::ProgressHUD* alertMessageHUD() const { return m_alertMessageHUD; }
    void setAlertMessageHUD(platform::ProgressHUD* hud) { m_alertMessageHUD = hud; }
    [[nodiscard]] KPStatusView* statusView() const { return m_statusView; }
    void setStatusView(KPStatusView* statusView) { m_statusView = statusView; }
    [[nodiscard]] std::function<void()> callBack() const { return m_callBack; }
    void setCallBack(std::function<void()> callBack) { m_callBack = std::move(callBack); }

    void hudWasHidden(platform::ProgressHUD* hud) override;

    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
    [[nodiscard]] bool shouldAutorotateToInterfaceOrientation(int orientation) const override;
    [[nodiscard]] bool shouldAutorotate() const override;
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;

signals:
    // showTipMessage showed text.
    void tipShown(const QString& text);

protected:
    // The screen-locking overlay (made by the first showLockScreenLoadingView).
    [[nodiscard]] platform::ProgressHUD* lockScreenHUD() const { return m_lockScreenHUD; }

private:
    void putLeftButton(const QRectF& frame, const QString& normalImage, const QString& tapImage, double inset);
    static void discard(platform::ProgressHUD* hud);

    std::unique_ptr<KPAFDataSource> m_dataSource;
    QPointer<platform::ProgressHUD> m_loadingProgressHUD;
    QPointer<platform::ProgressHUD> m_alertMessageHUD;
    QPointer<platform::ProgressHUD> m_lockScreenHUD;
    QPointer<KPStatusView> m_statusView;
    std::function<void()> m_callBack;
};
