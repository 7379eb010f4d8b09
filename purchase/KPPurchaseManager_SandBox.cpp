/*
 * Serves the review-stage store: it keeps that store's list of rights in memory, loads and
 * restores it over the network, and looks after the store passport the requests are made with.
 * Package purchases, film exchanges, offer lists and receipt posts are handed to KPPurchaseManager
 * with the review-stage address or flag, so both stores share one purchase flow. The passport
 * lives in two places, the signed-in user's record and a keychain item, and binding it to an
 * account reads the record first. Rights are replaced through one setter, which announces the
 * change.
 */
#include "purchase/KPPurchaseManager_SandBox.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPReceiptManager.h"
#include "purchase/KPStoreReplyReading.h"
#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPPreferences.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Services.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/OperationQueue.h"
#include "platform/security/Keychain.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>

using namespace KPStoreReplyReading;

namespace {

// clientFor puts this name on each client and cancelNetworkRequest searches by it, so the two must
// keep using the same constant.
constexpr char kClientName[] = "KPPurchaseManager_SandBox";

platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

// A right counts as VIP by its pid alone, "3"; the restore methods use this test to pick out the
// membership.
bool isVipRight(const KPPrivileges& right)
{
    return right.pid == QLatin1String("3");
}

// The record's passport_sandbox becomes passport, and is saved.
void keepStorePassport(const QString& passport)
{
    KPUser& user = KPUser::shareInstance();
    // With nobody signed in there is no record to write to, and the passport is dropped without a
    // word to the caller.
    if (!user.userInfo())
        return;
    user.userInfo()->passport_sandbox = passport;
    user.saveUserInfo();
}

}  // namespace

KPPurchaseManager_SandBox::KPPurchaseManager_SandBox() = default;
KPPurchaseManager_SandBox::~KPPurchaseManager_SandBox() = default;

KPPurchaseManager_SandBox& KPPurchaseManager_SandBox::shareInstance()
{
    return platform::Services::get<KPPurchaseManager_SandBox>();
}

KPAFDataSource* KPPurchaseManager_SandBox::clientFor(QObject* owner)
{
    // Without an owner the service itself takes the client, so the request is not tied to a screen
    // and cancelNetworkRequest(nullptr) does not end it.
    KPAFDataSource* client = KPAFDataSource::transient(owner ? owner : this);
    client->setObjectName(QLatin1String(kClientName));
    return client;
}

void KPPurchaseManager_SandBox::cancelNetworkRequest(QObject* owner)
{
    if (!owner)
        return;
    // Only direct children are searched, so requests started for an object nested inside owner go
    // on running.
    const auto clients = owner->findChildren<KPAFDataSource*>(QLatin1String(kClientName), Qt::FindDirectChildrenOnly);
    for (KPAFDataSource* client : clients)
        client->operationQueue()->cancelAllOperations();
}

void KPPurchaseManager_SandBox::setPrivileges_sandbox(const QList<KPPrivileges>& privileges)
{
    // The whole list is replaced and the signal is sent even when the new list equals the old one.
    // Code that edits the rights should work on a copy and pass it here, as the restore does, so
    // that listeners hear of it.
    m_privileges = privileges;
    emit privilegesChanged();
}

// --- purchases

void KPPurchaseManager_SandBox::requestVIPPurchase_SandBox(KPViewController* vc, const KPPrePayRequestModel& model,
                                                           SuccessBlock success, FailureBlock failure)
{
    // The true marks the purchase as one of the review-stage store; it occupies the same single
    // purchase slot as the ordinary store, so either one blocks the other.
    KPPurchaseManager::shareInstance().purchasePackage(vc, model, true, std::move(success), std::move(failure));
}

void KPPurchaseManager_SandBox::validateReceipt(const QString& receipt, const QString& orderSN,
                                                const QString& commodity_id, SuccessBlock success,
                                                FailureBlock failure)
{
    KPPurchaseManager& store = KPPurchaseManager::shareInstance();
    KPReceiptRequestModel model;
    // Starting from the archived order keeps whatever else was stored with it; the assignments
    // below overwrite just the order number, passport, commodity, receipt and sandbox flag.
    // Without an archived order they fill a fresh model.
    if (std::optional<KPReceiptRequestModel> archived = store.receipts().archived(orderSN))
        model = *archived;
    model.order_sn = orderSN;
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    model.passport = info && !info->reviewStagePassport().isNull() ? info->reviewStagePassport() : QStringLiteral("");
    model.commodity_id = commodity_id;
    model.receipt_data = receipt;
    model.sandbox = true;
    // The receipt is archived before it is posted, so a post that fails still leaves a copy to
    // send again. If archiving fails, nothing is posted and the caller gets the failure text.
    if (!store.saveReceiptModel(model)) {
        call(failure, QStringLiteral("订单生成失败，请稍后重试"));
        return;
    }
    store.validateReceipt(model, std::move(success), std::move(failure));
}

void KPPurchaseManager_SandBox::requestMoviePurchase_SandBox(KPViewController* vc, const KPPrePayRequestModel& model,
                                                             SuccessBlock success, FailureBlock failure,
                                                             const QString& aid)
{
    // The model's passport is passed a second time beside the address because the rights reloaded
    // after the exchange are those of that passport.
    KPPurchaseManager::shareInstance().exchangeFilm(vc, model.urlFromModel_Sandbox(), true, model.passport,
                                                    std::move(success), std::move(failure), aid);
}

// --- film offers and bought films

void KPPurchaseManager_SandBox::requestViedoCommodities_SandBox(
    QObject* owner, const KPVideoCommoditiesReqModel& model,
    std::function<void(const KPVideoCommoditiesReturnModel&)> success, CodeFailureBlock failure)
{
    KPPurchaseManager::requestCommodities(clientFor(owner), model.sandboxUrlFromModel(), std::move(success),
                                          std::move(failure));
}

void KPPurchaseManager_SandBox::requestPurchasedList_SandBox(
    QObject* owner, const KPPurchasedReqModel& model, std::function<void(const KPPurchasedReturnModel&)> success,
    CodeFailureBlock failure)
{
    KPPurchaseManager::requestPurchased(clientFor(owner), model.urlFromModel_Sandbox(), std::move(success),
                                        std::move(failure));
}

// --- rights

void KPPurchaseManager_SandBox::requestRights(const QString& passport, bool isRestore, QObject* owner,
                                              std::function<void(const QJsonObject& data)> success,
                                              FailureBlock failure)
{
    // Changes no rights or record itself: the callers decide what to do with the data. A status
    // other than 200 fails with the service's own text, a transport error with the error's text.
    clientFor(owner)->GET(
        // An empty passport is asked for as such, not as a missing value.
        KPProxyProtocol::userRefreshPrivileges__SandBox(passport.isNull() ? QStringLiteral("") : passport, isRestore),
        [success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            if (statusOf(reply) == 200)
                call(success, dataOf(reply));
            else
                call(failure, statusTextOf(reply));
        },
        [failure](platform::RequestOperation*, const platform::Error& error) { call(failure, errorText(error)); });
}

void KPPurchaseManager_SandBox::refreshPrivileges_SandBoxPassport(const QString& passport, SuccessBlock success,
                                                                  FailureBlock failure, bool isRestore,
                                                                  QObject* owner)
{
    // The passport is written to the record before the request is sent, so it stays there even if
    // the reload fails. An empty one leaves the record's passport alone.
    if (!passport.isEmpty())
        keepStorePassport(passport);
    QPointer<KPPurchaseManager_SandBox> self(this);
    requestRights(
        passport, isRestore, owner,
        [self, success](const QJsonObject& data) {
            // The reply replaces the entire list, unlike the restore below, which exchanges just
            // the membership. It is stored before success runs, so the caller's block already sees
            // the new rights.
            if (self)
                self->setPrivileges_sandbox(KPJson::records<KPPrivileges>(data, QLatin1StringView("privileges")));
            call(success);
        },
        failure);
}

void KPPurchaseManager_SandBox::requestBindPassport_SandBox(QObject* owner, SuccessBlock success,
                                                            FailureBlock failure)
{
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    const QString passport = info && !info->passport.isNull() ? info->passport : QStringLiteral("");
    QString storePassport = info ? info->passport_sandbox : QString();
    // The record wins over the keychain: with "A" in the record and "B" in the keychain, "A" is
    // bound; with the record empty or nobody signed in, "B" is.
    if (storePassport.isEmpty())
        storePassport = KPPurchaseManager_SandBox::storePassport();
    clientFor(owner)->GET(
        KPProxyProtocol::userPurchasedBindPassport(passport, storePassport),
        [success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            if (statusOf(reply) != 200) {
                call(failure, statusTextOf(reply));
                return;
            }
            // The keychain item goes only after status 200, so a refused or failed binding can be
            // tried again with it. The record's passport_sandbox is not touched.
            if (!KPPurchaseManager_SandBox::storePassport().isEmpty())
                KPPurchaseManager_SandBox::deleteStorePassport();
            call(success);
        },
        [failure](platform::RequestOperation*, const platform::Error& error) { call(failure, errorText(error)); });
}

// Merges a found membership into the rights already held. Success means the service answered, not
// that a membership was found: with no VIP right in the reply, the rights and the record stay as
// they were and success is still called.
void KPPurchaseManager_SandBox::restorePurchaseWithPassport(const QString& passport, SuccessBlock success,
                                                            FailureBlock failure, QObject* owner)
{
    QPointer<KPPurchaseManager_SandBox> self(this);
    requestRights(
        passport, false, owner,
        [self, success](const QJsonObject& data) {
            // Once the service is gone there is no list to merge into, and neither block is
            // called.
            if (!self)
                return;
            QList<KPPrivileges> restored;
            for (const KPPrivileges& right : KPJson::records<KPPrivileges>(data, QLatin1StringView("privileges"))) {
                if (isVipRight(right))
                    restored.append(right);
            }
            if (!restored.isEmpty()) {
                // The membership held is replaced only by the one found.
                QList<KPPrivileges> rights = self->m_privileges;
                // Worked example: held pids "4", "3" and one found "3" give "4" after the erase,
                // then the found "3" followed by "4" after the prepend. Rights other than VIP keep
                // their order.
                const auto held = std::find_if(rights.begin(), rights.end(), isVipRight);
                if (held != rights.end())
                    rights.erase(held);
                for (const KPPrivileges& right : restored)
                    rights.prepend(right);
                const QString named = KPJson::text(data, QLatin1StringView("passport"));
                // The passport is saved before the rights are set, so a listener to
                // privilegesChanged already finds the matching one in the record. A reply naming
                // none leaves the record's passport in place.
                if (!KPUtility::isEmptyString(named))
                    keepStorePassport(named);
                self->setPrivileges_sandbox(rights);
            }
            call(success);
        },
        failure);
}

void KPPurchaseManager_SandBox::restorePurchaseWithPassportWithoutOverrideLocal(const QString& passport,
                                                                                RightsBlock success,
                                                                                FailureBlock failure,
                                                                                QObject* owner)
{
    // The rights go to the caller alone: the held list stays as it is and no signal is sent. The
    // user record can still change, since a reply with a VIP right and a passport stores that
    // passport.
    requestRights(
        passport, false, owner,
        [success](const QJsonObject& data) {
            const QList<KPPrivileges> rights = KPJson::records<KPPrivileges>(data, QLatin1StringView("privileges"));
            const QString named = KPJson::text(data, QLatin1StringView("passport"));
            if (std::any_of(rights.begin(), rights.end(), isVipRight) && !KPUtility::isEmptyString(named))
                keepStorePassport(named);
            call(success, rights);
        },
        failure);
}

void KPPurchaseManager_SandBox::clearPrivileges()
{
    // The rights are emptied even when nobody is signed in, and the signal goes out before the
    // record's passport is cleared. The keychain item is left; deleteStorePassport removes that.
    setPrivileges_sandbox({});
    KPUser& user = KPUser::shareInstance();
    if (!user.userInfo())
        return;
    user.userInfo()->passport_sandbox = QString();
    user.saveUserInfo();
}

// --- stored items

QString KPPurchaseManager_SandBox::storePassportAccount()
{
    // The build number is part of the account name, so a passport stored by build 120 sits under
    // "passport120" and build 121, looking under "passport121", does not see it. Reading, writing
    // and deleting must all use this name.
    return QStringLiteral("passport%1").arg(platform::Bundle::buildNumber());
}

QString KPPurchaseManager_SandBox::storePassport()
{
    const QString value = platform::Keychain::password(QString::fromLatin1(kStorePassportService), storePassportAccount());
    // A null result becomes an empty string, so callers need only test isEmpty().
    return value.isNull() ? QStringLiteral("") : value;
}

bool KPPurchaseManager_SandBox::setStorePassport(const QString& passport)
{
    return platform::Keychain::setPassword(passport, QString::fromLatin1(kStorePassportService), storePassportAccount());
}

bool KPPurchaseManager_SandBox::deleteStorePassport()
{
    return platform::Keychain::deletePassword(QString::fromLatin1(kStorePassportService), storePassportAccount());
}

bool KPPurchaseManager_SandBox::isRestored()
{
    return KPPreferences::boolValue(KPPreferences::kIsRestored);
}

// Writes under the key isRestored() reads. The restore methods above do not set this flag
// themselves.
void KPPurchaseManager_SandBox::setIsRestored(bool on)
{
    defaults().setBool(KPPreferences::kIsRestored.key(), on);
    defaults().synchronize();
}

bool KPPurchaseManager_SandBox::isPurchased()
{
    return KPPreferences::boolValue(KPPreferences::kIsPurchased);
}

// Kept under its own key, independent of the restored flag; the purchase methods above do not set
// it.
void KPPurchaseManager_SandBox::setIsPurchased(bool on)
{
    defaults().setBool(KPPreferences::kIsPurchased.key(), on);
    defaults().synchronize();
}

#include "moc_KPPurchaseManager_SandBox.cpp"
