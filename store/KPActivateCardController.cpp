/*
 * Carries a redeem code from the page's field to the store service and brings the outcome back to
 * the user. activateBtnAction copies the field into m_activateKey and hands over to
 * requestActivateRequest, which raises m_redeeming before the request; whichever callback ends the
 * redemption lowers it. Callbacks hold the controller through a QPointer and test it before
 * touching members. The hotline takes its own path: requestContactInfo fills m_contactInfoModel,
 * which contactBtnAction dials later.
 */
#include "store/KPActivateCardController.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPStoreRequestModels.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "store/KPActivateCardVC.h"
#include "store/KPStorePage.h"
#include "ui/KPHubView.h"
#include "ui/KPRouter.h"

#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Button.h"

KPActivateCardController::KPActivateCardController(QObject* parent) : QObject(parent) {}

KPActivateCardController::~KPActivateCardController() = default;

QString KPActivateCardController::channelForType(int type)
{
    if (type == 0)
        return QStringLiteral("1004");
    if (type == 1)
        return QStringLiteral("1006");
    // Any type other than 0 or 1 yields a null string, which requestActivateRequest would pass on
    // as an empty channel_id.
    return QString();
}

QString KPActivateCardController::grantedMessage(const KPActivateCardReturnModel& model, bool refreshed)
{
    return KPActivateCardReturnModel::grantedMessage(model.privilegesArray, refreshed);
}

void KPActivateCardController::showTip(const QString& text)
{
    // qobject_cast gives null both for a missing keyboard window and for one that is not a
    // platform::View, so either case falls through to the page.
    if (auto* keyboard = qobject_cast<platform::View*>(KPUtility::systemKeyboardWindow()))
        KPHubView::showTipToView(keyboard, text);
    else if (m_activateCardVC)
        m_activateCardVC->showTipMessage(text);
    else
        KPHubView::showTipMessage(text);
}

void KPActivateCardController::setRedeeming(bool on)
{
    // Stored even when there is no page or button to disable, because activateBtnAction checks
    // this flag and not the button.
    m_redeeming = on;
    if (m_activateCardVC && m_activateCardVC->activateBtn())
        m_activateCardVC->activateBtn()->setEnabled(!on);
}

void KPActivateCardController::activateBtnAction()
{
    // The keyboard's return key also lands here and a disabled button does not stop it, so this
    // check is what prevents a second request for the same code.
    if (m_redeeming)
        return;
    m_activateKey = m_activateCardVC && m_activateCardVC->textField() ? m_activateCardVC->textField()->text() : QString();
    if (m_activateKey.isEmpty()) {
        showTip(QStringLiteral("请输入兑换码"));
        return;
    }
    requestActivateRequest();
}

void KPActivateCardController::requestActivateRequest()
{
    const auto info = KPUser::shareInstance().userInfo();
    KPActivateCardModel model;
    model.card_no = m_activateKey;
    model.passport = info->passport;
    model.auth_token = info->authToken;
    model.channel_id = channelForType(m_activateType);
    // Raised before the call, so that a callback lowers it however early it comes; raised
    // afterwards, an immediate failure would leave the button disabled.
    setRedeeming(true);
    QPointer<KPActivateCardController> self(this);
    // The redemption belongs to the store service: its answer is shown even when the
    // page has gone meanwhile.
    KPPurchaseManager::shareInstance().activateCardWithWithVC(
        nullptr, model,
        [self](const KPActivateCardReturnModel& granted) {
            // The card is spent: its rights are told even when the page has gone or
            // the reload has to wait (then the alert says they show once reloaded).
            KPPurchaseManager::shareInstance().refreshPrivilegesAfterRedemption([self, granted](bool refreshed) {
                // Lowered after the rights refresh has reported, so the button stays disabled
                // through both steps. The alert needs no controller: grantedMessage is static and
                // granted was captured by copy.
                if (self)
                    self->setRedeeming(false);
                (new platform::AlertView(QStringLiteral("兑换成功"), grantedMessage(granted, refreshed), nullptr,
                                         QStringLiteral("确定")))
                    ->show();
            });
        },
        [self](const QString& message) {
            // With the controller gone there is no showTip to call, so the message goes straight
            // to the hub's tip.
            if (!self) {
                KPHubView::showTipMessage(message);
                return;
            }
            self->setRedeeming(false);
            self->showTip(message);
        });
}

void KPActivateCardController::requestContactInfo()
{
    QPointer<KPActivateCardController> self(this);
    KPPurchaseManager::shareInstance().requestContactInfoWithWithVC(
        m_activateCardVC, QStringLiteral("4"),
        [self](const KPContactInfoModel& contact) {
            if (!self)
                return;
            // Stored before refreshView, which reads it back through contactInfoModel() and adds
            // no link while it is empty.
            self->m_contactInfoModel = contact;
            if (self->m_activateCardVC)
                self->m_activateCardVC->refreshView();
        },
        [self](const QString& message) {
            if (self && self->m_activateCardVC)
                self->m_activateCardVC->showTipMessage(message);
        });
}

void KPActivateCardController::contactBtnAction()
{
    // Empty until a contact request has succeeded; a tap before that does nothing.
    if (m_contactInfoModel)
        KPStorePage::dial(m_contactInfoModel->phone, QStringLiteral("不是有效的电话号码"));
}

void KPActivateCardController::actionCodeReader()
{
    if (m_activateCardVC)
        KPRouter::openScanner(m_activateCardVC);
}

bool KPActivateCardController::textFieldShouldReturn(platform::TextField*)
{
    activateBtnAction();
    return true;
}

bool KPActivateCardController::textFieldShouldChangeCharacters(platform::TextField*, int, int, const QString&)
{
    return true;
}

bool KPActivateCardController::textFieldShouldClear(platform::TextField*)
{
    // Keeps activateKey() from reporting a code that has left the field; redeeming itself reads
    // the field afresh.
    m_activateKey.clear();
    return true;
}

void KPActivateCardController::textFieldDidClear(KPTextField*)
{
    m_activateKey.clear();
}

#include "moc_KPActivateCardController.cpp"
