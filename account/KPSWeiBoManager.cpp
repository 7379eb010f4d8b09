/*
 * Gets a Weibo token by one of two routes and then reads the profile with it. The app route goes
 * from SSOLogin to didReceiveWeiboResponse; the code route posts the code and comes back in
 * request_didFinishLoadingWithResult. Both fill oauth() and meet in getUserInfo, whose good reply
 * ends in reportHttpResponse. Web requests are noted in m_requests with the attempt that sent
 * them, and a reply whose attempt is no longer current is dropped. Sharing opens no attempt, and
 * its result is only shown as a tip.
 */
#include "account/KPSWeiBoManager.h"

#include "account/KPShareItem.h"

#include "service/KPConfig.h"
#include "service/KPError.h"
#include "service/KPJson.h"

#include "ui/KPHubView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using platform::social::WBResponse;
using platform::social::WeiboSDK;
using namespace platform::social;

KPSWeiBoManager::KPSWeiBoManager(KPBaseManagerDelegate* delegate, QObject* parent)
    : KPBaseManager(delegate, parent)
{
    WeiboSDK::registerApp(KPConfig::weiboAppKey(), KPConfig::bundleIdentifier());
}

KPSWeiBoManager::~KPSWeiBoManager() = default;

bool KPSWeiBoManager::isReady() const
{
    return WeiboSDK::isWeiboAppInstalled();
}

quint64 KPSWeiBoManager::SSOLogin()
{
    // Any other state goes straight back to the caller, before an attempt is opened or marked as
    // pending.
    const quint64 state = checkClientState();
    if (state != kStateTakenOver)
        return state;
    // The attempt must be pending before the request goes out, because didReceiveWeiboResponse
    // ignores an authorization reply while nothing is pending.
    beginAttempt();
    setPending(true);
    const bool sent = WeiboSDK::sendRequest(WBAuthorizeRequest{
        KPConfig::weiboRedirectUrl(), QStringLiteral("all"),
        {{QStringLiteral("ShareMessageFrom"), QStringLiteral("SendMessageToWeiboViewController")}}});
    // A failed send is told through reportFailure and not through the return value, which is still
    // kStateTakenOver.
    if (!sent)
        reportFailure(QStringLiteral("授权失败"));
    return state;
}

void KPSWeiBoManager::cancelAttempt()
{
    KPBaseManager::cancelAttempt();
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it)
        it.key()->cancel();
    // After this a late report finds no entry for its request, and take() gives it 0 as its
    // attempt.
    m_requests.clear();
}

void KPSWeiBoManager::didReceiveWeiboResponse(const WBResponse& response)
{
    // Handled ahead of the pending check, since a share result arrives without any attempt being
    // open.
    if (response.kind == WBResponse::Kind::SendMessage) {
        KPHubView::showTipMessage(tipForSendStatus(response.statusCode));
        return;
    }
    if (!isPending())
        return;
    // A success status without a token counts as a failure too; it reaches the default case and
    // reports 授权失败.
    if (response.statusCode != WBStatus::kSuccess || response.accessToken.isEmpty()) {
        switch (response.statusCode) {
        case WBStatus::kUserCancel:
            reportFailure(QStringLiteral("取消登录"));
            break;
        case WBStatus::kAuthDeny:
            reportFailure(QStringLiteral("授权被拒绝"));
            break;
        default:
            reportFailure(QStringLiteral("授权失败"));
            break;
        }
        return;
    }
    oauth().token = response.accessToken;
    oauth().openId = response.userID;
    oauth().expires_in = response.userInfo.value(QStringLiteral("expires_in")).toString();
    getUserInfo();
}

void KPSWeiBoManager::send(const QString& path, const QString& method, const QVariantMap& params, const char* tag)
{
    WBHttpRequest* request = WBHttpRequest::requestWithURL(KPConfig::weiboApiRoot() + path, method, params, this,
                                                           QString::fromLatin1(tag), this);
    // The attempt is noted at sending, so a reply is judged by the attempt that asked for it and
    // not by the one running when it arrives.
    m_requests.insert(request, attempt());
}

void KPSWeiBoManager::requestAccessTokenWithAuthorizeCode(const QString& code)
{
    // The code comes from the web page, possibly with no attempt open, so one is opened here. An
    // attempt already pending is kept, and the request is noted under it.
    if (!isPending()) {
        beginAttempt();
        setPending(true);
    }
    send(QStringLiteral("/oauth2/access_token"), QStringLiteral("POST"),
         {{QStringLiteral("client_id"), KPConfig::weiboAppKey()},
          {QStringLiteral("client_secret"), KPConfig::weiboAppSecret()},
          {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
          {QStringLiteral("redirect_uri"), KPConfig::weiboRedirectUrl()},
          {QStringLiteral("code"), code}},
         kTagAuthorize);
}

void KPSWeiBoManager::getUserInfo()
{
    // Needs the token and openId in oauth(), so both routes fill them before calling this.
    send(QStringLiteral("/2/users/show.json"), QStringLiteral("GET"),
         {{QStringLiteral("access_token"), oauth().token}, {QStringLiteral("uid"), oauth().openId}}, kTagUserInfo);
}

void KPSWeiBoManager::request_didFinishLoadingWithResult(WBHttpRequest* request, const QString& result)
{
    // take() removes the entry whatever happens next, so an answered request is no longer
    // cancelled by cancelAttempt.
    const quint64 owner = m_requests.take(request);
    if (!isCurrent(owner))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(result.toUtf8());
    const QString tag = request->tag();
    // Left before the error checks, so a bad upload reply does not fail the sign-on.
    if (tag == QLatin1String(kTagUpload))
        return;
    // A finished request is no proof of success: the body itself can carry an error, and a body
    // that is no JSON object is treated the same way.
    if (!document.isObject() || document.object().contains(QLatin1String("error_code"))
        || document.object().contains(QLatin1String("error"))) {
        reportFailure(QStringLiteral("授权失败"));
        return;
    }
    const QJsonObject reply = document.object();
    if (tag == QLatin1String(kTagAuthorize)) {
        oauth().token = KPJson::text(reply, QLatin1StringView("access_token"));
        oauth().expires_in = KPJson::text(reply, QLatin1StringView("expires_in"));
        oauth().openId = KPJson::text(reply, QLatin1StringView("uid"));
        if (oauth().token.isEmpty())
            reportFailure(QStringLiteral("授权失败"));
        else
            getUserInfo();
    } else if (tag == QLatin1String(kTagUserInfo)) {
        oauth().userInfo = KPSSOUserInfo(reply, 0);
        reportHttpResponse();
    }
}

void KPSWeiBoManager::request_didFailWithError(WBHttpRequest* request, const platform::Error& error)
{
    if (isCurrent(m_requests.take(request)))
        reportHttpFailure(KPError::errorWithError(error));
}

bool KPSWeiBoManager::shareMediaItem(const KPShareItem& item)
{
    if (!isReady())
        return false;
    // Both values go into one arg() call, so a "%2" inside the title is kept as text and not
    // replaced by the address.
    return WeiboSDK::sendRequest(WBSendMessageToWeiboRequest{
        QStringLiteral("我在看电影《%1》你也来看看吧!%2").arg(item.title, item.url), item.coverImageData,
        {{QStringLiteral("ShareMessageFrom"), QStringLiteral("SendMessageToWeiboViewController")},
         {QStringLiteral("Other_Info_1"), 123},
         {QStringLiteral("Other_Info_2"), QStringList{QStringLiteral("obj1"), QStringLiteral("obj2")}},
         {QStringLiteral("Other_Info_3"),
          QVariantMap{{QStringLiteral("key1"), QStringLiteral("obj1")}, {QStringLiteral("key2"), QStringLiteral("obj2")}}}}});
}

QString KPSWeiBoManager::tipForSendStatus(int status)
{
    // The word fills %1, so 0 gives 分享成功, -1 gives 取消分享 and -2 gives 分享失败. A status without a
    // case, such as -5, gives 请求失败.
    const QString word = QStringLiteral("分享");
    switch (status) {
    case 0:
        return QStringLiteral("%1成功").arg(word);
    case -1:
        return QStringLiteral("取消%1").arg(word);
    case -2:
        return QStringLiteral("%1失败").arg(word);
    case -3:
        return QStringLiteral("授权失败");
    case -4:
        return QStringLiteral("取消安装微博客户端");
    case -99:
        return QStringLiteral("不支持的请求");
    case -100:
        return QStringLiteral("请求错误");
    default:
        return QStringLiteral("请求失败");
    }
}

#include "moc_KPSWeiBoManager.cpp"
