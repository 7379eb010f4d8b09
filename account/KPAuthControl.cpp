/*
 * Carries the taps of a log-in or registration screen to the user service and the sign-on
 * coordinator, then decides where the user ends up. A password log-in and a sign-on both arrive at
 * followUp, which goes by the screen's log-in type and closes the screen, confirms a scanned code,
 * opens a payment page or redeems a card. Answers come later, so the callbacks hold the control
 * weakly and check the screen again before using it. A request's loading overlay stays up until
 * the branch that handles the answer ends it.
 */
#include "account/KPAuthControl.h"

#include "account/KPBaseAuthViewController.h"
#include "account/KPLoginViewController.h"
#include "account/KPRegistViewController.h"
#include "account/KPSSOManager.h"
#include "account/qr/KPQRCodeKind.h"

#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPRights.h"
#include "service/KPAFDataSource.h"
#include "service/KPConfig.h"
#include "service/KPJson.h"
#include "service/KPPrivileges.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "service/KPUtility.h"
#include "ui/KPHubView.h"
#include "ui/KPWebViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/overlays/AlertView.h"

#include <QJsonObject>

KPAuthControl::KPAuthControl(KPBaseAuthViewController* viewController)
    : m_VC(viewController)
{
}

KPAuthControl::~KPAuthControl()
{
    hideLoading();
    if (m_userDataSource)
        m_userDataSource->cancelAllOperations();
    m_store.cancelNetworkRequest();
    // Only this screen's sign-on is ended: the coordinator may already serve another.
    if (platform::Services::has<KPSSOManager>()) {
        KPSSOManager& coordinator = KPSSOManager::instance();
        // A coordinator that holds no screen is cancelled as well; one that holds a different
        // screen is left running.
        if (!coordinator.viewController() || coordinator.viewController() == m_VC.data())
            coordinator.cancel();
    }
}

// Built on first use. The data source works on the client's raw pointer, so m_client is set first
// and, being the earlier member, is also destroyed after it.
KPUserDataSource* KPAuthControl::userDataSource()
{
    if (!m_userDataSource) {
        m_client = KPAFDataSource::manager();
        m_userDataSource = std::make_unique<KPUserDataSource>(m_client.get());
    }
    return m_userDataSource.get();
}

// Null when the screen has gone or its view is not loaded, so showing or hiding an overlay does
// not ask for the view too early.
platform::View* KPAuthControl::overlayView() const
{
    // No window of the on-screen keyboard exists here; the screen's view stands in, so
    // that the progress and the failures are seen.
    return m_VC && m_VC->isViewLoaded() ? m_VC->view() : nullptr;
}

void KPAuthControl::showLoading(const QString& text)
{
    KPHubView::showLoadingToView(overlayView(), text);
}

void KPAuthControl::hideLoading()
{
    KPHubView::hideLoadingView(overlayView());
}

// An empty text still has to end the overlay, or a failure without a message would leave the
// loading sign up.
void KPAuthControl::showTip(const QString& text)
{
    if (!text.isEmpty())
        KPHubView::showTipToView(overlayView(), text);
    else
        hideLoading();
}

QString KPAuthControl::forgetPasswordUrl()
{
    return QStringLiteral("https://") + KPConfig::passportWebHost() + QStringLiteral("/f");
}

QString KPAuthControl::agreementUrl()
{
    return QStringLiteral("https://") + KPConfig::webHost()
        + QStringLiteral("/upload/clientapp/agreement.htm?qq-pf-to=pcqq.c2c");
}

// The class of the form picks the request. The three form classes are siblings, so at most one
// cast succeeds, and another kind of view does nothing.
void KPAuthControl::didTapForNextAction(KPAuthView* view)
{
    if (auto* login = dynamic_cast<KPLoginAuthView*>(view)) {
        showLoading(QStringLiteral("登录中..."));
        userDataSource()->login(
            {{QStringLiteral("passport"), login->oneTextField()->text()},
             {QStringLiteral("pwd"), login->twoTextField()->text()}},
            tipOnFailure([](KPAuthControl* self) {
                // Read when the answer comes: if the screen has gone the cast gives null, and
                // followUp gets an empty address.
                auto* screen = qobject_cast<KPLoginViewController*>(self->m_VC.data());
                self->followUp(false, screen ? screen->qRCodeLoginURL() : QString());
            }));
        return;
    }
    if (auto* sendCode = dynamic_cast<KPSendCodeAuthView*>(view)) {
        showLoading(QStringLiteral("发送中..."));
        // The form can go before the answer does, so it is held weakly, apart from the control.
        QPointer<KPSendCodeAuthView> form(sendCode);
        userDataSource()->sendCaptcha(sendCode->oneTextField()->text(), tipOnFailure([form](KPAuthControl* self) {
            self->hideLoading();
            if (self->m_VC && self->m_VC->navigationController() && form) {
                self->m_VC->navigationController()->pushViewController(
                    new KPRegistViewController(form->oneTextField()->text()), true);
            }
        }));
        return;
    }
    if (auto* regist = dynamic_cast<KPRegisterAuthView*>(view)) {
        showLoading(QStringLiteral("注册中..."));
        userDataSource()->registed({{QStringLiteral("auth_code"), regist->oneTextField()->text()},
                                    {QStringLiteral("mobile"), regist->phoneNumber()},
                                    {QStringLiteral("pwd"), regist->twoTextField()->text()}},
                                   tipOnFailure([](KPAuthControl* self) {
                                       self->hideLoading();
                                       self->popToRootViewController();
                                   }));
    }
}

// done gets a pointer that is not null and runs straight from the answer, so it needs a guard of
// its own only for work it puts off. Success does not touch the overlay: done, or what it calls,
// has to take it down.
KPCallBack KPAuthControl::tipOnFailure(std::function<void(KPAuthControl* self)> done)
{
    QPointer<KPAuthControl> self(this);
    return [self, done](bool ok, const KPCallBackResult& result) {
        if (!self)
            return;
        if (!ok) {
            self->showTip(KPCallBackMessage(result));
            return;
        }
        done(self);
    };
}

void KPAuthControl::pushWebPage(const QString& url, const QString& title)
{
    if (!m_VC || !m_VC->navigationController())
        return;
    auto* page = new KPWebViewController(url);
    page->setBLeftBtnShowed(true);
    page->setTitle(title);
    m_VC->navigationController()->pushViewController(page, true);
}

void KPAuthControl::didTapForForgetPwd(KPAuthView*)
{
    pushWebPage(forgetPasswordUrl(), QStringLiteral("忘记密码"));
}

void KPAuthControl::didTapForForRegiter(KPAuthView*)
{
    if (m_VC && m_VC->navigationController())
        m_VC->navigationController()->pushViewController(new KPRegistAuthViewController(), true);
}

void KPAuthControl::didTapForForRegiterAgreement(KPAuthView*)
{
    pushWebPage(agreementUrl(), QStringLiteral("用户注册协议"));
}

// Only the registration form carries a number to resend to. No overlay is shown, so the answer
// just restarts the screen's timer or shows the failure on the screen.
void KPAuthControl::didTapForForResendAuthCode(KPAuthView* view)
{
    auto* form = dynamic_cast<KPRegisterAuthView*>(view);
    if (!form)
        return;
    QPointer<KPAuthControl> self(this);
    userDataSource()->sendCaptcha(form->phoneNumber(), [self](bool ok, const KPCallBackResult& result) {
        if (!self || !self->m_VC)
            return;
        if (ok) {
            if (auto* screen = qobject_cast<KPRegistViewController*>(self->m_VC.data()))
                screen->resetTimerStart(true);
            return;
        }
        self->m_VC->showTipMessage(KPCallBackMessage(result));
    });
}

void KPAuthControl::loopAuthCode()
{
    if (auto* screen = qobject_cast<KPRegistViewController*>(m_VC.data()))
        screen->resetTimerStart(false);
}

void KPAuthControl::didLoginWithType(quint64 type)
{
    if (!m_VC)
        return;
    auto* screen = qobject_cast<KPLoginViewController*>(m_VC.data());
    // Taken before the sign-on starts and carried into the answer, so followUp gets the address
    // the screen had at the tap.
    const QString scanned = screen ? screen->qRCodeLoginURL() : QString();
    QPointer<KPAuthControl> self(this);
    KPSSOManager::instance().loginWithSSOType(type, m_VC, [self, scanned](bool ok, const QString& message) {
        if (!self)
            return;
        if (ok)
            self->followUp(true, scanned);
        else if (self->m_VC && !message.isEmpty())
            self->m_VC->showTipMessage(message);
    });
}

// Both ways of signing in meet here. Without a log-in screen the type counts as 0. Types 1, 4 and
// 5 go on only with a scanned address: type 4 with an address leads to scanPurchase, while type 4
// with an empty one just closes the screen, as an unlisted type does.
void KPAuthControl::followUp(bool isSSO, const QString& scannedAddress)
{
    auto* screen = qobject_cast<KPLoginViewController*>(m_VC.data());
    const int type = screen ? screen->type() : 0;
    switch (type) {
    case 0:
        if (KPUser::shareInstance().isReviewStage()) {
            bindOrRestorePassportInReviewStageIsSSO(isSSO);
            return;
        }
        finishLoginWithIsSSO(isSSO);
        return;
    case 1:
    case 4:
    case 5:
        // Signed in but nothing left to confirm: the log-in itself is done.
        if (KPUtility::isEmptyString(scannedAddress)) {
            finishLoginWithIsSSO(isSSO);
            return;
        }
        if (type == 1)
            QRCodeLogin(scannedAddress);
        else if (type == 4)
            scanPurchase();
        else
            activateCard();
        return;
    default:
        finishLoginWithIsSSO(isSSO);
        return;
    }
}

void KPAuthControl::QRCodeLogin(const QString& address)
{
    if (KPUtility::isEmptyString(address))
        return;
    showLoading(QString());
    QPointer<KPAuthControl> self(this);
    userDataSource()->sendQRLoginConfirmRequstWithQRUrl(address, [self](bool ok, const KPCallBackResult& result) {
        if (!self)
            return;
        // The message shows for success and failure alike, but only success leaves the screen.
        // self is checked again after the delay because the user may have closed the screen by
        // then.
        self->showTip(KPCallBackMessage(result));
        if (!ok)
            return;
        platform::Dispatch::after(kConfirmReturnDelay, self, [self] {
            if (self)
                self->popToRootViewController();
        });
    });
}

void KPAuthControl::scanPurchase()
{
    auto* screen = qobject_cast<KPLoginViewController*>(m_VC.data());
    const QString address = screen ? screen->qRCodeLoginURL() : QString();
    if (KPUtility::isEmptyString(address))
        return;
    showLoading(QString());
    // The payment page opens only after the service has accepted the address. Passport and token
    // are read at that point, so the page gets the session as it stands then.
    userDataSource()->sendQRLoginConfirmRequstWithQRUrl(address, tipOnFailure([address](KPAuthControl* self) {
        self->hideLoading();
        const auto session = KPUser::shareInstance().userInfo();
        const QString page = KPProxyProtocol::payWithQRUrl(address, session ? session->passport : QString(),
                                                           session ? session->authToken : QString());
        if (!page.isNull() && self->m_VC && self->m_VC->navigationController())
            self->m_VC->navigationController()->pushViewController(new KPWebViewController(QUrl(page)), true);
    }));
}

void KPAuthControl::activateCard()
{
    auto* screen = qobject_cast<KPLoginViewController*>(m_VC.data());
    const QString address = screen ? screen->qRCodeLoginURL() : QString();
    if (KPUtility::isEmptyString(address))
        return;
    const QString card = KPQRCodeKindOf::cardNumber(address);
    QPointer<KPAuthControl> self(this);
    // Ends here before any request is sent. The tip is not tied to this screen's view, as
    // showTip's would be, because popScreen takes the screen away at once.
    if (!KPQRCodeKindOf::isUsable(address) || card.isEmpty()) {
        KPHubView::showTipMessage(QString::fromUtf8(KPUserDataSource::kInvalidQRText));
        popScreen();
        return;
    }
    showLoading(QString());
    // Three steps: redeem, reload the rights, show them. granted is copied along because the
    // reload may answer after this callback has returned. A failed redemption skips the reload,
    // shows its message and closes the screen.
    m_store.activateCard(
        card,
        [self](const QList<KPActivateCardInfo>& granted) {
            if (!self)
                return;
            // The card is spent either way: the rights show even when the reload waits,
            // and then the alert says so.
            self->m_store.refreshPrivilegesAfterRedemption([self, granted](bool refreshed) {
                if (self)
                    self->showGranted(granted, refreshed);
            });
        },
        [self](const QString& message) {
            if (!self)
                return;
            self->hideLoading();
            KPHubView::showTipMessage(message);
            self->popScreen();
        });
}

void KPAuthControl::showGranted(const QList<KPActivateCardInfo>& privileges, bool refreshed)
{
    hideLoading();
    auto* alert =
        new platform::AlertView(QStringLiteral("兑换成功"), KPAccountStore::grantedMessage(privileges, refreshed));
    // The alert can outlast the control; confirming it then does nothing.
    QPointer<KPAuthControl> self(this);
    alert->setCancelButton(QStringLiteral("确定"), [self] {
        if (self)
            self->popToProfileViewController();
    });
    alert->show();
}

void KPAuthControl::bindOrRestorePassportInReviewStageIsSSO(bool isSSO)
{
    const auto session = KPUser::shareInstance().userInfo();
    const QString passport = session ? session->passport : QString();
    QPointer<KPAuthControl> self(this);
    m_store.restorePurchaseWithPassportWithoutOverrideLocal(
        passport,
        [self, isSSO](const QList<KPPrivileges>& account) {
            if (!self)
                return;
            // Pid "3" counts as membership. If the account lacks it while KPRights reports one,
            // the passport is bound first and the log-in ends only when that succeeds. Otherwise
            // the account's list goes to the sandbox manager, even when it is empty. A failed
            // restore or binding shows a tip and leaves the screen open.
            const bool accountVip = std::any_of(account.begin(), account.end(),
                                                [](const KPPrivileges& p) { return p.pid == QLatin1String("3"); });
            if (!accountVip && KPRights::isVIP()) {
                self->m_store.requestBindPassport_SandBox(
                    [self, isSSO] { if (self) self->finishLoginWithIsSSO(isSSO); },
                    [self](const QString& message) { if (self) self->showTip(message); });
                return;
            }
            KPPurchaseManager_SandBox::shareInstance().setPrivileges_sandbox(account);
            self->finishLoginWithIsSSO(isSSO);
        },
        [self](const QString& message) {
            if (self)
                self->showTip(message);
        });
}

void KPAuthControl::finishLoginWithIsSSO(bool)
{
    // The sign-on overlay is the coordinator's; hiding an absent one does nothing.
    hideLoading();
    popScreen();
}

void KPAuthControl::popScreen()
{
    if (!m_VC || !m_VC->navigationController())
        return;
    platform::NavigationController* navigation = m_VC->navigationController();
    // A late answer must not close a screen opened since, so this one is popped only while it is
    // on top.
    if (navigation->topViewController() == m_VC)
        navigation->popViewController(true);
}

void KPAuthControl::popToRootViewController()
{
    if (m_VC && m_VC->navigationController())
        m_VC->navigationController()->popToRootViewController(true);
}

// Goes back to the first screen in the stack whose class name matches; if there is none, nothing
// moves.
void KPAuthControl::popToProfileViewController()
{
    if (!m_VC || !m_VC->navigationController())
        return;
    platform::NavigationController* navigation = m_VC->navigationController();
    for (platform::ViewController* screen : navigation->viewControllers()) {
        if (screen->className() == QLatin1String("KPProfileViewController")) {
            navigation->popToViewController(screen, true);
            return;
        }
    }
}

void KPAuthControl::editChanged(QObject* sender)
{
    auto* field = qobject_cast<KPTextField*>(sender);
    if (!field || !m_VC)
        return;
    KPOneAuthView* form = m_VC->authView();
    // The notification may come from a field outside this form, which must not change its buttons.
    if (!form || !field->isDescendantOfView(form))
        return;
    if (auto* login = dynamic_cast<KPLoginAuthView*>(form))
        login->setHiddenForgetBtn(!login->twoTextField()->text().isEmpty());
    // Emptying the edited field switches submit off at once; otherwise the other field decides.
    if (field->text().isEmpty())
        form->returnBtnisSelected(false);
    else
        form->returnBtnisSelected(!isEmptyWithTextField(field));
}

// Tells whether the partner of the given field is empty, not the field itself. At log-in with a
// number typed and no password, the password field is looked at and the result is true, so submit
// stays off; typing the password then looks at the number and gives false.
// KPRegistAuthViewController's form needs no partner, so the answer is false; an unknown screen or
// field gives true.
bool KPAuthControl::isEmptyWithTextField(platform::TextField* field) const
{
    if (!m_VC)
        return true;
    if (qobject_cast<KPRegistAuthViewController*>(m_VC.data()))
        return false;
    auto* form = dynamic_cast<KPDoubleAuthView*>(m_VC->authView());
    const bool paired = qobject_cast<KPLoginViewController*>(m_VC.data())
        || qobject_cast<KPRegistViewController*>(m_VC.data());
    if (!paired || !form)
        return true;
    platform::TextField* other = nullptr;
    if (field == form->oneTextField())
        other = form->twoTextField();
    else if (field == form->twoTextField())
        other = form->oneTextField();
    return !other || other->text().isEmpty();
}

#include "moc_KPAuthControl.cpp"
