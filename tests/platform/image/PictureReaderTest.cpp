// The road of a person's pictures: every reader stops within a few rows of its stop,
// a picture past the bounds is too big before a pixel is decoded, the readers read a
// few at a time within what all may hold together and a slow picture holds up only
// its own read, and nothing that is read keeps the process from ending.

#include "platform/foundation/Services.h"
#include "platform/image/PictureBounds.h"
#include "platform/image/PictureReader.h"
#include "platform/image/PictureReads.h"
#include "platform/image/ScaledBmp.h"
#include "platform/image/ScaledGif.h"
#include "platform/image/ScaledJpeg.h"
#include "platform/image/ScaledPng.h"
#include "platform/image/ScaledPnm.h"
#include "tests/support/PngWriter.h"
#include "tests/support/RasterWriter.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using platform::PictureReader;
using platform::PictureReads;
using Outcome = PictureReader::Outcome;

// Bytes that set a read's stop once the reader has asked for more than mark of them,
// and count what it asks for after.
class Tripwire final : public QIODevice {
public:
    Tripwire(QByteArray bytes, qint64 mark, std::atomic<bool>* stop)
        : m_bytes(std::move(bytes)), m_mark(mark), m_stop(stop)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 at) override
    {
        m_at = at;
        return QIODevice::seek(at);
    }
    [[nodiscard]] qint64 readAfterTheStop() const { return m_after; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 at = m_at;
        const qint64 n = std::clamp<qint64>(m_bytes.size() - at, 0, most);
        std::memcpy(data, m_bytes.constData() + at, size_t(n));
        m_at += n;
        if (*m_stop)
            m_after += n;
        else if (at + n > m_mark)
            *m_stop = true;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_mark;
    std::atomic<bool>* m_stop;
    qint64 m_at = 0;
    qint64 m_after = 0;
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One colour all over, its rows alike: a PNG of zeros, 0.2 MB for 15000 x 15000.
bool writePlainPng(const QString& path, int width, int height)
{
    testsupport::PngPattern plain;
    plain.pixel = [](int, int) { return qRgb(0, 0, 0); };
    plain.rowKind = [](int) { return 0; };
    return testsupport::writePng(path, width, height, {testsupport::PngKind::Grey, 8}, plain);
}

// Each row reader, given a picture that would take it seconds to minutes, ends within
// a few rows of its stop: it asks for no more of the file than the piece it had asked
// for already, and gives nothing. A GIF of 65535 x 65535 in the longest strings its
// codes can hold (1.6 MB) and a PNG of zeros of 15000 x 15000 (0.2 MB), a BMP, a PGM
// and a progressive JPEG; the stop is set as the reader asks for more than its first
// kilobyte.
TEST(PictureReaderTest, EveryRowReaderStopsWithinAFewRowsOfItsStop)
{
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("zeros.png"));
    ASSERT_TRUE(writePlainPng(png, 15000, 15000));
    testsupport::PngPattern grey;
    grey.pixel = [](int x, int y) { return qRgb((x + y) % 256, 90, 40); };
    const QString bmp = folder.filePath(QStringLiteral("picture.bmp"));
    const QString pgm = folder.filePath(QStringLiteral("picture.pgm"));
    ASSERT_TRUE(testsupport::writeBmp(bmp, 1000, 1000, {24}, grey));
    ASSERT_TRUE(testsupport::writePnm(pgm, 1000, 1000, {testsupport::PnmKind::Grey}, grey));
    // A progressive JPEG of noise, whose scans are all taken in before its first row.
    QImage noise(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, (quint32(x) * 2654435761u ^ quint32(y) * 40503u) | 0xff000000u);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(noise));
    }
    using Read = QImage (*)(QIODevice&, const QSize&, const std::atomic<bool>*);
    const struct Case {
        const char* name;
        Read read;
        QByteArray bytes;
    } cases[] = {
        {"gif", platform::ScaledGif::read, testsupport::longestStringsGif(65535, 65535)},
        {"png", platform::ScaledPng::read, fileBytes(png)},
        {"bmp", platform::ScaledBmp::read, fileBytes(bmp)},
        {"pgm", platform::ScaledPnm::read, fileBytes(pgm)},
        {"progressive jpeg", platform::ScaledJpeg::read, jpeg},
    };
    for (const Case& c : cases) {
        ASSERT_GT(c.bytes.size(), 128 * 1024) << c.name;
        std::atomic<bool> stop{false};
        Tripwire bytes(c.bytes, 1024, &stop);
        EXPECT_TRUE(c.read(bytes, QSize(157, 157), &stop).isNull()) << c.name;
        EXPECT_TRUE(stop) << c.name;
        // The readers ask for 64 KiB at a time at most.
        EXPECT_LE(bytes.readAfterTheStop(), 64 * 1024) << c.name;
    }
}

// What a look at a file tells before a pixel is decoded: a picture past the pixels of
// the largest sensors (a GIF's frame counts, past its screen too), or one whose read
// would hold more than the bound, is too big
// (a progressive JPEG holds its coefficients: a few kilobytes claiming 13000 x 13000
// would hold 484 MiB; claiming 8000 x 6000, 137 MiB, it is read); bytes cut short are
// unreadable; a stop set before gives Stopped.
TEST(PictureReaderTest, APictureIsTooBigByItsPixelsOrWhatItsReadHoldsBeforeItIsDecoded)
{
    QTemporaryDir folder;
    auto put = [&folder](const char* name, const QByteArray& bytes) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name;
        return path;
    };
    const QString gif = put("crafted.gif", testsupport::longestStringsGif(65535, 65535));
    // The same frame on a screen of 100 x 100: its codes are unpacked all the same.
    QByteArray screen = fileBytes(gif);
    screen[6] = screen[8] = char(100);
    screen[7] = screen[9] = 0;
    const QString smallScreen = put("small screen.gif", screen);
    const QString zeros = folder.filePath(QStringLiteral("zeros.png"));
    ASSERT_TRUE(writePlainPng(zeros, 15000, 15000));
    const QString icon = folder.filePath(QStringLiteral("zeros.ico"));
    ASSERT_TRUE(testsupport::writeIconOfPng(icon, zeros));
    QImage small(200, 120, QImage::Format_RGB32);
    small.fill(QColor(40, 160, 90));
    const QString layered = folder.filePath(QStringLiteral("layered.jpg"));
    {
        QImageWriter writer(layered, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(small));
    }
    // The frame's size, rows then columns, claimed larger than its scans.
    auto claiming = [&](int side, int other) {
        QByteArray bytes = fileBytes(layered);
        const qsizetype frame = bytes.indexOf("\xff\xc2");
        EXPECT_GT(frame, 0);
        bytes[frame + 5] = char(other >> 8), bytes[frame + 6] = char(other & 0xff);
        bytes[frame + 7] = char(side >> 8), bytes[frame + 8] = char(side & 0xff);
        return bytes;
    };
    const QString claimed = put("claimed.jpg", claiming(13000, 13000));
    const QString photo = put("photo.jpg", claiming(8000, 6000));
    QByteArray cut = fileBytes(layered);
    cut.chop(cut.size() / 3);
    const QString cutShort = put("cut.jpg", cut);

    std::atomic<bool> stopped{true};
    const struct Case {
        const char* name;
        QString path;
        Outcome outcome;
        const std::atomic<bool>* stop = nullptr;
    } cases[] = {
        {"a GIF of 65535 x 65535", gif, Outcome::TooBig},
        {"one whose screen is 100 x 100", smallScreen, Outcome::TooBig},
        {"a PNG of 15000 x 15000", zeros, Outcome::TooBig},
        {"the same inside an icon", icon, Outcome::TooBig},
        {"a progressive JPEG claiming 13000 x 13000", claimed, Outcome::TooBig},
        {"one claiming 8000 x 6000", photo, Outcome::Read},
        {"a JPEG cut short", cutShort, Outcome::Unreadable},
        {"no file", folder.filePath(QStringLiteral("none.png")), Outcome::Unreadable},
        {"a small one", layered, Outcome::Read},
        {"a small one, stopped", layered, Outcome::Stopped, &stopped},
    };
    for (const Case& c : cases) {
        const PictureReader::Plan plan = PictureReader::plan(c.path, QSize(300, 300), c.stop);
        EXPECT_EQ(plan.outcome, c.outcome) << c.name;
    }
    // Its coefficients at 4:2:0, 1.125 million blocks of 128 bytes, and the result.
    const PictureReader::Plan photoPlan = PictureReader::plan(photo, QSize(300, 300));
    EXPECT_GE(photoPlan.held, 144000000);
    EXPECT_LT(photoPlan.held, 150000000);
    EXPECT_EQ(PictureReader::messageFor(Outcome::TooBig), QStringLiteral("图片过大，请选择其他图片"));
    EXPECT_EQ(PictureReader::messageFor(Outcome::Unreadable), QStringLiteral("无法读取该图片"));
    // Read, the small one comes upright at the least size that covers what is asked.
    const PictureReader::Picture read = PictureReader::read(layered, QSize(60, 60));
    EXPECT_EQ(read.outcome, Outcome::Read);
    EXPECT_EQ(read.image.size(), QSize(100, 60));
}

// What this process has read from files so far: the bytes of its read calls, from the
// page cache or the disk.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Each file is read once: its plan looks at its header alone, and its read decodes it
// with its bytes checked on their way to the decoder, so a photo planned and read
// costs its bytes once (and its header again). A file damaged or cut past its header
// is planned as a picture and found as it is read, also where its decoder would not
// see it (a PNG whose text after its pixels is damaged or that lacks its end, a JPEG
// without its end marker); bytes after a JPEG's end do not count.
TEST(PictureReaderTest, EachFileIsReadOnceItsBytesCheckedAsTheyAreDecoded)
{
    ASSERT_GE(bytesReadSoFar(), 0);
    QTemporaryDir folder;
    auto put = [&folder](const char* name, const QByteArray& bytes) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name;
        return path;
    };
    auto noise = [](int x, int y) { return (quint32(x) * 2654435761u ^ quint32(y) * 40503u) | 0xff000000u; };
    QImage picture(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, noise(x, y));
    auto jpeg = [&picture](bool progressive) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(progressive);
        EXPECT_TRUE(writer.write(picture));
        return buffer.data();
    };
    const QString baseline = put("baseline.jpg", jpeg(false));
    const QString progressive = put("progressive.jpg", jpeg(true));
    const QString png = folder.filePath(QStringLiteral("noise.png"));
    testsupport::PngPattern pattern;
    pattern.pixel = [&noise](int x, int y) { return QRgb(noise(x, y)); };
    ASSERT_TRUE(testsupport::writePng(png, 1500, 1000, {testsupport::PngKind::Rgb, 8}, pattern));
    for (const QString& path : {baseline, progressive, png}) {
        const qint64 size = QFileInfo(path).size();
        ASSERT_GT(size, 1000000) << path.toStdString();
        const qint64 before = bytesReadSoFar();
        const PictureReader::Picture read = PictureReader::read(path, QSize(157, 157));
        const qint64 bytes = bytesReadSoFar() - before;
        EXPECT_EQ(read.outcome, Outcome::Read) << path.toStdString();
        EXPECT_LT(bytes, size + size / 8 + 256 * 1024) << path.toStdString() << " of " << size;
    }

    const QByteArray pngBytes = fileBytes(png);
    const QByteArray jpegBytes = fileBytes(baseline);
    // A text chunk before the end whose check sum is wrong.
    QByteArray text = pngBytes;
    text.insert(text.size() - 12, QByteArray::fromHex("00000004") + "tEXtnote" + QByteArray::fromHex("00000000"));
    const struct Case {
        const char* name;
        QByteArray bytes;
        Outcome read;
    } cases[] = {
        {"a PNG whose text after its pixels is damaged", text, Outcome::Unreadable},
        {"a PNG without its end chunk", pngBytes.left(pngBytes.size() - 12), Outcome::Unreadable},
        {"a PNG cut in its pixels", pngBytes.left(pngBytes.size() / 2), Outcome::Unreadable},
        {"a JPEG without its end marker", jpegBytes.left(jpegBytes.size() - 2), Outcome::Unreadable},
        {"a JPEG cut in its scan", jpegBytes.left(jpegBytes.size() / 2), Outcome::Unreadable},
        {"a JPEG with bytes after its end", jpegBytes + QByteArray(5000, 'x'), Outcome::Read},
    };
    for (const Case& c : cases) {
        const QString path = put("case", c.bytes);
        const PictureReader::Plan plan = PictureReader::plan(path, QSize(157, 157));
        EXPECT_EQ(plan.outcome, Outcome::Read) << c.name;
        const PictureReader::Picture read = PictureReader::read(plan);
        EXPECT_EQ(read.outcome, c.read) << c.name;
        EXPECT_EQ(read.image.isNull(), c.read != Outcome::Read) << c.name;
    }
}

// Plans of a slow picture (the crafted GIF, planned past the client's bounds so that it
// is read) and of small ones.
struct SlowAndSmall {
    QTemporaryDir folder;
    PictureReader::Plan slow;
    QList<PictureReader::Plan> small;

    SlowAndSmall()
    {
        const QString gif = folder.filePath(QStringLiteral("crafted.gif"));
        QFile file(gif);
        file.open(QIODevice::WriteOnly);
        file.write(testsupport::longestStringsGif(65535, 65535));
        file.close();
        slow = PictureReader::plan(gif, QSize(157, 157), nullptr, {qint64(1) << 40, qint64(1) << 40});
        for (int i = 0; i < 5; ++i) {
            QImage picture(400, 300, QImage::Format_RGB32);
            picture.fill(QColor(40 * i, 160, 90));
            const QString path = folder.filePath(QStringLiteral("small%1.png").arg(i));
            picture.save(path);
            small.append(PictureReader::plan(path, QSize(157, 157)));
        }
    }
};

// A slow picture holds up only its own read: the small ones handed after it are read
// meanwhile, in the order handed. Its owner's stop ends it within a second, and its
// block is never called.
TEST(PictureReadsTest, ASlowPictureHoldsUpOnlyItsOwnReadAndItsOwnersStopEndsIt)
{
    SlowAndSmall plans;
    ASSERT_EQ(plans.slow.outcome, Outcome::Read);
    PictureReads& reads = PictureReads::shared();
    auto group = std::make_unique<PictureReads::Group>();
    bool slowDone = false;
    QStringList done;
    reads.read(*group, plans.slow, [&](const PictureReader::Picture&) { slowDone = true; });
    for (const PictureReader::Plan& plan : plans.small)
        reads.read(*group, plan, [&done, plan](const PictureReader::Picture& picture) {
            if (!picture.image.isNull())
                done << plan.path;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.size() == plans.small.size(); }, 20000));
    EXPECT_EQ(reads.readsRunning(), 1) << "the slow one is still being read";

    QElapsedTimer stopping;
    stopping.start();
    group->stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return reads.readsRunning() == 0; }, 10000));
    EXPECT_LT(stopping.elapsed(), 1000);
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(slowDone);
}

// All reads together hold no more than one may: of three whose plans hold 60 % of the
// bound each, one runs at a time, while a small one handed after them is read beside.
// What waits for a group that stops is dropped.
TEST(PictureReadsTest, ReadsTogetherHoldNoMoreThanTheBound)
{
    SlowAndSmall plans;
    PictureReads& reads = PictureReads::shared();
    PictureReads::Group group;
    PictureReader::Plan heavy = plans.slow;
    heavy.held = platform::PictureBounds::kMostHeld * 6 / 10;
    int calls = 0;
    for (int i = 0; i < 3; ++i)
        reads.read(group, heavy, [&calls](const PictureReader::Picture&) { ++calls; });
    bool smallRead = false;
    reads.read(group, plans.small.first(),
               [&smallRead](const PictureReader::Picture& p) { smallRead = !p.image.isNull(); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return smallRead; }, 20000));
    QElapsedTimer watching;
    watching.start();
    while (watching.elapsed() < 300) {
        EXPECT_EQ(reads.readsRunning(), 1);
        EXPECT_LE(reads.heldNow(), platform::PictureBounds::kMostHeld);
        testsupport::waitUntil([] { return false; }, 20);
    }
    group.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return reads.readsRunning() == 0; }, 10000));
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(reads.heldNow(), 0);
}

constexpr char kEndChild[] = "CINEMA_PICTURE_END_CHILD";

// The child of the next test: it hands the readers the slow picture, says so once its
// read runs, and ends as the client does, through the application's end.
TEST(PictureReadsEndTest, Child)
{
    if (!qEnvironmentVariableIsSet(kEndChild))
        GTEST_SKIP() << "runs in a child of the next test";
    static SlowAndSmall plans;
    static PictureReads::Group group;
    PictureReads::shared().read(group, plans.slow, [](const PictureReader::Picture&) {});
    ASSERT_TRUE(testsupport::waitUntil([] { return PictureReads::shared().readsRunning() == 1; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::printf("reading\n");
    std::fflush(stdout);
}

// However long a picture's read would take, the process ends within a second of its
// application's end: the readers stop with it.
TEST(PictureReadsEndTest, TheProcessEndsWithinASecondWhateverIsBeingRead)
{
    if (qEnvironmentVariableIsSet(kEndChild))
        GTEST_SKIP();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kEndChild), QStringLiteral("1"));
    // A leak check at the end would take its own time.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PictureReadsEndTest.Child")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            output += child.readAllStandardOutput();
            return output.contains("reading\n") || child.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_TRUE(output.contains("reading\n")) << output.toStdString();
    QElapsedTimer ending;
    ending.start();
    const bool ended = child.waitForFinished(20000);
    const qint64 took = ending.elapsed();
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(child.exitCode(), 0) << (output + child.readAll()).toStdString();
    EXPECT_LT(took, 1000);
}

}  // namespace
