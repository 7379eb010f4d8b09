#pragma once
// The Weibo client library: registration with the application key and bundle
// identifier (both arguments), the installed-app test, authorization and message
// requests handed to the Weibo app (OutsideApp), the hand-back of the app's answer
// (scheme "wb<app key>") as a response for the receiver given with it, and the
// library's own HTTP requests marked with tags (plain HTTP, no service headers).
// Each authorization carries a random state of the library's; an authorization
// answer without the state of the one under way is taken and dropped (forged or
// stale). Class operations over one registration per process; main thread.

#include "platform/net/Error.h"
#include "platform/net/PlainHttpClient.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace platform::social {

namespace WBStatus {
inline constexpr int kSuccess = 0;
inline constexpr int kUserCancel = -1;
inline constexpr int kSentFail = -2;
inline constexpr int kAuthDeny = -3;
inline constexpr int kUserCancelInstall = -4;
inline constexpr int kUnsupport = -99;
inline constexpr int kUnknown = -100;
}  // namespace WBStatus

struct WBAuthorizeRequest {
    QString redirectURI;
    QString scope;
    QVariantMap userInfo;
};

struct WBSendMessageToWeiboRequest {
    QString text;
    QByteArray imageData;
    QVariantMap userInfo;
};

struct WBResponse {
    enum class Kind { Authorize, SendMessage } kind = Kind::Authorize;
    int statusCode = WBStatus::kUnknown;
    // Authorization only.
    QString accessToken;
    QString userID;
    QVariantMap userInfo;  // the app's extra answers ("expires_in")
};

class WeiboSDKDelegate {
public:
    virtual ~WeiboSDKDelegate() = default;
    virtual void didReceiveWeiboRequest() {}
    virtual void didReceiveWeiboResponse(const WBResponse& response) = 0;
};

class WeiboSDK final {
public:
    WeiboSDK() = delete;

    static bool registerApp(const QString& appKey, const QString& bundleIdentifier);
    [[nodiscard]] static QString registeredAppKey();
    [[nodiscard]] static QString registeredBundleIdentifier();
    [[nodiscard]] static bool isWeiboAppInstalled();
    // False when not registered or the app is missing. A new authorization makes the
    // answer of any earlier one go unheard.
    static bool sendRequest(const WBAuthorizeRequest& request);
    static bool sendRequest(const WBSendMessageToWeiboRequest& request);
    static bool handleOpenURL(const QUrl& url, WeiboSDKDelegate* receiver);
};

class WBHttpRequest;

class WBHttpRequestDelegate {
public:
    virtual ~WBHttpRequestDelegate() = default;
    virtual void request_didFinishLoadingWithResult(WBHttpRequest* request, const QString& result) = 0;
    virtual void request_didFailWithError(WBHttpRequest* request, const Error& error) = 0;
    virtual void request_didFinishLoadingWithDataResult(WBHttpRequest*, const QByteArray&) {}
};

// One request; it reports once to its delegate (unless cancelled or the delegate's
// context went) and then deletes itself. The parameters go in the query of a GET and
// in the form of a POST.
class WBHttpRequest final : public QObject {
    Q_OBJECT
public:
    // context: the delegate's lifetime; the request is cancelled when it goes.
    static WBHttpRequest* requestWithURL(const QString& url, const QString& httpMethod, const QVariantMap& params,
                                         WBHttpRequestDelegate* delegate, const QString& tag, QObject* context);
    [[nodiscard]] const QString& tag() const { return m_tag; }
    [[nodiscard]] const QString& url() const { return m_url; }
    void cancel();

private:
    WBHttpRequest(QString url, QString tag, WBHttpRequestDelegate* delegate, QObject* context);

    QString m_url;
    QString m_tag;
    WBHttpRequestDelegate* m_delegate;
    QPointer<QObject> m_context;
    PlainHttpClient m_http;
};

}  // namespace platform::social
