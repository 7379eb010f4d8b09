/*
 * Sends the card, rights and passport requests of one owner through the two purchase services.
 * Requests made with m_owner's address are cancelled by that same address, which the destructor
 * does. The rights reload after a redemption goes without it, so it can outlast this object, and a
 * failed reload starts a chain of delayed retries tied to the passport that redeemed.
 */
#include "account/KPAccountStore.h"

#include "service/KPUser.h"
#include "store/KPPurchaseManager.h"
#include "store/KPPurchaseManager_SandBox.h"
#include "store/KPStoreRequestModels.h"
// The store service keeps a guarded pointer to a screen: it needs the full type.
#include "ui/KPViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"

#include <iterator>

namespace {

// The rights of passport asked for again after the delay of the given try, on the
// store service so that no screen need last that long.
void refreshLater(const QString& passport, std::size_t attempt)
{
    // attempt indexes the delay table, so the chain ends when the table is used up: with two
    // delays, tries 0 and 1 run and try 2 returns here.
    if (attempt >= std::size(KPAccountStore::kRefreshRetryDelays))
        return;
    platform::Dispatch::after(
        KPAccountStore::kRefreshRetryDelays[attempt], &KPPurchaseManager::shareInstance(), [passport, attempt] {
            KPUser& user = KPUser::shareInstance();
            // The user may have signed out or switched accounts during the delay; a reload would
            // then not be for passport, so the chain stops.
            if (!user.isLogin() || user.userInfo()->passport != passport)
                return;
            KPPurchaseManager::shareInstance().refreshPrivilegesSuccessBlock(
                {}, [passport, attempt](const QString&) { refreshLater(passport, attempt + 1); });
        });
}

}  // namespace

KPAccountStore::KPAccountStore() = default;

KPAccountStore::~KPAccountStore()
{
    cancelNetworkRequest();
}

void KPAccountStore::cancelNetworkRequest()
{
    if (platform::Services::has<KPPurchaseManager>())
        KPPurchaseManager::shareInstance().cancelNetworkRequest(&m_owner);
    if (platform::Services::has<KPPurchaseManager_SandBox>())
        KPPurchaseManager_SandBox::shareInstance().cancelNetworkRequest(&m_owner);
}

QString KPAccountStore::grantedMessage(const QList<KPActivateCardInfo>& privileges, bool refreshed)
{
    QString lines;
    // The parts join without spaces: name "VIP", amount "3" and unit "天" give "VIP3天" and a line
    // break. An empty list leaves the middle of the message blank.
    for (const KPActivateCardInfo& item : privileges)
        lines += item.name + item.amount + item.unit + QStringLiteral("\r\n");
    const QString closing = refreshed ? QStringLiteral("您可以在个人中心查看相应特权")
                                      : QStringLiteral("特权信息暂未更新，稍后会自动刷新，刷新后可在个人中心查看相应特权");
    // The three-argument arg() fills the markers in one pass, so a "%1" inside a right's name
    // stays as it is.
    return QStringLiteral("%1\n%2\n%3").arg(QStringLiteral("您以获得以下特权:"), lines, closing);
}

void KPAccountStore::activateCard(const QString& cardNo, std::function<void(const QList<KPActivateCardInfo>&)> success,
                                  Failure failure)
{
    const auto session = KPUser::shareInstance().userInfo();
    KPActivateCardModel model;
    model.card_no = cardNo;
    model.passport = session ? session->passport : QString();
    model.auth_token = session ? session->authToken : QString();
    KPPurchaseManager::shareInstance().activateCardWithWithVC(
        &m_owner, model, [success](const KPActivateCardReturnModel& reply) { success(reply.privilegesArray); },
        std::move(failure));
}

// done may be called after this store has gone, so its captures need a guard of their own. The
// passport is noted before the request goes out, so the retries stay with the account that
// redeemed even if another signs in meanwhile.
void KPAccountStore::refreshPrivilegesAfterRedemption(std::function<void(bool refreshed)> done)
{
    const auto session = KPUser::shareInstance().userInfo();
    const QString passport = session ? session->passport : QString();
    // The card is spent whatever becomes of the screen: the reload is the service's.
    KPPurchaseManager::shareInstance().refreshPrivilegesSuccessBlock([done] { done(true); },
                                                                     [done, passport](const QString&) {
                                                                         refreshLater(passport, 0);
                                                                         done(false);
                                                                     });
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
