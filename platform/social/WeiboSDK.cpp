/*
 * Hands authorization and message requests to the Weibo side of OutsideApp, reads the answer URLs
 * that come back, and runs tagged HTTP requests for a delegate. The two sendRequest overloads and
 * handleOpenURL share one registration in Services, which also holds the state of the
 * authorization under way. sendRequest stores that state, the answer URL carries it back, and
 * handleOpenURL compares and clears it before the receiver hears anything. WBHttpRequest stands
 * apart from the registration: it is a heap object that frees itself once it has finished or been
 * cancelled.
 */
#include "platform/social/WeiboSDK.h"

#include "platform/foundation/Services.h"
#include "platform/social/OutsideApp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace platform::social {

namespace {

struct WeiboRegistration {
    QString appKey;
    QString bundleIdentifier;
    // The state of the authorization under way; empty when none is.
    QString pendingState;
};

WeiboRegistration& registration()
{
    return Services::get<WeiboRegistration>();
}

QString scheme()
{
    return QStringLiteral("wb") + registration().appKey;
}

// Fail and values outside the listed cases leave the switch and end as kSentFail.
int statusOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Grant:
        return WBStatus::kSuccess;
    case Outcome::Cancel:
        return WBStatus::kUserCancel;
    case Outcome::Deny:
        return WBStatus::kAuthDeny;
    case Outcome::Fail:
        break;
    }
    return WBStatus::kSentFail;
}

QUrl answerUrl(const QUrlQuery& query)
{
    QUrl url;
    url.setScheme(scheme());
    url.setHost(QStringLiteral("response"));
    url.setQuery(query);
    return url;
}

// 64 random bits as exactly 16 hex digits; the padding keeps small values the same length, so 0xab
// becomes 00000000000000ab.
QString randomState()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

// QVariantMap iterates in key order, so the form fields come out sorted by name, not in the order
// the caller inserted them.
PlainHttpClient::Form formOf(const QVariantMap& params)
{
    PlainHttpClient::Form form;
    for (auto it = params.begin(); it != params.end(); ++it)
        form.append({it.key(), it.value().toString()});
    return form;
}

}  // namespace

bool WeiboSDK::registerApp(const QString& appKey, const QString& bundleIdentifier)
{
    if (appKey.isEmpty() || bundleIdentifier.isEmpty())
        return false;
    // Replaces the whole record, so registering again also empties pendingState and the answer to
    // an authorization under way is then dropped.
    registration() = WeiboRegistration{appKey, bundleIdentifier, QString()};
    return true;
}

QString WeiboSDK::registeredAppKey()
{
    return registration().appKey;
}

QString WeiboSDK::registeredBundleIdentifier()
{
    return registration().bundleIdentifier;
}

bool WeiboSDK::isWeiboAppInstalled()
{
    return OutsideApp::shared().isInstalled(OutsideService::Weibo);
}

bool WeiboSDK::sendRequest(const WBAuthorizeRequest& request)
{
    if (registration().appKey.isEmpty() || !isWeiboAppInstalled())
        return false;
    const QString state = randomState();
    // Stored before the request goes out, so the state is in place whenever the answer arrives.
    // Overwriting it is what makes the answer to an earlier authorization fail the comparison.
    registration().pendingState = state;
    OutsideApp::shared().receive(
        OutsideRequest{OutsideService::Weibo, QStringLiteral("auth"),
                       {{QStringLiteral("redirectURI"), request.redirectURI},
                        {QStringLiteral("scope"), request.scope},
                        {QStringLiteral("bundle"), registration().bundleIdentifier},
                        {QStringLiteral("state"), state}}},
        [state](const Script& script) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("kind"), QStringLiteral("auth"));
            // A null state in the script echoes the one sent; any other value, even an empty one,
            // replaces it and lets a mismatch be played out.
            query.addQueryItem(QStringLiteral("state"), script.state.isNull() ? state : script.state);
            const int status = statusOf(script.outcome);
            query.addQueryItem(QStringLiteral("statusCode"), QString::number(status));
            if (status == WBStatus::kSuccess) {
                query.addQueryItem(QStringLiteral("access_token"), QStringLiteral("token-") + script.grant);
                query.addQueryItem(QStringLiteral("uid"), QStringLiteral("openid-") + script.grant);
                query.addQueryItem(QStringLiteral("expires_in"), QStringLiteral("157679999"));
            }
            return answerUrl(query);
        });
    return true;
}

bool WeiboSDK::sendRequest(const WBSendMessageToWeiboRequest& request)
{
    if (registration().appKey.isEmpty() || !isWeiboAppInstalled())
        return false;
    OutsideApp::shared().receive(OutsideRequest{OutsideService::Weibo, QStringLiteral("message"),
                                                {{QStringLiteral("text"), request.text},
                                                 {QStringLiteral("imageSize"), request.imageData.size()}}},
                                 [](const Script& script) {
                                     QUrlQuery query;
                                     query.addQueryItem(QStringLiteral("kind"), QStringLiteral("message"));
                                     query.addQueryItem(QStringLiteral("statusCode"),
                                                        QString::number(statusOf(script.outcome)));
                                     return answerUrl(query);
                                 });
    return true;
}

bool WeiboSDK::handleOpenURL(const QUrl& url, WeiboSDKDelegate* receiver)
{
    if (registration().appKey.isEmpty() || url.scheme().compare(scheme(), Qt::CaseInsensitive) != 0)
        return false;
    const QVariantMap items = handBackItems(url);
    WBResponse response;
    // Anything but "message", a missing kind included, counts as an authorization and so has to
    // pass the state check below.
    response.kind = items.value(QStringLiteral("kind")).toString() == QLatin1String("message")
        ? WBResponse::Kind::SendMessage
        : WBResponse::Kind::Authorize;
    if (response.kind == WBResponse::Kind::Authorize) {
        QString& pending = registration().pendingState;
        // The test for empty comes first because an answer without a state would otherwise equal
        // an empty pendingState and pass while no authorization is under way.
        if (pending.isEmpty() || items.value(QStringLiteral("state")).toString() != pending)
            return true;
        // Each state is good for one answer: the same URL handed in twice is dropped the second
        // time. This happens before the receiver is looked at, so an answer without a receiver
        // uses up the state too.
        pending.clear();
    }
    if (!receiver)
        return true;
    // A missing or non-numeric statusCode would read as 0, which is kSuccess; the flag makes it
    // kUnknown.
    bool numeric = false;
    const int status = items.value(QStringLiteral("statusCode")).toString().toInt(&numeric);
    response.statusCode = numeric ? status : WBStatus::kUnknown;
    response.accessToken = items.value(QStringLiteral("access_token")).toString();
    response.userID = items.value(QStringLiteral("uid")).toString();
    if (items.contains(QStringLiteral("expires_in")))
        response.userInfo.insert(QStringLiteral("expires_in"), items.value(QStringLiteral("expires_in")));
    receiver->didReceiveWeiboResponse(response);
    return true;
}

WBHttpRequest::WBHttpRequest(QString url, QString tag, WBHttpRequestDelegate* delegate, QObject* context)
    : m_url(std::move(url))
    , m_tag(std::move(tag))
    , m_delegate(delegate)
    , m_context(context)
{
    if (context)
        connect(context, &QObject::destroyed, this, [this] { cancel(); });
}

WBHttpRequest* WBHttpRequest::requestWithURL(const QString& url, const QString& httpMethod, const QVariantMap& params,
                                             WBHttpRequestDelegate* delegate, const QString& tag, QObject* context)
{
    auto* request = new WBHttpRequest(url, tag, delegate, context);
    auto done = [request](const QByteArray& body, int, const Error& error) {
        // m_context turns null when the context is destroyed, and the delegate is then not
        // touched. A request made with a null context therefore reports to nobody.
        WBHttpRequestDelegate* delegate = request->m_context ? request->m_delegate : nullptr;
        // deleteLater waits for the event loop, so the request is still valid as an argument of
        // the delegate calls below.
        request->deleteLater();
        if (!delegate)
            return;
        // The service's own refusals come as JSON with an HTTP error status.
        if (!error.isNull() && !QJsonDocument::fromJson(body).isObject()) {
            delegate->request_didFailWithError(request, error);
            return;
        }
        delegate->request_didFinishLoadingWithDataResult(request, body);
        delegate->request_didFinishLoadingWithResult(request, QString::fromUtf8(body));
    };
    // Every method other than POST, in any letter case, is sent as a GET.
    if (httpMethod.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0)
        request->m_http.POST(QUrl(url), formOf(params), done);
    else
        request->m_http.GET(PlainHttpClient::urlWithQuery(url, formOf(params)), done);
    return request;
}

void WBHttpRequest::cancel()
{
    // Cleared first, so a completion that still runs finds no delegate and stays silent.
    m_delegate = nullptr;
    m_http.cancelAll();
    deleteLater();
}

}  // namespace platform::social

#include "moc_WeiboSDK.cpp"
