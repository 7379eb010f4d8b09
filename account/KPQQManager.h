#pragma once
// The QQ sign-on manager: owns the QQ client library's sign-on object, hands every
// sign-on to it (with or without the QQ app), takes token, open id and expiry from it,
// reads the QQ profile through it and reports to the sign-on coordinator. It hears the
// QQ app's share results and tells the user how a share went. Also the web code
// exchange and the QZone share, which no flow reaches. Owned by the sign-on
// coordinator; main thread.

#include "account/KPBaseManager.h"

#include "platform/net/PlainHttpClient.h"
#include "platform/social/TencentOAuth.h"

class KPQQManager final : public KPBaseManager,
                          public platform::social::TencentSessionDelegate,
                          public platform::social::QQApiInterfaceDelegate {
    Q_OBJECT
public:
    explicit KPQQManager(KPBaseManagerDelegate* delegate, QObject* parent = nullptr);
    ~KPQQManager() override;

    [[nodiscard]] platform::social::TencentOAuth* tencentOAuth() const { return m_oauthObject; }

    [[nodiscard]] bool isReady() const override;
    // Always 0: the library leads the user whether or not the app is there.
    quint64 SSOLogin() override;
    void requestAccessTokenWithAuthorizeCode(const QString& code) override;
    void cancelAttempt() override;
    void shareItemToQZone(const KPShareItem& item);
    // The tip of a QZone send result (none for 0 and unknown codes).
    void handleSendResult(int code);
    [[nodiscard]] static QString tipForSendResult(int code);
    // The tip of a response of the QQ app: a share's result, none for other kinds.
    [[nodiscard]] static QString tipForResponse(const platform::social::QQBaseResp& response);

    void onResp(const platform::social::QQBaseResp& response) override;

    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;
    void getUserInfoResponse(const platform::social::TencentAPIResponse& response) override;

private:
    platform::social::TencentOAuth* m_oauthObject;
    platform::PlainHttpClient m_http;
};
