/*
 * Plays both sides of the QQ exchange: it sends sign-on and share requests to OutsideApp together
 * with functions that build the answering URLs, then reads those URLs when the application passes
 * them in. Sign-on and share answers use the same scheme and are told apart by host, so each of
 * the two handleOpenURL() methods leaves the other's URLs alone. A sign-on must succeed before
 * getUserInfo() can send anything, since it needs the stored token. Making a TencentOAuth with an
 * application id also registers that id for QQApiInterface, which has no object of its own.
 */
#include "platform/social/TencentOAuth.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Services.h"
#include "platform/social/OutsideApp.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace platform::social {

namespace {

constexpr char kSignOnHost[] = "qzapp";
constexpr char kResponseHost[] = "response_from_qq";

// The id shared between sign-on objects and the static share calls; it outlives the object that
// set it.
struct QQRegistration {
    QString appId;
};

QQRegistration& registration()
{
    return Services::get<QQRegistration>();
}

QString schemeOf(const QString& appId)
{
    return QStringLiteral("tencent") + appId;
}

QString randomState()
{
    // 64 random bits as hexadecimal, padded to a fixed 16 digits: 255 becomes "00000000000000ff".
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

// What the QQ app answers to a message, by what the user did there.
QString shareResultOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Grant:
        return QStringLiteral("0");
    case Outcome::Cancel:
        return QStringLiteral("-4");
    case Outcome::Deny:
        return QStringLiteral("-2");
    // Leaves the switch for the general failure code below.
    case Outcome::Fail:
        break;
    }
    return QStringLiteral("-1");
}

}  // namespace

TencentOAuth::TencentOAuth(QString appId, QString oauthRoot, TencentSessionDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_appId(std::move(appId))
    , m_oauthRoot(std::move(oauthRoot))
    , m_delegate(delegate)
{
    // An object made without an id leaves the earlier registration standing.
    if (!m_appId.isEmpty())
        registration().appId = m_appId;
}

TencentOAuth::~TencentOAuth() = default;

bool TencentOAuth::iphoneQQInstalled()
{
    return OutsideApp::shared().isInstalled(OutsideService::QQ);
}

bool TencentOAuth::iphoneQZoneInstalled()
{
    // With this constant answer, SendReqToQZone() depends on the QQ app alone.
    return false;
}

bool TencentOAuth::authorize(const QStringList& permissions, bool inSafari)
{
    // Refused before a state is made, so an authorization already under way stays valid.
    if (permissions.isEmpty() || m_appId.isEmpty())
        return false;
    const QString scheme = urlScheme().toLower();
    // Replaces the state of an earlier request, whose answer then no longer matches in
    // handleOpenURL().
    m_pendingState = randomState();
    OutsideApp::shared().receive(
        OutsideRequest{OutsideService::QQ, QStringLiteral("auth"),
                       {{QStringLiteral("permissions"), permissions.join(QLatin1Char(','))},
                        {QStringLiteral("inSafari"), inSafari},
                        {QStringLiteral("state"), m_pendingState}}},
        [scheme, state = m_pendingState](const Script& script) {
            QUrlQuery query;
            switch (script.outcome) {
            case Outcome::Grant:
                query.addQueryItem(QStringLiteral("access_token"), QStringLiteral("token-") + script.grant);
                query.addQueryItem(QStringLiteral("openid"), QStringLiteral("openid-") + script.grant);
                // In seconds: 7776000 / 86400 is 90 days, which handleOpenURL() adds to the
                // current time.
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
            // Tests for null, not for empty: a script with an empty but non-null state sends that
            // empty state back, and the answer is then dropped as not matching.
            query.addQueryItem(QStringLiteral("state"), script.state.isNull() ? state : script.state);
            QUrl url;
            url.setScheme(scheme);
            url.setHost(QString::fromLatin1(kSignOnHost));
            url.setPath(QStringLiteral("/auth"));
            url.setQuery(query);
            return url;
        });
    return true;
}

bool TencentOAuth::handleOpenURL(const QUrl& url)
{
    // Case is ignored because QUrl keeps schemes in lower case while urlScheme() keeps the id as
    // given: "tencentAB1" must match "tencentab1".
    if (url.scheme().compare(urlScheme(), Qt::CaseInsensitive) != 0
        || url.host().compare(QLatin1String(kSignOnHost), Qt::CaseInsensitive) != 0)
        return false;
    const QVariantMap items = handBackItems(url);
    // True means the URL belonged here, not that the sign-on succeeded. The check for an empty
    // pending state matters: without it, a URL lacking a state would equal the empty string and
    // pass when no authorization is under way.
    if (m_pendingState.isEmpty() || items.value(QStringLiteral("state")).toString() != m_pendingState)
        return true;
    // Cleared before the delegate is called, so the same URL delivered twice counts once, and a
    // delegate that calls authorize() from its callback keeps the new state.
    m_pendingState.clear();
    if (!m_delegate)
        return true;
    const QString token = items.value(QStringLiteral("access_token")).toString();
    const QString openId = items.value(QStringLiteral("openid")).toString();
    // Both values are required; a token without an open id counts as a failed sign-on. A failure
    // leaves the token of an earlier sign-on in place.
    if (!token.isEmpty() && !openId.isEmpty()) {
        m_accessToken = token;
        m_openId = openId;
        // A missing or unreadable number becomes 0, which makes the expiry the present moment.
        const qint64 seconds = items.value(QStringLiteral("expires_in")).toString().toLongLong();
        m_expirationDate = Clock::currentDateTime().addSecs(seconds);
        m_delegate->tencentDidLogin();
    } else if (items.value(QStringLiteral("error")).toString() == QLatin1String("network")) {
        m_delegate->tencentDidNotNetWork();
    } else {
        // The presence of the key decides, not its value. A denial carries "error=denied" instead,
        // so it is reported as not cancelled.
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
        // The body is parsed before the error is looked at: a failed request that still brought a
        // JSON object is judged by that object's own "ret". Without an object, -1 marks a failed
        // request and -2 a reply that could not be used.
        if (!error.isNull() && !document.isObject()) {
            response.retCode = -1;
            response.errorMsg = QStringLiteral("网络错误");
        } else if (!document.isObject()) {
            response.retCode = -2;
            response.errorMsg = QStringLiteral("返回数据错误");
        } else {
            response.jsonResponse = document.object();
            // A missing or non-numeric "ret" reads as -2, so {"msg":"x"} is reported as a failure
            // with the text "x" and not as success.
            response.retCode = response.jsonResponse.value(QStringLiteral("ret")).toInt(-2);
            response.errorMsg = response.retCode == 0 ? QString()
                                                      : response.jsonResponse.value(QStringLiteral("msg")).toString();
        }
        m_delegate->getUserInfoResponse(response);
    });
    return true;
}

int QQApiInterface::SendReqToQZone(const QQApiNewsObject& news)
{
    // The checks run in the order registration, installed app, content, and the first to fail
    // gives the code. None of these refusals reaches OutsideApp, so no response follows them.
    const QString appId = registration().appId;
    if (appId.isEmpty())
        return QQApiSendResult::kAppNotRegistered;
    if (!TencentOAuth::iphoneQQInstalled() && !TencentOAuth::iphoneQZoneInstalled())
        return QQApiSendResult::kQQNotInstalled;
    if (news.url.isEmpty() || news.title.isEmpty())
        return QQApiSendResult::kMessageContentNull;
    // Only the byte count of the preview picture is passed on, not the picture.
    OutsideApp::shared().receive(
        OutsideRequest{OutsideService::QQ, QStringLiteral("message"),
                       {{QStringLiteral("kind"), QStringLiteral("news")},
                        {QStringLiteral("target"), QStringLiteral("qzone")},
                        {QStringLiteral("url"), news.url},
                        {QStringLiteral("title"), news.title},
                        {QStringLiteral("description"), news.description},
                        {QStringLiteral("previewSize"), news.previewImageData.size()}}},
        [scheme = schemeOf(appId).toLower()](const Script& script) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("type"), QString::number(kQQSendMessageToQQResp));
            query.addQueryItem(QStringLiteral("result"), shareResultOf(script.outcome));
            QUrl url;
            url.setScheme(scheme);
            url.setHost(QString::fromLatin1(kResponseHost));
            url.setQuery(query);
            return url;
        });
    return QQApiSendResult::kSent;
}

bool QQApiInterface::handleOpenURL(const QUrl& url, QQApiInterfaceDelegate* delegate)
{
    const QString appId = registration().appId;
    // The id is read again on arrival, so a response is recognised only while the id it was sent
    // under is still the registered one. Refusing the sign-on host lets the caller try the two
    // handleOpenURL() methods in either order.
    if (appId.isEmpty() || url.scheme().compare(schemeOf(appId), Qt::CaseInsensitive) != 0
        || url.host().compare(QLatin1String(kSignOnHost), Qt::CaseInsensitive) == 0)
        return false;
    // Other hosts under the scheme are taken without telling anyone, as are responses when there
    // is no delegate.
    if (!delegate || url.host().compare(QLatin1String(kResponseHost), Qt::CaseInsensitive) != 0)
        return true;
    const QVariantMap items = handBackItems(url);
    bool numeric = false;
    const int type = items.value(QStringLiteral("type")).toString().toInt(&numeric);
    // A missing type fails the conversion too; the flag keeps it from passing as type 0.
    if (!numeric)
        return true;
    // Responses built by SendReqToQZone() carry no description, so errorDescription is empty for
    // them even when the result is a failure.
    delegate->onResp(QQBaseResp{type, items.value(QStringLiteral("result")).toString(),
                                items.value(QStringLiteral("description")).toString()});
    return true;
}

}  // namespace platform::social

#include "moc_TencentOAuth.cpp"
