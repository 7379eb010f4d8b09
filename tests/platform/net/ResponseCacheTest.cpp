#include "platform/net/ResponseCache.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

class ResponseCacheTest : public testsupport::Test {
protected:
    static platform::ResponseCache::Entry entry(const QByteArray& body, const QByteArray& cacheControl = {})
    {
        platform::ResponseCache::Entry e;
        e.response.statusCode = 200;
        e.response.headers = {{"Content-Type", "application/json"},
                              {"Content-Length", QByteArray::number(body.size())}};
        if (!cacheControl.isEmpty())
            e.response.headers.append({"Cache-Control", cacheControl});
        e.data = body;
        return e;
    }

    static bool diskHolds(const QByteArray& needle)
    {
        QDirIterator it(platform::ResponseCache::shared().folder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                return true;
        }
        return false;
    }
};

TEST_F(ResponseCacheTest, EveryStoredReplyIsReadBackAfterARelaunchWhateverItsCacheHeaders)
{
    const QByteArray headers[] = {"", "no-store", "no-cache", "must-revalidate, max-age=0", "private, max-age=0"};
    for (int i = 0; i < int(std::size(headers)); ++i) {
        const QUrl url(QStringLiteral("http://127.0.0.1:9/v3/item/%1/").arg(i));
        platform::ResponseCache::shared().storeCachedResponse(url, entry("{\"n\":" + QByteArray::number(i) + "}", headers[i]));
    }
    relaunch();
    for (int i = 0; i < int(std::size(headers)); ++i) {
        SCOPED_TRACE(headers[i].toStdString());
        const auto hit =
            platform::ResponseCache::shared().cachedResponse(QUrl(QStringLiteral("http://127.0.0.1:9/v3/item/%1/").arg(i)));
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->data, "{\"n\":" + QByteArray::number(i) + "}");
        EXPECT_EQ(hit->response.statusCode, 200);
        EXPECT_EQ(hit->response.MIMEType(), QStringLiteral("application/json"));
    }
    EXPECT_FALSE(platform::ResponseCache::shared().cachedResponse(QUrl(QStringLiteral("http://127.0.0.1:9/v3/other/"))));
}

TEST_F(ResponseCacheTest, AReplyNearTheDiskCapacityIsStillKept)
{
    platform::ResponseCache::shared().configure(0, 1000);
    const QByteArray body(900, 'x');  // over three quarters of the disk tier
    const QUrl url(QStringLiteral("http://127.0.0.1:9/v3/big/"));
    platform::ResponseCache::shared().storeCachedResponse(url, entry(body));
    relaunch();
    const auto hit = platform::ResponseCache::shared().cachedResponse(url);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->data, body);
}

TEST_F(ResponseCacheTest, NoAuthTokenIsWrittenToDisk)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:9/v3/film/records?passport=p1&auth_token=TOKEN4711&page=1"));
    platform::ResponseCache::shared().storeCachedResponse(url, entry(R"({"status":200})"));
    relaunch();
    EXPECT_FALSE(diskHolds("TOKEN4711"));
    EXPECT_TRUE(diskHolds("passport=p1"));
    EXPECT_TRUE(platform::ResponseCache::shared().cachedResponse(url).has_value());
}

TEST_F(ResponseCacheTest, ClearingRemovesEveryReplyFromMemoryAndDisk)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:9/v3/a/"));
    platform::ResponseCache::shared().storeCachedResponse(url, entry("{}"));
    platform::ResponseCache::shared().removeAllCachedResponses();
    EXPECT_FALSE(platform::ResponseCache::shared().cachedResponse(url).has_value());
    relaunch();
    EXPECT_FALSE(platform::ResponseCache::shared().cachedResponse(url).has_value());
}

TEST_F(ResponseCacheTest, AnEmptiedCachesFolderIsMadeAgainOnTheNextStore)
{
    platform::ResponseCache::shared().storeCachedResponse(QUrl(QStringLiteral("http://127.0.0.1:9/v3/a/")), entry("{}"));
    ASSERT_TRUE(QDir(platform::ResponseCache::shared().folder()).removeRecursively());
    const QUrl url(QStringLiteral("http://127.0.0.1:9/v3/b/"));
    platform::ResponseCache::shared().storeCachedResponse(url, entry("[1]"));
    relaunch();
    const auto hit = platform::ResponseCache::shared().cachedResponse(url);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->data, QByteArray("[1]"));
}

}  // namespace
