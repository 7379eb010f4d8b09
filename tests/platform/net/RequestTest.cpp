#include "platform/net/NetworkActivityIndicator.h"
#include "platform/net/NetworkSession.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/ReachabilityManager.h"
#include "platform/net/RequestManager.h"
#include "platform/net/ResponseCache.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>

#include <utility>

namespace {

// Collects the outcome of one or more requests. Counters are used instead of flags so that a block
// that runs twice, or a success followed by a failure, shows up in the checks.
struct Result {
    int successes = 0;
    int failures = 0;
    QJsonValue object;
    platform::Error error;
    [[nodiscard]] bool done() const { return successes + failures > 0; }
};

// The block holds the Result by reference, so the Result has to outlive the operation, or the
// operation has to be cancelled first.
platform::RequestOperation::Success succeed(Result& result)
{
    return [&result](platform::RequestOperation*, const QJsonValue& object) {
        ++result.successes;
        result.object = object;
    };
}

platform::RequestOperation::Failure fail(Result& result)
{
    return [&result](platform::RequestOperation*, const platform::Error& error) {
        ++result.failures;
        result.error = error;
    };
}

class RequestTest : public testsupport::StandInTest {
protected:
    // Runs one request through a fresh manager and waits for its block.
    Result request(platform::URLRequest urlRequest)
    {
        // Declared before the manager so that it is destroyed after it. If the wait below runs
        // out, the manager goes first and cancels its request, and no block can write to a Result
        // that is gone.
        Result result;
        platform::RequestManager manager;
        manager.operationQueue()->addOperation(
            manager.HTTPRequestOperationWithRequest(urlRequest, succeed(result), fail(result)));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return one. After a timeout both counts are still 0, so the caller's own checks fail as
        // well.
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.done(); }, 10000));
        return result;
    }
    // The default policy skips the cache, so repeating a get() of the same address asks the server
    // again. Tests of the cache pass their policy explicitly.
    Result get(const QString& url, platform::CachePolicy policy = platform::CachePolicy::ReloadIgnoringLocalCacheData)
    {
        platform::URLRequest urlRequest{QUrl(url)};
        urlRequest.setCachePolicy(policy);
        return request(urlRequest);
    }
};

TEST_F(RequestTest, TransportFailuresGiveThePlatformCodes)
{
    struct Case {
        const char* name;
        QString url;
        int code;
    };
    // The last four addresses fail on their form alone. A missing scheme is judged before a
    // missing host: the empty address lacks both and gives -1002, while -1000 is left for a usable
    // scheme without a host.
    const Case cases[] = {
        {"refused", QStringLiteral("http://127.0.0.1:%1/v3/x").arg(testsupport::StandIn::unusedPort()), -1004},
        {"closed without reply", standIn().closingUrl(QStringLiteral("/v3/x")), -1005},
        {"truncated body", standIn().httpUrl(QStringLiteral("/v3/_test/truncated")), -1005},
        {"unsupported scheme", QStringLiteral("ftp://127.0.0.1/v3/x"), -1002},
        {"no scheme", QStringLiteral("v3/x"), -1002},
        {"empty", QString(), -1002},
        {"no host", QStringLiteral("http:///v3/x"), -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = get(c.url);
        EXPECT_EQ(result.successes, 0);
        EXPECT_EQ(result.failures, 1);
        EXPECT_EQ(result.error.code(), c.code);
        EXPECT_EQ(result.error.domain(), QString::fromLatin1(platform::ErrorDomain::kURL));
    }
}

TEST_F(RequestTest, QtNetworkErrorsMapToThePlatformCodes)
{
    using E = QNetworkReply;
    EXPECT_EQ(platform::RequestOperation::urlErrorCode(E::HostNotFoundError, {}), -1003);
    EXPECT_EQ(platform::RequestOperation::urlErrorCode(E::TimeoutError, {}), -1001);
    EXPECT_EQ(platform::RequestOperation::urlErrorCode(E::NetworkSessionFailedError, {}), -1009);
    EXPECT_EQ(platform::RequestOperation::urlErrorCode(E::ProxyConnectionRefusedError, {}), -1004);
    // One Qt error covers every failed handshake, so the list of SSL errors decides the code: an
    // expired certificate gives -1201, a self-signed one -1202, and an empty list falls back to
    // -1200.
    EXPECT_EQ(platform::RequestOperation::urlErrorCode(E::SslHandshakeFailedError, {QSslError(QSslError::CertificateExpired)}),
              -1201);
    EXPECT_EQ(
        platform::RequestOperation::urlErrorCode(E::SslHandshakeFailedError, {QSslError(QSslError::SelfSignedCertificate)}),
        -1202);
    EXPECT_EQ(platform::RequestOperation::urlErrorCode(E::SslHandshakeFailedError, {}), -1200);
    EXPECT_EQ(platform::RequestOperation::urlErrorCode(E::RemoteHostClosedError, {}), -1005);
    EXPECT_EQ(platform::RequestOperation::urlErrorCode(E::ProtocolFailure, {}), -1017);
    EXPECT_EQ(platform::RequestOperation::urlErrorCode(E::TooManyRedirectsError, {}), -1007);
    EXPECT_EQ(platform::RequestOperation::urlErrorCode(E::InsecureRedirectError, {}), -1022);
}

TEST_F(RequestTest, ARequestWithoutProgressTimesOut)
{
    platform::URLRequest urlRequest{QUrl(standIn().httpUrl(QStringLiteral("/v3/_test/slow?ms=3000")))};
    // Far shorter than the 3000 ms asked of the server, which is itself below the 10000 limit in
    // request(). If the interval were ignored, the reply would still arrive and the test would
    // fail on a success instead of running out of time.
    urlRequest.setTimeoutInterval(0.2);
    const Result result = request(urlRequest);
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.error.code(), -1001);
}

TEST_F(RequestTest, CertificatesAreValidatedAgainstTheSystemAndTheConfiguredCa)
{
    const Result trusted = get(standIn().httpsUrl(QStringLiteral("/api/_test/echo")));
    // Stops here on failure, since the reply body read next exists only after a success.
    ASSERT_EQ(trusted.successes, 1) << trusted.error.localizedDescription().toStdString();
    EXPECT_EQ(trusted.object[QStringLiteral("data")][QStringLiteral("scheme")].toString(), QStringLiteral("https"));

    const Result selfSigned = get(standIn().selfSignedUrl(QStringLiteral("/api/_test/echo")));
    EXPECT_EQ(selfSigned.failures, 1);
    EXPECT_EQ(selfSigned.error.code(), -1202);

    const Result expired = get(standIn().expiredUrl(QStringLiteral("/api/_test/echo")));
    EXPECT_EQ(expired.failures, 1);
    EXPECT_EQ(expired.error.code(), -1201);

    // Without the extra CA the stand-in's own certificate is refused too.
    const QByteArray ca = qgetenv("KP_EXTRA_CA_FILE");
    // The next get() builds its own manager, and its handshake is expected to follow the changed
    // environment with no restart.
    qunsetenv("KP_EXTRA_CA_FILE");
    const Result untrusted = get(standIn().httpsUrl(QStringLiteral("/api/_test/echo")));
    qputenv("KP_EXTRA_CA_FILE", ca);
    EXPECT_EQ(untrusted.failures, 1);
    EXPECT_EQ(untrusted.error.code(), -1202);
    // Refused handshakes never reached a handler.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/_test/echo")), 1);
}

TEST_F(RequestTest, EveryOkGetIsStoredAndReadBackWithTheCacheOnlyPolicy)
{
    const QString url = standIn().httpUrl(QStringLiteral("/v3/_test/echo?case=cache-only"));
    // Asked before anything is stored for this address, so the cache-only policy has to fail with
    // -1008 and leave the server's count at 0. The count goes by path without the query, while the
    // query keeps this cache entry apart from those of other tests.
    const Result miss = get(url, platform::CachePolicy::ReturnCacheDataDontLoad);
    EXPECT_EQ(miss.failures, 1);
    EXPECT_EQ(miss.error.code(), -1008);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/_test/echo")), 0);

    const Result first = get(url);
    ASSERT_EQ(first.successes, 1);
    const Result again = get(url, platform::CachePolicy::ReturnCacheDataDontLoad);
    ASSERT_EQ(again.successes, 1);
    EXPECT_EQ(again.object, first.object);
    // This policy may load on a miss, so equal bodies alone prove little. The count staying at 1
    // shows that the stored reply was used.
    const Result elseLoad = get(url, platform::CachePolicy::ReturnCacheDataElseLoad);
    EXPECT_EQ(elseLoad.object, first.object);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/_test/echo")), 1);

    // A reply that is not 200, or not a GET, is not stored.
    const QString missing = standIn().rawUrl(404, QStringLiteral("application/json"), R"({"status":404})");
    // The loading get() has to come first: it gives the cache a 404 reply it could have kept. The
    // cache-only read after it then ends in -1008, showing that nothing was stored.
    EXPECT_EQ(get(missing).error.code(), -1011);
    EXPECT_EQ(get(missing, platform::CachePolicy::ReturnCacheDataDontLoad).error.code(), -1008);
}

TEST_F(RequestTest, ACacheReadFromABlockSeesTheReplyJustStoredNotAnOlderOne)
{
    const QString url = standIn().httpUrl(QStringLiteral("/v3/_test/echo?case=newer"));
    // Plants an entry under the same address with a key the server's reply does not have, so a
    // stale read can be told from a new one.
    platform::ResponseCache::Entry older;
    older.response.statusCode = 200;
    older.response.headers = {{"Content-Type", "application/json"}};
    older.data = R"({"older":true})";
    platform::ResponseCache::shared().storeCachedResponse(QUrl(url), older);

    Result fresh;
    Result cached;
    platform::RequestManager manager;
    platform::URLRequest load{QUrl(url)};
    load.setCachePolicy(platform::CachePolicy::ReloadIgnoringLocalCacheData);
    manager.operationQueue()->addOperation(manager.HTTPRequestOperationWithRequest(
        load,
        [&](platform::RequestOperation*, const QJsonValue& object) {
            ++fresh.successes;
            fresh.object = object;
            platform::URLRequest read{QUrl(url)};
            read.setCachePolicy(platform::CachePolicy::ReturnCacheDataDontLoad);
            // Queued from inside the success block, the earliest moment a caller can read the
            // reply back. It passes only if the reply is stored before the block runs; otherwise
            // the planted entry would come back.
            manager.operationQueue()->addOperation(
                manager.HTTPRequestOperationWithRequest(read, succeed(cached), fail(cached)));
        },
        fail(fresh)));
    // Waits for the inner read only. If the outer load fails, that read is never queued and the
    // wait runs out.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cached.done(); }, 10000));
    ASSERT_EQ(fresh.successes, 1);
    EXPECT_FALSE(fresh.object.toObject().contains(QStringLiteral("older")));
    EXPECT_EQ(cached.object, fresh.object);
}

TEST_F(RequestTest, RepliesOverTheMaximumFailWithoutBeingKept)
{
    // The limit is a static default, not a setting of one manager, which is how it reaches the
    // managers that get() creates. It is 65536 bytes here, against bodies of 204800 and 61440.
    platform::RequestOperation::setDefaultMaximumResponseLength(64 * 1024);
    struct Case {
        const char* name;
        int bytes;
        bool chunked;
        bool fits;
    };
    // Both framings are needed: a declared length can be refused from the header, while a chunked
    // body has no length up front and has to be counted as it arrives.
    const Case cases[] = {
        {"declared, over", 200 * 1024, false, false},
        {"chunked, over", 200 * 1024, true, false},
        {"declared, under", 60 * 1024, false, true},
        {"chunked, under", 60 * 1024, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString url = standIn().httpUrl(
            QStringLiteral("/v3/_test/sized?bytes=%1&chunked=%2").arg(c.bytes).arg(c.chunked ? 1 : 0));
        const Result result = get(url);
        if (c.fits) {
            EXPECT_EQ(result.successes, 1);
            continue;
        }
        EXPECT_EQ(result.failures, 1);
        EXPECT_EQ(result.error.code(), platform::URLError::kDataLengthExceedsMaximum);
        EXPECT_EQ(result.error.value(QString::fromLatin1(platform::ErrorKey::kMaximumLength)).toLongLong(), 64 * 1024);
        // A cache-only read must miss, or the oversized body would have been kept although its
        // request failed.
        EXPECT_FALSE(get(url, platform::CachePolicy::ReturnCacheDataDontLoad).successes);
    }
    // Puts the shared default back for later tests. The loop uses EXPECT only, so a failed case
    // does not skip this line.
    platform::RequestOperation::setDefaultMaximumResponseLength(
        platform::RequestOperation::kDefaultMaximumResponseLength);
}

TEST_F(RequestTest, BlocksRunInTheOrderRepliesEndedAlsoWhenALargeOneIsDecodedAside)
{
    // Both answers come from memory in the order asked and are decoded on workers; the
    // first takes far longer than the second.
    QByteArray large = "[";
    while (large.size() < 256 * 1024)
        large += "{\"title\":\"\u5f71\u7247\",\"score\":\"8.5\"},";
    // Every repeated item ends in a comma, so an empty object closes the list and keeps it valid
    // JSON.
    large += "{}]";
    // Nothing has to listen on this port, because both requests are cache-only and are answered
    // from the entries stored below.
    const QUrl largeUrl(QStringLiteral("http://127.0.0.1:9/v3/order/large/"));
    const QUrl smallUrl(QStringLiteral("http://127.0.0.1:9/v3/order/small/"));
    for (const auto& [url, body] : {std::pair{largeUrl, large}, std::pair{smallUrl, QByteArray("[1]")}}) {
        platform::ResponseCache::Entry entry;
        entry.response.statusCode = 200;
        entry.response.headers = {{"Content-Type", "application/json"}};
        entry.data = body;
        platform::ResponseCache::shared().storeCachedResponse(url, entry);
    }
    QStringList order;
    platform::RequestManager manager;
    for (const auto& [url, label] : {std::pair{largeUrl, QStringLiteral("large")}, std::pair{smallUrl, QStringLiteral("small")}}) {
        // A copy, because the pairs last only as long as the loop and the blocks run later, during
        // the wait. A structured binding also cannot be captured by a lambda before C++20.
        const QString name = label;
        platform::URLRequest urlRequest{url};
        urlRequest.setCachePolicy(platform::CachePolicy::ReturnCacheDataDontLoad);
        // A failure adds an entry to the order too, so the wait still ends at two entries and the
        // comparison shows what went wrong.
        manager.operationQueue()->addOperation(manager.HTTPRequestOperationWithRequest(
            urlRequest,
            [&order, name](platform::RequestOperation*, const QJsonValue& object) {
                EXPECT_TRUE(object.isArray());
                order << name;
            },
            [&order](platform::RequestOperation*, const platform::Error&) { order << QStringLiteral("failure"); }));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("large"), QStringLiteral("small")}));
}

TEST_F(RequestTest, CancellingTheQueueRunsNoBlockAndSettlesTheActivityCount)
{
    platform::NetworkActivityIndicator& indicator = platform::NetworkActivityIndicator::sharedManager();
    indicator.setEnabled(true);
    const int before = standIn().requestCount(QStringLiteral("/v3/_test/slow"));
    Result result;
    auto manager = std::make_unique<platform::RequestManager>();
    for (int i = 0; i < 3; ++i)
        manager->GET(standIn().httpUrl(QStringLiteral("/v3/_test/slow")), {{QStringLiteral("ms"), 150}},
                     succeed(result), fail(result));
    // Operations count as activity as soon as they are queued, before any reply. The exact 3 also
    // needs the shared count to start at 0.
    EXPECT_EQ(indicator.activityCount(), 3);
    EXPECT_TRUE(indicator.isNetworkActivityIndicatorVisible());
    // Waits until all three requests have reached the server, so that the cancel below hits
    // requests already in flight and not ones still waiting to be sent.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return standIn().requestCount(QStringLiteral("/v3/_test/slow")) == before + 3; }, 5000));
    // A cache-only request whose answer is decided at once but not yet delivered.
    platform::URLRequest cached{QUrl(standIn().httpUrl(QStringLiteral("/v3/_test/none")))};
    cached.setCachePolicy(platform::CachePolicy::ReturnCacheDataDontLoad);
    manager->operationQueue()->addOperation(manager->HTTPRequestOperationWithRequest(cached, succeed(result), fail(result)));
    EXPECT_EQ(manager->operationQueue()->operationCount(), 4);
    EXPECT_EQ(indicator.activityCount(), 4);

    // Both counts are checked straight after this call with no event loop in between, so
    // cancelling has to settle them itself and not through a later signal.
    manager->operationQueue()->cancelAllOperations();
    EXPECT_EQ(manager->operationQueue()->operationCount(), 0);
    EXPECT_EQ(indicator.activityCount(), 0);

    // A later, longer reply on another client arrives after the cancelled ones would have.
    const Result later = get(standIn().httpUrl(QStringLiteral("/v3/_test/slow?ms=300")));
    EXPECT_EQ(later.successes, 1);
    // All four cancelled operations share this Result, so a total of 0 covers each of them,
    // including the cache-only one whose answer was already decided.
    EXPECT_EQ(result.successes + result.failures, 0);
}

TEST_F(RequestTest, DestroyingTheManagerCancelsItsRequests)
{
    Result result;
    auto manager = std::make_unique<platform::RequestManager>();
    // QPointer turns null when its object is destroyed, so the check after the reset proves that
    // the operation is gone and not merely cancelled.
    QPointer<platform::RequestOperation> operation =
        manager->GET(standIn().httpUrl(QStringLiteral("/v3/_test/slow")), {{QStringLiteral("ms"), 100}},
                     succeed(result), fail(result));
    manager.reset();
    EXPECT_TRUE(operation.isNull());
    // Takes 250 ms against the 100 ms of the dropped request, so the event loop runs past the
    // moment when that reply would have arrived.
    EXPECT_EQ(get(standIn().httpUrl(QStringLiteral("/v3/_test/slow?ms=250"))).successes, 1);
    EXPECT_FALSE(result.done());
}

TEST_F(RequestTest, ABlockMayDropItsManagerAndEveryEndedReplyIsReleased)
{
    // Small replies reach their blocks inside the network reply's own finished signal:
    // the block destroys the operation there, the reply must outlive the signal.
    QNetworkAccessManager& network = platform::NetworkSession::shared().accessManager();
    // One path ends in the success block and the other in the failure block, so the manager is
    // dropped from each of them.
    for (const char* path : {"/v3/_test/echo", "/v3/_test/missing/"}) {
        auto manager = std::make_unique<platform::RequestManager>();
        QPointer<platform::RequestOperation> operation;
        int calls = 0;
        auto drop = [&] {
            ++calls;
            manager.reset();
        };
        operation = manager->GET(
            standIn().httpUrl(QString::fromLatin1(path)), {}, [&](platform::RequestOperation*, const QJsonValue&) { drop(); },
            [&](platform::RequestOperation*, const platform::Error&) { drop(); });
        ASSERT_TRUE(testsupport::waitUntil([&] { return calls > 0; }, 5000)) << path;
        EXPECT_TRUE(operation.isNull()) << path;
        // Replies are children of the shared access manager, so an empty list means none has
        // leaked. It is polled because a reply cannot be deleted while its own signal is running
        // and goes only later.
        EXPECT_TRUE(testsupport::waitUntil([&] { return network.findChildren<QNetworkReply*>().isEmpty(); }, 2000))
            << path;
        // Checked after the second wait, so that a block called again in the meantime would be
        // counted.
        EXPECT_EQ(calls, 1) << path;
    }
}

TEST_F(RequestTest, TheQueueRunsNoMoreThanItsLimitAtOnce)
{
    platform::RequestManager manager;
    manager.operationQueue()->setMaxConcurrentOperationCount(1);
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        // No failure block is given. A failed request adds nothing to the order, and the wait for
        // three entries would run out.
        manager.GET(standIn().httpUrl(QStringLiteral("/v3/_test/echo")), {{QStringLiteral("order"), i}},
                    [&order, i](platform::RequestOperation*, const QJsonValue&) { order.push_back(i); }, nullptr);
    }
    int executing = 0;
    // The list holds waiting operations as well as running ones. With three queued and a limit of
    // 1, exactly one is executing even before the event loop runs, so adding an operation starts
    // it when there is room.
    for (platform::RequestOperation* operation : manager.operationQueue()->operations())
        executing += operation->isExecuting() ? 1 : 0;
    EXPECT_EQ(executing, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return order.size() == 3; }, 10000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(RequestTest, WithoutNetworkRequestsFailAtOnceAndMonitorsHearOfChanges)
{
    platform::ReachabilityManager& reachability = platform::ReachabilityManager::sharedManager();
    std::vector<int> heard;
    reachability.setReachabilityStatusChangeBlock([&](platform::ReachabilityManager::Status s) { heard.push_back(s); });
    // Listens from before monitoring starts, so the count of 1 checked further down takes in the
    // first report as well as the forced change.
    QSignalSpy changed(&reachability, &platform::ReachabilityManager::statusChanged);
    reachability.startMonitoring();
    EXPECT_TRUE(heard.empty());  // never before startMonitoring returns
    ASSERT_TRUE(testsupport::waitUntil([&] { return !heard.empty(); }, 2000));
    EXPECT_EQ(heard, (std::vector<int>{platform::ReachabilityManager::ReachableViaWiFi}));

    reachability.setStatus(platform::ReachabilityManager::NotReachable);
    EXPECT_EQ(changed.count(), 1);
    // A baseline, so that an unchanged count shows the offline request was refused locally and
    // never sent.
    const int before = standIn().requestCount(QStringLiteral("/v3/_test/echo"));
    const Result offline = get(standIn().httpUrl(QStringLiteral("/v3/_test/echo")));
    EXPECT_EQ(offline.error.code(), -1009);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/_test/echo")), before);

    // Reachability is shared, so leaving it at NotReachable would make later requests fail with
    // -1009. The block has already heard the new status on the next lines, which means it is
    // called inside setStatus, unlike the first report, which comes through the event loop.
    reachability.setStatus(platform::ReachabilityManager::ReachableViaWWAN);
    EXPECT_TRUE(reachability.isReachableViaWWAN());
    EXPECT_EQ(heard.back(), platform::ReachabilityManager::ReachableViaWWAN);
    EXPECT_EQ(get(standIn().httpUrl(QStringLiteral("/v3/_test/echo"))).successes, 1);
}

}  // namespace
