#pragma once
// The Weibo sign-on manager: registers with the Weibo client library (the
// application's bundle identifier given as an argument), asks the Weibo app for an
// authorization or, without the app, exchanges the code that the web sign-on page
// caught, then reads the Weibo profile; every Weibo web request goes through the
// library's own tagged requests. Receives the Weibo app's hand-back. Owned by the
// sign-on coordinator; main thread.

#include "account/KPBaseManager.h"

#include "platform/social/WeiboSDK.h"

class KPSWeiBoManager final : public KPBaseManager,
                              public platform::social::WeiboSDKDelegate,
                              public platform::social::WBHttpRequestDelegate {
    Q_OBJECT
public:
    static constexpr char kTagAuthorize[] = "authorize";
    static constexpr char kTagUserInfo[] = "userInfo";
    static constexpr char kTagUpload[] = "upload";

    explicit KPSWeiBoManager(KPBaseManagerDelegate* delegate, QObject* parent = nullptr);
    ~KPSWeiBoManager() override;

    [[nodiscard]] bool isReady() const override;
    quint64 SSOLogin() override;
    void requestAccessTokenWithAuthorizeCode(const QString& code) override;
    void getUserInfo();
    void cancelAttempt() override;
    // Share to Weibo (the app must be there); true once the library took it.
    bool shareMediaItem(const KPShareItem& item) override;
    [[nodiscard]] static QString tipForSendStatus(int status);

    void didReceiveWeiboResponse(const platform::social::WBResponse& response) override;
    void request_didFinishLoadingWithResult(platform::social::WBHttpRequest* request, const QString& result) override;
    void request_didFailWithError(platform::social::WBHttpRequest* request, const platform::Error& error) override;

private:
    void send(const QString& path, const QString& method, const QVariantMap& params, const char* tag);

    // The attempt each request belongs to.
    QHash<platform::social::WBHttpRequest*, quint64> m_requests;
};
