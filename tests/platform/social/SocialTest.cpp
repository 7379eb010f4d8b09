// The outside sign-on libraries' stand-ins and the plain HTTP client for outside
// hosts: registration and installed flags, what a library refuses, the hand-back
// routing by scheme, and the client's one answer without the service's headers.
// Also the general pasteboard.

#include "platform/foundation/Pasteboard.h"
#include "platform/net/PlainHttpClient.h"
#include "platform/social/OutsideApp.h"
#include "platform/social/WeChatApi.h"
#include "platform/social/WeiboSDK.h"
#include "tests/support/HostileServer.h"
#include "tests/support/StandInTest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace platform::social;

class SocialTest : public testsupport::StandInTest {};

// Follows a sign-on all the way round: sendReq accepts the request, the answer arrives later as a
// URL at the hand-back handler, and handleOpenURL turns that URL into a call on the delegate.
TEST_F(SocialTest, LibrariesRefuseWhatTheAppCannotTakeAndAnswerThroughTheHandBack)
{
    WXSendAuthReq auth{QStringLiteral("snsapi_userinfo"), QStringLiteral("s1")};
    // The same request is sent three times. It fails before registration, fails again while the
    // app is not installed, and goes through further down once both are in place.
    EXPECT_FALSE(WXApi::sendReq(auth)) << "not registered";
    ASSERT_TRUE(WXApi::registerApp(QStringLiteral("wxabc")));
    EXPECT_FALSE(WXApi::sendReq(auth)) << "app missing";
    OutsideApp::shared().setInstalled(OutsideService::WeChat, true);
    EXPECT_FALSE(WXApi::sendReq(WXSendAuthReq{QString(), QStringLiteral("s1")}));
    WXSendMessageToReq empty;
    // A message left at its defaults throws, unlike the other refusals here, which return false.
    // Callers have to allow for both.
    EXPECT_THROW(WXApi::sendReq(empty), std::invalid_argument);
    WXSendMessageToReq big;
    // One byte over the limit. The media object is filled in so that the thumbnail's size is the
    // only thing left to refuse.
    big.message.thumbData = QByteArray(kWXThumbLimit + 1, 'x');
    big.message.mediaObject = WXWebpageObject{QStringLiteral("http://s.test/p")};
    EXPECT_FALSE(WXApi::sendReq(big));

    QList<QUrl> heard;
    // The return value tells the sender whether the URL was taken, and it is recorded in the taken
    // flag checked below.
    URLHandBack::setHandler([&heard](const QUrl& url) {
        heard << url;
        return url.scheme() == QLatin1String("wxabc");
    });
    // True means only that the request was accepted. The answer comes through the event loop,
    // hence the wait before heard is looked at.
    ASSERT_TRUE(WXApi::sendReq(auth));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard.first().scheme(), QStringLiteral("wxabc"));
    // The state sent with the request returns unchanged in the URL, which lets a caller match an
    // answer to its own request.
    EXPECT_EQ(handBackItems(heard.first()).value(QStringLiteral("state")).toString(), QStringLiteral("s1"));
    EXPECT_TRUE(OutsideApp::shared().handedBack().first().taken);

    struct Receiver : WXApiDelegate {
        QList<WXSendAuthResp> answers;
        void onAuthResp(const WXSendAuthResp& resp) override { answers << resp; }
        void onSendMessageResp(const WXSendMessageToResp&) override {}
    } receiver;
    // The delegate is called before handleOpenURL returns, so the answer can be counted straight
    // away without waiting.
    EXPECT_TRUE(WXApi::handleOpenURL(heard.first(), &receiver));
    ASSERT_EQ(receiver.answers.size(), 1);
    EXPECT_EQ(receiver.answers.first().code, QStringLiteral("code-1"));
    EXPECT_FALSE(WXApi::handleOpenURL(QUrl(QStringLiteral("wb1://response?statusCode=0")), &receiver));
    EXPECT_FALSE(WeiboSDK::handleOpenURL(QUrl(QStringLiteral("wxabc://oauth")), nullptr)) << "Weibo not registered";
    // The handler set above returns false for this scheme, and open reports the URL as not taken.
    EXPECT_FALSE(URLHandBack::open(QUrl(QStringLiteral("other://x"))));
}

TEST_F(SocialTest, PlainClientAnswersOnceWithoutTheServicesHeaders)
{
    platform::PlainHttpClient client;
    QByteArray body;
    int status = 0;
    int answers = 0;
    // The value holds the three signs that mean something in a form: unescaped, '+' would be read
    // as a blank, '&' would start a new field and '=' would split name from value. The echo must
    // show it whole.
    client.POST(QUrl(standIn().httpsUrl(QStringLiteral("/v3/_test/echo"))),
                {{QStringLiteral("code"), QStringLiteral("a+b&c=d")}},
                [&](const QByteArray& reply, int code, const platform::Error& error) {
                    ++answers;
                    body = reply;
                    status = code;
                    EXPECT_TRUE(error.isNull());
                });
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers > 0; }));
    EXPECT_EQ(status, 200);
    const QJsonObject echo = QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toObject();
    EXPECT_EQ(echo.value(QStringLiteral("params")).toObject().value(QStringLiteral("code")), QStringLiteral("a+b&c=d"));
    // The test server repeats the headers it received, so any of these names in the echo would
    // mean that the plain client had sent it to an outside host.
    for (const char* header : {"uid", "plat", "sver", "gid", "mfo"})
        EXPECT_FALSE(echo.value(QStringLiteral("headers")).toObject().contains(QLatin1String(header))) << header;

    int failures = 0;
    // An HTTP error status still delivers the status and the body along with the error, so a
    // caller can read what the server said.
    client.GET(QUrl(standIn().rawUrl(503, QStringLiteral("text/plain"), "busy")),
               [&](const QByteArray& reply, int code, const platform::Error& error) {
                   ++failures;
                   EXPECT_EQ(code, 503);
                   EXPECT_EQ(reply, QByteArray("busy"));
                   EXPECT_EQ(error.code(), platform::URLError::kBadServerResponse);
               });
    // An unsupported scheme is reported through the same callback as a network failure, so it
    // counts towards the two failures awaited below.
    client.GET(QUrl(QStringLiteral("file:///etc/hosts")), [&](const QByteArray&, int, const platform::Error& error) {
        ++failures;
        EXPECT_EQ(error.code(), platform::URLError::kUnsupportedURL);
    });
    // The reply would take 300 ms, so the request is still open when it is cancelled. A cancelled
    // request gets no callback at all, not even one with an error.
    const auto cancelled = client.GET(QUrl(standIn().httpsUrl(QStringLiteral("/v3/_test/slow?ms=300"))),
                                      [&](const QByteArray&, int, const platform::Error&) { ADD_FAILURE(); });
    client.cancel(cancelled);
    ASSERT_TRUE(testsupport::waitUntil([&] { return failures == 2; }));
    // Waiting 400 ms outlasts the 300 ms reply, so a late callback of the cancelled request would
    // still be caught by this test.
    testsupport::spin(400);
    EXPECT_EQ(client.pendingCount(), 0);
}

TEST_F(SocialTest, PlainClientKeepsItsFormFromOtherOriginsAndEndsAtItsLimits)
{
    using testsupport::HostileServer;
    struct Answer {
        int calls = 0;
        QByteArray body;
        int status = 0;
        platform::Error error;
    };
    // Sends one request and returns its only answer. The callback writes into a local by
    // reference, so the request has to be finished or cancelled before the function returns.
    auto ask = [](platform::PlainHttpClient& client, const QUrl& url, bool post) {
        Answer answer;
        auto done = [&answer](const QByteArray& body, int status, const platform::Error& error) {
            ++answer.calls;
            // The whole struct is replaced, so the counter just raised is passed in again;
            // otherwise it would fall back to zero.
            answer = {answer.calls, body, status, error};
        };
        if (post)
            client.POST(url,
                        {{QStringLiteral("client_secret"), QStringLiteral("s3cret")},
                         {QStringLiteral("code"), QStringLiteral("c0de")}},
                        done);
        else
            client.GET(url, done);
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer.calls > 0; }, 5000));
        // The extra 50 ms give a wrong second answer time to arrive before the count is checked.
        testsupport::spin(50);
        // Nothing may answer into this frame once it is gone.
        client.cancelAll();
        EXPECT_EQ(answer.calls, 1);
        return answer;
    };

    // The form with the application's secret and the sign-on code goes to no other server.
    HostileServer service;
    HostileServer other;
    platform::PlainHttpClient client;
    // A 307 tells the client to repeat the same method and body at the new address. Following it
    // would hand the form to the other server, so the client ends with an error and that server
    // must see no request.
    service.replies = {
        {HostileServer::reply(307, {}, {}, {"Location: " + other.url(QStringLiteral("/token")).toUtf8()}), false}};
    other.replies = {{HostileServer::reply(200, "{}"), false}};
    const Answer moved = ask(client, QUrl(service.url(QStringLiteral("/oauth2/access_token"))), true);
    EXPECT_EQ(moved.error.code(), platform::URLError::kInsecureRedirect);
    EXPECT_TRUE(other.requests.isEmpty());

    // A reply is counted as it comes: past the limit it is refused, however it is framed.
    const QByteArray big(platform::PlainHttpClient::kMaximumReplyLength + 1, ' ');
    QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A chunk starts with its size in hexadecimal. The closing zero-length chunk is left out, so
    // the refusal has to come from counting the bytes and not from a completed reply.
    chunked += QByteArray::number(big.size(), 16) + "\r\n" + big + "\r\n";
    service.replies = {{HostileServer::reply(200, big), false}, {chunked, false}};
    EXPECT_EQ(ask(client, QUrl(service.url(QStringLiteral("/declared"))), false).error.code(),
              platform::URLError::kDataLengthExceedsMaximum);
    EXPECT_EQ(ask(client, QUrl(service.url(QStringLiteral("/chunked"))), false).error.code(),
              platform::URLError::kDataLengthExceedsMaximum);

    // Every dripped byte is progress; the whole request still has its deadline.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n";
    service.replies = {{head + "{}" + QByteArray(398, ' '), true, 1, 20, head.size()}};
    // The timeout of 0.5 starts again with each byte that arrives, while the deadline of 1.0
    // covers the request as a whole. A slow but steady reply is stopped by the second.
    client.setTimeout(0.5);
    client.setDeadline(1.0);
    const Answer dripped = ask(client, QUrl(service.url(QStringLiteral("/drip"))), false);
    EXPECT_EQ(dripped.error.code(), platform::URLError::kTimedOut);
    // Both limits end in the same error code, and this value is what tells which of them was
    // reached.
    EXPECT_EQ(dripped.error.value(QString::fromLatin1(platform::ErrorKey::kTimeLimit)).toString(),
              QStringLiteral("resource"));
}

TEST(PasteboardTest, HoldsOneTextOrOnePicture)
{
    platform::Pasteboard::setString(QStringLiteral("分享链接"));
    EXPECT_EQ(platform::Pasteboard::string(), QStringLiteral("分享链接"));
    // Width and height differ, so a picture returned with its sides swapped would not pass the
    // size check.
    QImage picture(8, 6, QImage::Format_ARGB32);
    picture.fill(QColor(195, 160, 96));
    platform::Pasteboard::setImage(picture);
    EXPECT_EQ(platform::Pasteboard::type(), QStringLiteral("public.png"));
    EXPECT_EQ(platform::Pasteboard::image().size(), QSize(8, 6));
    // Setting the picture has replaced the text: the pasteboard holds one thing at a time, and
    // asking for the other kind gives an empty string.
    EXPECT_EQ(platform::Pasteboard::string(), QString());
}

}  // namespace
