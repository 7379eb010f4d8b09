/*
 * Checks where KPCacheManage puts its folders, how it names files and user folders, and how it
 * measures and clears what they hold. Expected paths are built from the platform's caches and
 * documents folders and the device id, then compared with what the shared instance returns and
 * with what is really on disk. State matters here: apart from usersPath, a folder can stay fixed
 * from its first request until a relaunch, so signing in before or after that request changes the
 * result. The size and clearing tests also go through the platform's response cache, whose files
 * count together with the image cache.
 */
#include "service/KPCacheManage.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "tests/support/TestEnvironment.h"

#include "platform/foundation/Paths.h"
#include "platform/net/ResponseCache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <functional>

namespace {

class KPCacheManageTest : public testsupport::Test {
protected:
    static QString caches() { return platform::Paths::cachesFolder(); }
    static QString documents() { return platform::Paths::documentsFolder(); }
    static QString deviceId() { return KPUser::shareInstance().deviceUUID(); }
    // Replaces the whole user info, so a later call switches users. Setting an empty KPUserInfo,
    // as one test does, takes the folders back to the device.
    static void signIn(const QString& passport)
    {
        auto info = std::make_shared<KPUserInfo>();
        info->passport = passport;
        info->authToken = QStringLiteral("token");
        KPUser::shareInstance().setUserInfo(info);
    }
    // Creates the parent folders first, because QFile does not. The file is closed when the helper
    // returns, so its full size is on disk by then. A failed ASSERT leaves this helper but does
    // not stop the calling test.
    static void writeFile(const QString& path, qint64 size)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
};

TEST_F(KPCacheManageTest, FoldersCarryTheirNamesUnderCachesAndDocumentsAndExist)
{
    KPCacheManage& cache = KPCacheManage::shareInstance();
    const QString device = caches() + QLatin1Char('/') + deviceId();
    // Nobody is signed in, so usersPath and devicePath are the same folder. The getters run while
    // this table is built, and the isDir check below relies on them having created their folders
    // by then. The last three paths do not hang under the device folder.
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {cache.usersPath(), device},
        {cache.devicePath(), device},
        {cache.watchingRecordPath(), device + QStringLiteral("/WatchingRecordCache")},
        {cache.downloadCachePath(), device + QStringLiteral("/DownloadCache")},
        {cache.tmporaryDownloadCachePath(), device + QStringLiteral("/TempDownloadCache")},
        {cache.downloadRecordPath(), device + QStringLiteral("/DownloadRecord")},
        {cache.favoriteRecordPath(), device + QStringLiteral("/FavoriteRecord")},
        {cache.searchHistoryPath(), device + QStringLiteral("/UserHistory")},
        {cache.upCommentRecordPath(), device + QStringLiteral("/UpCommentRecord")},
        {cache.lanuchImagePath(), caches() + QStringLiteral("/LanucherImage")},
        {cache.receiptPath(), documents() + QStringLiteral("/receipt")},
        {cache.TVSeriesPath(), documents() + QStringLiteral("/TVSeries")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.path, c.expected);
        EXPECT_TRUE(QFileInfo(c.path).isDir()) << c.path.toStdString();
    }
}

TEST_F(KPCacheManageTest, UsersPathFollowsTheUserWhileOtherFoldersStayWhereTheyWereFirstAskedFor)
{
    KPCacheManage& cache = KPCacheManage::shareInstance();
    const QString device = caches() + QLatin1Char('/') + deviceId();
    // Asked for before signing in, which ties this folder to the device for the rest of the
    // launch.
    const QString watching = cache.watchingRecordPath();
    EXPECT_EQ(watching, device + QStringLiteral("/WatchingRecordCache"));

    signIn(QStringLiteral("13800000000"));
    EXPECT_EQ(cache.usersPath(), caches() + QStringLiteral("/Users/13800000000"));
    EXPECT_TRUE(QFileInfo(cache.usersPath()).isDir());
    EXPECT_EQ(cache.watchingRecordPath(), watching);
    // Asked for the first time while signed in: the user's folder.
    EXPECT_EQ(cache.downloadRecordPath(), caches() + QStringLiteral("/Users/13800000000/DownloadRecord"));

    // Without a passport usersPath falls back to the device folder at once, while
    // downloadRecordPath keeps the user's folder it was first given.
    KPUser::shareInstance().setUserInfo(std::make_shared<KPUserInfo>());
    EXPECT_EQ(cache.usersPath(), device);
    EXPECT_EQ(cache.downloadRecordPath(), caches() + QStringLiteral("/Users/13800000000/DownloadRecord"));

    // Fixed for the process only: a new launch works them out again.
    relaunch();
    // The instance is fetched again instead of using the reference taken before the relaunch.
    EXPECT_EQ(KPCacheManage::shareInstance().downloadRecordPath(), device + QStringLiteral("/DownloadRecord"));
}

// A passport is the service's text: it may never lead a path out of the users folder.
TEST_F(KPCacheManageTest, PassportNamesOnePlainFolderInsideUsers)
{
    const QString users = caches() + QStringLiteral("/Users");
    // Besides ordinary names, the list holds path steps, separators, a line break, empty text and
    // a name of 300 characters. "a/b" and "a%2Fb" stand together on purpose: a scheme that escaped
    // the slash but not the percent sign would give both the same folder.
    const QStringList passports = {
        QStringLiteral("13800000000"),  QStringLiteral("user@example.com"), QStringLiteral("../../Documents"),
        QStringLiteral(".."),           QStringLiteral("."),                QStringLiteral("a/b"),
        QStringLiteral("a%2Fb"),        QStringLiteral("a\\b"),             QStringLiteral("x\ny"),
        QStringLiteral("/etc"),         QStringLiteral(""),                 QString(300, QLatin1Char('p')),
        QStringLiteral("用户甲"),
    };
    QSet<QString> names;
    for (const QString& passport : passports) {
        const QString name = KPCacheManage::userFolderName(passport);
        EXPECT_TRUE(platform::Paths::isPlainFileName(name)) << passport.toStdString() << " -> " << name.toStdString();
        // Counted in UTF-8 bytes, the way common file systems limit a name to 255, not in
        // characters: 用户甲 is three characters but nine bytes. The 300-character passport therefore
        // cannot keep its own text.
        EXPECT_LE(name.toUtf8().size(), 255);
        const QString folder = KPCacheManage::usersFolderForPassport(passport);
        // The parent must be the users folder itself, which rules out both climbing out of it and
        // nesting deeper. The cleanPath comparison then rules out leftover "." or ".." steps.
        EXPECT_EQ(QFileInfo(folder).dir().absolutePath(), QDir(users).absolutePath()) << passport.toStdString();
        EXPECT_EQ(QDir::cleanPath(folder), folder) << passport.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), passports.size());  // no two passports share a folder
    // Ordinary passports keep their own text.
    EXPECT_EQ(KPCacheManage::userFolderName(QStringLiteral("user@example.com")), QStringLiteral("user@example.com"));
    EXPECT_EQ(KPCacheManage::userFolderName(QStringLiteral("用户甲")), QStringLiteral("用户甲"));

    // Repeats the check through a real sign-in, since usersPath also creates the folder on disk.
    signIn(QStringLiteral("../../Documents"));
    const QString path = KPCacheManage::shareInstance().usersPath();
    EXPECT_TRUE(path.startsWith(users + QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_FALSE(QFileInfo::exists(caches() + QStringLiteral("/Users/../../Documents/WatchingRecordCache")));
}

TEST_F(KPCacheManageTest, DownloadFilesAreNamedByTheMd5OfTheirAddress)
{
    KPCacheManage& cache = KPCacheManage::shareInstance();
    const QString url = QStringLiteral("http://img.varn-video.example/a.mp4");
    const QString md5 = KPUtility::md5Hash(url);
    // Both names share the hash of the address and differ in folder and ending: ".mp4" for the
    // finished file, ".temp.mp4" for the partial one.
    const QString finished = cache.downloadCacheFilePathForURL(url, QStringLiteral("mp4"));
    const QString partial = cache.tmporaryDownloadCacheFilePathForURL(url, QStringLiteral("mp4"));
    EXPECT_EQ(finished, cache.downloadCachePath() + QLatin1Char('/') + md5 + QStringLiteral(".mp4"));
    EXPECT_EQ(partial, cache.tmporaryDownloadCachePath() + QLatin1Char('/') + md5 + QStringLiteral(".temp.mp4"));

    // These lookups return the file's path when it exists and empty text when it does not, so
    // before anything is written both are empty.
    EXPECT_TRUE(cache.downloadCacheFileExitForURL(url, QStringLiteral("mp4")).isEmpty());
    EXPECT_TRUE(cache.tmporaryDownloadCacheFileExitForURL(url, QStringLiteral("mp4")).isEmpty());
    writeFile(finished, 10);
    writeFile(partial, 5);
    EXPECT_EQ(cache.downloadCacheFileExitForURL(url, QStringLiteral("mp4")), finished);
    EXPECT_EQ(cache.tmporaryDownloadCacheFileExitForURL(url, QStringLiteral("mp4")), partial);

    cache.clearDownloadCacheFileForURL(url, QStringLiteral("mp4"));
    cache.clearTmporaryDownloadCacheFileForURL(url, QStringLiteral("mp4"));
    cache.clearDownloadCacheFileForURL(url, QStringLiteral("mp4"));  // again: silent
    EXPECT_FALSE(QFileInfo::exists(finished));
    EXPECT_FALSE(QFileInfo::exists(partial));
}

TEST_F(KPCacheManageTest, SizeTexts)
{
    // A unit is left at 1023, not 1024: 1022 stays in bytes, but 1023 becomes 1023 / 1024 = 0.999,
    // shown as "1.0 KB". Likewise 1047552 bytes are exactly 1023 KB and already read as "1.0 MB".
    // 500000 / 1024 = 488.28 gives "488.3 KB". Zero gives empty text, and a negative size stays in
    // bytes.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, ""},
        {1, "1 bytes"},
        {1022, "1022 bytes"},
        {-5, "-5 bytes"},
        {1023, "1.0 KB"},
        {500000, "488.3 KB"},
        {1047552, "1.0 MB"},
        {1073741824, "1.0 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KPCacheManage::getCacheStringWithSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST_F(KPCacheManageTest, CacheSizeCountsTheImageCacheTreeAndClearingEmptiesIt)
{
    const QString images = KPUtility::imageDiskCacheFolder();
    // The three files add up to 1000 + 600 + 400 = 2000 bytes, or 1.95 KB, shown as "2.0 KB". They
    // sit at different depths and one is hidden, so a count that skips subfolders or dot files
    // falls short.
    writeFile(images + QStringLiteral("/a"), 1000);
    writeFile(images + QStringLiteral("/nested/b"), 600);
    writeFile(images + QStringLiteral("/nested/deeper/.c"), 400);
    // A link inside the cache to a big file elsewhere counts nothing.
    const QString outside = platform::Paths::temporaryFolder() + QStringLiteral("/big");
    // At 1048576 bytes, following the link would push the total far past 2000.
    writeFile(outside, 1 << 20);
    ASSERT_TRUE(QFile::link(outside, images + QStringLiteral("/link")));

    EXPECT_EQ(KPCacheManage::getAppCacheSize(), 2000);
    EXPECT_EQ(KPCacheManage::cacheSize(), QStringLiteral("2.0 KB"));

    // The replies the response cache keeps go with it too, and so count.
    platform::ResponseCache::Entry entry;
    entry.response.statusCode = 200;
    entry.response.headers = {{"Content-Type", "application/json"}};
    entry.data = "{\"status\":200,\"data\":\"" + QByteArray(84 * 1024, 'r') + "\"}";
    platform::ResponseCache::shared().storeCachedResponse(QUrl(QStringLiteral("http://127.0.0.1:9/v3/channel/")),
                                                          entry);
    // The file holds more than the body, so the size is checked within bounds. The body is 86040
    // bytes, which puts the total at 88040 or more and leaves less than 4096 bytes for whatever is
    // stored with it.
    const qint64 withReplies = KPCacheManage::getAppCacheSize();
    EXPECT_GE(withReplies, 2000 + entry.data.size());
    EXPECT_LT(withReplies, 2000 + entry.data.size() + 4096);

    KPCacheManage::clearAPPCache();
    EXPECT_EQ(KPCacheManage::getAppCacheSize(), 0);
    EXPECT_EQ(KPCacheManage::cacheSize(), QString());
    // The image folder itself survives clearing, and so does the link's target: the link is
    // removed without being followed.
    EXPECT_TRUE(QFileInfo(images).isDir());
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// A damaged reply of the response cache is a miss, said in the log and set aside; its
// copy counts in the cache's size until the cache is cleared, which removes it.
TEST_F(KPCacheManageTest, DamagedRepliesSetAsideCountInTheSizeAndGoWithTheCache)
{
    // Each damage function gets the intact file's bytes and returns what is written in their
    // place.
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray& entry)> damage;
    } cases[] = {
        {"random bytes",
         [](const QByteArray&) {
             QByteArray bytes(700, Qt::Uninitialized);
             for (char& byte : bytes)
                 byte = char(QRandomGenerator::global()->bounded(256));
             return bytes;
         }},
        {"empty", [](const QByteArray&) { return QByteArray(); }},
        {"cut short in its reply", [](const QByteArray& entry) { return entry.chopped(40); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The difference of addresses is the case's index, 0 to 2, so each case has an address of
        // its own. It works because c is a reference into the array, not a copy.
        const QUrl url(QStringLiteral("http://127.0.0.1:9/v3/entry/?n=%1").arg(&c - cases));
        const QByteArray body = "{\"status\":200,\"data\":\"" + QByteArray(300, 'r') + "\"}";
        platform::ResponseCache::Entry entry;
        entry.response.statusCode = 200;
        entry.response.headers = {{"Content-Type", "application/json"}};
        entry.data = body;
        platform::ResponseCache::shared().storeCachedResponse(url, entry);
        // Starts a new launch, so that the lookup below cannot be answered from what the earlier
        // one held in memory.
        relaunch();
        const QString folder = platform::ResponseCache::shared().folder();
        QString path;
        QByteArray whole;
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        // The file is found by its content, since the test does not know how the cache names it.
        // The search stops at the first match, which leaves that file's bytes in whole for the
        // damage function.
        while (files.hasNext() && path.isEmpty()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && (whole = file.readAll()).contains(body))
                path = file.fileName();
        }
        ASSERT_FALSE(path.isEmpty());
        const QByteArray damaged = c.damage(whole);
        {
            // The inner block closes the file, so the damaged bytes are on disk before the cache
            // looks for the entry.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
        }
        testsupport::LogCapture log;
        EXPECT_FALSE(platform::ResponseCache::shared().cachedResponse(url).has_value());
        EXPECT_TRUE(log.text().contains(path + QStringLiteral(" is damaged"))) << log.text().toStdString();
        // The copy stays beside the original under the same name plus ".damaged-" and a varying
        // ending, hence the wildcard.
        const QStringList copies =
            QDir(QFileInfo(path).path()).entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")});
        ASSERT_EQ(copies.size(), 1);
        // An exact match means the damaged bytes count once: 700 for the random case. For the
        // empty case the size is 0 either way, so there the count of copies above is what shows
        // that a copy was made.
        EXPECT_EQ(KPCacheManage::getAppCacheSize(), damaged.size());

        KPCacheManage::clearAPPCache();
        EXPECT_EQ(KPCacheManage::getAppCacheSize(), 0);
        // Looks for files as well as size, because an empty copy left behind would still measure
        // 0.
        QDirIterator left(folder, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
    }
}

TEST_F(KPCacheManageTest, ClearingAFolderLeavesItEmptyInPlace)
{
    KPCacheManage& cache = KPCacheManage::shareInstance();
    writeFile(cache.searchHistoryPath() + QStringLiteral("/searchRecord.plist"), 10);
    writeFile(cache.searchHistoryPath() + QStringLiteral("/old/x"), 10);
    KPCacheManage::clearSearchRecordCache();
    EXPECT_TRUE(QFileInfo(cache.searchHistoryPath()).isDir());
    // Hidden entries are included, so a leftover dot file would also fail the check.
    EXPECT_TRUE(QDir(cache.searchHistoryPath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    const QString watching = cache.watchingRecordPath();
    writeFile(watching + QStringLiteral("/watchingRecord.plist"), 10);
    writeFile(watching + QStringLiteral("/syncAddRecord.plist"), 10);
    // This file lies directly above the watching folder, so the name "../RetrievalCondition.plist"
    // used below points at a file that really exists and could be lost.
    writeFile(cache.devicePath() + QStringLiteral("/RetrievalCondition.plist"), 10);
    KPCacheManage::clearWatchingRecordCache(QStringLiteral("watchingRecord.plist"));
    KPCacheManage::clearWatchingRecordCache(QStringLiteral("missing.plist"));
    // Only a plain name inside the folder is removed.
    KPCacheManage::clearWatchingRecordCache(QStringLiteral("../RetrievalCondition.plist"));
    EXPECT_FALSE(QFileInfo::exists(watching + QStringLiteral("/watchingRecord.plist")));
    EXPECT_TRUE(QFileInfo::exists(watching + QStringLiteral("/syncAddRecord.plist")));
    EXPECT_TRUE(QFileInfo::exists(cache.devicePath() + QStringLiteral("/RetrievalCondition.plist")));

    // With the folder itself gone, clearing a single file still has to bring the folder back.
    QDir(watching).removeRecursively();
    KPCacheManage::clearWatchingRecordCache(QStringLiteral("watchingRecord.plist"));
    EXPECT_TRUE(QFileInfo(watching).isDir());

    // Without a file name, clearWatchingRecordCache empties the whole folder. The download and
    // favorite folders have not been asked for in this test, so their clearing has to cope with
    // that, and the favorite folder must exist afterwards.
    writeFile(watching + QStringLiteral("/again"), 1);
    KPCacheManage::clearDownloadCache();
    KPCacheManage::clearDownloadRecordCache();
    KPCacheManage::clearWatchingRecordCache();
    KPCacheManage::clearFavoriteRecordCache();
    EXPECT_TRUE(QDir(watching).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QFileInfo(cache.favoriteRecordPath()).isDir());
}

TEST_F(KPCacheManageTest, CreateDirectoryPath)
{
    // An empty path is refused. Otherwise the result tells whether the folder is there afterwards:
    // missing parents are created, and a folder that already exists also gives true.
    EXPECT_FALSE(KPCacheManage::createDirectoryPath(QString()));
    const QString nested = platform::Paths::temporaryFolder() + QStringLiteral("/a/b/c");
    EXPECT_TRUE(KPCacheManage::createDirectoryPath(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(KPCacheManage::createDirectoryPath(nested));
    // A file in the way cannot become a folder.
    const QString file = platform::Paths::temporaryFolder() + QStringLiteral("/plain");
    writeFile(file, 1);
    EXPECT_FALSE(KPCacheManage::createDirectoryPath(file + QStringLiteral("/sub")));
}

}  // namespace
