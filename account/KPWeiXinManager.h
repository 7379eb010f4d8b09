#pragma once
// The WeChat sign-on and share manager: registers with the WeChat client library,
// asks the WeChat app for an authorization (a random state per attempt, checked on
// return), exchanges the code for a token and reads the profile over WeChat's web API
// (plain HTTP, none of the service's headers), and sends shares to a friend or to
// moments. Receives the WeChat app's hand-back. Owned by the sign-on coordinator;
// main thread.

#include "account/KPBaseManager.h"

#include "platform/net/PlainHttpClient.h"
#include "platform/social/WeChatApi.h"

#include <QByteArray>

class KPWeiXinManager final : public KPBaseManager, public platform::social::WXApiDelegate {
    Q_OBJECT
public:
    static constexpr char kScope[] = "snsapi_userinfo";

    explicit KPWeiXinManager(KPBaseManagerDelegate* delegate, QObject* parent = nullptr);
    ~KPWeiXinManager() override;

    // 0 a friend, 1 moments.
    [[nodiscard]] int scene() const { return m_scene; }
    void setScene(int scene) { m_scene = scene; }

    [[nodiscard]] bool isReady() const override;
    quint64 SSOLogin() override;
    void requestAccessTokenWithAuthorizeCode(const QString& code) override;
    void getUserInfo();
    void cancelAttempt() override;

    // cmsType 1 (album) goes as a video message, 2 (topic) as a web page, else text.
    bool shareMediaItem(const KPShareItem& item) override;
    bool shareText(const QString& text);
    bool shareImage(const QByteArray& image, const QString& title);
    bool shareWebNewsContent(const QString& content, const QString& title, const QByteArray& thumbImage,
                             const QString& webUrl);
    // kind: 0 text, 1 image, 2 web page, 3 video. True once the library accepted it.
    bool shareWebMediaContent(const QString& content, const QString& title, const QByteArray& thumbImage,
                              const QString& mediaUrl, quint64 messageType);

    // The tip for a WeChat result code (an empty tip for an unknown code).
    void didReceiveWeixinResponse(int type, qint64 errCode, const QString& errorStr);
    [[nodiscard]] static QString tipForCode(qint64 errCode);

    // The state the pending authorization carries (empty when none is pending).
    [[nodiscard]] const QString& pendingState() const { return m_state; }

    void onAuthResp(const platform::social::WXSendAuthResp& resp) override;
    void onSendMessageResp(const platform::social::WXSendMessageToResp& resp) override;

private:
    void failWithCode(qint64 errCode);

    int m_scene = 0;
    QString m_state;
    platform::PlainHttpClient m_http;
};
