/*
 * Runs WeChat sign-on as a chain of asynchronous steps and turns shares into requests for the
 * WeChat app. SSOLogin sends the authorization request, onAuthResp takes the hand-back, and its
 * code leads through the token exchange to the profile request, which completes oauth() before
 * reportReady. The attempt number captured by the HTTP callbacks keeps replies to an abandoned
 * attempt away from that record. Shares stay outside the chain: they meet in shareWebMediaContent,
 * and their outcome is shown as a tip.
 */
#include "account/KPWeiXinManager.h"

#include "account/KPShareItem.h"

#include "service/KPConfig.h"
#include "service/KPError.h"
#include "service/KPJson.h"

#include "ui/KPHubView.h"

#include "platform/foundation/Bundle.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

using platform::social::WXApi;

namespace {

// Takes 64 bits from the system's random generator and writes them as hex, padded with zeros to a
// fixed length: 0x1a2b becomes 0000000000001a2b.
QString randomState()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

QString localized(const char* key)
{
    return platform::Bundle::localizedString(QString::fromLatin1(key));
}

// Empty, malformed and non-object JSON all end up as nullopt, so callers need one check for a body
// they cannot use.
std::optional<QJsonObject> objectOf(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

}  // namespace

KPWeiXinManager::KPWeiXinManager(KPBaseManagerDelegate* delegate, QObject* parent)
    : KPBaseManager(delegate, parent)
{
    WXApi::registerApp(KPConfig::weChatAppId());
}

KPWeiXinManager::~KPWeiXinManager() = default;

bool KPWeiXinManager::isReady() const
{
    return WXApi::isWXAppInstalled();
}

quint64 KPWeiXinManager::SSOLogin()
{
    const quint64 state = checkClientState();
    if (state != kStateTakenOver)
        return state;
    // Replies still on their way belong to the earlier attempt, so they are dropped before
    // beginAttempt opens the new one.
    m_http.cancelAll();
    beginAttempt();
    setPending(true);
    m_state = randomState();
    // m_state must be in place before the request leaves, because onAuthResp compares the answer
    // with it. A refused send is reported through failWithCode, so the return value is still
    // kStateTakenOver.
    if (!WXApi::sendReq(platform::social::WXSendAuthReq{QString::fromLatin1(kScope), m_state})) {
        m_state.clear();
        failWithCode(platform::social::WXErr::kSentFail);
    }
    return kStateTakenOver;
}

void KPWeiXinManager::cancelAttempt()
{
    KPBaseManager::cancelAttempt();
    // With the state gone, a late hand-back from the WeChat app no longer passes the check in
    // onAuthResp.
    m_state.clear();
    m_http.cancelAll();
}

void KPWeiXinManager::failWithCode(qint64 errCode)
{
    reportFailure(tipForCode(errCode));
}

void KPWeiXinManager::onAuthResp(const platform::social::WXSendAuthResp& resp)
{
    // Only the answer to the authorization under way counts: a hand-back with another
    // state is forged or stale.
    if (!isPending() || m_state.isEmpty() || resp.state != m_state)
        return;
    // Clearing the state uses up the answer: if it is delivered twice, the second copy meets an
    // empty m_state and is dropped.
    m_state.clear();
    // Success without a code leaves nothing to exchange, so it is turned into kCommon; passing
    // kSuccess on would pick the success text for a failed sign-on.
    if (resp.errCode != platform::social::WXErr::kSuccess || resp.code.isEmpty()) {
        failWithCode(resp.errCode == platform::social::WXErr::kSuccess ? platform::social::WXErr::kCommon
                                                                       : resp.errCode);
        return;
    }
    requestAccessTokenWithAuthorizeCode(resp.code);
}

void KPWeiXinManager::requestAccessTokenWithAuthorizeCode(const QString& code)
{
    const quint64 current = attempt();
    setPending(true);
    const QUrl url = platform::PlainHttpClient::urlWithQuery(
        KPConfig::weChatApiRoot() + QStringLiteral("/oauth2/access_token"),
        {{QStringLiteral("appid"), KPConfig::weChatAppId()},
         {QStringLiteral("secret"), KPConfig::weChatAppSecret()},
         {QStringLiteral("code"), code},
         {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}});
    m_http.GET(url, [this, current](const QByteArray& body, int, const platform::Error& error) {
        if (!isCurrent(current))
            return;
        const std::optional<QJsonObject> reply = objectOf(body);
        // A readable JSON object takes precedence over the transport error, so that WeChat's own
        // errcode is handled below. The HTTP report is for an error without such a body.
        if (!error.isNull() && !reply) {
            reportHttpFailure(KPError::errorWithError(error));
            return;
        }
        // The record is written after these checks, so a reply with an errcode or without an
        // access_token leaves it as it was.
        if (!reply || reply->contains(QLatin1String("errcode"))
            || KPJson::text(*reply, QLatin1StringView("access_token")).isEmpty()) {
            reportFailure(QStringLiteral("授权码失败"));
            return;
        }
        KPSSOAuthModel& record = oauth();
        record.token = KPJson::text(*reply, QLatin1StringView("access_token"));
        record.expires_in = KPJson::text(*reply, QLatin1StringView("expires_in"));
        record.openId = KPJson::text(*reply, QLatin1StringView("openid"));
        record.refresh_token = KPJson::text(*reply, QLatin1StringView("refresh_token"));
        getUserInfo();
    });
}

// Needs the token and openId that the exchange stored in oauth(), and so has to run after it.
void KPWeiXinManager::getUserInfo()
{
    const quint64 current = attempt();
    const QUrl url = platform::PlainHttpClient::urlWithQuery(
        KPConfig::weChatApiRoot() + QStringLiteral("/userinfo"),
        {{QStringLiteral("access_token"), oauth().token}, {QStringLiteral("openid"), oauth().openId}});
    m_http.GET(url, [this, current](const QByteArray& body, int, const platform::Error& error) {
        if (!isCurrent(current))
            return;
        const std::optional<QJsonObject> reply = objectOf(body);
        if (!error.isNull() && !reply) {
            reportHttpFailure(KPError::errorWithError(error));
            return;
        }
        if (!reply || reply->contains(QLatin1String("errcode"))) {
            reportFailure(QStringLiteral("获取微信用户信息失败"));
            return;
        }
        oauth().userInfo = KPSSOUserInfo(*reply, 2);
        reportReady();
    });
}

bool KPWeiXinManager::shareMediaItem(const KPShareItem& item)
{
    // Zero is the text kind, so an item with a cmsType such as 5 goes out as text made of its
    // title; content and address are left out.
    quint64 kind = 0;
    if (item.cmsType == 1)
        kind = 3;
    else if (item.cmsType == 2)
        kind = 2;
    return shareWebMediaContent(item.content, item.title, item.coverImageData, item.url, kind);
}

bool KPWeiXinManager::shareText(const QString& text)
{
    return shareWebMediaContent(QString(), text, {}, QString(), 0);
}

bool KPWeiXinManager::shareImage(const QByteArray& image, const QString& title)
{
    return shareWebMediaContent(QString(), title, image, QString(), 1);
}

bool KPWeiXinManager::shareWebNewsContent(const QString& content, const QString& title, const QByteArray& thumbImage,
                                          const QString& webUrl)
{
    return shareWebMediaContent(content, title, thumbImage, webUrl, 1);
}

bool KPWeiXinManager::shareWebMediaContent(const QString& content, const QString& title, const QByteArray& thumbImage,
                                           const QString& mediaUrl, quint64 messageType)
{
    platform::social::WXSendMessageToReq request;
    request.scene = m_scene;
    QByteArray thumb;
    if (!thumbImage.isEmpty()) {
        thumb = KPShrinkImageData(KPShrinkImageData(thumbImage, 2), 2);
        request.message.thumbData = thumb;
    }
    request.message.title = title;
    switch (messageType) {
    case 0:
        request.bText = true;
        request.text = title;
        break;
    case 1:
        request.message.mediaObject = platform::social::WXImageObject{KPShrinkImageData(thumb, 0)};
        break;
    case 2:
    case 3:
        // Moments show one line: the share text says more than the name.
        request.message.title = m_scene == 0 ? title : content;
        // At scene 1 a page with title A and content B is sent with B as both title and
        // description; at scene 0 its title stays A.
        request.message.description = content;
        if (messageType == 2)
            request.message.mediaObject = platform::social::WXWebpageObject{mediaUrl};
        else
            request.message.mediaObject = platform::social::WXVideoObject{mediaUrl};
        break;
    default:
        break;
    }
    try {
        // Acceptance here is not yet the result, which arrives later through onSendMessageResp.
        // Both failure paths show their tip before returning false, so a caller need not add one.
        if (!WXApi::sendReq(request)) {
            didReceiveWeixinResponse(0, platform::social::WXErr::kSentFail, QString());
            return false;
        }
    } catch (const std::exception& exception) {
        // -7 shares the general error text with -1; the exception's own words are passed along but
        // do not reach the tip.
        didReceiveWeixinResponse(0, -7, QString::fromUtf8(exception.what()));
        return false;
    }
    return true;
}

void KPWeiXinManager::onSendMessageResp(const platform::social::WXSendMessageToResp& resp)
{
    didReceiveWeixinResponse(resp.type, resp.errCode, resp.errStr);
}

QString KPWeiXinManager::tipForCode(qint64 errCode)
{
    switch (errCode) {
    case 0:
        return localized("weixin_sucuess");
    case -1:
    case -7:
        return localized("weixin_error_common");
    case -2:
        return localized("weixin_cancel");
    case -3:
        return localized("weixin_sent_fail");
    case -4:
        return localized("weixin_auty_deny");
    case -5:
        return localized("weixin_not_suported");
    case -6:
        return localized("weixin_not_installed");
    default:
        return QStringLiteral("");
    }
}

void KPWeiXinManager::didReceiveWeixinResponse(int, qint64 errCode, const QString&)
{
    KPHubView::showTipMessage(tipForCode(errCode));
}

#include "moc_KPWeiXinManager.cpp"
