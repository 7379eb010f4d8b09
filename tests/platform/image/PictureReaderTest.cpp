// The road of a person's pictures: every reader stops within a few rows of its stop,
// a picture past the bounds is too big before a pixel is decoded, chunks that draw
// nothing cost nothing (on the service's road too) and libpng's words go to the log,
// the readers read a few at a time within what all may hold together and a slow
// picture holds up only its own read, and nothing that is read keeps the process from
// ending. Qt's readers are held to what the road knows of them.

#include "platform/foundation/Services.h"
#include "platform/image/ImageCache.h"
#include "platform/image/PictureBounds.h"
#include "platform/image/PictureReader.h"
#include "platform/image/PictureReads.h"
#include "platform/image/ScaledBmp.h"
#include "platform/image/ScaledGif.h"
#include "platform/image/ScaledJpeg.h"
#include "platform/image/ScaledPng.h"
#include "platform/image/ScaledPnm.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/PngWriter.h"
#include "tests/support/RasterWriter.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>

#include <unistd.h>
#include <zlib.h>

namespace {

using platform::PictureReader;
using platform::PictureReads;
using Outcome = PictureReader::Outcome;

// Bytes that set a read's stop once the reader has asked for more than mark of them,
// and count what it asks for after: the bytes it is given, or, where reads fail once
// the stop is set (as a person's file does on the picture road), the reads it asks for.
class Tripwire final : public QIODevice {
public:
    enum class Then { Gives, Fails };

    Tripwire(QByteArray bytes, qint64 mark, std::atomic<bool>* stop, Then then = Then::Gives)
        : m_bytes(std::move(bytes)), m_mark(mark), m_stop(stop), m_then(then)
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
        if (*m_stop && m_then == Then::Fails) {
            ++m_after;
            return -1;
        }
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
    Then m_then;
    qint64 m_at = 0;
    qint64 m_after = 0;
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes written to a file of that name in folder: its path.
QString writtenIn(const QTemporaryDir& folder, const char* name, const QByteArray& bytes)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name;
    return path;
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
// kilobyte. A PNG whose texts (4 KiB, then 32 MiB) come before its pixels is stopped
// while its reader passes over the first: the second is never read.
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
    const QString rgb = folder.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(testsupport::writePng(rgb, 1000, 1000, {}, grey));
    const QByteArray longText = testsupport::pngwriter::chunk("tEXt", "Comment" + QByteArray(4096, '\0'))
                                + testsupport::pngwriter::chunk("tEXt", "Comment" + QByteArray(32 << 20, '\0'));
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
        {"png with a long text", platform::ScaledPng::read, testsupport::withChunks(fileBytes(rgb), longText, {})},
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

    // A stop set as the JPEG reader takes its last bytes, while it decodes its last row
    // (a row of blocks of noise, longer than the reader's asks, read at an eighth),
    // gives nothing all the same.
    QImage lastRowNoise(8000, 64, QImage::Format_RGB32);
    lastRowNoise.fill(QColor(90, 120, 150));
    for (int y = 56; y < 64; ++y)
        for (int x = 0; x < lastRowNoise.width(); ++x)
            lastRowNoise.setPixel(x, y, noise.pixel(x % noise.width(), y));
    testsupport::JpegKind fullColour;
    fullColour.fullColour = true;
    fullColour.quality = 95;
    const QByteArray lastRow = testsupport::jpegBytes(lastRowNoise, fullColour);
    ASSERT_GT(lastRow.size(), 2 * 64 * 1024);
    std::atomic<bool> stop{false};
    Tripwire lastBytes(lastRow, lastRow.size() - 1, &stop);
    EXPECT_TRUE(platform::ScaledJpeg::read(lastBytes, QSize(1000, 8), &stop).isNull());
    EXPECT_TRUE(stop);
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
    auto put = [&folder](const char* name, const QByteArray& bytes) { return writtenIn(folder, name, bytes); };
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
    auto put = [&folder](const char* name, const QByteArray& bytes) { return writtenIn(folder, name, bytes); };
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

// The process's peak resident memory since the last reset, in KiB (0 when unknown).
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// What work cost, run on a thread of its own: whether it ended within ms (stretched as
// every wait is), and the most the process held meanwhile above what it held before,
// in MiB (-1 where the kernel does not let the peak be reset).
struct Cost {
    bool inTime = false;
    qint64 peakMiB = -1;
};

Cost costOf(const std::function<void()>& work, int ms)
{
    const bool measured = resetPeakResident();
    const qint64 before = peakResidentKiB();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    Cost cost;
    cost.inTime = testsupport::waitUntil([&] { return done.load(); }, ms);
    worker.join();
    if (measured)
        cost.peakMiB = (peakResidentKiB() - before) / 1024;
    return cost;
}

// Chunks that draw nothing cost a read no memory, and no time past that of passing over
// their bytes, on both roads (a person's file through PictureReader, with the plan the
// album's walk makes, and the service's bytes through ImageCache): sixty zTXt before the
// pixels, each inflating to 7,000,000 bytes (410 KB of file: gigabytes and tens of
// seconds were they taken in), sixty compressed iTXt after them, and a tEXt of 30 MiB.
// Each picture of 40 x 30 is read whole, as drawn.
TEST(PictureReaderTest, ChunksThatDrawNothingCostNeitherMemoryNorTimeOnEitherRoad)
{
    QTemporaryDir folder;
    const QString plainPath = folder.filePath(QStringLiteral("plain.png"));
    testsupport::PngPattern green;
    green.pixel = [](int, int) { return qRgb(40, 160, 90); };
    ASSERT_TRUE(testsupport::writePng(plainPath, 40, 30, {}, green));
    const QByteArray plain = fileBytes(plainPath);
    const QByteArray compressed = testsupport::inflatingText(7000000);
    const QByteArray international = testsupport::inflatingText(7000000, true);
    QByteArray before, after;
    for (int i = 0; i < 60; ++i) {
        before += compressed;
        after += international;
    }
    const struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"sixty zTXt before the pixels", testsupport::withChunks(plain, before, {})},
        {"sixty iTXt after them", testsupport::withChunks(plain, {}, after)},
        {"a tEXt of 30 MiB",
         testsupport::withChunks(plain, testsupport::pngwriter::chunk("tEXt", "Comment" + QByteArray(30 << 20, 'a')),
                                 {})},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size()) << c.name;
        file.close();
        QImage personal, served;
        const Cost person = costOf([&] { personal = PictureReader::read(path, QSize(157, 157)).image; }, 5000);
        const Cost service =
            costOf([&] { served = platform::ImageCache::decode(c.bytes, QStringLiteral("a.png")); }, 5000);
        for (const auto& [road, cost, image] :
             {std::tuple{"a person's", person, personal}, std::tuple{"the service's", service, served}}) {
            EXPECT_TRUE(cost.inTime) << c.name << ", " << road;
            EXPECT_LT(cost.peakMiB, 32) << c.name << ", " << road;
            ASSERT_EQ(image.size(), QSize(40, 30)) << c.name << ", " << road;
            EXPECT_EQ(image.pixel(20, 15), qRgb(40, 160, 90)) << c.name << ", " << road;
        }
    }
}

// What is written to the process's standard error (the terminal) while it lives.
class TerminalCapture final {
public:
    TerminalCapture()
    {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~TerminalCapture() { restore(); }
    TerminalCapture(const TerminalCapture&) = delete;
    TerminalCapture& operator=(const TerminalCapture&) = delete;

    // Ends the capture; what was written.
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

// libpng's words go to the log (cinema.pictures, at debug level) and never to the
// terminal, on both roads: its error on a PNG whose data is damaged (the check sums
// made right, so that its decoder meets the damage) and its warning on a chunk longer
// than it takes in.
TEST(PictureReaderTest, LibpngsWordsGoToTheLogAndNeverToTheTerminal)
{
    QTemporaryDir folder;
    const QString plainPath = folder.filePath(QStringLiteral("plain.png"));
    testsupport::PngPattern stripes;
    stripes.pixel = [](int x, int y) { return qRgb(x % 256, y % 256, 90); };
    ASSERT_TRUE(testsupport::writePng(plainPath, 400, 300, {}, stripes));
    const QByteArray plain = fileBytes(plainPath);
    // The data's stream header made one no inflater takes, its check sum made right.
    QByteArray damaged = plain;
    const qsizetype data = damaged.indexOf("IDAT") + 4;
    const quint32 length = qFromBigEndian<quint32>(damaged.constData() + data - 8);
    damaged[data] = char(0xff);
    const quint32 sum = quint32(crc32(0L, reinterpret_cast<const Bytef*>(damaged.constData() + data - 4), length + 4));
    qToBigEndian(sum, damaged.data() + data + length);
    const QByteArray commented =
        testsupport::withChunks(plain, testsupport::pngwriter::chunk("tEXt", "Comment" + QByteArray(100000, 'a')), {});
    const QString damagedPath = folder.filePath(QStringLiteral("damaged.png"));
    const QString commentedPath = folder.filePath(QStringLiteral("commented.png"));
    for (const auto& [path, bytes] : {std::pair{damagedPath, damaged}, std::pair{commentedPath, commented}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    QLoggingCategory::setFilterRules(QStringLiteral("cinema.pictures.debug=true"));
    QString log;
    QByteArray terminal;
    {
        const testsupport::LogCapture logged;
        TerminalCapture terminalCapture;
        EXPECT_EQ(PictureReader::read(damagedPath, QSize(157, 157)).outcome, Outcome::Unreadable);
        EXPECT_EQ(PictureReader::read(damagedPath).outcome, Outcome::Unreadable);
        EXPECT_TRUE(platform::ImageCache::decode(damaged, QStringLiteral("a.png")).isNull());
        EXPECT_EQ(PictureReader::read(commentedPath).outcome, Outcome::Read);
        EXPECT_FALSE(platform::ImageCache::decode(commented, QStringLiteral("a.png")).isNull());
        terminal = terminalCapture.text();
        log = logged.text();
    }
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(terminal.contains("libpng")) << terminal.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("libpng error")), 3) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("libpng warning")), 2) << log.toStdString();
}

// Qt 6.4's readers of the formats the picture road leaves to them (ICO, XBM, XPM) end
// their read at the first piece of the file they fail to get, as a person's file fails
// them once its read's stop is set (see docs/ARCHITECTURE.md, "What the code knows of
// Qt"): stopped a third of the way into the file, each asks for a piece or two more.
TEST(PictureReaderTest, QtsReadersEndAtTheFirstPieceTheirStopDenies)
{
    QTemporaryDir folder;
    QImage picture(1200, 1000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, (x / 40 + y / 40) % 2 ? qRgb(200, 30, 40) : qRgb(20, 160, 60));
    const struct Case {
        const char* format;
        QImage picture;
    } cases[] = {
        {"ico", picture.scaled(256, 256)},
        {"xbm", picture.convertToFormat(QImage::Format_Mono)},
        {"xpm", picture},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QStringLiteral("picture.") + QString::fromLatin1(c.format));
        ASSERT_TRUE(c.picture.save(path, c.format)) << c.format;
        // The road hands it to Qt's reader.
        const PictureReader::Plan plan = PictureReader::plan(path, QSize(157, 157));
        ASSERT_EQ(plan.outcome, Outcome::Read) << c.format;
        EXPECT_FALSE(plan.byRows) << c.format;
        const QByteArray bytes = fileBytes(path);
        ASSERT_GT(bytes.size(), 128 * 1024) << c.format;
        std::atomic<bool> stop{false};
        Tripwire file(bytes, bytes.size() / 3, &stop, Tripwire::Then::Fails);
        QImageReader reader(&file, plan.format);
        reader.setAutoTransform(true);
        (void)reader.read();
        EXPECT_TRUE(stop) << c.format;
        EXPECT_LE(file.readAfterTheStop(), 2) << c.format;
    }
}

// Qt 6.4's readers of the formats the picture road leaves to them count their allocation
// limit at four bytes a pixel, as the plan does (see docs/ARCHITECTURE.md, "What the code
// knows of Qt"): a picture of just that many bytes is read whole, and one a row taller
// is too big before Qt's reader sees it.
TEST(PictureReaderTest, QtsReadersTakeWhatThePlanSaysFitsTheirLimit)
{
    QTemporaryDir folder;
    const struct Case {
        const char* format;
        int height;
        Outcome outcome;
    } cases[] = {{"xpm", 512, Outcome::Read}, {"xpm", 513, Outcome::TooBig}, {"xbm", 512, Outcome::Read}};
    const int was = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    for (const Case& c : cases) {
        QImage picture(512, c.height, QImage::Format_RGB32);
        picture.fill(QColor(255, 255, 255));
        picture.setPixel(7, 7, qRgb(0, 0, 0));
        const QString path =
            folder.filePath(QStringLiteral("picture%1.").arg(c.height) + QString::fromLatin1(c.format));
        ASSERT_TRUE(picture.save(path, c.format)) << c.format;
        const PictureReader::Picture read = PictureReader::read(path);
        EXPECT_EQ(read.outcome, c.outcome) << c.format << " " << c.height;
        if (c.outcome == Outcome::Read) {
            EXPECT_EQ(read.image.size(), picture.size()) << c.format;
            EXPECT_EQ(read.image.pixel(7, 7), qRgb(0, 0, 0)) << c.format;
        }
    }
    QImageReader::setAllocationLimit(was);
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
