/*
 * Loads the rights of a store passport and keeps them in memory, while the passport and two flags
 * are stored on the device. A refresh first writes the passport to the user record, then sends the
 * request; a good reply replaces the list and emits privilegesChanged before the caller's success
 * block runs. The rights themselves are not stored here, so a new process has to refresh before it
 * can read them. The keychain and flag functions are independent of the refresh: it neither reads
 * nor writes what they store.
 */
#include "store/KPPurchaseManager_SandBox.h"

#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Services.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

#include <QJsonObject>

namespace {

platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

}  // namespace

KPPurchaseManager_SandBox::KPPurchaseManager_SandBox() = default;
KPPurchaseManager_SandBox::~KPPurchaseManager_SandBox() = default;

KPPurchaseManager_SandBox& KPPurchaseManager_SandBox::shareInstance()
{
    return platform::Services::get<KPPurchaseManager_SandBox>();
}

// The list is assigned before the signal, so slots read the new rights. The signal is sent even
// when the new list equals the old one.
void KPPurchaseManager_SandBox::setPrivileges_sandbox(const QList<KPPrivileges>& privileges)
{
    m_privileges = privileges;
    emit privilegesChanged();
}

// Returns before the answer is there; the result comes through the blocks, either of which may be
// empty. On failure the earlier rights stay in place.
void KPPurchaseManager_SandBox::refreshPrivileges_SandBoxPassport(const QString& passport, SuccessBlock success,
                                                                  FailureBlock failure, bool isRestore)
{
    // Saved before the request, so the record keeps this passport even if the request fails.
    // Without a user record this step is skipped and the request still goes out.
    if (!passport.isEmpty()) {
        KPUser& user = KPUser::shareInstance();
        if (user.userInfo()) {
            user.userInfo()->passport_sandbox = passport;
            user.saveUserInfo();
        }
    }
    KPAFDataSource::transient(this)->GET(
        // An empty passport is asked for as such, not as a missing value.
        KPProxyProtocol::userRefreshPrivileges__SandBox(passport.isNull() ? QStringLiteral("") : passport, isRestore),
        [this, success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            // A reply that is not a JSON object becomes an empty one here, has no status 200 and
            // so ends in the failure branch.
            const QJsonObject object = reply.toObject();
            if (KPJson::integer(object, QLatin1StringView("status")) == 200) {
                const QJsonObject data = KPJson::object(object, QLatin1StringView("data"));
                setPrivileges_sandbox(KPJson::records<KPPrivileges>(data, QLatin1StringView("privileges")));
                if (success)
                    success();
            } else if (failure) {
                failure(KPJson::text(object, QLatin1StringView("statusText")));
            }
        },
        [failure](platform::RequestOperation*, const platform::Error& error) {
            if (failure)
                failure(KPError::errorWithError(error).localizedDescription());
        });
}

// The build number is part of the account, so each build has its own item: build 120 uses
// "passport120" and does not find what build 119 stored.
QString KPPurchaseManager_SandBox::storePassportAccount()
{
    return QStringLiteral("passport%1").arg(platform::Bundle::buildNumber());
}

QString KPPurchaseManager_SandBox::storePassport()
{
    const QString value = platform::Keychain::password(QString::fromLatin1(kStorePassportService), storePassportAccount());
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
    return defaults().boolForKey(QString::fromLatin1(kIsRestoredKey));
}

// Synchronised at once rather than left for later. The flag stands apart from the passport:
// deleteStorePassport does not clear it.
void KPPurchaseManager_SandBox::setIsRestored(bool on)
{
    defaults().setBool(QString::fromLatin1(kIsRestoredKey), on);
    defaults().synchronize();
}

bool KPPurchaseManager_SandBox::isPurchased()
{
    return defaults().boolForKey(QString::fromLatin1(kIsPurchasedKey));
}

// Independent of isRestored; setting one flag leaves the other as it was.
void KPPurchaseManager_SandBox::setIsPurchased(bool on)
{
    defaults().setBool(QString::fromLatin1(kIsPurchasedKey), on);
    defaults().synchronize();
}
