#pragma once
// The logic behind the log-in and registration screens: it submits the forms, opens
// the links, resends the SMS code and steps the countdown, hands sign-on to the
// sign-on coordinator, enables the submit button as the fields fill, and after a
// successful log-in carries out what the log-in type asks: return, confirm a
// big-screen log-in, confirm a QR payment, or redeem a QR prepaid card; in the review
// stage a plain log-in first binds or restores the store passport. Owned by its
// screen (held weakly); every request dies with it. Main thread.

#include "account/KPAuthView.h"
#include "account/KPBaseAuthViewController.h"
#include "account/KPSSOLoginView.h"
#include "purchase/KPAccountStore.h"
#include "service/KPAFDataSource.h"
#include "service/KPUserDataSource.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace platform {
class View;
}

class KPAuthControl final : public QObject, public KPAuthDelegate, public KPSSOLoginViewDelegate {
    Q_OBJECT
public:
    static constexpr double kConfirmReturnDelay = 2.0999999046325684;

    explicit KPAuthControl(KPBaseAuthViewController* viewController);
    ~KPAuthControl() override;

    [[nodiscard]] KPBaseAuthViewController* VC() const { return m_VC; }
    [[nodiscard]] KPUserDataSource* userDataSource();

    void didTapForNextAction(KPAuthView* view) override;
    void didTapForForgetPwd(KPAuthView* view) override;
    void didTapForForRegiter(KPAuthView* view) override;
    void didTapForForRegiterAgreement(KPAuthView* view) override;
    void didTapForForResendAuthCode(KPAuthView* view) override;
    void didLoginWithType(quint64 type) override;

    // A text field changed (the screen forwards the notification while visible).
    void editChanged(QObject* sender);
    void loopAuthCode();
    [[nodiscard]] bool isEmptyWithTextField(platform::TextField* field) const;

    void QRCodeLogin(const QString& address);
    void scanPurchase();
    void activateCard();
    void bindOrRestorePassportInReviewStageIsSSO(bool isSSO);
    void finishLoginWithIsSSO(bool isSSO);
    void popToRootViewController();
    void popToProfileViewController();

    // Addresses of the service's web pages the forms link to.
    [[nodiscard]] static QString forgetPasswordUrl();
    [[nodiscard]] static QString agreementUrl();

private:
    void followUp(bool isSSO, const QString& scannedAddress);
    void popScreen();
    // The view the forms' overlays go on: the keyboard's window when there is one,
    // else the screen's own view.
    [[nodiscard]] platform::View* overlayView() const;
    void showLoading(const QString& text);
    void hideLoading();
    void showTip(const QString& text);
    // The answer of a user request: a failure shows its message as a tip; a success
    // runs done while this control lasts.
    [[nodiscard]] KPCallBack tipOnFailure(std::function<void(KPAuthControl* self)> done);
    // Pushes the service's web page at url under title, with a back button.
    void pushWebPage(const QString& url, const QString& title);
    // refreshed: the rights are in the session already.
    void showGranted(const QList<KPActivateCardInfo>& privileges, bool refreshed);

    QPointer<KPBaseAuthViewController> m_VC;
    std::unique_ptr<KPAFDataSource> m_client;
    std::unique_ptr<KPUserDataSource> m_userDataSource;
    KPAccountStore m_store;
};
