#include "album/KPStagephotoModel.h"
#include "platform/image/ImageDownloader.h"
#include "platform/image/ImageLoadSlots.h"
#include "platform/image/PictureCheck.h"
#include "platform/image/ScaledBmp.h"
#include "platform/image/ScaledGif.h"
#include "platform/image/ScaledJpeg.h"
#include "platform/image/ScaledPng.h"
#include "platform/image/ScaledPnm.h"
#include "platform/net/NetworkSession.h"
#include "service/KPUtility.h"
#include "tests/support/HostileServer.h"
#include "tests/support/PngWriter.h"
#include "tests/support/RasterWriter.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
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

// The picture one of the picker's readers makes of bytes, at size.
QImage readBytes(QImage (*read)(QIODevice&, const QSize&), const QByteArray& bytes, const QSize& size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer, size);
}

// What the readers' kinds are read from and at: a pixel, one box, boxes of unequal
// sizes, one row and one column, and the picture's own size.
const struct ScaledSize {
    QSize from, to;
} kScaledSizes[] = {{{1, 1}, {1, 1}}, {{3, 2}, {1, 1}}, {{9, 9}, {4, 4}}, {{17, 11}, {5, 3}},
                    {{8, 1}, {3, 1}}, {{1, 9}, {1, 2}}, {{5, 5}, {5, 5}}, {{64, 48}, {15, 11}}};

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
            for (const ScaledSize& size : kScaledSizes) {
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
// size, one read at its own size holds only its result, and a result that would pass
// the limit is refused. Bytes cut short or damaged,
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
    // Read at its own size, an interlaced picture's rows go straight into the result (a
    // megabyte), never into boxes of the whole picture (eight).
    const QString own = folder.filePath(QStringLiteral("own.png"));
    testsupport::PngPattern stripes;
    stripes.pixel = [](int x, int y) { return qRgba(x % 256, y % 256, 90, 40 + (x + y) % 200); };
    ASSERT_TRUE(testsupport::writePng(own, 700, 350, {testsupport::PngKind::Rgba, 8, true}, stripes));
    const QImage whole = read(own, QSize(700, 350));
    QImageReader::setAllocationLimit(was);
    EXPECT_EQ(whole, QImage(own).convertToFormat(QImage::Format_ARGB32_Premultiplied));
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
    for (const Case& c : cases)
        EXPECT_TRUE(readBytes(platform::ScaledPng::read, c.bytes, QSize(200, 100)).isNull()) << c.name;
}

// Qt's decode of a picture with fields narrower than 8 bits shifts them up without
// filling the low bits (31 of 5 bits is 248): widened over the full range instead, as
// the streamed reader widens them. bits: red, green, blue and alpha, 8 where whole.
QImage widened(const QImage& whole, const std::array<int, 4>& bits)
{
    QImage out = whole.convertToFormat(QImage::Format_ARGB32);
    auto widen = [](int value, int n) {
        const int top = (1 << n) - 1;
        return n >= 8 ? value : ((value >> (8 - n)) * 255 + top / 2) / top;
    };
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(widen(qRed(p), bits[0]), widen(qGreen(p), bits[1]), widen(qBlue(p), bits[2]),
                            widen(qAlpha(p), bits[3]));
        }
    }
    return out;
}

// Each kind of BMP Qt's reader takes, read scaled as its rows or runs come, is the
// average of Qt's whole picture's boxes: 1, 4 and 8 bits with a palette (the oldest
// header's too, and a palette shorter than the depth), 16 bits plain and with bit
// fields, 24, 32 plain (its fourth byte unused) and with bit fields with and without
// alpha, bottom-up and top-down, each size of header Qt knows, and run-length coded
// at 4 and 8 bits with runs and indices as they are.
TEST(ScaledBmpTest, EveryKindReadScaledIsTheAverageOfTheWholePicturesBoxes)
{
    using testsupport::BmpKind;
    const QList<QRgb> colours{qRgb(200, 30, 40),   qRgba(20, 160, 60, 128), qRgb(30, 40, 220),
                              qRgb(250, 250, 120), qRgba(0, 0, 0, 0),       qRgb(255, 255, 255)};
    const QList<QRgb> opaque = testsupport::opaque(colours);
    const std::array<int, 4> whole{8, 8, 8, 8};
    const struct Kind {
        const char* name;
        BmpKind kind;
        // The colours drawn, and the widths of Qt's fields (8 where whole).
        QList<QRgb> colours;
        std::array<int, 4> bits;
    } kinds[] = {
        {"1 bit", {1, BmpKind::Rgb, opaque.mid(0, 2)}, opaque.mid(0, 2), whole},
        {"1 bit, oldest header", {1, BmpKind::Rgb, opaque.mid(0, 2), 12}, opaque.mid(0, 2), whole},
        {"4 bits", {4, BmpKind::Rgb, opaque}, opaque, whole},
        {"8 bits", {8, BmpKind::Rgb, opaque}, opaque, whole},
        {"8 bits, oldest header", {8, BmpKind::Rgb, opaque, 12}, opaque, whole},
        {"8 bits, top-down", {8, BmpKind::Rgb, opaque, 40, true}, opaque, whole},
        {"16 bits", {16}, opaque, {5, 5, 5, 8}},
        {"16 bits, 5-6-5 fields",
         BmpKind{16, BmpKind::Bitfields}.withMasks({0xf800, 0x07e0, 0x001f, 0}),
         opaque,
         {5, 6, 5, 8}},
        {"16 bits, 4-4-4-4 fields",
         BmpKind{16, BmpKind::Bitfields, {}, 108}.withMasks({0x0f00, 0x00f0, 0x000f, 0xf000}),
         colours,
         {4, 4, 4, 4}},
        {"24 bits", {24}, opaque, whole},
        {"24 bits, top-down", {24, BmpKind::Rgb, {}, 40, true}, opaque, whole},
        {"24 bits, oldest header", {24, BmpKind::Rgb, {}, 12}, opaque, whole},
        {"24 bits, OS/2 header", {24, BmpKind::Rgb, {}, 64}, opaque, whole},
        {"24 bits, fourth header", {24, BmpKind::Rgb, {}, 108}, opaque, whole},
        {"24 bits, fifth header", {24, BmpKind::Rgb, {}, 124}, opaque, whole},
        {"32 bits, fourth byte unused", {32}, colours, whole},
        {"32 bits, fields in blue-green-red order",
         BmpKind{32, BmpKind::Bitfields}.withMasks({0x0000ff, 0x00ff00, 0xff0000, 0}), colours, whole},
        {"32 bits, fields with alpha",
         BmpKind{32, BmpKind::Bitfields, {}, 124, true}.withMasks({0xff0000, 0xff00, 0xff, 0xff000000}), colours,
         whole},
        {"32 bits, plain with an alpha mask",
         BmpKind{32, BmpKind::Rgb, {}, 108}.withMasks({0xff0000, 0xff00, 0xff, 0xff000000}), colours, whole},
        {"run-length, 8 bits", {8, BmpKind::Rle8, opaque}, opaque, whole},
        {"run-length, 8 bits, top-down", {8, BmpKind::Rle8, opaque, 124, true}, opaque, whole},
        {"run-length, 4 bits", {4, BmpKind::Rle4, opaque}, opaque, whole},
    };
    QTemporaryDir folder;
    for (const Kind& k : kinds) {
        const QList<QRgb> palette = k.colours;
        // Runs of four of one colour between three that vary.
        testsupport::PngPattern pattern;
        pattern.pixel = [&palette](int x, int y) {
            const int n = int(palette.size());
            return x % 7 < 3 ? palette.at((x * 3 + y * 5 + (x * y) % 7) % n) : palette.at((y + x / 7) % n);
        };
        for (const ScaledSize& size : kScaledSizes) {
            const std::string what = std::string(k.name) + ", " + std::to_string(size.from.width()) + "x"
                                     + std::to_string(size.from.height());
            const QString path = folder.filePath(QStringLiteral("picture.bmp"));
            ASSERT_TRUE(testsupport::writeBmp(path, size.from.width(), size.from.height(), k.kind, pattern)) << what;
            const QImage whole(path);
            ASSERT_FALSE(whole.isNull()) << what;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QImage scaled = platform::ScaledBmp::read(file, size.to);
            ASSERT_EQ(scaled.size(), size.to) << what;
            EXPECT_EQ(scaled.hasAlphaChannel(), whole.hasAlphaChannel()) << what;
            EXPECT_LE(largestDifference(scaled, boxAverage(widened(whole, k.bits), size.to)), 1) << what;
        }
    }
}

// Run-length codes as writers use them, read at the picture's own size: a move right
// and down, the picture's end before its last rows, runs and indices as they are that
// pass the row's end, and a row without its end code. Whatever the codes do not reach
// is the palette's first colour; what passes a row's end is dropped.
TEST(ScaledBmpTest, RunLengthCodesFillWhatTheySkipWithTheFirstColour)
{
    using testsupport::BmpKind;
    const QList<QRgb> palette{qRgb(10, 10, 10), qRgb(200, 30, 40), qRgb(20, 160, 60), qRgb(30, 40, 220)};
    const auto hex = [](const char* codes) { return QByteArray::fromHex(codes); };
    const struct Case {
        const char* name;
        bool four;
        QByteArray codes;
        // The rows from the top, each a digit an index.
        QList<QByteArray> rows;
    } cases[] = {
        {"a run a row", false, hex("0501 0000 0502 0000 0503 0001"), {"33333", "22222", "11111"}},
        {"the end before the last rows", false, hex("0201 0001"), {"00000", "00000", "11000"}},
        {"a move right and down", false, hex("0101 00020201 0203 0001"), {"00000", "00033", "10000"}},
        {"a move right in the row", false, hex("0101 00020200 0203 0001"), {"00000", "00000", "10033"}},
        {"a move past the last row", false, hex("0101 00020009 0203"), {"00000", "00000", "10000"}},
        {"a run past the row's end", false, hex("0701 0000 0502 0000 0503 0001"), {"33333", "22222", "11111"}},
        {"indices past the end", false, hex("0007 0102030102030300 0000 0000 0503 0001"), {"33333", "00000", "12312"}},
        {"a row without its end", false, hex("0501 0502 0000 0503 0000 0001"), {"00000", "33333", "11111"}},
        {"no end after the last row", false, hex("0501 0000 0502 0000 0503 0000"), {"33333", "22222", "11111"}},
        {"an index past the palette", false, hex("0509 0000 0000 0000 0001"), {"00000", "00000", "99999"}},
        {"4 bits, alternating runs", true, hex("0512 0000 0523 0000 0531 0001"), {"31313", "23232", "12121"}},
        {"4 bits, indices as they are", true, hex("0005 12301000 0000 0000 0001"), {"00000", "00000", "12301"}},
    };
    for (const Case& c : cases) {
        const BmpKind kind(c.four ? 4 : 8, c.four ? BmpKind::Rle4 : BmpKind::Rle8, palette);
        const QByteArray bytes = testsupport::bmpHeaders(5, 3, kind, quint32(c.codes.size())) + c.codes;
        const QImage read = readBytes(platform::ScaledBmp::read, bytes, QSize(5, 3));
        ASSERT_EQ(read.size(), QSize(5, 3)) << c.name;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const int index = c.rows.at(y).at(x) - '0';
                const QRgb expected = palette.value(index, qRgb(0, 0, 0));
                EXPECT_EQ(read.pixel(x, y), expected) << c.name << " at " << x << "," << y;
            }
        }
    }
    // A picture of 900 megapixels that its codes leave to its first colour after one
    // pixel reads at once, box by box.
    const QByteArray codes = QByteArray::fromHex("0101 0001");
    const QByteArray vast =
        testsupport::bmpHeaders(30000, 30000, BmpKind(8, BmpKind::Rle8, palette), quint32(codes.size())) + codes;
    const QImage read = readBytes(platform::ScaledBmp::read, vast, QSize(157, 157));
    ASSERT_EQ(read.size(), QSize(157, 157));
    EXPECT_EQ(read.pixel(0, 156), palette.at(0));
    EXPECT_EQ(read.pixel(100, 100), palette.at(0));
}

// A BMP whose bytes are cut short or damaged, or whose header lies (a size its bytes
// cannot hold, a size no reader would take, an offset past its end, a palette longer
// than its depth, a kind Qt's reader does not take), gives nothing, and so does a read
// at a size larger than the picture.
TEST(ScaledBmpTest, DamagedOrLyingHeadersGiveNothing)
{
    using testsupport::BmpKind;
    const QList<QRgb> palette{qRgb(10, 10, 10), qRgb(200, 30, 40), qRgb(20, 160, 60), qRgb(30, 40, 220)};
    testsupport::PngPattern pattern;
    pattern.pixel = [&palette](int x, int y) { return palette.at((x / 3 + y) % 4); };
    QTemporaryDir folder;
    auto bytesOf = [&](const BmpKind& kind) {
        const QString path = folder.filePath(QStringLiteral("picture.bmp"));
        EXPECT_TRUE(testsupport::writeBmp(path, 40, 30, kind, pattern));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QByteArray plain = bytesOf(BmpKind(24));
    const QByteArray indexed = bytesOf(BmpKind(8, BmpKind::Rgb, palette));
    const QByteArray rle = bytesOf(BmpKind(8, BmpKind::Rle8, palette));
    auto with = [](QByteArray bytes, int at, quint32 value, int size = 4) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = char(value >> (8 * i));
        return bytes;
    };
    // Sanity: each reads whole.
    for (const QByteArray& bytes : {plain, indexed, rle})
        EXPECT_EQ(readBytes(platform::ScaledBmp::read, bytes, QSize(20, 15)).size(), QSize(20, 15));
    // The info header starts at 14: width at 18, height at 22, planes at 26, bits at
    // 28, compression at 30, colours used at 46; the pixels' offset is at 10.
    const struct Case {
        const char* name;
        QByteArray bytes;
        QSize size = QSize(20, 15);
    } cases[] = {
        {"empty", QByteArray()},
        {"no picture", QByteArray("GIF89a and some bytes")},
        {"cut in its header", plain.left(30)},
        {"cut in its palette", indexed.left(14 + 40 + 8)},
        {"cut in its rows", plain.left(plain.size() - 1)},
        {"run-length cut before its last rows", rle.left(rle.size() / 2)},
        {"wider than its bytes", with(plain, 18, 100000)},
        {"taller than its bytes", with(plain, 22, 0x7fffffff)},
        {"as wide as an int can say", with(with(plain, 18, 0x7fffffff), 22, 0x7fffffff)},
        {"run-length, larger than a gigapixel", with(with(rle, 18, 0x7fffffff), 22, 0x7fffffff)},
        {"no width", with(plain, 18, 0)},
        {"a negative width", with(plain, 18, quint32(-40))},
        {"no height", with(plain, 22, 0)},
        {"the least height", with(plain, 22, 0x80000000u)},
        {"two planes", with(plain, 26, 2, 2)},
        {"2 bits", with(plain, 28, 2, 2)},
        {"64 bits", with(plain, 28, 64, 2)},
        {"compressed as a JPEG", with(plain, 30, 4)},
        {"run-length at 24 bits", with(plain, 30, 1)},
        {"bit fields at 24 bits", with(plain, 30, 3)},
        {"4-bit run-length at 8 bits", with(rle, 30, 2)},
        {"a header of 41 bytes", with(plain, 14, 41)},
        {"its pixels past its end", with(plain, 10, quint32(plain.size()) + 10)},
        {"its pixels' offset at the end", with(plain, 10, quint32(plain.size()))},
        {"more colours than its depth has", with(indexed, 46, 300)},
        {"larger than the picture", plain, QSize(41, 30)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(readBytes(platform::ScaledBmp::read, c.bytes, c.size).isNull()) << c.name;
    // Fields whose bits are not one run.
    testsupport::BmpKind scattered(32, BmpKind::Bitfields, {}, 124);
    scattered.masks = {0xf0f000, 0xff00, 0xff, 0};
    EXPECT_TRUE(readBytes(platform::ScaledBmp::read, bytesOf(scattered), QSize(20, 15)).isNull());
}

// Each kind of PBM, PGM and PPM, binary and plain text, of 8 and 16 bits and of other
// largest values, read scaled as its rows come, is the average of Qt's whole picture's
// boxes; a plain bitmap's digits may stand without spaces, and a header may hold
// comments.
TEST(ScaledPnmTest, EveryKindReadScaledIsTheAverageOfTheWholePicturesBoxes)
{
    using testsupport::PnmKind;
    const QList<QRgb> colours{qRgb(200, 30, 40),   qRgb(20, 160, 60), qRgb(30, 40, 220),
                              qRgb(250, 250, 120), qRgb(0, 0, 0),     qRgb(255, 255, 255)};
    const struct Kind {
        const char* name;
        PnmKind kind;
    } kinds[] = {
        {"bitmap", {PnmKind::Bitmap}},
        {"plain bitmap", {PnmKind::Bitmap, true}},
        {"grey", {PnmKind::Grey}},
        {"grey of 16 bits", {PnmKind::Grey, false, 65535}},
        {"grey up to 1000", {PnmKind::Grey, false, 1000}},
        {"grey up to 15", {PnmKind::Grey, false, 15}},
        {"plain grey", {PnmKind::Grey, true}},
        {"plain grey of 16 bits", {PnmKind::Grey, true, 65535}},
        {"colour", {PnmKind::Colour}},
        {"colour of 16 bits", {PnmKind::Colour, false, 65535}},
        {"colour up to 100", {PnmKind::Colour, false, 100}},
        {"plain colour", {PnmKind::Colour, true}},
        {"plain colour up to 4000", {PnmKind::Colour, true, 4000}},
    };
    testsupport::PngPattern pattern;
    pattern.pixel = [&colours](int x, int y) { return colours.at((x * 3 + y * 5 + (x * y) % 7) % 6); };
    QTemporaryDir folder;
    for (const Kind& k : kinds) {
        for (const ScaledSize& size : kScaledSizes) {
            const std::string what = std::string(k.name) + ", " + std::to_string(size.from.width()) + "x"
                                     + std::to_string(size.from.height());
            const QString path = folder.filePath(QStringLiteral("picture.pnm"));
            ASSERT_TRUE(testsupport::writePnm(path, size.from.width(), size.from.height(), k.kind, pattern)) << what;
            const QImage whole(path);
            ASSERT_FALSE(whole.isNull()) << what;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QImage scaled = platform::ScaledPnm::read(file, size.to);
            ASSERT_EQ(scaled.size(), size.to) << what;
            EXPECT_EQ(scaled.format(), QImage::Format_RGB32) << what;
            EXPECT_LE(largestDifference(scaled, boxAverage(whole, size.to)), 1) << what;
        }
    }
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const struct Text {
        const char* name;
        QByteArray bytes;
        QList<QRgb> pixels;
    } texts[] = {
        {"digits without spaces", "P1\n3 2\n101\n010", {black, white, black, white, black, white}},
        {"comments",
         "P3 # made by hand\n2 # wide\n1\n# largest\n255\n255 0 0 # red\n0 0 255",
         {0xffff0000, 0xff0000ff}},
        {"a comment after the header", QByteArray("P6\n1 1\n255#\n") + QByteArray::fromHex("ff8000"), {0xffff8000}},
        {"samples above the largest", "P2\n2 1\n100\n100 999", {0xffffffff, 0xffffffff}},
    };
    for (const Text& t : texts) {
        QBuffer buffer;
        buffer.setData(t.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        buffer.seek(0);
        const QImage read = platform::ScaledPnm::read(buffer, size);
        ASSERT_EQ(read.width() * read.height(), t.pixels.size()) << t.name;
        for (int i = 0; i < int(t.pixels.size()); ++i)
            EXPECT_EQ(read.pixel(i % read.width(), i / read.width()), t.pixels.at(i)) << t.name << " " << i;
    }
}

// A PNM whose bytes are cut short or damaged, or whose header lies (a size its bytes
// cannot hold, a number no reader would take), gives nothing, and so does a read at a
// size larger than the picture.
TEST(ScaledPnmTest, DamagedOrLyingHeadersGiveNothing)
{
    const QByteArray colour = QByteArray("P6\n4 2\n255\n") + QByteArray(24, '\x80');
    const QByteArray wide = QByteArray("P6\n2 2\n65535\n") + QByteArray(24, '\x80');
    const struct Case {
        const char* name;
        QByteArray bytes;
        QSize size = QSize(2, 1);
    } cases[] = {
        {"empty", QByteArray()},
        {"no picture", QByteArray("GIF89a and some bytes")},
        {"an unknown kind", QByteArray("P7\nWIDTH 4\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nENDHDR\n") + QByteArray(24, 'x')},
        {"cut in its header", colour.left(6)},
        {"cut after its header", colour.left(11)},
        {"cut in its rows", colour.left(colour.size() - 1)},
        {"16 bits cut in its rows", wide.left(wide.size() - 1)},
        {"plain text cut short", QByteArray("P2\n4 2\n255\n1 2 3 4 5 6 7")},
        {"plain bitmap cut short", QByteArray("P1\n4 2\n1010 101")},
        {"wider than its bytes", QByteArray("P6\n400000 2\n255\n") + QByteArray(24, 'x')},
        {"taller than an int", QByteArray("P5\n4 99999999999\n255\n") + QByteArray(24, 'x')},
        {"no width", QByteArray("P6\n0 2\n255\n") + QByteArray(24, 'x')},
        {"a negative height", QByteArray("P6\n4 -2\n255\n") + QByteArray(24, 'x')},
        {"a largest value of 0", QByteArray("P6\n4 2\n0\n") + QByteArray(24, 'x')},
        {"a largest value over 16 bits", QByteArray("P6\n4 2\n70000\n") + QByteArray(48, 'x')},
        {"no space after the header", QByteArray("P6\n4 2\n255") + QByteArray(24, '\x20')},
        {"a letter in plain text", QByteArray("P2\n4 2\n255\n1 2 3 4 5 x 7 8")},
        {"a 2 in a plain bitmap", QByteArray("P1\n4 2\n1 0 1 0 1 2 1 0")},
        {"a sign in plain text", QByteArray("P2\n4 2\n255\n1 2 3 4 5 -6 7 8")},
        {"larger than the picture", colour, QSize(5, 2)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(readBytes(platform::ScaledPnm::read, c.bytes, c.size).isNull()) << c.name;
    EXPECT_EQ(readBytes(platform::ScaledPnm::read, colour, QSize(2, 1)).pixel(0, 0), qRgb(128, 128, 128));
}

// Every kind of JPEG read scaled as its rows come is near the average of the whole
// picture's boxes: baseline and progressive, colour and grey. Its decoder scales by
// eighths before the boxes, so a box holds the means of its blocks, within a few levels
// of its pixels' on these gentle slopes. Its colour profile is kept. Cut short, no
// JPEG, or asked larger than it is, it gives nothing.
TEST(ScaledJpegTest, EveryKindReadScaledIsNearTheAverageOfTheWholePicturesBoxes)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(40 + x, 200 - y, 60 + (x + y) / 4));
    picture.setColorSpace(QColorSpace::DisplayP3);
    const struct Kind {
        const char* name;
        bool progressive;
        QImage::Format format;
    } kinds[] = {
        {"baseline", false, QImage::Format_RGB32},
        {"progressive", true, QImage::Format_RGB32},
        {"grey", false, QImage::Format_Grayscale8},
    };
    const QList<QSize> sizes{{1, 1}, {7, 5}, {40, 30}, {53, 40}, {160, 120}};
    for (const Kind& k : kinds) {
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(95);
            writer.setProgressiveScanWrite(k.progressive);
            ASSERT_TRUE(writer.write(picture.convertToFormat(k.format))) << k.name;
        }
        const QImage whole = QImage::fromData(bytes, "JPEG");
        ASSERT_EQ(whole.size(), picture.size()) << k.name;
        for (const QSize& size : sizes) {
            const QImage scaled = readBytes(platform::ScaledJpeg::read, bytes, size);
            const std::string what = std::string(k.name) + ", at " + std::to_string(size.width());
            ASSERT_EQ(scaled.size(), size) << what;
            EXPECT_LE(largestDifference(scaled, boxAverage(whole, size)), 6) << what;
        }
        EXPECT_EQ(readBytes(platform::ScaledJpeg::read, bytes, QSize(40, 30)).colorSpace(), whole.colorSpace())
            << k.name;
        EXPECT_TRUE(readBytes(platform::ScaledJpeg::read, bytes.left(bytes.size() / 2), QSize(40, 30)).isNull())
            << k.name;
        EXPECT_TRUE(readBytes(platform::ScaledJpeg::read, bytes, QSize(161, 120)).isNull()) << k.name;
    }
    EXPECT_TRUE(readBytes(platform::ScaledJpeg::read, QByteArray("\xff\xd8 and no JPEG after"), QSize(4, 3)).isNull());
}

// Each layout of a GIF's first frame, read scaled as its rows come, is the average of the
// boxes of the picture Qt's reader shows: a frame filling the screen, one at its place
// inside it (what it leaves uncovered the screen's background colour, or clear where it
// has a transparent colour), one larger than the screen and cut at its edges, a local table over the
// global one, indices past the table, a transparent colour, four passes, codes that fill the table and keep it
// full, and the least code size.
TEST(ScaledGifTest, EveryLayoutReadScaledIsTheAverageOfTheFirstFrameQtShows)
{
    using testsupport::GifKind;
    const QList<QRgb> global{qRgb(200, 30, 40),   qRgb(20, 160, 60), qRgb(30, 40, 220),
                             qRgb(250, 250, 120), qRgb(0, 0, 0),     qRgb(255, 255, 255)};
    const QList<QRgb> local{qRgb(90, 10, 130), qRgb(240, 120, 10), qRgb(10, 200, 200)};
    // Runs of one index between indices that vary, and noise that fills the table.
    const auto runs = [](int colours) {
        return [colours](int x, int y) {
            return x % 7 < 3 ? (x * 3 + y * 5 + (x * y) % 7) % colours : (y + x / 7) % colours;
        };
    };
    const auto noise = [](int x, int y) { return int((quint32(x) * 2654435761u ^ quint32(y) * 40503u) >> 13) % 6; };
    const struct Kind {
        const char* name;
        GifKind kind;
        std::function<int(int, int)> index;
    } kinds[] = {
        {"the screen's size", {{40, 30}, {0, 0, 40, 30}, global, {}}, runs(6)},
        {"at its place inside the screen", {{40, 30}, {7, 5, 25, 17}, global, {}}, runs(6)},
        {"at its place, transparent", {{40, 30}, {7, 5, 25, 17}, global, {}, 2}, runs(6)},
        {"at its place, its background the third colour",
         {{40, 30}, {7, 5, 25, 17}, global, {}, -1, false, 8, 2},
         runs(6)},
        {"at its place, its background past the table",
         {{40, 30}, {7, 5, 25, 17}, global, {}, -1, false, 8, 9},
         runs(6)},
        {"indices past the table", {{40, 30}, {0, 0, 40, 30}, global, {}}, runs(10)},
        {"indices past the table, transparent", {{40, 30}, {0, 0, 40, 30}, global, {}, 1}, runs(10)},
        {"larger than the screen", {{40, 30}, {10, 8, 50, 40}, global, {}}, runs(6)},
        {"outside the screen", {{40, 30}, {45, 0, 10, 10}, global, {}}, runs(6)},
        {"a local table", {{40, 30}, {0, 0, 40, 30}, global, local}, runs(3)},
        {"a local table and no global one", {{40, 30}, {3, 2, 30, 25}, {}, local}, runs(3)},
        {"transparent", {{40, 30}, {0, 0, 40, 30}, global, {}, 4}, runs(6)},
        {"interlaced", {{40, 30}, {0, 0, 40, 30}, global, {}, -1, true}, runs(6)},
        {"interlaced at its place, transparent", {{40, 30}, {5, 9, 31, 13}, global, {}, 0, true}, runs(6)},
        {"interlaced, five rows", {{40, 30}, {0, 10, 40, 5}, global, {}, -1, true}, runs(6)},
        {"a full table", {{300, 200}, {0, 0, 300, 200}, global, {}}, noise},
        {"a full table, interlaced", {{300, 200}, {0, 0, 300, 200}, global, {}, -1, true}, noise},
        {"codes of 2 bits", {{40, 30}, {0, 0, 40, 30}, global.mid(0, 2), {}, -1, false, 2}, runs(2)},
        {"codes of 3 bits", {{40, 30}, {0, 0, 40, 30}, global.mid(0, 4), {}, -1, false, 3}, runs(4)},
    };
    const QList<QSize> sizes{{1, 1}, {7, 5}, {13, 9}, {0, 0}};
    for (const Kind& k : kinds) {
        const QByteArray bytes = testsupport::gifBytes(k.kind, k.index);
        const QImage whole = QImage::fromData(bytes, "GIF");
        ASSERT_EQ(whole.size(), k.kind.screen) << k.name;
        for (QSize size : sizes) {
            if (size.isEmpty())
                size = k.kind.screen;
            const QImage scaled = readBytes(platform::ScaledGif::read, bytes, size);
            const std::string what = std::string(k.name) + ", at " + std::to_string(size.width());
            ASSERT_EQ(scaled.size(), size) << what;
            EXPECT_EQ(scaled.hasAlphaChannel(), whole.hasAlphaChannel()) << what;
            EXPECT_LE(largestDifference(scaled, boxAverage(whole, size)), 1) << what;
        }
    }
    // A frame of fewer than five rows, some of its passes empty, reads as it would not
    // interlaced (Qt's reader puts such rows out of place).
    for (int height = 1; height < 5; ++height) {
        GifKind kind{{6, 8}, {0, 2, 6, height}, global, {}};
        QImage read[2];
        for (const bool interlaced : {false, true}) {
            kind.interlaced = interlaced;
            read[interlaced] = readBytes(platform::ScaledGif::read, testsupport::gifBytes(kind, runs(6)), kind.screen);
        }
        ASSERT_FALSE(read[1].isNull()) << height;
        EXPECT_EQ(read[1], read[0]) << height;
    }
}

// A GIF cut short, damaged or lying gives nothing, never a crash or a vast allocation:
// cut in its headers, tables or codes; a first code size past 8 bits, or below 2; a code
// the table does not hold yet; a first code after a clear that is no index; codes that
// end before
// the last row; a screen or a frame of no size, or one claiming 65535 x 65535 in a few
// bytes; a read at a size larger than the screen.
TEST(ScaledGifTest, CutDamagedOrLyingFilesGiveNothing)
{
    using testsupport::GifKind;
    const QList<QRgb> palette{qRgb(200, 30, 40), qRgb(20, 160, 60), qRgb(30, 40, 220), qRgb(250, 250, 120)};
    const GifKind kind{{40, 30}, {0, 0, 40, 30}, palette, {}, -1, false, 2};
    const auto index = [](int x, int y) { return (x / 3 + y) % 4; };
    const QByteArray good = testsupport::gifBytes(kind, index);
    // The frame's descriptor starts at 13 + 12 = 25: its size at 30, its first code size
    // at 35, its codes' first block at 36.
    const qsizetype codes = 36;
    auto with = [](QByteArray bytes, qsizetype at, const QByteArray& put) {
        return bytes.replace(at, put.size(), put);
    };
    auto withCodes = [&](int firstSize, const QByteArray& packed) {
        QByteArray bytes = good.left(codes - 1);
        bytes.append(char(firstSize)).append(char(packed.size())).append(packed).append('\0').append(';');
        return bytes;
    };
    // Codes of 3 bits at first size 2 (clear 4, end 5), packed least significant first.
    auto pack = [](const QList<int>& list, int width) {
        QByteArray out;
        quint32 bits = 0;
        int count = 0;
        for (const int code : list) {
            bits |= quint32(code) << count;
            for (count += width; count >= 8; count -= 8, bits >>= 8)
                out.append(char(bits & 0xff));
        }
        if (count > 0)
            out.append(char(bits & 0xff));
        return out;
    };
    GifKind tiny = kind;
    tiny.screen = QSize(2, 1);
    tiny.frame = QRect(0, 0, 2, 1);
    const struct Case {
        const char* name;
        QByteArray bytes;
        QSize size = QSize(20, 15);
    } cases[] = {
        {"empty", QByteArray()},
        {"no GIF", QByteArray("BM and some bytes of no GIF at all")},
        {"an unknown version", with(good, 3, "88a")},
        {"cut in its screen", good.left(10)},
        {"cut in its global table", good.left(20)},
        {"cut in its frame's descriptor", good.left(30)},
        {"cut before its codes", good.left(codes - 1)},
        {"cut in its codes", good.left(good.size() / 2)},
        {"cut before its last code", good.left(good.size() - 6)},
        {"the trailer before a frame", good.left(25) + ";"},
        {"a block of no kind", with(good, 25, "!")},
        {"a code size of 12", with(good, codes - 1, QByteArray(1, 12))},
        {"a code size of 9", with(good, codes - 1, QByteArray(1, 9))},
        {"a code size of 0", with(good, codes - 1, QByteArray(1, 0))},
        {"a code size of 1", with(good, codes - 1, QByteArray(1, 1))},
        {"a code beyond the table", withCodes(2, pack({4, 1, 7, 5}, 3))},
        {"a code beyond the table a clear emptied", withCodes(2, pack({4, 1, 2, 4, 1, 7, 5}, 3))},
        {"the end before any pixel", withCodes(2, pack({4, 5}, 3))},
        {"a table code first after a clear", withCodes(2, pack({4, 6, 5}, 3))},
        {"codes that end before the last row", withCodes(2, pack({4, 1, 2, 5}, 3))},
        {"codes whose blocks end before the last row", withCodes(2, pack({4, 1, 2}, 3))},
        {"no screen width", with(good, 6, QByteArray(2, '\0'))},
        {"no screen height", with(good, 8, QByteArray(2, '\0'))},
        {"no frame width", with(good, 30, QByteArray(2, '\0'))},
        {"no frame height", with(good, 32, QByteArray(2, '\0'))},
        {"a frame of 65535 x 65535 in a few bytes", with(good, 30, QByteArray(4, '\xff'))},
        {"larger than the screen", good, QSize(41, 30)},
        {"an empty size", good, QSize()},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(readBytes(platform::ScaledGif::read, c.bytes, c.size).isNull()) << c.name;
    // A graphic control extension whose first sub-block is empty ends there.
    {
        QByteArray bytes = good;
        bytes.insert(25, QByteArray("\x21\xf9\x00", 3));
        EXPECT_EQ(readBytes(platform::ScaledGif::read, bytes, QSize(20, 15)).size(), QSize(20, 15));
    }
    // Sanity: the good bytes read, and so do codes packed by hand that reach every pixel.
    EXPECT_EQ(readBytes(platform::ScaledGif::read, good, QSize(20, 15)).size(), QSize(20, 15));
    const QByteArray packed = pack({4, 0, 1, 5}, 3);
    const QByteArray two = testsupport::gifBytes(tiny, index).left(codes - 1) + QByteArray(1, 2)
                           + QByteArray(1, char(packed.size())) + packed + QByteArray(1, 0) + ";";
    const QImage read = readBytes(platform::ScaledGif::read, two, QSize(2, 1));
    ASSERT_EQ(read.size(), QSize(2, 1));
    EXPECT_EQ(read.pixel(0, 0), palette.at(0));
    EXPECT_EQ(read.pixel(1, 0), palette.at(1));
}
