/*
 * Thin layer that forwards card, rights and passport requests to the two store services, whose
 * callbacks bring back the answers. Requests that should end with this object carry the address of
 * its member m_owner, which serves purely as an identity tag. The destructor cancels by that same
 * tag, so those callbacks do not outlive the object. The rights reload after a redemption passes
 * no tag, so cancelling here leaves it running.
 */
#include "purchase/KPAccountStore.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPStoreRequestModels.h"
#include "service/KPUser.h"
// The store service keeps a guarded pointer to a screen: it needs the full type.
#include "ui/KPViewController.h"

#include "platform/foundation/Services.h"


KPAccountStore::KPAccountStore() = default;

KPAccountStore::~KPAccountStore()
{
    cancelNetworkRequest();
}

void KPAccountStore::cancelNetworkRequest()
{
    // Runs from the destructor too, so each service is looked up first and passed over when it is
    // not registered.
    if (platform::Services::has<KPPurchaseManager>())
        KPPurchaseManager::shareInstance().cancelNetworkRequest(&m_owner);
    if (platform::Services::has<KPPurchaseManager_SandBox>())
        KPPurchaseManager_SandBox::shareInstance().cancelNetworkRequest(&m_owner);
}

void KPAccountStore::activateCard(const QString& cardNo, std::function<void(const QList<KPActivateCardInfo>&)> success,
                                  Failure failure)
{
    const auto session = KPUser::shareInstance().userInfo();
    KPActivateCardModel model;
    model.card_no = cardNo;
    // Without a session the passport and token go out as empty strings; the request is still sent,
    // and its outcome arrives through success or failure.
    model.passport = session ? session->passport : QString();
    model.auth_token = session ? session->authToken : QString();
    // The lambda holds its own copy of success and not this object, and hands on just the list of
    // rights from the reply.
    KPPurchaseManager::shareInstance().activateCardWithWithVC(
        &m_owner, model, [success](const KPActivateCardReturnModel& reply) { success(reply.privilegesArray); },
        std::move(failure));
}

void KPAccountStore::refreshPrivilegesAfterRedemption(std::function<void(bool refreshed)> done)
{
    // The card is spent whatever becomes of the screen: the reload is the service's.
    KPPurchaseManager::shareInstance().refreshPrivilegesAfterRedemption(std::move(done));
}

void KPAccountStore::restorePurchaseWithPassportWithoutOverrideLocal(
    const QString& passport, std::function<void(const QList<KPPrivileges>&)> success, Failure failure)
{
    KPPurchaseManager_SandBox::shareInstance().restorePurchaseWithPassportWithoutOverrideLocal(
        passport, std::move(success), std::move(failure), &m_owner);
}

void KPAccountStore::requestBindPassport_SandBox(std::function<void()> success, Failure failure)
{
    KPPurchaseManager_SandBox::shareInstance().requestBindPassport_SandBox(&m_owner, std::move(success),
                                                                           std::move(failure));
}
