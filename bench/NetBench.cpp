// The client's road to the service against the bare network stack: a GET through
// KPAFDataSource (common headers, JSON decoding, the reply kept in the response cache)
// against a bare QNetworkAccessManager GET of the same URL, each after one warm-up GET
// that opens the connection, and a cache-only read of a 200 KB reply against loading
// it from the network. Then a picture-sized reply (32 MB that no coding shrinks) read
// by a request operation, whose reply Qt's network thread may read only so far ahead,
// against a bare GET that reads it without that bound. CPU time is the main thread's
// (the benchmark's thread runs the event loop): the HTTP and the decoding threads are
// not counted there.

#include "BenchSupport.h"

#include "service/KPAFDataSource.h"

#include "platform/net/OperationQueue.h"
#include "platform/net/RequestManager.h"
#include "platform/net/ResponseSerializer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <benchmark/benchmark.h>

namespace {

// A typical catalogue reply, and the large one of the cache comparison.
constexpr int kSmallReply = 2 * 1024;
constexpr int kLargeReply = 200 * 1024;

QString sizedUrl(int bytes)
{
    return bench::standIn()->httpUrl(QStringLiteral("/v3/_test/sized?bytes=%1").arg(bytes));
}

void bareGet(benchmark::State& state, int bytes)
{
    if (!bench::standIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    bench::DeviceRoot root;
    QNetworkAccessManager network;
    const QNetworkRequest request{QUrl(sizedUrl(bytes))};
    auto get = [&] {
        QNetworkReply* reply = network.get(request);
        bench::runUntilDone([&](const std::function<void()>& done) {
            QObject::connect(reply, &QNetworkReply::finished, done);
        });
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError || body.size() < bytes / 2)
            state.SkipWithError("the bare GET failed");
        delete reply;
    };
    // The same warm-up as the client's side: one GET opens the connection.
    get();
    for (auto _ : state)
        get();
}

void dataSourceGet(benchmark::State& state, int bytes, platform::CachePolicy policy)
{
    if (!bench::standIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    bench::DeviceRoot root;
    const std::unique_ptr<KPAFDataSource> source = KPAFDataSource::manager();
    const QString url = sizedUrl(bytes);
    bool ok = false;
    auto get = [&](platform::CachePolicy usedPolicy) {
        ok = false;
        bench::runUntilDone([&](const std::function<void()>& done) {
            source->GET(
                url, {}, usedPolicy,
                [&, done](platform::RequestOperation*, const QJsonValue& reply) {
                    ok = KPAFDataSource::statusIsNormal(reply);
                    done();
                },
                [done](platform::RequestOperation*, const platform::Error&) { done(); });
        });
    };
    // A cache-only read needs the reply stored once.
    get(platform::CachePolicy::ReloadIgnoringLocalCacheData);
    for (auto _ : state) {
        get(policy);
        if (!ok)
            state.SkipWithError("the GET failed");
    }
}

void BM_BareNetworkGet(benchmark::State& state)
{
    bareGet(state, kSmallReply);
}
BENCHMARK(BM_BareNetworkGet)->Unit(benchmark::kMicrosecond);

void BM_DataSourceGet(benchmark::State& state)
{
    dataSourceGet(state, kSmallReply, platform::CachePolicy::ReloadIgnoringLocalCacheData);
}
BENCHMARK(BM_DataSourceGet)->Unit(benchmark::kMicrosecond);

void BM_BareNetworkGetLarge(benchmark::State& state)
{
    bareGet(state, kLargeReply);
}
BENCHMARK(BM_BareNetworkGetLarge)->Unit(benchmark::kMicrosecond);

void BM_DataSourceGetLargeFromNetwork(benchmark::State& state)
{
    dataSourceGet(state, kLargeReply, platform::CachePolicy::ReloadIgnoringLocalCacheData);
}
BENCHMARK(BM_DataSourceGetLargeFromNetwork)->Unit(benchmark::kMicrosecond);

void BM_DataSourceGetLargeFromCache(benchmark::State& state)
{
    dataSourceGet(state, kLargeReply, platform::CachePolicy::ReturnCacheDataDontLoad);
}
BENCHMARK(BM_DataSourceGetLargeFromCache)->Unit(benchmark::kMicrosecond);

constexpr int kBulkReply = 32 * 1024 * 1024;

QString bulkUrl()
{
    return bench::standIn()->httpUrl(QStringLiteral("/v3/_test/bulk?bytes=%1").arg(kBulkReply));
}

void BM_BareNetworkGetBulk(benchmark::State& state)
{
    if (!bench::standIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    bench::DeviceRoot root;
    QNetworkAccessManager network;
    const QNetworkRequest request{QUrl(bulkUrl())};
    auto get = [&] {
        QNetworkReply* reply = network.get(request);
        // Read as it arrives, as the operation does.
        QByteArray body;
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { body += reply->readAll(); });
        bench::runUntilDone(
            [&](const std::function<void()>& done) { QObject::connect(reply, &QNetworkReply::finished, done); });
        body += reply->readAll();
        if (reply->error() != QNetworkReply::NoError || body.size() != kBulkReply)
            state.SkipWithError("the bare GET failed");
        delete reply;
    };
    get();
    for (auto _ : state)
        get();
    state.SetBytesProcessed(state.iterations() * kBulkReply);
}
BENCHMARK(BM_BareNetworkGetBulk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OperationGetBulk(benchmark::State& state)
{
    if (!bench::standIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    bench::DeviceRoot root;
    platform::RequestManager manager;
    const auto bytesAsTheyCame = std::make_shared<platform::HTTPResponseSerializer>();
    auto get = [&] {
        qsizetype received = -1;
        bench::runUntilDone([&](const std::function<void()>& done) {
            auto* operation = manager.HTTPRequestOperationWithRequest(
                platform::URLRequest{QUrl(bulkUrl())},
                [&, done](platform::RequestOperation* ended, const QJsonValue&) {
                    received = ended->responseData().size();
                    done();
                },
                [done](platform::RequestOperation*, const platform::Error&) { done(); });
            operation->setResponseSerializer(bytesAsTheyCame);
            operation->setMaximumResponseLength(kBulkReply);
            operation->setStoresResponse(false);
            manager.operationQueue()->addOperation(operation);
        });
        if (received != kBulkReply)
            state.SkipWithError("the operation's GET failed");
    };
    get();
    for (auto _ : state)
        get();
    state.SetBytesProcessed(state.iterations() * kBulkReply);
}
BENCHMARK(BM_OperationGetBulk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
