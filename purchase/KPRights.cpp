/*
 * Answers membership, coin and expiry questions by scanning a list of privilege records for a pid.
 * Each query except the real-passport one picks its list anew, so its answer can change as soon as
 * the review stage does. checkIfInReviewStage works from the other end: its callback starts the
 * refresh of the store's rights that later queries read.
 */
#include "purchase/KPRights.h"

#include "purchase/KPPurchaseManager_SandBox.h"
#include "service/KPAFDataSource.h"
#include "service/KPJson.h"
#include "service/KPPreferences.h"
#include "service/KPProxyProtocol.h"

#include <QDateTime>

#include <algorithm>

namespace KPRights {

namespace {

// The rights of the signed-in session. A record kept without its session (its secrets
// did not read at this start) grants nothing until the session comes back.
const QList<KPPrivileges>& sessionRights(const KPUser& user)
{
    // Static because a reference is returned: the empty case needs a list that outlives the call.
    static const QList<KPPrivileges> none;
    return user.isLogin() && user.userInfo() ? user.userInfo()->privileges : none;
}

const QList<KPPrivileges>& rightsSource(const KPUser& user)
{
    if (user.isReviewStage())
        return KPPurchaseManager_SandBox::shareInstance().privileges_sandbox();
    return sessionRights(user);
}

bool holdsMembership(const QList<KPPrivileges>& rights)
{
    return std::any_of(rights.begin(), rights.end(), [](const KPPrivileges& p) { return p.pid == QLatin1String("3"); });
}

}  // namespace

bool isVIP(const KPUser& user)
{
    return holdsMembership(rightsSource(user));
}

bool isVIPInReviewStageUsingRealPassport(const KPUser& user)
{
    return holdsMembership(sessionRights(user));
}

qint64 coinCount(const KPUser& user)
{
    qint64 count = 0;
    for (const KPPrivileges& right : rightsSource(user)) {
        // Counts are not added up: with records of 5 and then 8 coins the result is 8, the last
        // one.
        if (KPJson::integerValue(right.pid) == 4)
            count = KPJson::integerValue(right.count);
    }
    return count;
}

QString expirationTime(const KPUser& user)
{
    for (const KPPrivileges& right : rightsSource(user)) {
        if (right.pid != QLatin1String("3"))
            continue;
        // The first membership record decides, and its expire_in goes before its time: below 1 it
        // is over, whatever the date says.
        if (KPJson::integerValue(right.expire_in) < 1)
            return QStringLiteral("已过期");
        // Milliseconds to whole seconds, the rest dropped: 1700000000999 gives 1700000000.
        const qint64 seconds = KPJson::integerValue(right.time) / 1000;
        return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral("到期");
    }
    return QStringLiteral("未开通");
}

QString storePassportFromKeychain()
{
    return KPPurchaseManager_SandBox::storePassport();
}

void checkIfInReviewStage(KPUser& user)
{
    // user is captured by reference, so it has to outlive the callback.
    user.checkIfInReviewStage([&user] {
        KPPurchaseManager_SandBox& store = KPPurchaseManager_SandBox::shareInstance();
        const std::shared_ptr<KPUserInfo> info = user.userInfo();
        // A first launch takes this branch even when the keychain holds no passport, and the other
        // two are then not tried.
        if (KPPreferences::boolValue(KPPreferences::kFirstLaunch)) {
            const QString passport = storePassportFromKeychain();
            if (!passport.isEmpty())
                KPAFDataSource::transient(&user)->GET(KPProxyProtocol::userRefreshPrivileges__SandBox(passport, true),
                                                     {}, {});
        } else if (info && !info->passport_sandbox.isEmpty()) {
            store.refreshPrivileges_SandBoxPassport(info->passport_sandbox, {}, {}, false);
        } else if (KPPurchaseManager_SandBox::isRestored() || KPPurchaseManager_SandBox::isPurchased()) {
            const QString passport = storePassportFromKeychain();
            if (!passport.isEmpty())
                store.refreshPrivileges_SandBoxPassport(passport, {}, {}, false);
        }
    });
}

}  // namespace KPRights
