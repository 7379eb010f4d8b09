#include "account/KPAccountStore.h"

#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "store/KPPurchaseManager_SandBox.h"

#include "platform/net/OperationQueue.h"

#include <QJsonObject>
#include <QUrl>

namespace {

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString failureText(const QJsonValue& reply)
{
    const QString text = KPJson::text(reply.toObject(), QLatin1StringView("statusText"));
    return text.isEmpty() ? QStringLiteral("操作失败，请稍后重试") : text;
}

QString errorText(const platform::Error& error)
{
    return KPError::errorWithError(error).localizedDescription();
}

QJsonArray privilegesIn(const QJsonValue& reply)
{
    return KPJson::object(reply.toObject(), QLatin1StringView("data")).value(QLatin1String("privileges")).toArray();
}

}  // namespace

KPAccountStore::KPAccountStore() = default;
KPAccountStore::~KPAccountStore() = default;

KPAFDataSource* KPAccountStore::client()
{
    if (!m_client)
        m_client = KPAFDataSource::manager();
    return m_client.get();
}

void KPAccountStore::cancelNetworkRequest()
{
    if (m_client)
        m_client->operationQueue()->cancelAllOperations();
}

QList<KPActivateCardInfo> KPAccountStore::privilegesOf(const QJsonArray& array)
{
    QList<KPActivateCardInfo> list;
    for (const QJsonValue& value : array) {
        const QJsonObject item = value.toObject();
        list.append(KPActivateCardInfo{KPJson::text(item, QLatin1StringView("amount")),
                                       KPJson::text(item, QLatin1StringView("id")),
                                       KPJson::text(item, QLatin1StringView("name")),
                                       KPJson::text(item, QLatin1StringView("unit")),
                                       KPJson::text(item, QLatin1StringView("cateId"))});
    }
    return list;
}

QString KPAccountStore::grantedMessage(const QList<KPActivateCardInfo>& privileges)
{
    QString lines;
    for (const KPActivateCardInfo& item : privileges)
        lines += item.name + item.amount + item.unit + QStringLiteral("\r\n");
    return QStringLiteral("%1\n%2\n%3").arg(QStringLiteral("您以获得以下特权:"), lines,
                                            QStringLiteral("您可以在个人中心查看相应特权"));
}

void KPAccountStore::activateCard(const QString& cardNo, std::function<void(const QList<KPActivateCardInfo>&)> success,
                                  Failure failure)
{
    const auto session = KPUser::shareInstance().userInfo();
    QVariantMap form{{QStringLiteral("passport"), session ? session->passport : QString()},
                     {QStringLiteral("auth_token"), session ? session->authToken : QString()},
                     {QStringLiteral("card_no"), cardNo}};
    client()->POST(
        KPProxyProtocol::activateCardVC(), form,
        [success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            if (KPJson::integer(reply.toObject(), QLatin1StringView("status")) == 200)
                success(privilegesOf(privilegesIn(reply)));
            else
                failure(failureText(reply));
        },
        [failure](platform::RequestOperation*, const platform::Error& error) { failure(errorText(error)); });
}

void KPAccountStore::refreshPrivileges(std::function<void()> success, Failure failure)
{
    const auto session = KPUser::shareInstance().userInfo();
    const QString url = KPProxyProtocol::userRefreshPrivileges() + QStringLiteral("auth_token=")
        + encoded(session ? session->authToken : QString()) + QStringLiteral("&passport=")
        + encoded(session ? session->passport : QString());
    client()->GET(
        url,
        [success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            if (KPJson::integer(reply.toObject(), QLatin1StringView("status")) != 200) {
                failure(failureText(reply));
                return;
            }
            KPUser& user = KPUser::shareInstance();
            if (const auto record = user.userInfo()) {
                record->privileges.clear();
                for (const QJsonValue& value : privilegesIn(reply))
                    record->privileges.append(KPPrivileges(value.toObject()));
                // Rights that vanish on the next launch would be a lie.
                user.saveUserInfo();
            }
            success();
        },
        [failure](platform::RequestOperation*, const platform::Error& error) { failure(errorText(error)); });
}

void KPAccountStore::restorePurchaseWithPassportWithoutOverrideLocal(const QString& passport,
                                                                     std::function<void(const QJsonArray&)> success,
                                                                     Failure failure)
{
    client()->GET(
        KPProxyProtocol::userRefreshPrivileges__SandBox(passport, false),
        [success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            if (KPJson::integer(reply.toObject(), QLatin1StringView("status")) != 200) {
                failure(failureText(reply));
                return;
            }
            const QJsonObject data = KPJson::object(reply.toObject(), QLatin1StringView("data"));
            const QJsonArray privileges = data.value(QLatin1String("privileges")).toArray();
            bool vip = false;
            for (const QJsonValue& value : privileges)
                vip = vip || KPJson::text(value.toObject(), QLatin1StringView("pid")) == QLatin1String("3");
            const QString storePassport = KPJson::text(data, QLatin1StringView("passport"));
            KPUser& user = KPUser::shareInstance();
            if (vip && !storePassport.isEmpty() && user.userInfo()) {
                user.userInfo()->passport_sandbox = storePassport;
                user.saveUserInfo();
            }
            success(privileges);
        },
        [failure](platform::RequestOperation*, const platform::Error& error) { failure(errorText(error)); });
}

void KPAccountStore::requestBindPassport_SandBox(std::function<void()> success, Failure failure)
{
    const auto session = KPUser::shareInstance().userInfo();
    QString device = session ? session->passport_sandbox : QString();
    if (device.isEmpty())
        device = KPUser::storePassportFromKeychain();
    client()->GET(
        KPProxyProtocol::userPurchasedBindPassport(session ? session->passport : QString(), device),
        [success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            if (KPJson::integer(reply.toObject(), QLatin1StringView("status")) != 200) {
                failure(failureText(reply));
                return;
            }
            // Bound to an account: the device's own copy has served its purpose.
            if (!KPPurchaseManager_SandBox::storePassport().isEmpty())
                KPPurchaseManager_SandBox::deleteStorePassport();
            success();
        },
        [failure](platform::RequestOperation*, const platform::Error& error) { failure(errorText(error)); });
}
