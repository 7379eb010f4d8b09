// Feeds arbitrary texts to what reads outside input on the account side: the URLs
// outside apps hand back (the three client libraries and the application's routing
// of them, the web sign-on page's redirect test) and the QR dispatch's decision with
// the credentials it would append. Input: byte 0 picks the reader, the rest is the
// text (UTF-8).

#include "account/KPSSOViewController.h"
#include "account/qr/KPQRCodeDispatch.h"
#include "account/qr/KPQRCodeKind.h"
#include "service/KPProxyProtocol.h"

#include "platform/social/OutsideApp.h"
#include "platform/social/TencentOAuth.h"
#include "platform/social/WeChatApi.h"
#include "platform/social/WeiboSDK.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

struct WeChatReceiver : platform::social::WXApiDelegate {
    void onAuthResp(const platform::social::WXSendAuthResp& resp) override { (void)resp.code.size(); }
    void onSendMessageResp(const platform::social::WXSendMessageToResp& resp) override { (void)resp.errCode; }
};

struct WeiboReceiver : platform::social::WeiboSDKDelegate {
    void didReceiveWeiboResponse(const platform::social::WBResponse& response) override
    {
        (void)response.userInfo.size();
    }
};

struct QQReceiver : platform::social::TencentSessionDelegate {
    void tencentDidLogin() override {}
    void tencentDidNotLogin(bool) override {}
    void tencentDidNotNetWork() override {}
    void getUserInfoResponse(const platform::social::TencentAPIResponse&) override {}
};

void handBack(const QUrl& url)
{
    static WeChatReceiver weChat;
    static WeiboReceiver weibo;
    static QQReceiver qqReceiver;
    static platform::social::TencentOAuth qq(QStringLiteral("1101824537"), QStringLiteral("https://127.0.0.1"),
                                             &qqReceiver);
    platform::social::WXApi::registerApp(QStringLiteral("wx5c1e8a9d3b7f2064"));
    platform::social::WeiboSDK::registerApp(QStringLiteral("2945710386"), QStringLiteral("com.varn.video"));
    const bool byQQ = qq.handleOpenURL(url);
    const bool byWeChat = platform::social::WXApi::handleOpenURL(url, &weChat);
    const bool byWeibo = platform::social::WeiboSDK::handleOpenURL(url, &weibo);
    // A URL belongs to one library at most: the schemes differ.
    if (int(byQQ) + int(byWeChat) + int(byWeibo) > 1)
        __builtin_trap();
    (void)platform::social::handBackItems(url);
    (void)KPSSOViewController::isRedirect(url);
}

void dispatch(const QString& text)
{
    const KPQRCodeKind kind = KPQRCodeDispatch::decide(text);
    const QString withCredentials = KPProxyProtocol::userLoginConfirmWithQRUrl(text, QStringLiteral("p"), QStringLiteral("t"));
    // Credentials go only to the service's https addresses, and only once.
    if (!withCredentials.isNull()) {
        if (!withCredentials.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            __builtin_trap();
        if (!KPQRCodeKindOf::isUsable(text))
            __builtin_trap();
    }
    if (kind != KPQRCodeKind::None && !KPQRCodeKindOf::isUsable(text))
        __builtin_trap();
    if (kind == KPQRCodeKind::Card && KPQRCodeKindOf::cardNumber(text).isEmpty())
        __builtin_trap();
    (void)KPQRCodeKindOf::loginType(kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_account";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool configured = [] {
        qputenv("KP_STORE_ROOT", "https://store.test/api/");
        qputenv("KP_WEB_HOST", "web.test");
        qputenv("KP_WEIBO_API_ROOT", "https://api.weibo.test");
        qputenv("KP_HOME_URL", "https://home.test/");
        return true;
    }();
    (void)configured;
    if (size < 1)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0)
        handBack(QUrl(text));
    else
        dispatch(text);
    return 0;
}
