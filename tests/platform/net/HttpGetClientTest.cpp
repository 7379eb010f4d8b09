#include "platform/net/HttpResponseParser.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/RequestManager.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QTcpSocket>

namespace {

// A loopback server answering each request with the next scripted reply, written as
// it is, and closing the connection after it when asked.
class ScriptedServer final : public QObject {
public:
    // The bytes go out untouched, so a case can break the protocol anywhere. With close left false
    // the client has to find the end of the reply, or its fault, from the bytes alone.
    struct Reply {
        QByteArray bytes;
        bool close = true;
    };

    ScriptedServer()
    {
        // No port is given, so the system picks a free one and url() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    [[nodiscard]] QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }

    // Taken from the front, one for each request, across all connections.
    QList<Reply> replies;
    // Request heads in order of arrival, without the blank line that ended them.
    QList<QByteArray> requests;
    int connections = 0;

private:
    // One read may bring part of a request or several at once, so bytes gather per socket and each
    // complete head is answered in turn. A head ends at the blank line and no body is expected
    // after it, which suits GET.
    void answer(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        qsizetype end = 0;
        while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
            requests.append(buffer.left(end));
            // The 4 is the length of the blank line's "\r\n\r\n", which belongs to neither this
            // head nor the next.
            buffer.remove(0, end + 4);
            // A request beyond the script gets a 404 and a close, so it ends in an error instead
            // of hanging until the time runs out.
            const Reply reply = replies.isEmpty() ? Reply{"HTTP/1.1 404 Not Found\r\n\r\n"} : replies.takeFirst();
            socket->write(reply.bytes);
            // disconnectFromHost() closes after the pending bytes are written, so the reply still
            // leaves whole.
            if (reply.close)
                socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

struct Outcome {
    bool done = false;
    QJsonValue object;
    platform::Error error;
    platform::HTTPResponse response;
};

class HttpGetClientTest : public testsupport::StandInTest {
protected:
    // The callbacks write to outcome by reference; it is declared before the manager and so
    // outlives it. When no callback comes within 10 seconds the test is marked failed and done
    // stays false, with a null error.
    Outcome get(const QString& url)
    {
        Outcome outcome;
        platform::RequestManager manager;
        manager.operationQueue()->addOperation(manager.HTTPRequestOperationWithRequest(
            platform::URLRequest{QUrl(url)},
            [&](platform::RequestOperation* operation, const QJsonValue& object) {
                outcome = {true, object, {}, operation->response()};
            },
            [&](platform::RequestOperation* operation, const platform::Error& error) {
                outcome = {true, {}, error, operation->response()};
            }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.done; }, 10000));
        return outcome;
    }
};

// Stops after a complete field line, without the blank line, so that each case can add fields
// before ending the head.
constexpr char kJsonHead[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

TEST_F(HttpGetClientTest, BadRepliesFailWithAClearErrorAndEveryFramingOfAGoodOneIsRead)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool close;
        int code;  // 0: the reply {"a":1} arrives
    };
    const QByteArray json = kJsonHead;
    // In the chunked case 4 and 3 bytes make up the 7 of {"a":1}. Chunk sizes are hexadecimal, so
    // "10" promises 16 bytes and the 4 that arrive count as cut off. The oversize header and the
    // declared length over the maximum must fail at once, as the server neither finishes nor
    // closes.
    const Case cases[] = {
        {"length", json + "Content-Length: 7\r\n\r\n{\"a\":1}", false, 0},
        {"chunks with an extension and a trailer",
         json + "Transfer-Encoding: chunked\r\n\r\n4;x=y\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\nT: v\r\n\r\n", false, 0},
        {"until the close", json + "\r\n{\"a\":1}", true, 0},
        {"after an interim reply", "HTTP/1.1 100 Continue\r\n\r\n" + json + "Content-Length: 7\r\n\r\n{\"a\":1}", false, 0},
        {"garbage", "hello there\r\n\r\n", true, -1017},
        {"bad status line", "HTTP/1.1 2x0 OK\r\n\r\n", true, -1017},
        {"field without a colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", true, -1017},
        {"oversize header", "HTTP/1.1 200 OK\r\nX: " + QByteArray(70000, 'a'), false, -1017},
        {"bad chunk size", json + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, -1017},
        {"huge chunk size", json + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffff\r\n", false, -1017},
        {"chunk without its end", json + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", false, -1017},
        {"unknown coding", json + "Transfer-Encoding: gzip\r\n\r\n", false, -1017},
        {"lengths disagree", json + "Content-Length: 7\r\nContent-Length: 8\r\n\r\n{\"a\":1}", false, -1017},
        {"negative length", json + "Content-Length: -7\r\n\r\n", false, -1017},
        {"encoding not asked for", json + "Content-Encoding: gzip\r\nContent-Length: 7\r\n\r\n{\"a\":1}", false, -1016},
        {"declared over the maximum", json + "Content-Length: 99999999999\r\n\r\n", false, -1103},
        {"truncated body", json + "Content-Length: 100\r\n\r\n{\"a\"", true, -1005},
        {"truncated chunks", json + "Transfer-Encoding: chunked\r\n\r\n10\r\n{\"a\"", true, -1005},
        {"closed in the headers", "HTTP/1.1 200 OK\r\nContent-", true, -1005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case means nothing left on an earlier case's connection can reach this
        // one.
        ScriptedServer server;
        server.replies = {{c.bytes, c.close}};
        const Outcome outcome = get(server.url("/x"));
        if (c.code == 0) {
            EXPECT_TRUE(outcome.error.isNull()) << outcome.error.code();
            EXPECT_EQ(outcome.object[QStringLiteral("a")].toInt(), 1);
        } else {
            EXPECT_EQ(outcome.error.code(), c.code);
            EXPECT_EQ(outcome.error.domain(), QString::fromLatin1(platform::ErrorDomain::kURL));
        }

        // The same bytes arriving one at a time end the same way.
        platform::HttpResponseParser parser(platform::RequestOperation::kDefaultMaximumResponseLength);
        // Feeding single bytes puts a break at every position, even inside a line end or a chunk
        // size. The loop does not stop once the parser is done or has failed, so further bytes
        // must not change the result.
        for (char byte : c.bytes)
            parser.feed(&byte, 1);
        // Without a length or chunks only the close tells that the body is complete; in the
        // truncated cases the same call must yield -1005.
        if (c.close)
            parser.closed();
        if (c.code == 0) {
            EXPECT_TRUE(parser.done());
            EXPECT_EQ(parser.body(), QByteArray("{\"a\":1}"));
        } else {
            EXPECT_TRUE(parser.failed());
            EXPECT_EQ(parser.errorCode(), c.code);
        }
    }
}

TEST_F(HttpGetClientTest, ConnectionsAreKeptAliveCookiesGoBackAndAClosedIdleOneIsReplaced)
{
    ScriptedServer server;
    const QByteArray reply = QByteArray(kJsonHead) + "Content-Length: 7\r\n";
    // Requests /1 and /2 share the first connection. The server closes it after /2, so /3 needs a
    // second one, which makes the 2 connections counted below.
    server.replies = {{reply + "Set-Cookie: k=v; Path=/\r\n\r\n{\"a\":1}", false},
                      // The server drops this connection after the reply, unannounced.
                      {reply + "\r\n{\"a\":2}", true},
                      {reply + "\r\n{\"a\":3}", false}};
    EXPECT_EQ(get(server.url("/1")).object[QStringLiteral("a")].toInt(), 1);
    EXPECT_EQ(get(server.url("/2")).object[QStringLiteral("a")].toInt(), 2);
    // Lets the close reach the client while the connection is idle, before the next request looks
    // for one to use.
    QTest::qWait(100);
    EXPECT_EQ(get(server.url("/3")).object[QStringLiteral("a")].toInt(), 3);
    EXPECT_EQ(server.connections, 2);
    ASSERT_EQ(server.requests.size(), 3);
    EXPECT_TRUE(server.requests[0].startsWith("GET /1 HTTP/1.1\r\nHost: 127.0.0.1:"));
    // The cookie arrives with the first reply, so the second request is the first that can send it
    // back.
    EXPECT_FALSE(server.requests[0].contains("Cookie:"));
    EXPECT_TRUE(server.requests[1].contains("\r\nCookie: k=v"));
}

TEST_F(HttpGetClientTest, RedirectsAreFollowedAsQtFollowsThem)
{
    // Encoded as a whole, so that the target's own "?" and "=" stay inside the "to" parameter.
    const QString echo = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("/v3/_test/echo?x=1")));
    const Outcome relative = get(standIn().httpUrl(QStringLiteral("/v3/_test/redirect?code=301&to=") + echo));
    ASSERT_TRUE(relative.error.isNull()) << relative.error.code();
    EXPECT_EQ(relative.object[QStringLiteral("data")][QStringLiteral("path")].toString(), QStringLiteral("/v3/_test/echo"));
    // The response describes the last hop: its address is the target's and its status 200, not the
    // 301.
    EXPECT_EQ(relative.response.url, QUrl(standIn().httpUrl(QStringLiteral("/v3/_test/echo?x=1"))));
    EXPECT_EQ(relative.response.statusCode, 200);

    const Outcome secure = get(standIn().httpsUrl(QStringLiteral("/v3/_test/redirect?code=307&to=")) + echo);
    ASSERT_TRUE(secure.error.isNull()) << secure.error.code();
    EXPECT_EQ(secure.object[QStringLiteral("data")][QStringLiteral("scheme")].toString(), QStringLiteral("https"));

    const QString plainEcho = standIn().httpUrl(QStringLiteral("/v3/_test/echo"));
    const Outcome downgraded = get(standIn().httpsUrl(QStringLiteral("/v3/_test/redirect?to=")) +
                                   QString::fromLatin1(QUrl::toPercentEncoding(plainEcho)));
    EXPECT_EQ(downgraded.error.code(), -1007);
    // The two are the relative and the https request. The step down from https to http was refused
    // before its target was asked.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/_test/echo")), 2);

    // A loop: the first request and 50 redirects, then a failure.
    const Outcome loop = get(standIn().httpUrl(QStringLiteral("/v3/_test/redirect?code=308")));
    EXPECT_EQ(loop.error.code(), -1007);
    // The 3 are the redirects requested earlier in this test, one for each target.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/_test/redirect")), 3 + 51);
}

}  // namespace
