#pragma once
// The QQ client library: a sign-on object made with the application id, the QQ
// OAuth host and a delegate. authorize() hands the request to the QQ app (OutsideApp;
// without the app the library leads the user through its own web sheet, which here
// answers the same way); the answer comes back as a URL of the scheme
// "tencent<app id>" through handleOpenURL(), after which the object holds the access
// token, open id and expiry and tells its delegate. getUserInfo() reads the profile
// from the OAuth host with the plain HTTP client. Owned by its caller; main thread.

#include "platform/net/PlainHttpClient.h"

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

    // Sends the authorization; false for an empty permission list.
    bool authorize(const QStringList& permissions, bool inSafari);
    // The hand-back of the QQ app, for this object's scheme only.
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
    QString m_accessToken;
    QString m_openId;
    QDateTime m_expirationDate;
};

}  // namespace platform::social
