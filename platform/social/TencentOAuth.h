#pragma once
// The QQ client library: a sign-on object made with the application id, the QQ
// OAuth host and a delegate. authorize() hands the request to the QQ app (OutsideApp;
// without the app the library leads the user through its own web sheet, which here
// answers the same way) with a random state of its own; the answer comes back as a
// URL of the scheme "tencent<app id>" through handleOpenURL(), which takes it only
// with the state of the authorization under way, after which the object holds the
// access token, open id and expiry and tells its delegate. getUserInfo() reads the
// profile from the OAuth host with the plain HTTP client. QQApiInterface sends
// messages to the QQ app and hands its responses (share results) to a delegate. Made
// by its caller; main thread.

#include "platform/net/PlainHttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform::social {

struct TencentAPIResponse {
    int retCode = 0;          // 0 success
    QString errorMsg;         // empty on success
    QJsonObject jsonResponse; // the reply's object
};

class TencentSessionDelegate {
public:
    virtual ~TencentSessionDelegate() = default;
    virtual void tencentDidLogin() = 0;
    virtual void tencentDidNotLogin(bool cancelled) = 0;
    virtual void tencentDidNotNetWork() = 0;
    virtual void getUserInfoResponse(const TencentAPIResponse& response) = 0;
};

class TencentOAuth final : public QObject {
    Q_OBJECT
public:
    // oauthRoot: the QQ OAuth host, no trailing "/".
    TencentOAuth(QString appId, QString oauthRoot, TencentSessionDelegate* delegate, QObject* parent = nullptr);
    ~TencentOAuth() override;

    [[nodiscard]] static bool iphoneQQInstalled();
    [[nodiscard]] static bool iphoneQZoneInstalled();

    // Sends the authorization; false for an empty permission list. A new one makes
    // the answer of any earlier one go unheard.
    bool authorize(const QStringList& permissions, bool inSafari);
    // The sign-on answer of the QQ app, for this object's scheme only (its other URLs
    // are QQApiInterface's). An answer without the state of the authorization under
    // way is taken and dropped: it is forged or stale.
    bool handleOpenURL(const QUrl& url);
    // GET of the profile; the delegate hears getUserInfoResponse exactly once. False
    // without a token.
    bool getUserInfo();

    [[nodiscard]] const QString& accessToken() const { return m_accessToken; }
    [[nodiscard]] const QString& openId() const { return m_openId; }
    [[nodiscard]] const QDateTime& expirationDate() const { return m_expirationDate; }
    [[nodiscard]] QString appId() const { return m_appId; }
    void setOAuthRoot(const QString& oauthRoot) { m_oauthRoot = oauthRoot; }
    [[nodiscard]] QString urlScheme() const { return QStringLiteral("tencent") + m_appId; }

private:
    QString m_appId;
    QString m_oauthRoot;
    TencentSessionDelegate* m_delegate = nullptr;
    PlainHttpClient m_http;
    QString m_pendingState;
    QString m_accessToken;
    QString m_openId;
    QDateTime m_expirationDate;
};

// A response of the QQ app to a message sent through QQApiInterface.
struct QQBaseResp {
    // kQQSendMessageToQQResp for the result of a sent message.
    int type = 0;
    // "0" sent, "-4" cancelled by the user, any other code failed.
    QString result;
    QString errorDescription;
};
inline constexpr int kQQSendMessageToQQResp = 2;

// A page shared as news: address, title, description and preview picture.
struct QQApiNewsObject {
    QString url;
    QString title;
    QString description;
    QByteArray previewImageData;
};

// Send result codes of QQApiInterface.
namespace QQApiSendResult {
inline constexpr int kSendFailed = -1;
inline constexpr int kSent = 0;
inline constexpr int kQQNotInstalled = 1;
inline constexpr int kApiNotSupported = 2;
inline constexpr int kMessageContentNull = 4;
inline constexpr int kAppNotRegistered = 6;
}  // namespace QQApiSendResult

class QQApiInterfaceDelegate {
public:
    virtual ~QQApiInterfaceDelegate() = default;
    virtual void onReq() {}
    virtual void onResp(const QQBaseResp& response) = 0;
    virtual void isOnlineResponse() {}
};

// Class operations over the application id of the last sign-on object made.
class QQApiInterface final {
public:
    QQApiInterface() = delete;

    // Hands a news message for QZone to the QQ app; answers a send result code (its
    // outcome comes back later as a response).
    static int SendReqToQZone(const QQApiNewsObject& news);
    // The QQ app's responses: every URL of the registered scheme but the sign-on
    // answers (TencentOAuth's); the delegate hears each response it can read.
    static bool handleOpenURL(const QUrl& url, QQApiInterfaceDelegate* delegate);
};

}  // namespace platform::social
