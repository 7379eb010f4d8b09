#include "platform/social/TencentOAuth.h"

#include "platform/foundation/Clock.h"
#include "platform/social/OutsideApp.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace platform::social {

TencentOAuth::TencentOAuth(QString appId, QString oauthRoot, TencentSessionDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_appId(std::move(appId))
    , m_oauthRoot(std::move(oauthRoot))
    , m_delegate(delegate)
{
}

TencentOAuth::~TencentOAuth() = default;

bool TencentOAuth::iphoneQQInstalled()
{
    return OutsideApp::shared().isInstalled(OutsideService::QQ);
}

bool TencentOAuth::iphoneQZoneInstalled()
{
    return false;
}

bool TencentOAuth::authorize(const QStringList& permissions, bool inSafari)
{
    if (permissions.isEmpty() || m_appId.isEmpty())
        return false;
    const QString scheme = urlScheme().toLower();
    OutsideApp::shared().receive(
        OutsideRequest{OutsideService::QQ, QStringLiteral("auth"),
                       {{QStringLiteral("permissions"), permissions.join(QLatin1Char(','))},
                        {QStringLiteral("inSafari"), inSafari}}},
        [scheme](const Script& script) {
            QUrlQuery query;
            switch (script.outcome) {
            case Outcome::Grant:
                query.addQueryItem(QStringLiteral("access_token"), QStringLiteral("token-") + script.grant);
                query.addQueryItem(QStringLiteral("openid"), QStringLiteral("openid-") + script.grant);
                query.addQueryItem(QStringLiteral("expires_in"), QStringLiteral("7776000"));
                break;
            case Outcome::Cancel:
                query.addQueryItem(QStringLiteral("cancelled"), QStringLiteral("1"));
                break;
            case Outcome::Deny:
                query.addQueryItem(QStringLiteral("error"), QStringLiteral("denied"));
                break;
            case Outcome::Fail:
                query.addQueryItem(QStringLiteral("error"), QStringLiteral("network"));
                break;
            }
            QUrl url;
            url.setScheme(scheme);
            url.setHost(QStringLiteral("qzapp"));
            url.setPath(QStringLiteral("/auth"));
            url.setQuery(query);
            return url;
        });
    return true;
}

bool TencentOAuth::handleOpenURL(const QUrl& url)
{
    if (url.scheme().compare(urlScheme(), Qt::CaseInsensitive) != 0)
        return false;
    if (!m_delegate)
        return true;
    const QVariantMap items = handBackItems(url);
    const QString token = items.value(QStringLiteral("access_token")).toString();
    const QString openId = items.value(QStringLiteral("openid")).toString();
    if (!token.isEmpty() && !openId.isEmpty()) {
        m_accessToken = token;
        m_openId = openId;
        const qint64 seconds = items.value(QStringLiteral("expires_in")).toString().toLongLong();
        m_expirationDate = Clock::currentDateTime().addSecs(seconds);
        m_delegate->tencentDidLogin();
    } else if (items.value(QStringLiteral("error")).toString() == QLatin1String("network")) {
        m_delegate->tencentDidNotNetWork();
    } else {
        m_delegate->tencentDidNotLogin(items.contains(QStringLiteral("cancelled")));
    }
    return true;
}

bool TencentOAuth::getUserInfo()
{
    if (m_accessToken.isEmpty())
        return false;
    const QUrl url = PlainHttpClient::urlWithQuery(m_oauthRoot + QStringLiteral("/user/get_user_info"),
                                                   {{QStringLiteral("access_token"), m_accessToken},
                                                    {QStringLiteral("oauth_consumer_key"), m_appId},
                                                    {QStringLiteral("openid"), m_openId}});
    m_http.GET(url, [this](const QByteArray& body, int, const Error& error) {
        if (!m_delegate)
            return;
        TencentAPIResponse response;
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (!error.isNull() && !document.isObject()) {
            response.retCode = -1;
            response.errorMsg = QStringLiteral("网络错误");
        } else if (!document.isObject()) {
            response.retCode = -2;
            response.errorMsg = QStringLiteral("返回数据错误");
        } else {
            response.jsonResponse = document.object();
            response.retCode = response.jsonResponse.value(QStringLiteral("ret")).toInt(-2);
            response.errorMsg = response.retCode == 0 ? QString()
                                                      : response.jsonResponse.value(QStringLiteral("msg")).toString();
        }
        m_delegate->getUserInfoResponse(response);
    });
    return true;
}

}  // namespace platform::social
