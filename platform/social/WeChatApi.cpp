/*
 * Passes sign-in and share requests to the WeChat side of OutsideApp and turns the answers back
 * into calls on a delegate. Each sendReq checks its request, then gives OutsideApp the fields
 * together with a function that builds an answer URL from a Script. handleOpenURL reads such a
 * URL: the host tells the two kinds of answer apart and the query carries the result. Both
 * directions depend on the one appId held in Services, so registerApp has to succeed first.
 */
#include "platform/social/WeChatApi.h"

#include "platform/foundation/Services.h"
#include "platform/social/OutsideApp.h"

#include <QUrlQuery>

namespace platform::social {

namespace {

struct WeChatRegistration {
    QString appId;
};

WeChatRegistration& registration()
{
    return Services::get<WeChatRegistration>();
}

// Fail leaves the switch and shares the last return, so a value outside the listed cases also
// becomes kCommon.
int errCodeOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Grant:
        return WXErr::kSuccess;
    case Outcome::Cancel:
        return WXErr::kUserCancel;
    case Outcome::Deny:
        return WXErr::kAuthDeny;
    case Outcome::Fail:
        break;
    }
    return WXErr::kCommon;
}

QUrl answerUrl(const QString& path, const QUrlQuery& query)
{
    QUrl url;
    url.setScheme(registration().appId.toLower());
    url.setHost(path);
    url.setQuery(query);
    return url;
}

}  // namespace

bool WXApi::registerApp(const QString& appId)
{
    if (appId.isEmpty())
        return false;
    registration().appId = appId;
    return true;
}

QString WXApi::registeredAppId()
{
    return registration().appId;
}

bool WXApi::isWXAppInstalled()
{
    return OutsideApp::shared().isInstalled(OutsideService::WeChat);
}

bool WXApi::sendReq(const WXSendAuthReq& request)
{
    if (registration().appId.isEmpty() || !isWXAppInstalled() || request.scope.isEmpty())
        return false;
    OutsideApp::shared().receive(
        OutsideRequest{OutsideService::WeChat, QStringLiteral("auth"),
                       {{QStringLiteral("scope"), request.scope}, {QStringLiteral("state"), request.state}}},
        [state = request.state](const Script& script) {
            QUrlQuery query;
            const int errCode = errCodeOf(script.outcome);
            // The code item goes in only on a grant; after a refusal the receiver gets an empty
            // code.
            if (errCode == WXErr::kSuccess)
                query.addQueryItem(QStringLiteral("code"), QStringLiteral("code-") + script.grant);
            query.addQueryItem(QStringLiteral("errCode"), QString::number(errCode));
            // A null state means the script sets none, so the request's own comes back; an empty
            // but non-null one is sent as it is.
            query.addQueryItem(QStringLiteral("state"), script.state.isNull() ? state : script.state);
            return answerUrl(QStringLiteral("oauth"), query);
        });
    return true;
}

bool WXApi::sendReq(const WXSendMessageToReq& request)
{
    const bool hasMedia = !std::holds_alternative<std::monostate>(request.message.mediaObject);
    // This comes before the registration check, so a message with no content throws even when no
    // id is registered.
    if (!request.bText && !hasMedia)
        throw std::invalid_argument("message without content");
    if (registration().appId.isEmpty() || !isWXAppInstalled())
        return false;
    // The limit itself is allowed: 32768 bytes pass, 32769 do not.
    if (request.message.thumbData.size() > kWXThumbLimit)
        return false;
    if (const auto* image = std::get_if<WXImageObject>(&request.message.mediaObject);
        image && (image->imageData.isEmpty() || image->imageData.size() > kWXImageLimit))
        return false;
    // Only the thumbnail's size is passed on, not its bytes; an image is likewise known by its
    // kind alone.
    QVariantMap fields{{QStringLiteral("scene"), request.scene},
                       {QStringLiteral("bText"), request.bText},
                       {QStringLiteral("text"), request.text},
                       {QStringLiteral("title"), request.message.title},
                       {QStringLiteral("description"), request.message.description},
                       {QStringLiteral("thumbSize"), request.message.thumbData.size()}};
    if (const auto* page = std::get_if<WXWebpageObject>(&request.message.mediaObject)) {
        fields.insert(QStringLiteral("kind"), QStringLiteral("webpage"));
        fields.insert(QStringLiteral("url"), page->webpageUrl);
    } else if (const auto* video = std::get_if<WXVideoObject>(&request.message.mediaObject)) {
        fields.insert(QStringLiteral("kind"), QStringLiteral("video"));
        fields.insert(QStringLiteral("url"), video->videoUrl);
    } else if (std::holds_alternative<WXImageObject>(request.message.mediaObject)) {
        fields.insert(QStringLiteral("kind"), QStringLiteral("image"));
    } else {
        fields.insert(QStringLiteral("kind"), QStringLiteral("text"));
    }
    OutsideApp::shared().receive(OutsideRequest{OutsideService::WeChat, QStringLiteral("message"), fields},
                                 [](const Script& script) {
                                     QUrlQuery query;
                                     query.addQueryItem(QStringLiteral("errCode"),
                                                        QString::number(errCodeOf(script.outcome)));
                                     return answerUrl(QStringLiteral("sendmsg"), query);
                                 });
    return true;
}

bool WXApi::handleOpenURL(const QUrl& url, WXApiDelegate* receiver)
{
    const QString appId = registration().appId;
    if (appId.isEmpty() || url.scheme().compare(appId, Qt::CaseInsensitive) != 0)
        return false;
    const QVariantMap items = handBackItems(url);
    // toInt gives 0 for a missing or unreadable errCode, and 0 is kSuccess; the flag turns that
    // case into kCommon instead.
    bool numeric = false;
    const int errCode = items.value(QStringLiteral("errCode")).toString().toInt(&numeric);
    if (url.host() == QLatin1String("oauth")) {
        if (receiver) {
            receiver->onAuthResp(WXSendAuthResp{numeric ? errCode : WXErr::kCommon, QString(),
                                                items.value(QStringLiteral("code")).toString(),
                                                items.value(QStringLiteral("state")).toString()});
        }
        // The URL counts as handled even with no receiver to tell.
        return true;
    }
    if (url.host() == QLatin1String("sendmsg")) {
        if (receiver)
            receiver->onSendMessageResp(WXSendMessageToResp{0, numeric ? errCode : WXErr::kCommon, QString()});
        return true;
    }
    // The app's own scheme with nothing the library knows: taken, nobody told.
    return true;
}

}  // namespace platform::social
