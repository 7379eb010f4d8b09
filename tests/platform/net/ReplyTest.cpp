// What the road does with replies a careful client must not trust: malformed or cut
// replies, framing that leaves the end in doubt, servers that stall or drip, replies
// that decompress to far more than they weigh, and redirects that would carry the
// caller's fields, cookies or body elsewhere.

#include "platform/image/ImageDownloader.h"
#include "platform/net/NetworkSession.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/PlainHttpClient.h"
#include "platform/net/RequestManager.h"
#include "platform/push/PushChannel.h"
#include "tests/support/EndlessServer.h"
#include "tests/support/HostileServer.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <optional>

namespace {

using testsupport::HostileServer;

// done tells a reply from a wait that ran out: in both a success and a timeout the error is null.
struct Outcome {
    bool done = false;
    QJsonValue object;
    platform::Error error;
    platform::HTTPResponse response;
};

// The process's peak resident memory since the last reset, in KiB (0 when unknown).
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line reads like "VmHWM:   1234 kB". Six characters are cut for the label, the padding is
    // trimmed, and the first word gives 1234.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

bool resetPeakResident()
{
    // Writing 5 to this file makes Linux set the peak back to the present resident size. The byte
    // is buffered and goes out when the file object is destroyed on return, so the reset is done
    // before the caller reads the peak. False means no measurement can be made.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

class ReplyTest : public testsupport::StandInTest {
protected:
    // The callbacks hold outcome by reference, so it is declared before the manager and outlives
    // it. The wait of 15 seconds has to stay longer than the time limits the tests set, or a
    // request that ends at its own limit would look like one that never ended.
    Outcome send(platform::URLRequest request)
    {
        Outcome outcome;
        platform::RequestManager manager;
        manager.operationQueue()->addOperation(manager.HTTPRequestOperationWithRequest(
            request,
            [&](platform::RequestOperation* operation, const QJsonValue& object) {
                outcome = {true, object, {}, operation->response()};
            },
            [&](platform::RequestOperation* operation, const platform::Error& error) {
                outcome = {true, {}, error, operation->response()};
            }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.done; }, 15000));
        return outcome;
    }
    Outcome get(const QString& url) { return send(platform::URLRequest{QUrl(url)}); }
    // Starts from the present limits so that the other ones keep their values. The session is
    // shared by the process, which is how the change reaches the manager that send() creates
    // later.
    static void setTimeLimits(double withoutProgress, double whole)
    {
        platform::NetworkSession::Limits limits = platform::NetworkSession::shared().limits();
        limits.timeoutIntervalForRequest = withoutProgress;
        limits.timeoutIntervalForResource = whole;
        platform::NetworkSession::shared().setLimits(limits);
    }
};

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro when the address sanitizer is on; the memory test drops its bound then.
constexpr bool kSanitizedAddresses = true;
#else
constexpr bool kSanitizedAddresses = false;
#endif

// Ends after a field line and without the blank line, so each reply can add its own framing
// fields.
constexpr char kJsonHead[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

TEST_F(ReplyTest, MalformedAndCutRepliesFailWithTheirOwnCodesAndEveryFramingOfAGoodOneIsRead)
{
    // The short first limit is what ends the case whose headers never finish. The second stays
    // below the 15 seconds send() waits.
    setTimeLimits(0.5, 10);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool close;
        int code;  // 0: the reply {"a":1} arrives
    };
    const QByteArray json = kJsonHead;
    // qCompress() puts the uncompressed length in 4 bytes before the stream. HTTP's deflate coding
    // is the zlib stream alone, so those bytes are cut off.
    const QByteArray deflated = qCompress(QByteArray("{\"a\":1}")).mid(4);  // a zlib stream
    QByteArray varied;
    // Gives digits that compress badly ("0", "828", "643", ...), so the stream is long enough for
    // the damage done below to fall inside it.
    for (int i = 0; i < 2000; ++i)
        varied += QByteArray::number(i * 7919 % 1013);
    QByteArray corrupt = qCompress(varied).mid(4);
    // Bytes 10 to 39 become 0xf5 down to 0xd8. The start, with its zlib header, stays intact, so
    // the decoder accepts the stream at first and fails in the middle of it.
    for (qsizetype i = 10; i < 40; ++i)
        corrupt[i] = char(0xff - i);
    // A reply with both a length and chunks is refused although its chunks are well formed,
    // because the two fields may disagree about where it ends. A body that cannot be decompressed
    // gets the same -1016 as a coding nobody asked for, so a caller sees one code for every
    // decoding fault here.
    const Case cases[] = {
        {"length", json + "Content-Length: 7\r\n\r\n{\"a\":1}", false, 0},
        {"chunks with an extension and a trailer",
         json + "Transfer-Encoding: chunked\r\n\r\n4;x=y\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\nT: v\r\n\r\n", false, 0},
        {"until the close", json + "\r\n{\"a\":1}", true, 0},
        {"after an interim reply", "HTTP/1.1 100 Continue\r\n\r\n" + json + "Content-Length: 7\r\n\r\n{\"a\":1}", false, 0},
        {"deflated", json + "Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(deflated.size()) +
                         "\r\n\r\n" + deflated, false, 0},
        {"a length and chunks", json + "Content-Length: 7\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n{\"a\":1}\r\n0\r\n\r\n",
         false, -1017},
        {"lengths that disagree", json + "Content-Length: 7\r\nContent-Length: 8\r\n\r\n{\"a\":1}", false, -1017},
        {"a negative length", json + "Content-Length: -7\r\n\r\n", false, -1017},
        {"a length that is no number", json + "Content-Length: abc\r\n\r\n{\"a\":1}", true, -1017},
        {"a transfer coding not asked for", json + "Transfer-Encoding: gzip\r\n\r\n", true, -1017},
        {"gzip that is not", json + "Content-Encoding: gzip\r\nContent-Length: 7\r\n\r\n{\"a\":1}", false, -1016},
        {"a broken stream", json + "Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(corrupt.size()) +
                                "\r\n\r\n" + corrupt, false, -1016},
        {"a coding not asked for", json + "Content-Encoding: zz\r\nContent-Length: 7\r\n\r\n{\"a\":1}", false, -1016},
        {"declared over the maximum", json + "Content-Length: 99999999999\r\n\r\n", false, -1103},
        {"truncated body", json + "Content-Length: 100\r\n\r\n{\"a\"", true, -1005},
        {"truncated chunks", json + "Transfer-Encoding: chunked\r\n\r\n10\r\n{\"a\"", true, -1005},
        {"closed in the headers", "HTTP/1.1 200 OK\r\nContent-", true, -1005},
        {"closed without a word", "", true, -1005},
        // Qt's stack reads a reply that is not HTTP at all as a connection closed early
        // (after sending the request again), and waits for headers that never end.
        {"not HTTP", "hello there\r\n\r\n", true, -1005},
        {"headers that never end", "HTTP/1.1 200 OK\r\nX: " + QByteArray(70000, 'a') + "\r\n\r\n", false, -1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer server;
        // The same again for each try: a request that met a closed connection before any
        // reply is sent once more.
        for (int i = 0; i < 4; ++i)
            server.replies.append({c.bytes, c.close});
        const Outcome outcome = get(server.url(QStringLiteral("/x")));
        if (c.code == 0) {
            EXPECT_TRUE(outcome.error.isNull()) << outcome.error.code();
            EXPECT_EQ(outcome.object[QStringLiteral("a")].toInt(), 1);
            continue;
        }
        EXPECT_EQ(outcome.error.code(), c.code);
        EXPECT_EQ(outcome.error.domain(), QString::fromLatin1(platform::ErrorDomain::kURL));
        // The error must bring a text of its own rather than leave the caller with a generic one.
        EXPECT_TRUE(outcome.error.hasOwnDescription());
    }
}

TEST_F(ReplyTest, AConnectionIsKeptForTheNextRequestButNotAfterAReplyOfDoubtfulFraming)
{
    HostileServer server;
    const QByteArray good = QByteArray(kJsonHead) + "Content-Length: 7\r\n\r\n{\"a\":1}";
    // No scripted reply closes its connection, so a second connection can only come from the
    // client giving up the first. Requests /1 and /2 share one. The third reply leaves its end in
    // doubt, and bytes left over from it could be read as the answer to /4, so /4 has to open
    // another.
    server.replies = {{good, false},
                      {good, false},
                      {QByteArray(kJsonHead) + "Content-Length: 7\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "7\r\n{\"a\":1}\r\n0\r\n\r\n",
                       false},
                      {good, false}};
    EXPECT_TRUE(get(server.url(QStringLiteral("/1"))).error.isNull());
    EXPECT_TRUE(get(server.url(QStringLiteral("/2"))).error.isNull());
    EXPECT_EQ(server.connections, 1);
    EXPECT_EQ(get(server.url(QStringLiteral("/3"))).error.code(), -1017);
    EXPECT_TRUE(get(server.url(QStringLiteral("/4"))).error.isNull());
    EXPECT_EQ(server.connections, 2);
}

TEST_F(ReplyTest, ARequestSentAtMostOnceIsNeverSentAgainWhenItsConnectionCloses)
{
    const QByteArray good = HostileServer::reply(200, "{\"a\":1}");
    // Builds the same order either way, so the flag is the one difference between the two runs.
    // Its body, "order=1", is 7 bytes long, which the Content-Length check at the end relies on.
    auto order = [](const QString& url, const QByteArray& method, bool once) {
        platform::URLRequest request{QUrl(url), QString::fromLatin1(method)};
        if (method == "POST") {
            request.setValue(QByteArray("application/x-www-form-urlencoded"), QByteArray("Content-Type"));
            request.setHTTPBody("order=1");
        }
        request.setSentAtMostOnce(once);
        return request;
    };
    // Counts the tries that reached the server. The blanks around the target match it whole in the
    // request line, so the /warm request is left out.
    auto orders = [](const HostileServer& server) {
        return std::count_if(server.requests.begin(), server.requests.end(),
                             [](const QByteArray& request) { return request.contains(" /order?id=1 "); });
    };
    struct Case {
        const char* name;
        QByteArray method;
        // A request answered first leaves the connection open for the order.
        bool keptAlive;
        // What the server does with the order's first try: a second try is answered.
        QByteArray first;
    };
    // An empty first reply with a close means the connection ends without a byte. The stray line
    // and the reply that is not HTTP do send something, but nothing that counts as an answer, so
    // the stack would still try again.
    const Case cases[] = {
        {"GET, closed at once", "GET", false, {}},
        {"POST, closed at once", "POST", false, {}},
        {"GET on a kept-alive connection, closed at once", "GET", true, {}},
        {"POST on a kept-alive connection, closed at once", "POST", true, {}},
        {"POST on a kept-alive connection, closed after a stray line", "POST", true, "\r\n"},
        {"POST, closed after a reply that is not HTTP", "POST", false, "hello there\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both runs meet the same script: the first try is cut off and a good reply waits for a
        // second. Sent at most once, the order fails and the good reply stays unused; otherwise it
        // is what the caller gets.
        for (const bool once : {true, false}) {
            SCOPED_TRACE(once ? "sent at most once" : "as any request");
            HostileServer server;
            if (c.keptAlive) {
                // This request uses up its reply and leaves an idle connection, which is where a
                // stack is most ready to send again by itself.
                server.replies = {{good, false}};
                ASSERT_TRUE(get(server.url(QStringLiteral("/warm"))).error.isNull());
            }
            server.replies = {{c.first, true}, {good, false}};
            const Outcome outcome = send(order(server.url(QStringLiteral("/order?id=1")), c.method, once));
            // A second try could arrive after the failure was reported. Without this pause it
            // would be missed and the count of 1 would prove nothing.
            testsupport::spin(100);
            if (once) {
                EXPECT_EQ(outcome.error.code(), platform::URLError::kNetworkConnectionLost);
                EXPECT_EQ(orders(server), 1);
            } else {
                // The stack sends any other request again by itself, and the second try answers.
                EXPECT_TRUE(outcome.error.isNull()) << outcome.error.code();
                EXPECT_EQ(orders(server), 2);
            }
        }
    }

    // What is sent once still arrives whole, body and all, when nothing goes wrong.
    HostileServer server;
    server.replies = {{good, false}};
    ASSERT_TRUE(send(order(server.url(QStringLiteral("/order?id=1")), "POST", true)).error.isNull());
    // Must hold before the first request is looked at by index.
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(HostileServer::field(server.requests[0], "Content-Length"), QByteArray("7"));
    EXPECT_EQ(HostileServer::field(server.requests[0], "Content-Type"),
              QByteArray("application/x-www-form-urlencoded"));
}

TEST_F(ReplyTest, ARequestEndsAtItsTimeLimitWhateverTheServerDoes)
{
    // The first limit is for a wait without progress, the second for the whole request. They are
    // far enough apart that each case runs into one of them clearly first.
    setTimeLimits(0.4, 1.5);
    struct Case {
        const char* name;
        HostileServer::Reply reply;
        const char* limit;  // the limit that ends it
    };
    const QByteArray head = QByteArray(kJsonHead) + "Content-Length: 400\r\n\r\n";
    const QByteArray reply = head + QByteArray(400, ' ');
    // The last case gives head.size() as the place where the dripping starts, so the head goes out
    // at once and the 400 blanks follow singly. Those come often enough to keep the first limit
    // from ending the request, and last longer than the second allows.
    const Case cases[] = {
        {"never answers", {{}, false, 0, 0, 0, true}, "progress"},
        // Header bytes are no progress: a reply that never gets past them ends early.
        {"drips its header", {reply, true, 1, 100}, "progress"},
        // Every byte of the body is progress; the whole request still has its limit.
        {"drips its body", {reply, true, 1, 50, head.size()}, "resource"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer server;
        server.replies = {c.reply};
        const Outcome outcome = get(server.url(QStringLiteral("/x")));
        EXPECT_EQ(outcome.error.code(), -1001);
        // Both limits end with -1001; this value in the error is what tells them apart.
        EXPECT_EQ(outcome.error.value(QString::fromLatin1(platform::ErrorKey::kTimeLimit)).toString(),
                  QLatin1String(c.limit));
    }
}

TEST_F(ReplyTest, CompressedRepliesAreAskedForAndBoundedAsTheyAreDecompressed)
{
    const Outcome sized = get(standIn().httpUrl(QStringLiteral("/v3/_test/sized?bytes=200000")));
    ASSERT_TRUE(sized.error.isNull()) << sized.error.code();
    // The padding is somewhat shorter than the 200000 asked for because the JSON around it takes
    // its share.
    EXPECT_GT(sized.object[QStringLiteral("data")][QStringLiteral("padding")].toString().size(), 190000);
    EXPECT_TRUE(standIn().lastRequest(QStringLiteral("/v3/_test/sized"))[QStringLiteral("headers")]
                    [QStringLiteral("accept-encoding")].toString().contains(QLatin1String("gzip")));
    // The field still says gzip although the body was handed over decompressed, so a caller must
    // not decompress it again.
    EXPECT_EQ(sized.response.headerValue("Content-Encoding"), QByteArray("gzip"));

    // 200 MB of zeros in about 200 KB: the size error once the maximum is passed, with
    // no more than that held on the way.
    const bool measured = resetPeakResident();
    // Read right after the reset, so this is the present size and not an old peak.
    const qint64 before = peakResidentKiB();
    const Outcome bomb = get(standIn().httpUrl(QStringLiteral("/v3/_test/gzipbomb?bytes=209715200")));
    EXPECT_EQ(bomb.error.code(), platform::URLError::kDataLengthExceedsMaximum);
    // Without a reset an earlier, higher peak could hide the growth, so the bound is checked only
    // when the reset worked.
    if (measured) {
        // The values are in KiB, so this is 96 MiB: less than half of the 200 MiB the reply
        // unpacks to, which a client that held all of it would exceed.
        EXPECT_LT(peakResidentKiB() - before, 96 * 1024);
    }
}

// Qt's network thread reads on while the main thread is busy: what it may take in
// ahead of the reader is bounded for every kind of request, so a reply's limit bounds
// the memory it costs whatever the main thread is doing, over HTTP/1.1 or a server
// that offers HTTP/2, compressed or not.
TEST_F(ReplyTest, AnEndlessReplyCostsNoMoreMemoryThanItsLimitWhileTheMainThreadIsBusy)
{
    if (!resetPeakResident())
        GTEST_SKIP() << "the peak resident memory cannot be reset here";
    using testsupport::EndlessServer;
    // Each kind goes through a different client class, and each of those must bound what it takes
    // in.
    enum class Kind { Service, Push, SignOn, Picture };
    // What one request reports, together with the client that makes it. The client is declared
    // after ended and code, so it is destroyed before them and a late callback still finds them.
    struct Run {
        bool ended = false;
        int code = 0;
        // Keeps the client alive after start() returns. It stays empty for a picture, whose
        // downloader is shared and lives on by itself.
        std::shared_ptr<QObject> client;
        // Set for the push channel alone, which has no callback here and is asked for its state
        // instead; the wait below tests whether it is set before calling it.
        std::function<bool()> pollEnded;
        void end(const platform::Error& error)
        {
            ended = true;
            code = error.code();
        }
    };
    // The callbacks keep a reference to run, so run has to outlive the request.
    auto start = [](Kind kind, const QString& url, Run& run) {
        switch (kind) {
        case Kind::Service: {
            auto manager = std::make_shared<platform::RequestManager>();
            // A success ends the run with code 0, so an endless reply taken for a complete one
            // fails the later comparison with the size error.
            manager->operationQueue()->addOperation(manager->HTTPRequestOperationWithRequest(
                platform::URLRequest{QUrl(url)},
                [&run](platform::RequestOperation*, const QJsonValue&) { run.ended = true; },
                [&run](platform::RequestOperation*, const platform::Error& error) { run.end(error); }));
            run.client = manager;
            break;
        }
        case Kind::Push: {
            auto channel = std::make_shared<platform::PushChannel>();
            // The pointer captured below is a plain one: run.client is the owner, and pollEnded is
            // called only while run exists.
            channel->start(url, QByteArray::fromHex("0a1b2c3d"));
            // A poll that fails is retried later: its failure is all it shows.
            run.pollEnded = [channel = channel.get()] { return channel->failureCount() > 0; };
            run.client = channel;
            break;
        }
        case Kind::SignOn: {
            auto client = std::make_shared<platform::PlainHttpClient>();
            // One callback serves both outcomes; a success would pass a null error and show up as
            // the wrong code.
            client->GET(QUrl(url), [&run](const QByteArray&, int, const platform::Error& error) { run.end(error); });
            run.client = client;
            break;
        }
        case Kind::Picture:
            platform::ImageDownloader::shared().download(
                QUrl(url), 0, {},
                [&run](const QImage&, const platform::Error& error, auto, bool, const QUrl&) { run.end(error); });
            break;
        }
    };
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr int kTooLong = platform::URLError::kDataLengthExceedsMaximum;
    // The limit is the maximum body size the client in question accepts, and the memory bound is
    // worked out from it. When a client's maximum changes, its rows here have to follow.
    const struct {
        const char* name;
        Kind kind;
        EndlessServer::Transport transport;
        EndlessServer::Coding coding;
        qint64 limit;
        int code;  // 0: fails without telling how
    } cases[] = {
        {"the service over http", Kind::Service, EndlessServer::Transport::Http, EndlessServer::Coding::Identity,
         16 * kMiB, kTooLong},
        {"the service over http, compressed", Kind::Service, EndlessServer::Transport::Http,
         EndlessServer::Coding::Gzip, 16 * kMiB, kTooLong},
        {"the service over https offering HTTP/2", Kind::Service, EndlessServer::Transport::Http2,
         EndlessServer::Coding::Identity, 16 * kMiB, kTooLong},
        {"the service over https offering HTTP/2, compressed", Kind::Service, EndlessServer::Transport::Http2,
         EndlessServer::Coding::Gzip, 16 * kMiB, kTooLong},
        {"a push poll", Kind::Push, EndlessServer::Transport::Http2, EndlessServer::Coding::Identity, 1 * kMiB, 0},
        {"a sign-on service", Kind::SignOn, EndlessServer::Transport::Http2, EndlessServer::Coding::Identity, 1 * kMiB,
         kTooLong},
        {"a picture over http", Kind::Picture, EndlessServer::Transport::Http, EndlessServer::Coding::Identity,
         32 * kMiB, kTooLong},
        {"a picture over https offering HTTP/2", Kind::Picture, EndlessServer::Transport::Http2,
         EndlessServer::Coding::Identity, 32 * kMiB, kTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessServer server(c.transport, c.coding, standIn().leafFile());
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        // Declared after the server and so destroyed before it: the client lets go of its
        // connection while the server still exists.
        Run run;
        start(c.kind, server.url(QStringLiteral("/v1/x")), run);
        // Waiting for the request first keeps the cost of connecting, and of TLS where it is used,
        // out of the growth measured from here.
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests() == 1; }, 10000));

        // The body as it grows, a copy or two on the way, and the threads' own.
        const qint64 allowed = 3 * c.limit + 32 * kMiB;
        // The peak is reset for each case, or a picture's 32 MiB reply would hide what a later
        // case costs.
        ASSERT_TRUE(resetPeakResident());
        const qint64 before = peakResidentKiB();
        // The body is let go only now, after the starting size has been read, so all of its memory
        // falls into the measurement.
        server.release();
        // Busy for a second at least, and on while the server still gets its bytes away,
        // until it sent well past what may be held.
        QElapsedTimer busy;
        busy.start();
        // The sleep is deliberate: no events run on this thread, so nothing is read from the reply
        // while Qt's network thread goes on receiving. For the service the loop ends once 144 MiB
        // are sent, or after 20 seconds.
        for (qint64 last = -1; server.sentBytes() < allowed + 64 * kMiB && busy.elapsed() < 20000;) {
            const qint64 sent = server.sentBytes();
            // After the first second, less than 1 MiB in a round means the server can no longer
            // get rid of its bytes: the client has stopped taking them in, which is the result
            // hoped for.
            if (busy.elapsed() >= 1000 && sent - last < kMiB)
                break;
            last = sent;
            QThread::msleep(250);
        }
        // Events run again here, so the client can read what was held for it, find the reply too
        // long and report the failure.
        ASSERT_TRUE(testsupport::waitUntil([&] { return run.ended || (run.pollEnded && run.pollEnded()); }, 30000));
        // The peak is in KiB, while the limits are in bytes.
        const qint64 grown = (peakResidentKiB() - before) * 1024;
        // The address sanitizer keeps freed memory resident for a while: its peak counts
        // every piece the reply passed through, not what was held at once.
        if (!kSanitizedAddresses) {
            EXPECT_LT(grown, allowed) << "grew by " << grown / kMiB << " MiB while the server sent "
                                      << server.sentBytes() / kMiB << " MiB";
        }
        if (c.code != 0) {
            EXPECT_EQ(run.code, c.code);
        }
    }
}

TEST_F(ReplyTest, ARedirectToAnotherOriginCarriesNoFieldOrCookieOfTheCallerAndNoBody)
{
    // Both servers are on the same host and differ by port, which is enough to make two origins.
    HostileServer first;
    HostileServer other;
    // Three of the fields belong to the caller's account and must stay within the origin;
    // User-Agent is the general one that may go along. The cookie is set by hand as a field.
    auto request = [](const QString& url, const QByteArray& method = "GET", const QByteArray& body = {}) {
        platform::URLRequest r{QUrl(url), QString::fromLatin1(method)};
        r.setValue(QByteArray("u-1"), QByteArray("uid"));
        r.setValue(QByteArray("c=first"), QByteArray("Cookie"));
        r.setValue(QByteArray("Bearer t0k"), QByteArray("Authorization"));
        r.setValue(QByteArray("Tester"), QByteArray("User-Agent"));
        if (!body.isEmpty()) {
            r.setValue(QByteArray("application/x-www-form-urlencoded"), QByteArray("Content-Type"));
            r.setHTTPBody(body);
        }
        return r;
    };
    const QByteArray ok = HostileServer::reply(200, "{\"a\":1}");
    // The target may be a path or a full address; both forms are used below.
    auto redirect = [](int status, const QString& to) {
        return HostileServer::reply(status, {}, {}, {"Location: " + to.toUtf8()});
    };

    // Within the origin every field stays.
    first.replies = {{redirect(302, QStringLiteral("/next")), false}, {ok, false}};
    ASSERT_TRUE(send(request(first.url(QStringLiteral("/start")))).error.isNull());
    ASSERT_EQ(first.requests.size(), 2);
    EXPECT_EQ(HostileServer::field(first.requests[1], "uid"), QByteArray("u-1"));
    EXPECT_EQ(HostileServer::field(first.requests[1], "Cookie"), QByteArray("c=first"));

    // Another port is another origin: only the general fields go along.
    first.replies = {{redirect(307, other.url(QStringLiteral("/landing"))), false}};
    other.replies = {{ok, false}};
    const Outcome moved = send(request(first.url(QStringLiteral("/away"))));
    ASSERT_TRUE(moved.error.isNull()) << moved.error.code();
    // The caller must be able to see that the reply came from the other server.
    EXPECT_EQ(moved.response.url, QUrl(other.url(QStringLiteral("/landing"))));
    ASSERT_EQ(other.requests.size(), 1);
    for (const char* field : {"uid", "Cookie", "Authorization"})
        EXPECT_TRUE(HostileServer::field(other.requests[0], field).isEmpty()) << field;
    EXPECT_EQ(HostileServer::field(other.requests[0], "User-Agent"), QByteArray("Tester"));

    // A form that would be sent again elsewhere is refused; a See Other is fetched.
    first.replies = {{redirect(307, other.url(QStringLiteral("/form"))), false}};
    // A 307 asks for the same method and body again, so following it would hand the form and its
    // token to the other origin.
    const Outcome resent = send(request(first.url(QStringLiteral("/post")), "POST", "passport=p1&auth_token=t1"));
    EXPECT_EQ(resent.error.code(), platform::URLError::kInsecureRedirect);
    // Still the one request from before: the refusal comes before anything is sent, not after.
    EXPECT_EQ(other.requests.size(), 1);
    // A 303 asks for a plain GET of the target. No form travels, so this one may be followed, and
    // the type that described the body has to go with it.
    first.replies = {{redirect(303, other.url(QStringLiteral("/seen"))), false}};
    other.replies = {{ok, false}};
    ASSERT_TRUE(send(request(first.url(QStringLiteral("/post")), "POST", "passport=p1")).error.isNull());
    ASSERT_EQ(other.requests.size(), 2);
    EXPECT_TRUE(other.requests[1].startsWith("GET /seen "));
    EXPECT_TRUE(HostileServer::field(other.requests[1], "Content-Type").isEmpty());
}

TEST_F(ReplyTest, RedirectsAreFollowedNeverFromHttpsToHttpAndInAnyCaseNotForever)
{
    const QString echo = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("/v3/_test/echo?x=1")));
    const Outcome relative = get(standIn().httpUrl(QStringLiteral("/v3/_test/redirect?code=301&to=") + echo));
    ASSERT_TRUE(relative.error.isNull()) << relative.error.code();
    EXPECT_EQ(relative.object[QStringLiteral("data")][QStringLiteral("path")].toString(), QStringLiteral("/v3/_test/echo"));
    EXPECT_EQ(relative.response.url, QUrl(standIn().httpUrl(QStringLiteral("/v3/_test/echo?x=1"))));

    // To https, with the configured CA trusted as for a direct request.
    const QString secureEcho =
        QString::fromLatin1(QUrl::toPercentEncoding(standIn().httpsUrl(QStringLiteral("/api/_test/echo"))));
    // The target has a path different from the plain echo's, so this request does not add to the
    // echo count checked further down.
    const Outcome upgraded = get(standIn().httpUrl(QStringLiteral("/v3/_test/redirect?to=") + secureEcho));
    ASSERT_TRUE(upgraded.error.isNull()) << upgraded.error.code();
    EXPECT_EQ(upgraded.object[QStringLiteral("data")][QStringLiteral("scheme")].toString(), QStringLiteral("https"));

    const QString plainEcho =
        QString::fromLatin1(QUrl::toPercentEncoding(standIn().httpUrl(QStringLiteral("/v3/_test/echo"))));
    const Outcome downgraded = get(standIn().httpsUrl(QStringLiteral("/api/_test/redirect?to=")) + plainEcho);
    EXPECT_EQ(downgraded.error.code(), platform::URLError::kInsecureRedirect);
    // The one is the relative redirect's. The address refused in the step down from https was not
    // asked.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/_test/echo")), 1);

    // A loop: the first request and 50 redirects, then a failure.
    const Outcome loop = get(standIn().httpUrl(QStringLiteral("/v3/_test/redirect?code=308")));
    EXPECT_EQ(loop.error.code(), platform::URLError::kHTTPTooManyRedirects);
    // The 2 are the relative and the upgraded request. The downgraded one went to
    // /api/_test/redirect and is counted apart.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/_test/redirect")), 2 + 51);
}

TEST_F(ReplyTest, TheTrustIsBuiltOnceOffTheMainThreadAndAgainWhenTheExtraCaChanges)
{
    platform::NetworkSession& session = platform::NetworkSession::shared();
    QObject context;
    std::optional<QSslConfiguration> first;
    // The first caller has to wait for the work to finish, so the callback must not have run by
    // the time this returns.
    session.withTrust(&context, [&](const QSslConfiguration& trust) { first = trust; });
    EXPECT_FALSE(first.has_value());  // a worker builds it
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.has_value(); }));
    bool again = false;
    // With the trust at hand the callback runs before withTrust() returns, so the flag can be
    // checked without waiting.
    session.withTrust(&context, [&](const QSslConfiguration&) { again = true; });
    EXPECT_TRUE(again);  // built once
    EXPECT_TRUE(first->caCertificates().contains(QSslCertificate::fromPath(standIn().caFile()).value(0)));

    // Requests under way when the trust narrows end; the next ones are checked anew.
    const QString slow = standIn().httpsUrl(QStringLiteral("/api/_test/slow?ms=300"));
    // Counts successes and failures alike: the requests may end either way when the trust changes,
    // but none may be left hanging.
    int ended = 0;
    platform::RequestManager manager;
    for (int i = 0; i < 3; ++i)
        manager.GET(slow, {}, [&](platform::RequestOperation*, const QJsonValue&) { ++ended; },
                    [&](platform::RequestOperation*, const platform::Error&) { ++ended; });
    // All three must have reached the server before the trust changes, or they would be new
    // requests rather than ones under way.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return standIn().requestCount(QStringLiteral("/api/_test/slow")) == 3; }, 5000));
    const QByteArray ca = qgetenv("KP_EXTRA_CA_FILE");
    QTemporaryFile none;
    ASSERT_TRUE(none.open());
    qputenv("KP_EXTRA_CA_FILE", none.fileName().toUtf8());
    const Outcome refused = get(standIn().httpsUrl(QStringLiteral("/api/_test/echo")));
    // Restored before the result is checked, so a failed check cannot leave the empty file in
    // force.
    qputenv("KP_EXTRA_CA_FILE", ca);
    EXPECT_EQ(refused.error.code(), -1202);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ended == 3; }, 5000));
    // With the old value back the same address works again, which shows that the trust is rebuilt
    // on a change in either direction.
    EXPECT_TRUE(get(standIn().httpsUrl(QStringLiteral("/api/_test/echo"))).error.isNull());
}

}  // namespace
