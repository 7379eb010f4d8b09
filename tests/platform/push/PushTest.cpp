/*
 * Checks push registration, then the long-polling channel that fetches notifications. The channel
 * is run against a scripted loopback service, a server that drips or floods its reply, and the
 * https test service. After a failed poll the channel holds a pending retry whose delay the tests
 * read; they then move platform::Clock to the edge of that delay instead of waiting it out.
 * Replies must be queued before the poll that is to receive them, since a poll that finds none is
 * held open.
 */
#include "platform/foundation/Clock.h"
#include "platform/push/PushChannel.h"
#include "platform/push/PushRegistrar.h"
#include "tests/support/HostileServer.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace {

using PushRegistrarTest = testsupport::Test;

TEST_F(PushRegistrarTest, RegistrationAnswersLaterWithTheTokenTheTestSet)
{
    auto& push = platform::PushRegistrar::shared();
    push.setDeviceToken(QByteArray::fromHex("0a1b2c3d4e5f6071"));
    // Both spies are attached before registering, so neither outcome can slip by unseen.
    QSignalSpy token(&push, &platform::PushRegistrar::didRegisterForRemoteNotifications);
    QSignalSpy failed(&push, &platform::PushRegistrar::didFailToRegisterForRemoteNotifications);

    push.registerForRemoteNotifications();
    push.registerUserNotificationSettings(platform::PushRegistrar::kTypeBadge | platform::PushRegistrar::kTypeSound
                                          | platform::PushRegistrar::kTypeAlert);
    EXPECT_EQ(token.count(), 0);  // never before the call returns
    ASSERT_TRUE(testsupport::waitUntil([&] { return token.count() == 1; }));
    EXPECT_EQ(token.at(0).at(0).toByteArray(), QByteArray::fromHex("0a1b2c3d4e5f6071"));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(push.enabledTypes(), 7);
    EXPECT_EQ(push.registrationCount(), 1);
}

TEST_F(PushRegistrarTest, RegistrationWithoutATokenFails)
{
    auto& push = platform::PushRegistrar::shared();
    QSignalSpy failed(&push, &platform::PushRegistrar::didFailToRegisterForRemoteNotifications);
    // The types are given here as the plain number 7, the sum of the three flags used in the test
    // above.
    push.registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 1; }));
    EXPECT_FALSE(failed.at(0).at(0).toString().isEmpty());

    push.setRegistrationError(QStringLiteral("denied"));
    push.registerForRemoteNotifications();
    // The count goes on from the first failure, so the second signal is the one that carries the
    // reason set here.
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 2; }));
    EXPECT_EQ(failed.at(1).at(0).toString(), QStringLiteral("denied"));
}

TEST_F(PushRegistrarTest, TokenDescriptionGroupsFourBytesBetweenAngleBrackets)
{
    EXPECT_EQ(platform::PushRegistrar::tokenDescription(QByteArray::fromHex("0a1b2c3d4e5f6071ff")),
              QStringLiteral("<0a1b2c3d 4e5f6071 ff>"));
    EXPECT_EQ(platform::PushRegistrar::tokenDescription(QByteArray()), QStringLiteral("<>"));
}

// A push service on loopback: each poll gets the next scripted reply; with none left
// the poll is held open, as a long poll with nothing to deliver is.
class PushService final : public QObject {
public:
    PushService()
    {
        // No port is named, so the system picks a free one and root() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    [[nodiscard]] QString root() const { return QStringLiteral("http://127.0.0.1:%1/v1/").arg(m_server.serverPort()); }

    static QByteArray unavailable(const QByteArray& retryAfter = {})
    {
        // The reply has no body and closes the connection. The optional Retry-After line goes in
        // before the blank line that ends the headers.
        QByteArray reply = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n";
        if (!retryAfter.isEmpty())
            reply += "Retry-After: " + retryAfter + "\r\n";
        return reply + "\r\n";
    }
    static QByteArray nothingNew()
    {
        const QByteArray body = R"({"status":200,"statusText":"","data":[]})";
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // Scripted replies, handed out from the front, one to a poll.
    QList<QByteArray> replies;
    // Counts requests whose headers have arrived in full, including those held open without a
    // reply.
    int polls = 0;

private:
    void answer(QTcpSocket* socket)
    {
        // A request may arrive in pieces, so the bytes are gathered for each socket until the
        // blank line that ends its headers.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        qsizetype end = 0;
        while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
            buffer.remove(0, end + 4);
            ++polls;
            if (replies.isEmpty())
                continue;
            socket->write(replies.takeFirst());
            // Closes after the written reply has gone out, so the reply is not cut short.
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// The service is declared before the channel and therefore outlives it, so the channel is not left
// polling a server that has been destroyed.
class PushChannelTest : public testsupport::Test {
protected:
    PushService service;
    platform::PushChannel channel;

    void start() { channel.start(service.root(), QByteArray::fromHex("0a1b2c3d")); }
    [[nodiscard]] bool pollsReach(int count) { return testsupport::waitUntil([&] { return service.polls >= count; }); }
    [[nodiscard]] bool retryPending()
    {
        // A delay of 0 means that no retry is pending, so a positive one shows that the poll has
        // failed and the channel is waiting.
        return testsupport::waitUntil([&] { return channel.pendingRetryDelayMs() > 0; });
    }
    // After failures in a row the wait is the doubled one, capped, or down to half of it.
    static std::pair<qint64, qint64> expectedWait(int failures)
    {
        // One failure gives 2000 ms, two give 4000, eight give 256000; nine would give 512000 and
        // are held at 300000. Limiting the shift to 20 keeps large counts from overflowing.
        const qint64 full = std::min<qint64>(2000LL << std::min(failures - 1, 20), 300000);
        return {full / 2, full};
    }
};

TEST_F(PushChannelTest, TheWaitDoublesUpToItsCeilingWithinItsSpread)
{
    // A spread of 0 gives half the full wait and 1 all of it: three failures make 8000 ms, and 0.5
    // lands at 6000. Spreads outside that range count as the nearest end, so -3 acts as 0 and 7 as
    // 1, and no failures count as one.
    const struct {
        int failures;
        double spread;
        qint64 ms;
    } cases[] = {
        {1, 0.0, 1000}, {1, 1.0, 2000},     {2, 0.0, 2000},     {2, 1.0, 4000},        {3, 0.5, 6000},
        {8, 1.0, 256000}, {9, 1.0, 300000}, {9, 0.0, 150000},   {1000, 0.5, 225000},   {0, 1.0, 2000},
        {1, -3.0, 1000},  {1, 7.0, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failures << " failures at " << c.spread);
        EXPECT_EQ(platform::PushChannel::retryDelayMs(c.failures, c.spread), c.ms);
    }
}

TEST_F(PushChannelTest, FailedPollsBackOffAndASuccessfulOneStartsOver)
{
    // One reply at a time is queued, so a poll sent too early would find none left and show up in
    // the count.
    service.replies = {PushService::unavailable()};
    start();
    for (int failures = 1; failures <= 12; ++failures) {
        SCOPED_TRACE(testing::Message() << failures << " failures");
        ASSERT_TRUE(retryPending());
        EXPECT_EQ(channel.failureCount(), failures);
        const qint64 wait = channel.pendingRetryDelayMs();
        const auto [least, most] = expectedWait(failures);
        EXPECT_GE(wait, least);
        EXPECT_LE(wait, most);
        // Nothing is sent before the wait is over, the next poll as soon as it is.
        platform::Clock::advance(wait - 1);
        testsupport::spin(20);
        EXPECT_EQ(service.polls, failures);
        // The 13th poll gets nothing new: the next one goes at once, and its failure
        // waits as the first did.
        if (failures < 12)
            service.replies = {PushService::unavailable()};
        else
            service.replies = {PushService::nothingNew(), PushService::unavailable()};
        platform::Clock::advance(1);
        ASSERT_TRUE(pollsReach(failures + 1));
    }
    // Twelve failures, the poll with nothing new and the failing one after it make 14. The success
    // cleared the count, so the last failure is number one again and waits between 1000 and 2000
    // ms.
    ASSERT_TRUE(pollsReach(14));
    ASSERT_TRUE(retryPending());
    EXPECT_EQ(channel.failureCount(), 1);
    EXPECT_GE(channel.pendingRetryDelayMs(), 1000);
    EXPECT_LE(channel.pendingRetryDelayMs(), 2000);
}

TEST_F(PushChannelTest, ABusyServiceIsGivenTheWaitItAsksForUpToTheCeiling)
{
    // Whole seconds are obeyed exactly, with no spread, up to the ceiling of 300 seconds. The
    // longest value would overflow 64 bits if turned into milliseconds unchecked. Zero, words and
    // negative numbers fall back to the ordinary first wait.
    const struct {
        QByteArray retryAfter;
        qint64 least;
        qint64 most;
    } cases[] = {
        {"120", 120000, 120000},
        {"86400", 300000, 300000},
        {"99999999999999999", 300000, 300000},
        {"0", 1000, 2000},
        {"soon", 1000, 2000},
        {"-5", 1000, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retryAfter.toStdString());
        service.polls = 0;
        service.replies = {PushService::unavailable(c.retryAfter)};
        start();
        ASSERT_TRUE(retryPending());
        EXPECT_GE(channel.pendingRetryDelayMs(), c.least);
        EXPECT_LE(channel.pendingRetryDelayMs(), c.most);
        // Stopping also clears the failures. Otherwise the later rows would start from a higher
        // count and wait longer than 2000 ms.
        channel.stop();
    }

    // A date a minute ahead: the wait runs to it, to the second.
    const QDateTime at = platform::Clock::currentDateTime().addSecs(60).toUTC();
    // An HTTP date needs English day and month names, which the C locale gives whatever the
    // system's language. It carries whole seconds, so up to one second is lost and the range
    // begins at 59000.
    service.replies = {PushService::unavailable(
        QLocale::c().toString(at, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1())};
    start();
    ASSERT_TRUE(retryPending());
    EXPECT_GE(channel.pendingRetryDelayMs(), 59000);
    EXPECT_LE(channel.pendingRetryDelayMs(), 60000);
}

TEST_F(PushChannelTest, StoppingDropsThePendingRetry)
{
    service.replies = {PushService::unavailable()};
    start();
    ASSERT_TRUE(retryPending());
    channel.stop();
    EXPECT_EQ(channel.pendingRetryDelayMs(), 0);

    // Started again, it polls once at once; the old retry never adds a second poll.
    start();
    ASSERT_TRUE(pollsReach(2));
    // Moves the clock by the longest wait there is, so a retry left over from before the stop
    // would certainly have come due.
    platform::Clock::advance(300000);
    testsupport::spin(50);
    EXPECT_EQ(service.polls, 2);
    EXPECT_EQ(channel.failureCount(), 0);
}

// A poll is a request of the one road: it ends at its wait plus the margin however
// its bytes come, and a reply is refused as soon as it passes the limit.
TEST_F(PushChannelTest, APollEndsAtItsDeadlineAndAtItsSizeLimitAsTheBytesArrive)
{
    // A complete, valid answer. Padded with spaces to 400 bytes it stays valid, so the dripped
    // case can fail through its slowness alone.
    const QByteArray envelope = R"({"status":200,"statusText":"","data":[]})";
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    QByteArray chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    // Six pieces of 256 KiB, each announced in hexadecimal as 40000. The closing chunk of length
    // zero is left out, so the reply has no end.
    const QByteArray piece(256 * 1024, ' ');
    for (int i = 0; i < 6; ++i)
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    const QByteArray dripped = head + "Content-Length: 400\r\n\r\n";
    const struct {
        const char* name;
        testsupport::HostileServer::Reply reply;
    } cases[] = {
        // A byte every 20 ms: the reply would take 8 s, the poll may take half a second.
        {"a dripped reply", {dripped + envelope + QByteArray(400 - envelope.size(), ' '), true, 1, 20, dripped.size()}},
        // 1.5 MiB of a reply that never ends.
        {"an endless reply", {chunked, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::HostileServer server;
        server.replies = {c.reply};
        platform::PushChannel poller;
        // The wait asked of the service is 200 ms and the margin 300, which makes the half second
        // a poll may last.
        poller.setPollTiming(200, 300);
        poller.start(server.url(QStringLiteral("/v1/")), QByteArray::fromHex("0a1b2c3d"));
        // The limit of 3 seconds lies well below the 8 that the dripped reply needs, so a channel
        // that read to the end would fail here.
        ASSERT_TRUE(testsupport::waitUntil([&] { return poller.pendingRetryDelayMs() > 0; }, 3000));
        EXPECT_EQ(poller.failureCount(), 1);
        ASSERT_EQ(server.requests.size(), 1);
        // The path carries the token in hexadecimal and the wait set above; the space after it
        // shows that nothing else follows in the query.
        EXPECT_TRUE(server.requests[0].startsWith("GET /v1/devices/0a1b2c3d/notifications?wait=200 "));
    }
}

// The service's push API is https, as every API that carries personal data.
class PushOverTheServiceTest : public testsupport::StandInTest {};

TEST_F(PushOverTheServiceTest, APollGoesOverTheSessionsTrustAndHandsOverWhatWasSent)
{
    ASSERT_TRUE(standIn().pushRoot().startsWith(QLatin1String("https://")));
    platform::PushChannel channel;
    channel.setPollTiming(2000, 3000);
    // Listening begins before the channel starts, so a payload that came with the first poll would
    // not be missed.
    QSignalSpy delivered(&channel, &platform::PushChannel::payloadDelivered);
    channel.start(standIn().pushRoot(), QByteArray::fromHex("0a1b2c3d"));
    const QString polls = QStringLiteral("/v1/devices/0a1b2c3d/notifications");
    // The notification is sent once a poll has reached the service, so it is handed to a client
    // already known there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(polls) >= 1; }, 5000));

    const QJsonObject sent{{QStringLiteral("token"), QStringLiteral("0a1b2c3d")}, {QStringLiteral("type"), 102}};
    // The JSON travels inside the query of the control request, so its braces, quotes and colons
    // are percent-encoded.
    const QJsonObject queued =
        QJsonDocument::fromJson(
            standIn().control("POST", QStringLiteral("/_control/push/send?json=")
                                          + QString::fromLatin1(QUrl::toPercentEncoding(
                                              QString::fromUtf8(QJsonDocument(sent).toJson(QJsonDocument::Compact))))))
            .object();
    ASSERT_EQ(queued.value(QStringLiteral("status")).toInt(), 200);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delivered.count() == 1; }, 5000));
    const QVariantMap payload = delivered.at(0).at(0).toMap();
    // The payload keeps the service's nesting: the type that was sent is found under data.
    EXPECT_EQ(payload.value(QStringLiteral("data")).toMap().value(QStringLiteral("type")).toInt(), 102);
    EXPECT_EQ(channel.failureCount(), 0);
    // The service's own record of the request confirms the scheme actually used, beyond the
    // address the channel was given.
    EXPECT_EQ(standIn().lastRequest(polls).value(QStringLiteral("scheme")).toString(), QStringLiteral("https"));
    channel.stop();
}

}  // namespace
