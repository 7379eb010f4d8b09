#pragma once
// The WeChat client library: registration with the application id (an argument),
// the installed-app test, authorization and message requests handed to the WeChat
// app (OutsideApp), and the hand-back of the app's answer: a URL whose scheme is the
// registered application id, turned into a response for the receiver given with it.
// Class operations over one registration per process; main thread.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <stdexcept>
#include <variant>

namespace platform::social {

struct WXSendAuthReq {
    QString scope;
    QString state;
};

struct WXImageObject {
    QByteArray imageData;
};
struct WXWebpageObject {
    QString webpageUrl;
};
struct WXVideoObject {
    QString videoUrl;
};

struct WXMediaMessage {
    QString title;
    QString description;
    QByteArray thumbData;
    std::variant<std::monostate, WXImageObject, WXWebpageObject, WXVideoObject> mediaObject;
};

// scene 0 a friend (chat), 1 moments.
struct WXSendMessageToReq {
    bool bText = false;
    QString text;
    WXMediaMessage message;
    int scene = 0;
};

// Error codes of responses.
namespace WXErr {
inline constexpr int kSuccess = 0;
inline constexpr int kCommon = -1;
inline constexpr int kUserCancel = -2;
inline constexpr int kSentFail = -3;
inline constexpr int kAuthDeny = -4;
inline constexpr int kUnsupport = -5;
}  // namespace WXErr

struct WXSendAuthResp {
    int errCode = 0;
    QString errStr;
    QString code;
    QString state;
};
struct WXSendMessageToResp {
    int type = 0;
    int errCode = 0;
    QString errStr;
};

// Limits the library enforces before it hands a message over.
inline constexpr qsizetype kWXThumbLimit = 32 * 1024;
inline constexpr qsizetype kWXImageLimit = 10 * 1024 * 1024;

class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onReq() {}
    virtual void onAuthResp(const WXSendAuthResp& resp) = 0;
    virtual void onSendMessageResp(const WXSendMessageToResp& resp) = 0;
};

class WXApi final {
public:
    WXApi() = delete;

    static bool registerApp(const QString& appId);
    [[nodiscard]] static QString registeredAppId();
    [[nodiscard]] static bool isWXAppInstalled();
    // False when not registered, the app is missing or the request is malformed (an
    // empty scope; a thumbnail or image over the limits). A message with neither text
    // nor media object throws std::invalid_argument, as the library does.
    static bool sendReq(const WXSendAuthReq& request);
    static bool sendReq(const WXSendMessageToReq& request);
    // Takes only URLs of the registered id's scheme; the receiver hears the response.
    static bool handleOpenURL(const QUrl& url, WXApiDelegate* receiver);
};

}  // namespace platform::social
