/*
 * Signs the user on through QQ and shares news items to QZone. A sign-on takes one of two routes:
 * the library's, where SSOLogin() leads to tencentDidLogin() and then getUserInfoResponse(), or
 * the web exchange, where a code is traded for a token and the token for an open id. Both fill the
 * same oauth() model and end in one of the base class's reports. Sharing stands apart from the
 * attempts and answers the user directly with a tip.
 */
#include "account/KPQQManager.h"

#include "account/KPShareItem.h"

#include "service/KPConfig.h"

#include "ui/KPHubView.h"

using platform::social::TencentOAuth;

namespace {

// "a=1&b=2" read as pairs (the QQ token endpoint answers in this form).
QVariantMap pairsOf(const QByteArray& body)
{
    QVariantMap pairs;
    for (const QString& part : QString::fromUtf8(body).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // Needs at least one character before the equals sign, so "=x" (index 0) and "x" (index
        // -1) are dropped. Only the first equals sign splits: "a=b=c" gives a the value "b=c".
        // When a key comes twice, the later value replaces the earlier.
        if (equals > 0)
            pairs.insert(part.left(equals), part.mid(equals + 1));
    }
    return pairs;
}

}  // namespace

KPQQManager::KPQQManager(KPBaseManagerDelegate* delegate, QObject* parent)
    : KPBaseManager(delegate, parent)
    , m_oauthObject(new TencentOAuth(KPConfig::qqAppId(), KPConfig::qqOAuthRoot(), this, this))
{
}

KPQQManager::~KPQQManager() = default;

bool KPQQManager::isReady() const
{
    return TencentOAuth::iphoneQQInstalled() || TencentOAuth::iphoneQZoneInstalled();
}

quint64 KPQQManager::SSOLogin()
{
    // The new number makes replies to an earlier web exchange stale. Pending is set before
    // authorize(), since the library's callbacks are ignored without it.
    beginAttempt();
    setPending(true);
    m_oauthObject->setOAuthRoot(KPConfig::qqOAuthRoot());
    // On a refusal the delegate hears of the failure before this method returns, and the returned
    // state is the same either way.
    if (!m_oauthObject->authorize({QStringLiteral("get_user_info")}, false))
        reportFailure(QStringLiteral("授权失败"));
    return kStateTakenOver;
}

void KPQQManager::cancelAttempt()
{
    // The base call comes first, so the attempt is already stale if cancelling the requests makes
    // any of their callbacks run.
    KPBaseManager::cancelAttempt();
    m_http.cancelAll();
}

void KPQQManager::tencentDidLogin()
{
    // The library's callbacks carry no attempt number, so the pending flag alone tells whether an
    // answer is still awaited.
    if (!isPending())
        return;
    oauth().token = m_oauthObject->accessToken();
    oauth().openId = m_oauthObject->openId();
    oauth().setExpires_inFromDate(m_oauthObject->expirationDate());
    // Success is not reported yet: the attempt stays pending until getUserInfoResponse() brings
    // the profile, and ends here only if that request cannot be started.
    if (!m_oauthObject->getUserInfo())
        reportFailure(QStringLiteral("授权失败"));
}

void KPQQManager::tencentDidNotLogin(bool cancelled)
{
    if (isPending())
        reportFailure(cancelled ? QStringLiteral("取消登录") : QStringLiteral("登录失败"));
}

void KPQQManager::tencentDidNotNetWork()
{
    if (isPending())
        reportFailure(QStringLiteral("授权失败"));
}

void KPQQManager::getUserInfoResponse(const platform::social::TencentAPIResponse& response)
{
    if (!isPending())
        return;
    if (response.retCode != 0) {
        // The library's own message is preferred, with a fixed text when it is empty, so the
        // delegate always gets something to show.
        reportFailure(response.errorMsg.isEmpty() ? QStringLiteral("获取QQ用户信息失败") : response.errorMsg);
        return;
    }
    oauth().userInfo = KPSSOUserInfo(response.jsonResponse, 1);
    reportReady();
}

void KPQQManager::requestAccessTokenWithAuthorizeCode(const QString& code)
{
    // Both nested callbacks capture this number and compare it before touching oauth(), so a reply
    // that arrives after a cancel or a newer attempt changes nothing and reports nothing.
    const quint64 current = beginAttempt();
    setPending(true);
    const QUrl url = platform::PlainHttpClient::urlWithQuery(
        KPConfig::qqOAuthRoot() + QStringLiteral("/moc2/token"),
        {{QStringLiteral("client_id"), KPConfig::qqAppId()},
         {QStringLiteral("client_secret"), KPConfig::qqAppKey()},
         {QStringLiteral("redirect_uri"), KPConfig::homeUrl()},
         {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
         {QStringLiteral("code"), code}});
    m_http.GET(url, [this, current](const QByteArray& body, int, const platform::Error& error) {
        if (!isCurrent(current))
            return;
        if (!error.isNull()) {
            reportHttpFailure(error);
            return;
        }
        const QVariantMap pairs = pairsOf(body);
        oauth().token = pairs.value(QStringLiteral("access_token")).toString();
        oauth().expires_in = pairs.value(QStringLiteral("expires_in")).toString();
        const QUrl me = platform::PlainHttpClient::urlWithQuery(KPConfig::qqOAuthRoot() + QStringLiteral("/moc2/me"),
                                                                {{QStringLiteral("access_token"), oauth().token}});
        // The second request is sent from inside the first reply because it needs the token just
        // stored. The attempt stays pending between the two.
        m_http.GET(me, [this, current](const QByteArray& reply, int, const platform::Error& failure) {
            if (!isCurrent(current))
                return;
            if (!failure.isNull()) {
                reportHttpFailure(failure);
                return;
            }
            oauth().openId = pairsOf(reply).value(QStringLiteral("openid")).toString();
            // A reply without an openid pair gives an empty string here, and so ends as a failure
            // even though the transport succeeded.
            if (oauth().openId.isEmpty())
                reportFailure(QStringLiteral("授权失败"));
            else
                reportHttpResponse();
        });
    });
}

void KPQQManager::shareItemToQZone(const KPShareItem& item)
{
    if (!TencentOAuth::iphoneQQInstalled() && !TencentOAuth::iphoneQZoneInstalled()) {
        // Uses the same code that tipForSendResult() turns into the "not installed" text, so this
        // early exit and the library's own results share one table.
        handleSendResult(1);
        return;
    }
    handleSendResult(platform::social::QQApiInterface::SendReqToQZone(
        platform::social::QQApiNewsObject{item.url, item.title, item.content, item.coverImageData}));
}

QString KPQQManager::tipForResponse(const platform::social::QQBaseResp& response)
{
    // Other kinds of response give an empty string, which onResp() takes as nothing to show.
    // Results are compared as text, and whatever is neither "0" nor "-4" counts as a failed share.
    if (response.type != platform::social::kQQSendMessageToQQResp)
        return {};
    if (response.result == QLatin1String("0"))
        return QStringLiteral("分享成功");
    if (response.result == QLatin1String("-4"))
        return QStringLiteral("取消分享");
    return QStringLiteral("分享失败");
}

void KPQQManager::onResp(const platform::social::QQBaseResp& response)
{
    const QString tip = tipForResponse(response);
    if (!tip.isEmpty())
        KPHubView::showTipMessage(tip);
}

QString KPQQManager::tipForSendResult(int code)
{
    // Codes that share a text fall through to it: 4 gives the same wrong-parameter text as 3 and
    // 5. A code not listed, such as 0, gives an empty string, and handleSendResult() then shows no
    // tip.
    switch (code) {
    case -1:
        return QStringLiteral("发送失败");
    case 1:
        return QStringLiteral("没有安装手机QQ");
    case 2:
        return QStringLiteral("API接口不支持");
    case 3:
    case 4:
    case 5:
        return QStringLiteral("发送参数错误");
    case 6:
        return QStringLiteral("App未注册");
    case 10000:
    case 10001:
        return QStringLiteral("请使用图文分享");
    default:
        return {};
    }
}

void KPQQManager::handleSendResult(int code)
{
    const QString tip = tipForSendResult(code);
    if (!tip.isEmpty())
        KPHubView::showTipMessage(tip);
}

#include "moc_KPQQManager.cpp"
