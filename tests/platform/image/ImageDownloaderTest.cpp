#include "album/KPStagephotoModel.h"
#include "platform/image/ImageDownloader.h"
#include "platform/image/ImageLoadSlots.h"
#include "platform/image/PictureCheck.h"
#include "platform/image/ScaledPng.h"
#include "platform/net/NetworkSession.h"
#include "service/KPUtility.h"
#include "tests/support/HostileServer.h"
#include "tests/support/PngWriter.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::ImageCacheType;
using platform::ImageDownloader;
namespace ImageOption = platform::ImageOption;

struct Result {
    QImage image;
    platform::Error error;
    ImageCacheType cacheType = ImageCacheType::None;
    bool finished = false;
    QUrl url;
};

// Collects every call of a completion block; shared so that a late call after the
// test's end cannot write into freed memory.
struct Recorder {
    std::shared_ptr<std::vector<Result>> calls = std::make_shared<std::vector<Result>>();

    [[nodiscard]] ImageDownloader::Completion completion() const
    {
        return [calls = calls](const QImage& image, const platform::Error& error, ImageCacheType type, bool finished,
                               const QUrl& url) { calls->push_back({image, error, type, finished, url}); };
    }
    [[nodiscard]] int finals() const
    {
        int n = 0;
        for (const Result& r : *calls)
            n += r.finished ? 1 : 0;
        return n;
    }
    [[nodiscard]] const Result& last() const { return calls->back(); }
    [[nodiscard]] bool waitForFinal(int ms = 5000) const
    {
        return testsupport::waitUntil([this] { return finals() > 0; }, ms);
    }
};

class ImageDownloaderTest : public testsupport::StandInTest {
protected:
    static QString path(const QString& file) { return QStringLiteral("/pictures/") + file; }
    static QUrl url(const QString& file, const QString& query = {})
    {
        return QUrl(standIn().httpUrl(path(file)) + (query.isEmpty() ? QString() : QLatin1Char('?') + query));
    }
    static int requests(const QString& file) { return standIn().requestCount(path(file)); }

    static Result fetch(const QUrl& u, unsigned options = 0)
    {
        Recorder recorder;
        ImageDownloader::shared().download(u, options, {}, recorder.completion());
        EXPECT_TRUE(recorder.waitForFinal());
        EXPECT_EQ(recorder.finals(), 1);
        return recorder.calls->empty() ? Result{} : recorder.last();
    }
};

TEST_F(ImageDownloaderTest, NetworkPictureIsDecodedAndThenServedFromMemoryWithoutARequest)
{
    const QUrl u = url(QStringLiteral("poster_40x30.png"));
    const Result first = fetch(u);
    ASSERT_FALSE(first.image.isNull()) << first.error.localizedDescription().toStdString();
    EXPECT_TRUE(first.error.isNull());
    EXPECT_EQ(first.cacheType, ImageCacheType::None);
    EXPECT_EQ(first.image.size(), QSize(40, 30));
    EXPECT_EQ(first.url, u);
    EXPECT_EQ(requests(QStringLiteral("poster_40x30.png")), 1);

    // A memory hit is handed over before download() returns.
    Recorder recorder;
    ImageDownloader::shared().download(u, 0, {}, recorder.completion());
    ASSERT_EQ(recorder.calls->size(), 1u);
    EXPECT_EQ(recorder.last().cacheType, ImageCacheType::Memory);
    EXPECT_TRUE(recorder.last().finished);
    EXPECT_EQ(recorder.last().image, first.image);
    testsupport::spin(50);
    EXPECT_EQ(recorder.calls->size(), 1u);
    EXPECT_EQ(requests(QStringLiteral("poster_40x30.png")), 1);
}

TEST_F(ImageDownloaderTest, DiskCacheSurvivesARelaunchAndSharesItsFilesWithTheCacheReaders)
{
    const QString file = QStringLiteral("still_64x48.jpg");
    const QUrl u = url(file);
    const Result first = fetch(u);
    ASSERT_FALSE(first.image.isNull());

    // The same layout the settings page measures and the share sheet reads.
    const QString key = ImageDownloader::cacheKeyForURL(u);
    const QString expectedPath = KPUtility::imageDiskCacheFolder() + QLatin1Char('/') +
                                 QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(ImageDownloader::shared().imageCache().diskCachePathForKey(key), expectedPath);
    EXPECT_TRUE(QFileInfo::exists(expectedPath));
    // What the viewer looked at is theirs alone.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(expectedPath).permissions() & others, QFile::Permissions());
    const QByteArray bytes = KPUtility::imageWithURLStr(u.toString());
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8")) << "the file keeps the bytes as served";

    relaunch();
    const Result second = fetch(u);
    ASSERT_FALSE(second.image.isNull());
    EXPECT_EQ(second.cacheType, ImageCacheType::Disk);
    EXPECT_EQ(second.image.size(), QSize(64, 48));
    EXPECT_EQ(requests(file), 1);
    // Read from disk once, then from memory.
    EXPECT_EQ(fetch(u).cacheType, ImageCacheType::Memory);
}

TEST_F(ImageDownloaderTest, DamagedDiskFileIsAMissThatIsRemovedAndFetchedAgain)
{
    const QString file = QStringLiteral("damaged_32x32.png");
    const QUrl u = url(file);
    ASSERT_FALSE(fetch(u).image.isNull());
    const QString key = ImageDownloader::cacheKeyForURL(u);
    const QString diskPath = ImageDownloader::shared().imageCache().diskCachePathForKey(key);

    for (const QByteArray& damage : {QByteArray("\x89PNG\r\n\x1a\n broken"), QByteArray("not a picture"), QByteArray()}) {
        SCOPED_TRACE(damage.toStdString());
        relaunch();
        {
            QFile out(diskPath);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(damage);
        }
        // The synchronous lookup gives nothing and drops the file.
        EXPECT_TRUE(ImageDownloader::shared().cachedImageForKey(key).isNull());
        EXPECT_FALSE(QFileInfo::exists(diskPath));
    }

    relaunch();
    {
        QFile out(diskPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("garbage");
    }
    const int before = requests(file);
    const Result again = fetch(u);
    ASSERT_FALSE(again.image.isNull());
    EXPECT_EQ(again.cacheType, ImageCacheType::None);
    EXPECT_EQ(requests(file), before + 1);
    QImageReader reader(diskPath);
    EXPECT_EQ(reader.size(), QSize(32, 32)) << "the damaged file was replaced by the fetched picture";
}

TEST_F(ImageDownloaderTest, CancelledOperationCallsNothingAndStopsTheTransfer)
{
    const QString file = QStringLiteral("cancelled_20x20.png");
    Recorder recorder;
    int progressCalls = 0;
    auto operation = ImageDownloader::shared().download(
        url(file, QStringLiteral("delay=300")), 0, [&progressCalls](qint64, qint64) { ++progressCalls; },
        recorder.completion());
    ASSERT_TRUE(testsupport::waitUntil([&] { return requests(file) == 1; }));
    operation->cancel();
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_FALSE(operation->isFinished());
    EXPECT_EQ(ImageDownloader::shared().activeTaskCount(), 0);
    testsupport::spin(500);
    EXPECT_TRUE(recorder.calls->empty());
    EXPECT_EQ(progressCalls, 0);

    // A cancel before the disk read ends is as silent, and a second cancel is harmless.
    Recorder early;
    auto second = ImageDownloader::shared().download(url(QStringLiteral("early_20x20.png")), 0, {}, early.completion());
    second->cancel();
    second->cancel();
    testsupport::spin(300);
    EXPECT_TRUE(early.calls->empty());
    EXPECT_EQ(requests(QStringLiteral("early_20x20.png")), 0);
}

TEST_F(ImageDownloaderTest, RelaunchDuringATransferDropsItSilently)
{
    const QString file = QStringLiteral("relaunch_20x20.png");
    Recorder recorder;
    ImageDownloader::shared().download(url(file, QStringLiteral("delay=200")), 0, {}, recorder.completion());
    ASSERT_TRUE(testsupport::waitUntil([&] { return requests(file) == 1; }));
    relaunch();
    testsupport::spin(400);
    EXPECT_TRUE(recorder.calls->empty());
    EXPECT_FALSE(ImageDownloader::shared().imageCache().diskImageExists(
        ImageDownloader::cacheKeyForURL(url(file, QStringLiteral("delay=200")))));
}

TEST_F(ImageDownloaderTest, FailedUrlIsNotAskedForAgainUnlessTheRetryOptionIsGiven)
{
    struct Case {
        QString file;
        QString query;
        QString domain;
        int code;
        int status;
    };
    const QString url_ = QString::fromLatin1(platform::ErrorDomain::kURL);
    const QString image = QString::fromLatin1(platform::ImageError::kDomain);
    const Case cases[] = {
        {QStringLiteral("missing_20x20.png"), QStringLiteral("status=404"), url_, platform::URLError::kBadServerResponse, 404},
        {QStringLiteral("failing_20x20.jpg"), QStringLiteral("status=500"), url_, platform::URLError::kBadServerResponse, 500},
        {QStringLiteral("broken_20x20.png"), QStringLiteral("broken=1"), image, platform::ImageError::kUndecodable, 0},
        {QStringLiteral("huge_900x900.png"), QString(), url_, platform::URLError::kDataLengthExceedsMaximum, 0},
    };
    // Small pictures fit; the large one is over the maximum.
    ImageDownloader::shared().setMaximumPictureLength(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QUrl u = url(c.file, c.query);
        const Result first = fetch(u);
        EXPECT_TRUE(first.image.isNull());
        EXPECT_EQ(first.error.domain(), c.domain);
        EXPECT_EQ(first.error.code(), c.code);
        if (c.status) {
            EXPECT_EQ(first.error.value(QString::fromLatin1(platform::ErrorKey::kStatusCode)).toInt(), c.status);
        }
        EXPECT_TRUE(ImageDownloader::shared().isFailedURL(u));
        EXPECT_FALSE(QFileInfo::exists(
            ImageDownloader::shared().imageCache().diskCachePathForKey(ImageDownloader::cacheKeyForURL(u))));

        const Result again = fetch(u);
        EXPECT_EQ(again.error.domain(), image);
        EXPECT_EQ(again.error.code(), platform::ImageError::kFailedBefore);
        EXPECT_EQ(requests(c.file), 1);

        const Result retried = fetch(u, ImageOption::kRetryFailed);
        EXPECT_EQ(retried.error.code(), c.code);
        EXPECT_EQ(requests(c.file), 2);
    }
}

TEST_F(ImageDownloaderTest, FailuresWithoutAnAnswerAreRetriedAndUnusableUrlsNeverReachTheNetwork)
{
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/pictures/x_10x10.png").arg(testsupport::StandIn::unusedPort()));
    const Result first = fetch(refused);
    EXPECT_EQ(first.error.code(), platform::URLError::kCannotConnectToHost);
    EXPECT_FALSE(ImageDownloader::shared().isFailedURL(refused));
    EXPECT_EQ(fetch(refused).error.code(), platform::URLError::kCannotConnectToHost);

    ImageDownloader::shared().setDownloadTimeout(0.2);
    const QString slow = QStringLiteral("slow_10x10.png");
    const Result timedOut = fetch(url(slow, QStringLiteral("delay=2000")));
    EXPECT_EQ(timedOut.error.code(), platform::URLError::kTimedOut);
    EXPECT_FALSE(ImageDownloader::shared().isFailedURL(url(slow, QStringLiteral("delay=2000"))));

    struct Case {
        QUrl url;
        int code;
    };
    const Case cases[] = {
        {QUrl(), platform::URLError::kBadURL},
        {QUrl(QStringLiteral("ftp://127.0.0.1/pictures/a_10x10.png")), platform::URLError::kUnsupportedURL},
        {QUrl(QStringLiteral("file:///etc/passwd")), platform::URLError::kUnsupportedURL},
        {QUrl(QStringLiteral("http:///pictures/a_10x10.png")), platform::URLError::kBadURL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        Recorder recorder;
        ImageDownloader::shared().download(c.url, 0, {}, recorder.completion());
        EXPECT_TRUE(recorder.calls->empty()) << "failures are reported later, never inside download()";
        ASSERT_TRUE(recorder.waitForFinal());
        EXPECT_EQ(recorder.last().error.code(), c.code);
        EXPECT_EQ(recorder.last().error.domain(), QString::fromLatin1(platform::ErrorDomain::kURL));
    }
}

TEST_F(ImageDownloaderTest, ADrippedPictureEndsAtItsDeadline)
{
    QImage picture(48, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 5, y * 5, (x * y) % 256));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                            + QByteArray::number(png.data().size()) + "\r\n\r\n";
    testsupport::HostileServer server;
    // A byte every 20 ms: seconds for the picture, each byte well within the time
    // without progress.
    server.replies = {{head + png.data(), true, 1, 20, head.size()}};
    ImageDownloader::shared().setDownloadTimeout(0.5);
    ImageDownloader::shared().setDownloadDeadline(1.0);
    const QUrl u(server.url(QStringLiteral("/pictures/dripped_48x48.png")));
    const Result dripped = fetch(u);
    EXPECT_TRUE(dripped.image.isNull());
    EXPECT_EQ(dripped.error.code(), platform::URLError::kTimedOut);
    EXPECT_EQ(dripped.error.value(QString::fromLatin1(platform::ErrorKey::kTimeLimit)).toString(),
              QStringLiteral("resource"));
    // No answer came: it is asked for again when next wanted.
    EXPECT_FALSE(ImageDownloader::shared().isFailedURL(u));
}

TEST_F(ImageDownloaderTest, APictureOverHttpsLeavesTheTrustToAWorker)
{
    // A fresh launch: the session has no trust yet.
    relaunch();
    const QUrl u(standIn().httpsUrl(path(QStringLiteral("secure_20x20.png"))));
    Recorder recorder;
    ImageDownloader::shared().download(u, ImageOption::kRefreshCached, {}, recorder.completion());
    QObject context;
    bool built = false;
    platform::NetworkSession::shared().withTrust(&context, [&](const QSslConfiguration&) { built = true; });
    EXPECT_FALSE(built) << "the trust was built on the main thread";
    ASSERT_TRUE(recorder.waitForFinal());
    EXPECT_EQ(recorder.last().image.size(), QSize(20, 20));
    EXPECT_TRUE(built);
}

TEST_F(ImageDownloaderTest, ConcurrentRequestsForOnePictureShareOneTransfer)
{
    const QString file = QStringLiteral("shared_50x50.png");
    const QUrl u = url(file, QStringLiteral("delay=200"));
    Recorder a, b, c;
    ImageDownloader& downloader = ImageDownloader::shared();
    downloader.download(u, 0, {}, a.completion());
    auto opB = downloader.download(u, 0, {}, b.completion());
    downloader.download(u, 0, {}, c.completion());
    EXPECT_EQ(downloader.activeTaskCount(), 1);
    opB->cancel();  // one leaving does not stop the others
    ASSERT_TRUE(a.waitForFinal());
    ASSERT_TRUE(c.waitForFinal());
    EXPECT_EQ(a.finals(), 1);
    EXPECT_EQ(c.finals(), 1);
    EXPECT_TRUE(b.calls->empty());
    EXPECT_EQ(a.last().image.size(), QSize(50, 50));
    EXPECT_EQ(a.last().image, c.last().image);
    EXPECT_EQ(a.last().cacheType, ImageCacheType::None);
    EXPECT_EQ(requests(file), 1);
    EXPECT_EQ(downloader.activeTaskCount(), 0);
}

TEST_F(ImageDownloaderTest, ProgressReportsReceivedAndExpectedBytesBeforeTheCompletion)
{
    const QString file = QStringLiteral("progress_300x200.png");
    std::vector<std::pair<qint64, qint64>> reports;
    Recorder recorder;
    ImageDownloader::shared().download(
        url(file), 0,
        [&](qint64 received, qint64 expected) {
            EXPECT_EQ(recorder.finals(), 0);
            reports.emplace_back(received, expected);
        },
        recorder.completion());
    ASSERT_TRUE(recorder.waitForFinal());
    ASSERT_FALSE(reports.empty());
    const qint64 size = KPUtility::imageWithURLStr(url(file).toString()).size();
    EXPECT_GT(size, 0);
    EXPECT_EQ(reports.back().first, size);
    EXPECT_EQ(reports.back().second, size);
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
}

TEST_F(ImageDownloaderTest, OptionsRefreshTheCacheKeepPicturesInMemoryOnlyAndReadTheScaleFromTheName)
{
    ImageDownloader& downloader = ImageDownloader::shared();
    const QString file = QStringLiteral("refresh_30x30.png");
    ASSERT_FALSE(fetch(url(file)).image.isNull());
    const Result refreshed = fetch(url(file), ImageOption::kRefreshCached);
    EXPECT_EQ(refreshed.cacheType, ImageCacheType::None);
    EXPECT_EQ(requests(file), 2);

    const QUrl memoryOnly = url(QStringLiteral("memory-only_30x30.png"));
    ASSERT_FALSE(fetch(memoryOnly, ImageOption::kCacheMemoryOnly).image.isNull());
    const QString key = ImageDownloader::cacheKeyForURL(memoryOnly);
    EXPECT_FALSE(downloader.imageCache().diskImageExists(key));
    EXPECT_FALSE(downloader.imageCache().imageFromMemoryCacheForKey(key).isNull());

    const Result retina = fetch(url(QStringLiteral("icon_60x40@2x.png")));
    EXPECT_EQ(retina.image.size(), QSize(60, 40));
    EXPECT_DOUBLE_EQ(retina.image.devicePixelRatio(), 2.0);
    EXPECT_DOUBLE_EQ(fetch(url(QStringLiteral("icon_60x40.png"))).image.devicePixelRatio(), 1.0);
}

TEST_F(ImageDownloaderTest, ProgressiveDownloadHandsOverPartialPicturesBeforeTheWholeOne)
{
    const QString file = QStringLiteral("progressive_400x600.jpg");
    Recorder recorder;
    ImageDownloader::shared().download(url(file, QStringLiteral("chunk=400")), ImageOption::kProgressiveDownload, {},
                                       recorder.completion());
    ASSERT_TRUE(recorder.waitForFinal());
    ASSERT_GE(recorder.calls->size(), 2u) << "a partial picture came while half the bytes were there";
    EXPECT_FALSE(recorder.calls->front().finished);
    EXPECT_FALSE(recorder.calls->front().image.isNull());
    EXPECT_EQ(recorder.finals(), 1);
    EXPECT_TRUE(recorder.last().finished);
    EXPECT_EQ(recorder.last().image.size(), QSize(400, 600));

    // Without the option only the whole picture comes.
    Recorder plain;
    ImageDownloader::shared().download(url(QStringLiteral("plain_400x600.jpg"), QStringLiteral("chunk=200")), 0, {},
                                       plain.completion());
    ASSERT_TRUE(plain.waitForFinal());
    EXPECT_EQ(plain.calls->size(), 1u);
}

TEST(ImageCacheTest, MemoryCacheKeepsItsCostUnderTheLimitDroppingTheLeastRecentlyUsed)
{
    platform::ImageCache cache(QStringLiteral("/nonexistent-folder-for-memory-only"));
    QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied);  // 40 000 bytes
    picture.fill(Qt::red);
    cache.setMaxMemoryCost(100000);
    cache.storeImageInMemory(picture, QStringLiteral("a"));
    cache.storeImageInMemory(picture.copy(), QStringLiteral("b"));
    EXPECT_FALSE(cache.imageFromMemoryCacheForKey(QStringLiteral("a")).isNull());  // a is now the most recent
    cache.storeImageInMemory(picture.copy(), QStringLiteral("c"));
    EXPECT_LE(cache.memoryCost(), 100000);
    EXPECT_EQ(cache.memoryCount(), 2);
    EXPECT_TRUE(cache.imageFromMemoryCacheForKey(QStringLiteral("b")).isNull());
    EXPECT_FALSE(cache.imageFromMemoryCacheForKey(QStringLiteral("a")).isNull());

    // A picture larger than the whole limit is not kept and evicts nothing.
    cache.storeImageInMemory(QImage(400, 400, QImage::Format_ARGB32_Premultiplied), QStringLiteral("huge"));
    EXPECT_TRUE(cache.imageFromMemoryCacheForKey(QStringLiteral("huge")).isNull());
    EXPECT_EQ(cache.memoryCount(), 2);

    cache.removeImageFromMemoryForKey(QStringLiteral("a"));
    EXPECT_TRUE(cache.imageFromMemoryCacheForKey(QStringLiteral("a")).isNull());
    cache.clearMemory();
    EXPECT_EQ(cache.memoryCost(), 0);
}

// A PNG or a JPEG is whole when its bytes reach its end through sound chunks or
// segments and scans; a cut anywhere, or a PNG chunk whose check sum fails, is not.
// Bytes after a JPEG's end, which its decoder passes over, and other formats do not
// count.
TEST(PictureCheckTest, APictureIsWholeOnlyWhenItsBytesReachItsEnd)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    }
    auto encode = [&](const char* format, bool progressive = false) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setText(QStringLiteral("Comment"), QStringLiteral("a picture of the test"));
        writer.setProgressiveScanWrite(progressive);
        EXPECT_TRUE(writer.write(picture));
        return buffer.data();
    };
    const QByteArray png = encode("png");
    const QByteArray jpeg = encode("jpeg");
    const QByteArray progressive = encode("jpeg", true);
    auto flipped = [](QByteArray bytes, qsizetype at) {
        bytes[at] = char(bytes.at(at) ^ 0x10);
        return bytes;
    };
    const qsizetype text = png.indexOf("tEXt") + 8;
    const qsizetype data = png.indexOf("IDAT") + 40;
    ASSERT_GT(text, 8);
    ASSERT_GT(data, 40);
    const struct Case {
        const char* name;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"png", png, true},
        {"png cut in its data", png.left(png.size() / 2), false},
        {"png without its end chunk", png.left(png.size() - 12), false},
        {"png a byte short", png.left(png.size() - 1), false},
        {"png damaged in its data", flipped(png, data), false},
        {"png damaged in a text chunk", flipped(png, text), false},
        {"jpeg", jpeg, true},
        {"jpeg with bytes after its end", jpeg + QByteArray(100, 'x'), true},
        {"jpeg cut in its scan", jpeg.left(jpeg.size() / 2), false},
        {"jpeg without its end marker", jpeg.left(jpeg.size() - 2), false},
        {"jpeg cut in its header", jpeg.left(40), false},
        {"progressive jpeg", progressive, true},
        {"progressive jpeg cut", progressive.left(progressive.size() * 3 / 4), false},
        {"no picture", QByteArray("GIF89a and some bytes"), true},
    };
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(platform::PictureCheck::isWhole(buffer), c.whole) << c.name;
    }
}

TEST_F(ImageDownloaderTest, StillsLeaveTheMemoryCacheButStayOnDisk)
{
    const QUrl large = url(QStringLiteral("still-large_64x114.jpg"));
    const QUrl square = url(QStringLiteral("still-square_35x35.jpg"));
    ASSERT_FALSE(fetch(large).image.isNull());
    ASSERT_FALSE(fetch(square).image.isNull());
    KPStagephotoModel still;
    still.image_640x1136 = large.toString();
    still.image_350x350 = square.toString();
    KPStagephotoModel empty;
    KPStagephotoModel::removeMemoryFromArray({still, empty});

    platform::ImageCache& cache = ImageDownloader::shared().imageCache();
    EXPECT_TRUE(cache.imageFromMemoryCacheForKey(ImageDownloader::cacheKeyForURL(large)).isNull());
    EXPECT_FALSE(cache.imageFromMemoryCacheForKey(ImageDownloader::cacheKeyForURL(square)).isNull());
    EXPECT_EQ(fetch(large).cacheType, ImageCacheType::Disk);
}

TEST_F(ImageDownloaderTest, LoadSlotCancelsWhatItHeldAndTheOwnersEndCancelsEverything)
{
    ImageDownloader& downloader = ImageDownloader::shared();
    const QString key = QStringLiteral("UIImageViewImageLoad");
    auto owner = std::make_unique<QObject>();
    Recorder first, second, third;
    auto op1 = downloader.download(url(QStringLiteral("slot1_10x10.png"), QStringLiteral("delay=200")), 0, {},
                                   first.completion());
    platform::ImageLoadSlots::setOperation(owner.get(), key, op1);
    auto op2 = downloader.download(url(QStringLiteral("slot2_10x10.png"), QStringLiteral("delay=200")), 0, {},
                                   second.completion());
    platform::ImageLoadSlots::setOperation(owner.get(), key, op2);
    EXPECT_TRUE(op1->isCancelled());
    EXPECT_FALSE(op2->isCancelled());
    auto op3 = downloader.download(url(QStringLiteral("slot3_10x10.png"), QStringLiteral("delay=200")), 0, {},
                                   third.completion());
    platform::ImageLoadSlots::setOperations(owner.get(), QStringLiteral("UIImageViewAnimationImages"), {op3});
    EXPECT_EQ(platform::ImageLoadSlots::operations(owner.get(), key).size(), 1);

    platform::ImageLoadSlots::cancel(owner.get(), key);
    EXPECT_TRUE(op2->isCancelled());
    EXPECT_TRUE(platform::ImageLoadSlots::operations(owner.get(), key).isEmpty());
    EXPECT_FALSE(op3->isCancelled());
    owner.reset();
    EXPECT_TRUE(op3->isCancelled());
    testsupport::spin(400);
    EXPECT_TRUE(first.calls->empty());
    EXPECT_TRUE(second.calls->empty());
    EXPECT_TRUE(third.calls->empty());
}

}  // namespace

// The reference a scaled PNG is held to: Qt's decoder reads the file whole, and each
// pixel of the smaller picture is the average of the source pixels in its box,
// weighted by alpha (premultiplied).
QImage boxAverage(const QImage& whole, const QSize& size)
{
    const QImage source = whole.convertToFormat(QImage::Format_ARGB32);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    for (int oy = 0; oy < size.height(); ++oy) {
        for (int ox = 0; ox < size.width(); ++ox) {
            double r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int y = 0; y < source.height(); ++y) {
                if (qint64(y) * size.height() / source.height() != oy)
                    continue;
                for (int x = 0; x < source.width(); ++x) {
                    if (qint64(x) * size.width() / source.width() != ox)
                        continue;
                    const QRgb p = source.pixel(x, y);
                    r += qRed(p) * qAlpha(p) / 255.0;
                    g += qGreen(p) * qAlpha(p) / 255.0;
                    b += qBlue(p) * qAlpha(p) / 255.0;
                    a += qAlpha(p);
                    n += 1;
                }
            }
            auto mean = [n](double sum) { return int(sum / n + 0.5); };
            reinterpret_cast<QRgb*>(out.scanLine(oy))[ox] = qRgba(mean(r), mean(g), mean(b), mean(a));
        }
    }
    return out;
}

// The largest difference of a channel between two pictures of one size, premultiplied.
int largestDifference(const QImage& one, const QImage& other)
{
    const QImage a = one.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = other.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
            const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
            most = std::max({most, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                             std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

// Every kind of PNG, interlaced or not, read scaled as its rows come is the average of
// the whole picture's boxes: grey of 1 to 16 bits, grey with alpha, RGB and RGBA of 8
// and 16 bits, palettes of 1 to 8 bits, with alpha or without, and a transparent
// colour; at sizes where some of the interlaced passes are empty.
TEST(ScaledPngTest, EveryKindReadScaledIsTheAverageOfTheWholePicturesBoxes)
{
    using testsupport::PngKind;
    const QList<QRgb> colours{qRgb(200, 30, 40),   qRgb(20, 160, 60), qRgb(30, 40, 220),
                              qRgb(250, 250, 120), qRgb(0, 0, 0),     qRgb(255, 255, 255)};
    auto greys = [](int depth) {
        QList<QRgb> out;
        const int levels = std::min(1 << depth, 6);
        for (int i = 0; i < levels; ++i) {
            const int v = (i * ((1 << depth) - 1) / (levels - 1)) * 255 / ((1 << depth) - 1);
            out << qRgb(v, v, v);
        }
        return out;
    };
    QList<QRgb> translucent = colours;
    translucent[1] = qRgba(20, 160, 60, 128);
    translucent[3] = qRgba(250, 250, 120, 0);
    QList<QRgb> greyAlpha = greys(8);
    greyAlpha[2] = qRgba(qRed(greyAlpha[2]), qRed(greyAlpha[2]), qRed(greyAlpha[2]), 60);
    greyAlpha[4] = qRgba(0, 0, 0, 0);
    const struct Kind {
        const char* name;
        PngKind kind;
        QList<QRgb> colours;
        bool alpha;
    } kinds[] = {
        {"grey 1 bit", {PngKind::Grey, 1}, greys(1), false},
        {"grey 2 bits", {PngKind::Grey, 2}, greys(2), false},
        {"grey 4 bits", {PngKind::Grey, 4}, greys(4), false},
        {"grey", {PngKind::Grey, 8}, greys(8), false},
        {"grey 16 bits", {PngKind::Grey, 16}, greys(8), false},
        {"grey with a transparent grey", {PngKind::Grey, 8, false, {}, greys(8).at(1)}, greys(8), true},
        {"grey with alpha", {PngKind::GreyAlpha, 8}, greyAlpha, true},
        {"grey with alpha 16 bits", {PngKind::GreyAlpha, 16}, greyAlpha, true},
        {"rgb", {PngKind::Rgb, 8}, colours, false},
        {"rgb 16 bits", {PngKind::Rgb, 16}, colours, false},
        {"rgb with a transparent colour", {PngKind::Rgb, 8, false, {}, colours.at(2)}, colours, true},
        {"rgba", {PngKind::Rgba, 8}, translucent, true},
        {"rgba 16 bits", {PngKind::Rgba, 16}, translucent, true},
        {"palette 1 bit", {PngKind::Palette, 1, false, colours.mid(0, 2)}, colours.mid(0, 2), false},
        {"palette 2 bits", {PngKind::Palette, 2, false, colours.mid(0, 4)}, colours.mid(0, 4), false},
        {"palette 4 bits", {PngKind::Palette, 4, false, colours}, colours, false},
        {"palette", {PngKind::Palette, 8, false, colours}, colours, false},
        {"palette with alpha", {PngKind::Palette, 8, false, translucent}, translucent, true},
    };
    const struct Size {
        QSize from, to;
    } sizes[] = {{{1, 1}, {1, 1}}, {{3, 2}, {1, 1}}, {{9, 9}, {4, 4}}, {{17, 11}, {5, 3}},
                 {{8, 1}, {3, 1}}, {{1, 9}, {1, 2}}, {{5, 5}, {5, 5}}, {{64, 48}, {15, 11}}};
    QTemporaryDir folder;
    for (const Kind& k : kinds) {
        for (const bool interlaced : {false, true}) {
            PngKind kind = k.kind;
            kind.interlaced = interlaced;
            const QList<QRgb> palette = k.colours;
            testsupport::PngPattern pattern;
            pattern.pixel = [&palette](int x, int y) {
                return palette.at((x * 3 + y * 5 + (x * y) % 7) % int(palette.size()));
            };
            for (const Size& size : sizes) {
                const std::string what = std::string(k.name) + (interlaced ? ", interlaced, " : ", ")
                                         + std::to_string(size.from.width()) + "x" + std::to_string(size.from.height());
                const QString path = folder.filePath(QStringLiteral("picture.png"));
                ASSERT_TRUE(testsupport::writePng(path, size.from.width(), size.from.height(), kind, pattern)) << what;
                const QImage whole(path);
                ASSERT_FALSE(whole.isNull()) << what;
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                const QImage scaled = platform::ScaledPng::read(file, size.to);
                ASSERT_EQ(scaled.size(), size.to) << what;
                EXPECT_EQ(scaled.format(), k.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
                    << what;
                EXPECT_LE(largestDifference(scaled, boxAverage(whole, size.to)), 1) << what;
            }
        }
    }
}

// What a read would hold (a source row, the boxes and the result) is kept within the
// readers' allocation limit: a picture far larger than the limit reads at a small
// size, and a result that would pass the limit is refused. Bytes cut short or damaged,
// bytes that are no PNG and a size larger than the picture give nothing.
TEST(ScaledPngTest, AReadHoldsRowsWithinTheLimitAndRefusesWhatItCannotRead)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.png"));
    testsupport::PngKind interlaced{testsupport::PngKind::Rgba, 16, true};
    testsupport::PngPattern pattern;
    pattern.pixel = [](int x, int) { return x < 2000 ? qRgb(200, 30, 40) : qRgb(30, 40, 220); };
    pattern.rowKind = [](int) { return 0; };
    // 32 megabytes as 8-bit RGBA, 64 as it is stored.
    ASSERT_TRUE(testsupport::writePng(path, 4000, 2000, interlaced, pattern));
    const int was = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(2);
    auto read = [&](const QString& file, const QSize& size) {
        QFile device(file);
        EXPECT_TRUE(device.open(QIODevice::ReadOnly));
        return platform::ScaledPng::read(device, size);
    };
    const QImage small = read(path, QSize(200, 100));
    EXPECT_TRUE(read(path, QSize(1000, 500)).isNull()) << "4 megabytes of result over a limit of 2";
    QImageReader::setAllocationLimit(was);
    ASSERT_EQ(small.size(), QSize(200, 100));
    EXPECT_EQ(small.pixel(50, 50), qRgba(200, 30, 40, 255));
    EXPECT_EQ(small.pixel(150, 50), qRgba(30, 40, 220, 255));
    EXPECT_TRUE(read(path, QSize(4001, 2000)).isNull());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QByteArray damaged = bytes;
    const qsizetype data = bytes.indexOf("IDAT") + 30;
    damaged[data] = char(damaged.at(data) ^ 0x10);
    const struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"cut in its header", bytes.left(20)},
                 {"cut in its data", bytes.left(bytes.size() / 2)},
                 {"damaged in its data", damaged},
                 {"no picture", QByteArray("GIF89a and some bytes")},
                 {"empty", QByteArray()}};
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_TRUE(platform::ScaledPng::read(buffer, QSize(200, 100)).isNull()) << c.name;
    }
}
