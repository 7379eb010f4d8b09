/*
 * Turns one scanned text at a time into the next screen or request. handleText filters the text
 * through decide, sets m_isReading and calls the push method for its kind; for a signed-in user
 * the payment and card steps then wait for a network reply. A pushed screen leaves the guard set,
 * while refuse and alertClosed release it, as can the scanner through setIsReading. Reply handlers
 * hold this object weakly, and the screen is a weak pointer too, since either may be gone by then.
 */
#include "account/qr/KPQRCodeDispatch.h"

#include "account/KPLoginViewController.h"
#include "account/qr/KPQRConfirmViewController.h"

#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "ui/KPWebViewController.h"

#include "platform/net/OperationQueue.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/overlays/AlertView.h"

#include <QJsonObject>

namespace {

// One text for every code or address that cannot be used, whichever step found it.
constexpr const char* kInvalid = KPUserDataSource::kInvalidQRText;

}  // namespace

KPQRCodeDispatch::KPQRCodeDispatch(KPViewController* screen)
    : m_screen(screen)
{
}

KPQRCodeDispatch::~KPQRCodeDispatch()
{
    // Runs while the store and the other members still exist; handlers that fire after destruction
    // find their QPointer null and return.
    m_store.cancelNetworkRequest();
}

KPAFDataSource* KPQRCodeDispatch::client()
{
    if (!m_client)
        m_client = KPAFDataSource::manager();
    return m_client.get();
}

// Takes over next: the navigation controller receives it, or it is deleted when there is nowhere
// to push it. Callers must not use the pointer afterwards.
void KPQRCodeDispatch::push(KPViewController* next)
{
    if (m_screen && m_screen->navigationController())
        m_screen->navigationController()->pushViewController(next, true);
    else
        delete next;
}

void KPQRCodeDispatch::tipInvalid(const QString& text)
{
    // A code stays in front of the camera for many frames: one tip for it.
    if (text == m_lastTipped && !m_lastTipped.isNull())
        return;
    // A null QString equals an empty one, so null is kept to mean that no tip has been shown yet.
    // Storing an empty scan as a non-null empty text stops the second empty frame from tipping
    // again.
    m_lastTipped = text.isNull() ? QStringLiteral("") : text;
    if (m_screen)
        m_screen->showTipMessage(QString::fromUtf8(kInvalid));
}

void KPQRCodeDispatch::refuse(const QString& message)
{
    m_isReading = false;
    if (m_screen && !message.isEmpty())
        m_screen->showTipMessage(message);
}

KPQRCodeKind KPQRCodeDispatch::decide(const QString& text)
{
    const KPQRCodeKind kind = KPQRCodeKindOf::kind(text);
    if (text.isEmpty() || kind == KPQRCodeKind::None || !KPQRCodeKindOf::isUsable(text))
        return KPQRCodeKind::None;
    // A text ending in type=4 without a card_no is turned down here, before the user is asked to
    // log in for it.
    if (kind == KPQRCodeKind::Card && KPQRCodeKindOf::cardNumber(text).isEmpty())
        return KPQRCodeKind::None;
    return kind;
}

bool KPQRCodeDispatch::handleText(const QString& text)
{
    if (m_isReading)
        return false;
    const KPQRCodeKind kind = decide(text);
    if (kind == KPQRCodeKind::None) {
        tipInvalid(text);
        return false;
    }
    // Starting a usable code forgets the last refusal: bad code A, a good code, then A again once
    // scanning resumes gives two tips for A.
    m_lastTipped.clear();
    // Must be set before the step starts: a payment address that cannot be built clears the guard
    // inside the call, and setting it afterwards would leave the scanner blocked.
    m_isReading = true;
    switch (kind) {
    case KPQRCodeKind::Login:
        pushLoginViewControllerWithUrl(text);
        break;
    case KPQRCodeKind::Payment:
        pushPayWebViewControllerWithUrl(text);
        break;
    case KPQRCodeKind::Card:
        pushActivateCardWithUrl(text);
        break;
    case KPQRCodeKind::None:
        break;
    }
    return true;
}

// The 1 is the log-in type that KPQRCodeKindOf::loginType gives for this kind; the 4 and 5 of the
// other two steps match it too.
void KPQRCodeDispatch::pushLoginViewControllerWithUrl(const QString& url)
{
    if (KPUser::shareInstance().isLogin())
        push(new KPQRConfirmViewController(url, QString(), 0));
    else
        push(new KPLoginViewController(1, url));
}

void KPQRCodeDispatch::pushPayWebViewControllerWithUrl(const QString& url)
{
    // Signed out, the log-in screen gets the bare text: the credentials are added once,
    // by the request that sends them.
    if (!KPUser::shareInstance().isLogin()) {
        push(new KPLoginViewController(4, url));
        return;
    }
    // Copies are taken so that the confirmation address built after the reply uses the same
    // passport and token as the payment request, even if the session changes meanwhile.
    const auto session = KPUser::shareInstance().userInfo();
    const QString passport = session->passport;
    const QString token = session->authToken;
    const QString payAddress = KPProxyProtocol::payWithQRUrl(url, passport, token);
    if (payAddress.isNull()) {
        m_isReading = false;
        tipInvalid(url);
        return;
    }
    QPointer<KPQRCodeDispatch> self(this);
    client()->GET(
        payAddress, {}, platform::CachePolicy(1),
        [self, payAddress, passport, token](platform::RequestOperation*, const QJsonValue& reply) {
            if (!self)
                return;
            // Two status fields count: the outer one must be 200, then data.status picks the step.
            // An outer 200 with data.status 1 leads to the confirmation screen, 2 or 3 to the
            // payment page, and anything else to a refusal.
            if (KPJson::integer(reply.toObject(), QLatin1StringView("status")) != 200) {
                const QString text = KPJson::text(reply.toObject(), QLatin1StringView("statusText"));
                self->refuse(text.isEmpty() ? QStringLiteral("支付失败，请稍后重试") : text);
                return;
            }
            const QJsonObject data = KPJson::object(reply.toObject(), QLatin1StringView("data"));
            const QString message = KPJson::text(data, QLatin1StringView("message"));
            switch (KPJson::integer(data, QLatin1StringView("status"))) {
            case 2:
            case 3: {
                auto* page = new KPWebViewController(QUrl(payAddress));
                page->setTitle(QStringLiteral("支付"));
                page->setBLeftBtnShowed(true);
                self->push(page);
                return;
            }
            case 1: {
                const QString confirm = KPProxyProtocol::userLoginConfirmWithQRUrl(
                    KPJson::text(data, QLatin1StringView("url")), passport, token);
                if (confirm.isNull()) {
                    self->refuse(QString::fromUtf8(kInvalid));
                    return;
                }
                self->push(new KPQRConfirmViewController(confirm, payAddress, 1));
                return;
            }
            default:
                self->refuse(message.isEmpty() ? QStringLiteral("支付失败，请稍后重试") : message);
                return;
            }
        },
        [self](platform::RequestOperation*, const platform::Error& error) {
            if (self)
                self->refuse(KPError::errorWithError(error).localizedDescription());
        });
}

void KPQRCodeDispatch::pushActivateCardWithUrl(const QString& url)
{
    if (!KPUser::shareInstance().isLogin()) {
        push(new KPLoginViewController(5, url));
        return;
    }
    const QString card = KPQRCodeKindOf::cardNumber(url);
    if (card.isEmpty()) {
        m_isReading = false;
        tipInvalid(url);
        return;
    }
    // Both outcomes below have to hide this loading view; on success it stays up until the reload
    // of the privileges has ended.
    if (m_screen)
        m_screen->showLoadingView(QString());
    QPointer<KPQRCodeDispatch> self(this);
    m_store.activateCard(
        card,
        [self](const QList<KPActivateCardInfo>& granted) {
            if (!self)
                return;
            // The card is spent: its rights show even when the reload has to wait, and
            // then the alert says so.
            self->m_store.refreshPrivilegesAfterRedemption([self, granted](bool refreshed) {
                if (!self)
                    return;
                if (self->m_screen)
                    self->m_screen->hideLoadingView();
                auto* alert = new platform::AlertView(QStringLiteral("兑换成功"),
                                                      KPAccountStore::grantedMessage(granted, refreshed));
                alert->setCancelButton(QStringLiteral("确定"), [self] {
                    if (self)
                        self->alertClosed();
                });
                // m_isReading stays set until the button is pressed, so frames read behind the
                // alert do not start another redemption.
                alert->show();
            });
        },
        [self](const QString& message) {
            if (!self)
                return;
            if (self->m_screen)
                self->m_screen->hideLoadingView();
            self->refuse(message);
        });
}

void KPQRCodeDispatch::alertClosed()
{
    m_isReading = false;
    // Pops when the scanner is on top; without this test the call would close whichever screen has
    // covered it.
    if (m_screen && m_screen->navigationController() && m_screen->navigationController()->topViewController() == m_screen)
        m_screen->navigationController()->popViewController(true);
}

#include "moc_KPQRCodeDispatch.cpp"
