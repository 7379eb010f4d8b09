/*
 * Pins down what the shared response cache keeps, drops and repairs, in memory and on disk. The
 * usual path is to store entries under loopback URLs, call relaunch() so that memory can no longer
 * answer, and look the same URLs up again. Nothing is fetched; the URLs serve as keys. The cache
 * is shared by the whole process and relaunch() ends its previous life, so ResponseCache::shared()
 * is asked for again after a relaunch instead of using an older reference. Tests that touch the
 * cache folder directly first flush or relaunch, so that queued writes are on disk.
 */
#include "platform/foundation/Dispatch.h"
#include "platform/net/ResponseCache.h"
#include "tests/support/FileModes.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <map>
#include <optional>

namespace {

class ResponseCacheTest : public testsupport::Test {
protected:
    // Builds a JSON reply with status 200 whose Content-Length agrees with the body, so that a
    // test need only choose the body and, where it matters, the Cache-Control header.
    static platform::ResponseCache::Entry entry(const QByteArray& body, const QByteArray& cacheControl = {})
    {
        platform::ResponseCache::Entry e;
        e.response.statusCode = 200;
        e.response.headers = {{"Content-Type", "application/json"},
                              {"Content-Length", QByteArray::number(body.size())}};
        // An empty value leaves the header out altogether, so the first case of the header test is
        // a reply that says nothing about caching.
        if (!cacheControl.isEmpty())
            e.response.headers.append({"Cache-Control", cacheControl});
        e.data = body;
        return e;
    }

    // Searches the raw contents of the files below the cache folder, not their names, so it finds
    // text from a body or a stored URL without knowing the entry format. Files that do not open
    // are passed over.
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
    // The four non-empty values would each tell an ordinary HTTP cache not to keep the reply or
    // not to reuse it unchecked. Here they must make no difference.
    const QByteArray headers[] = {"", "no-store", "no-cache", "must-revalidate, max-age=0", "private, max-age=0"};
    for (int i = 0; i < int(std::size(headers)); ++i) {
        const QUrl url(QStringLiteral("http://127.0.0.1:9/v3/item/%1/").arg(i));
        // The index goes into both URL and body, for example item/2 with {"n":2}, so an entry
        // returned for the wrong URL fails the comparison.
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
        // The MIME type comes from the stored headers, so this shows that they survive the
        // relaunch along with the body.
        EXPECT_EQ(hit->response.MIMEType(), QStringLiteral("application/json"));
    }
    // A URL that was not stored must miss, which rules out a lookup that matches too loosely.
    EXPECT_FALSE(platform::ResponseCache::shared().cachedResponse(QUrl(QStringLiteral("http://127.0.0.1:9/v3/other/"))));
}

// A damaged entry on disk is a miss, set aside with its bytes and said; one that cannot
// be opened is a miss too, said and left whole; the sound ones read as ever.
TEST_F(ResponseCacheTest, DamagedEntriesAreSetAsideAndOnesThatCannotBeOpenedStay)
{
    const auto urlOf = [](const char* name) {
        return QUrl(QStringLiteral("http://127.0.0.1:9/v3/entry/") + QLatin1String(name));
    };
    // The name makes each body unique, as in {"entry":"cut-body"}, which lets fileOf below tell
    // the files apart by content.
    const auto bodyOf = [](const char* name) { return QByteArray("{\"entry\":\"") + name + "-body\"}"; };
    const char* const names[] = {"sound", "damaged", "cut", "truncated", "shut"};
    for (const char* name : names)
        platform::ResponseCache::shared().storeCachedResponse(urlOf(name), entry(bodyOf(name)));
    // Without this the lookups further down could be answered from memory and never meet the
    // damaged files.
    relaunch();
    // Finds an entry's file by its body, so the test does not depend on how the cache names files.
    // The result is empty when no file holds the body.
    const auto fileOf = [](const QByteArray& body) {
        QDirIterator it(platform::ResponseCache::shared().folder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(body))
                return file.fileName();
        }
        return QString();
    };
    // The four paths have to be found now: once the files are overwritten or closed to reading,
    // their bodies can no longer be searched for.
    const QString damaged = fileOf(bodyOf("damaged"));
    const QString cut = fileOf(bodyOf("cut"));
    const QString truncated = fileOf(bodyOf("truncated"));
    const QString shut = fileOf(bodyOf("shut"));
    ASSERT_FALSE(damaged.isEmpty() || cut.isEmpty() || truncated.isEmpty() || shut.isEmpty());
    // Bytes of another kind, an entry cut short after its first bytes (which the disk
    // cache itself deletes when it reads it), and one cut short inside its reply.
    std::map<QString, QByteArray> written;
    written[damaged] = "not a cache entry at all";
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Twelve bytes are kept from the start, so the entry begins properly and then stops.
        written[cut] = file.read(12);
    }
    {
        QFile file(truncated);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Dropping the last five bytes leaves the beginning of the entry whole and makes the
        // damage lie at its end.
        written[truncated] = file.readAll().chopped(5);
    }
    // The new bytes are collected first and written here, because opening with Truncate empties
    // the file they were read from. The map is used again below to compare what was set aside.
    for (const auto& [path, bytes] : written) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // No permission at all makes the open fail while the contents stay sound, which is the
    // difference between this entry and the three damaged ones.
    QFile::setPermissions(shut, {});
    {
        testsupport::FileModesBind modes;
        // The capture has to be in place before the lookups, since they are what writes the
        // messages checked at the end of this block.
        testsupport::LogCapture log;
        for (const char* name : {"damaged", "cut", "truncated", "shut"})
            EXPECT_FALSE(platform::ResponseCache::shared().cachedResponse(urlOf(name)).has_value()) << name;
        // Read after the four misses, so it also shows that handling bad entries does not disturb
        // a good one.
        const auto sound = platform::ResponseCache::shared().cachedResponse(urlOf("sound"));
        ASSERT_TRUE(sound.has_value());
        EXPECT_EQ(sound->data, bodyOf("sound"));
        for (const QString& path : {damaged, cut, truncated})
            EXPECT_TRUE(log.text().contains(path + QStringLiteral(" is damaged"))) << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(shut + QStringLiteral(" cannot be read"))) << log.text().toStdString();
    }
    for (const auto& [path, bytes] : written) {
        const QDir folder = QFileInfo(path).dir();
        // The copy stays in the same folder under the old name plus a suffix. The wildcard stands
        // for the part of the suffix this test leaves open.
        const QStringList aside = folder.entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")});
        ASSERT_EQ(aside.size(), 1) << path.toStdString();
        QFile copy(folder.filePath(aside.first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The bytes must be exactly the damaged ones written above, so setting an entry aside
        // neither repairs nor shortens it.
        EXPECT_EQ(copy.readAll(), bytes);
    }
    // With its permissions back the same entry is a hit, which proves that the failed open neither
    // deleted nor moved the file.
    QFile::setPermissions(shut, QFile::ReadOwner | QFile::WriteOwner);
    const auto reopened = platform::ResponseCache::shared().cachedResponse(urlOf("shut"));
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->data, bodyOf("shut"));
    // Nothing of the reads is left behind.
    QDirIterator it(platform::ResponseCache::shared().folder(), {QStringLiteral("*.reading")}, QDir::Files,
                    QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());
}

TEST_F(ResponseCacheTest, AReplyNearTheDiskCapacityIsStillKept)
{
    // The memory tier gets no room and the disk tier 1000 bytes. The body of 900 is above 750,
    // three quarters of that, yet still below the whole.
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
    // The token must be missing from the disk, and the next check guards this one: finding
    // passport=p1 shows that the search does reach the stored URL.
    EXPECT_FALSE(diskHolds("TOKEN4711"));
    EXPECT_TRUE(diskHolds("passport=p1"));
    // The lookup passes the URL with its token and still hits, so storing and looking up have to
    // treat the token alike when they form the key.
    EXPECT_TRUE(platform::ResponseCache::shared().cachedResponse(url).has_value());
}

TEST_F(ResponseCacheTest, RepliesCarryingAPassportGoWithItFromMemoryAndDisk)
{
    platform::ResponseCache& cache = platform::ResponseCache::shared();
    const QString base = QStringLiteral("http://127.0.0.1:9/v3/film/records?");
    // The item to match stands first in one query and last in the other, so its position must not
    // matter.
    const QStringList gone{base + QStringLiteral("passport=p%2B1&page=1"), base + QStringLiteral("page=2&passport=p%2B1")};
    // Near misses: a longer value that begins with the same characters, the same value under
    // another name, and a URL without a query.
    const QStringList kept{base + QStringLiteral("passport=p%2B12&page=1"), base + QStringLiteral("other=p%2B1"),
                           QStringLiteral("http://127.0.0.1:9/v3/home/")};
    // One of each on disk only (stored before a relaunch), one in memory as well.
    cache.storeCachedResponse(QUrl(gone[0]), entry("{}"));
    cache.storeCachedResponse(QUrl(kept[0]), entry("{}"));
    relaunch();
    platform::ResponseCache& again = platform::ResponseCache::shared();
    // The others stored once a worker decided to, as the client does, possibly still
    // waiting for their decision when the removal is asked for.
    for (const QString& url : {gone[1], kept[1], kept[2]}) {
        // The decision takes 20 ms, so the removal below is likely to be asked for while these
        // stores are undecided. If it did not cover the stores asked for earlier, gone[1] would
        // come back once its decision was made.
        again.storeCachedResponseIf(QUrl(url), [] {
            QThread::msleep(20);
            return std::optional(entry("{}"));
        });
    }

    // The value is given decoded, p+1, while the URLs carry it as p%2B1. The plus has to be taken
    // literally and not as a space.
    again.removeCachedResponsesWithQueryItem(QStringLiteral("passport"), QStringLiteral("p+1"));
    for (const QString& url : gone)
        EXPECT_FALSE(again.cachedResponse(QUrl(url)).has_value()) << url.toStdString();
    // Two of these come from the delayed stores, so a lookup must not answer before the earlier
    // stores have been settled.
    for (const QString& url : kept)
        EXPECT_TRUE(again.cachedResponse(QUrl(url)).has_value()) << url.toStdString();
    // A second relaunch repeats the check from disk, where a removal that had touched memory alone
    // would show.
    relaunch();
    for (const QString& url : gone)
        EXPECT_FALSE(platform::ResponseCache::shared().cachedResponse(QUrl(url)).has_value()) << url.toStdString();
    EXPECT_TRUE(platform::ResponseCache::shared().cachedResponse(QUrl(kept[0])).has_value());
}

TEST_F(ResponseCacheTest, ReadingLaterAnswersOnTheMainThreadAfterEarlierWritesAndNotForAGoneReceiver)
{
    platform::ResponseCache& cache = platform::ResponseCache::shared();
    const QUrl url(QStringLiteral("http://127.0.0.1:9/v3/later/"));
    // The bodies [1], [2] and [3] mark which write a later answer comes from: the one before the
    // relaunch, the one before the memory tier is turned off, or the last.
    cache.storeCachedResponse(url, entry("[1]"));
    relaunch();
    platform::ResponseCache& fresh = platform::ResponseCache::shared();
    // A write asked for before the read is what the read sees.
    fresh.storeCachedResponse(url, entry("[2]"));
    fresh.configure(0, platform::ResponseCache::kDefaultDiskCapacity);  // memory tier off: the disk answers
    fresh.storeCachedResponse(url, entry("[3]"));
    QObject receiver;
    std::optional<platform::ResponseCache::Entry> answer;
    bool answered = false;
    fresh.cachedResponseLater(url, &receiver, [&](std::optional<platform::ResponseCache::Entry> e) {
        EXPECT_TRUE(platform::Dispatch::isMainThread());
        answer = std::move(e);
        answered = true;
    });
    EXPECT_FALSE(answered);  // never before the call returns
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered; }));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->data, QByteArray("[3]"));

    bool calledAfterDeath = false;
    {
        QObject gone;
        fresh.cachedResponseLater(QUrl(QStringLiteral("http://127.0.0.1:9/v3/none/")), &gone,
                                  [&](std::optional<platform::ResponseCache::Entry>) { calledAfterDeath = true; });
    }
    // The receiver died before the event loop could run. Flushing and then spinning gives a
    // wrongly delivered answer time to arrive, so the check does not pass merely by looking too
    // early.
    fresh.flush();
    testsupport::spin(50);
    EXPECT_FALSE(calledAfterDeath);
}

TEST_F(ResponseCacheTest, AStoreWaitsForItsDecisionAndARefusedOneKeepsTheStoredReply)
{
    platform::ResponseCache& cache = platform::ResponseCache::shared();
    const QUrl url(QStringLiteral("http://127.0.0.1:9/v3/decided/"));
    cache.storeCachedResponse(url, entry("[1]"));
    std::atomic<bool> thenRan{false};
    // An empty optional refuses the store. The follow-up still runs, which is how the test knows
    // that the decision has been taken before it looks at the old reply.
    cache.storeCachedResponseIf(url, [] { return std::optional<platform::ResponseCache::Entry>(); },
                                [&] { thenRan = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return thenRan.load(); }));
    EXPECT_EQ(cache.cachedResponse(url)->data, QByteArray("[1]"));

    // A plain optional is enough although the follow-up may run on another thread: it is written
    // before the atomic flag is set and read after the flag is seen.
    std::optional<QByteArray> seenInThen;
    std::atomic<bool> stored{false};
    cache.storeCachedResponseIf(url, [] { return std::optional(entry("[3]")); }, [&] {
        // The lookup inside the follow-up must already see [3], so the follow-up may not run until
        // the new reply can be read.
        seenInThen = platform::ResponseCache::shared().cachedResponse(url)->data;
        stored = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored.load(); }));
    EXPECT_EQ(seenInThen, QByteArray("[3]"));
    relaunch();
    EXPECT_EQ(platform::ResponseCache::shared().cachedResponse(url)->data, QByteArray("[3]"));
}

TEST_F(ResponseCacheTest, EveryFolderOfTheDiskTierIsTheUsersAlone)
{
    platform::ResponseCache& cache = platform::ResponseCache::shared();
    cache.storeCachedResponse(QUrl(QStringLiteral("http://127.0.0.1:9/v3/a/")), entry("{}"));
    // The folders have to exist before they are removed, and no queued write may make them again
    // in between.
    cache.flush();
    // Made again after the caches folder was emptied under the client, too.
    ASSERT_TRUE(QDir(cache.folder()).removeRecursively());
    cache.storeCachedResponse(QUrl(QStringLiteral("http://127.0.0.1:9/v3/b/")), entry("{}"));
    cache.flush();
    // The iterator yields what lies below the folder and not the folder itself, so that one is put
    // in by hand.
    QStringList folders{cache.folder()};
    QDirIterator it(cache.folder(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    // At least two subfolders besides the top one must be found, or the loop would prove little
    // about nested folders.
    EXPECT_GT(folders.size(), 2);
    for (const QString& folder : folders) {
        // Qt reports the current user's rights next to the owner's. Masking the user flags leaves
        // owner, group and others, which must come to exactly mode 0700.
        EXPECT_EQ(QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            << folder.toStdString();
    }
}

TEST_F(ResponseCacheTest, ClearingRemovesEveryReplyFromMemoryAndDisk)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:9/v3/a/"));
    platform::ResponseCache::shared().storeCachedResponse(url, entry("{}"));
    platform::ResponseCache::shared().removeAllCachedResponses();
    EXPECT_FALSE(platform::ResponseCache::shared().cachedResponse(url).has_value());
    // The first lookup shows the reply gone for the running client; the one after the relaunch
    // shows that no copy was left on disk to come back.
    relaunch();
    EXPECT_FALSE(platform::ResponseCache::shared().cachedResponse(url).has_value());
}

TEST_F(ResponseCacheTest, AnEmptiedCachesFolderIsMadeAgainOnTheNextStore)
{
    // The whole folder removed, or each folder of it alone (the others kept).
    QStringList removals{QString()};
    {
        platform::ResponseCache& cache = platform::ResponseCache::shared();
        cache.storeCachedResponse(QUrl(QStringLiteral("http://127.0.0.1:9/v3/a/")), entry("{}"));
        cache.flush();
        // The subfolder names are read from a filled cache, so the test follows the real layout.
        // The empty string already in the list stands for the whole folder, since appending it to
        // the path adds nothing.
        removals += QDir(cache.folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        ASSERT_GE(removals.size(), 3);
    }
    for (int i = 0; i < removals.size(); ++i) {
        SCOPED_TRACE(removals[i].isEmpty() ? std::string("the whole folder") : removals[i].toStdString());
        platform::ResponseCache& cache = platform::ResponseCache::shared();
        // Nothing may still be waiting to be written when the folder goes, or a late write could
        // rebuild it before the stores under test.
        cache.flush();
        ASSERT_TRUE(QDir(cache.folder() + QLatin1Char('/') + removals[i]).removeRecursively());
        // Every later reply is kept, not only the first after the removal.
        const QUrl urls[] = {QUrl(QStringLiteral("http://127.0.0.1:9/v3/b/%1/").arg(i)),
                             QUrl(QStringLiteral("http://127.0.0.1:9/v3/c/%1/").arg(i))};
        for (const QUrl& url : urls)
            cache.storeCachedResponse(url, entry("[" + QByteArray::number(i) + "]"));
        // The stored replies must come from disk, because memory would answer even if the folder
        // had not been made again.
        relaunch();
        for (const QUrl& url : urls) {
            const auto hit = platform::ResponseCache::shared().cachedResponse(url);
            ASSERT_TRUE(hit.has_value()) << url.toString().toStdString();
            EXPECT_EQ(hit->data, "[" + QByteArray::number(i) + "]");
        }
    }
}

}  // namespace
