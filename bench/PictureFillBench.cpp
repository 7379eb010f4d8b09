// How long 手机相册 takes to fill: a Pictures folder of 30 pictures of 12 to 48
// megapixels of photo-like content (baseline JPEGs as cameras write them, a progressive
// JPEG and a 16-bit PNG of 48 MP, PNGs, a GIF, a BMP and a PPM), from the album's
// opening until every tile shows its thumbnail. "readers" is the album itself
// (ImagePickerController over PictureReads: a walk that looks at each file's header
// and offers its tile at once, the thumbnails read three at a time, each file read
// once, its bytes checked on their way to its decoder). "slowest_alone" is what a fill
// cannot beat: each picture planned and read at the tile's size alone, one after the
// other, its time the slowest of them (the goal: every tile within twice that).
// "checked_first" is the album's reads as the previous round made them: every file
// read whole to check its bytes before its tile, then decoded by the same readers. The
// fills count the walk, the reads and the main thread's taking of each thumbnail, the
// album also its tiles' making; the main thread sleeps while it waits, as the
// client's does. Every file is read once, and each fill made once, before the figures,
// so all find the files in the page cache and none pays a first making. One fill a
// repetition: compare the medians of a run with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=9.

#include "BenchSupport.h"

#include "tests/support/PngWriter.h"
#include "tests/support/RasterWriter.h"

#include "platform/foundation/Dispatch.h"
#include "platform/image/PictureCheck.h"
#include "platform/image/PictureReader.h"
#include "platform/image/PictureReads.h"
#include "platform/photos/PhotoAlbum.h"
#include "platform/ui/controllers/ImagePickerController.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kTile = 157;

// A photo-like pixel: broad gradients with a fine texture over them, so that neither
// JPEG nor PNG finds it plain.
QRgb photoPixel(int x, int y, int width, int height)
{
    const quint32 hash = (quint32(x) * 2654435761u) ^ (quint32(y) * 40503u);
    const int grain = int((hash >> 13) & 15) - 8;
    const int r = 40 + 180 * x / width + grain;
    const int g = 200 - 150 * y / height + grain;
    const int b = 60 + 120 * (x + y) / (width + height) + grain;
    return qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x, line += 3) {
            const QRgb c = photoPixel(x, y, width, height);
            line[0] = uchar(qRed(c));
            line[1] = uchar(qGreen(c));
            line[2] = uchar(qBlue(c));
        }
    }
    return image;
}

// The folder of pictures, written once for the run, and the desktop that names it.
class Folder {
public:
    static Folder& shared()
    {
        static Folder folder;
        return folder;
    }
    [[nodiscard]] const QStringList& files() const { return m_files; }

private:
    Folder()
    {
        const QString config = m_root.filePath(QStringLiteral("config"));
        m_pictures = m_root.filePath(QStringLiteral("Pictures"));
        QDir().mkpath(config);
        QDir().mkpath(m_pictures);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(m_pictures) + "\"\n");
        dirs.close();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // Megapixels of each kind, the newest first.
        const struct {
            const char* kind;
            int width, height;
        } pictures[] = {
            {"png16", 8000, 6000}, {"progressive", 8000, 6000}, {"jpeg", 8000, 6000}, {"jpeg", 4000, 3000},
            {"jpeg", 6000, 4000},  {"png", 4000, 3000},         {"jpeg", 7000, 5000}, {"jpeg", 4608, 3456},
            {"gif", 4000, 3000},   {"jpeg", 5472, 3648},        {"jpeg", 8000, 6000}, {"bmp", 4000, 3000},
            {"jpeg", 4000, 3000},  {"png", 5000, 4000},         {"jpeg", 6000, 4000}, {"jpeg", 4608, 3456},
            {"ppm", 4000, 3000},   {"jpeg", 7000, 5000},        {"jpeg", 4000, 3000}, {"png", 6000, 4000},
            {"jpeg", 5472, 3648},  {"jpeg", 8000, 6000},        {"jpeg", 4000, 3000}, {"jpeg", 6000, 4000},
            {"jpeg", 4608, 3456},  {"jpeg", 7000, 5000},        {"jpeg", 4000, 3000}, {"jpeg", 5472, 3648},
            {"jpeg", 6000, 4000},  {"jpeg", 4000, 3000},
        };
        const QDateTime now = QDateTime::currentDateTime();
        int index = 0;
        for (const auto& p : pictures) {
            const QString kind = QString::fromLatin1(p.kind);
            const QString suffix = kind == QLatin1String("png16") ? QStringLiteral("png")
                                   : kind.startsWith(QLatin1String("jp")) || kind == QLatin1String("progressive")
                                       ? QStringLiteral("jpg")
                                       : kind;
            const QString path =
                m_pictures + QStringLiteral("/%1-%2.%3").arg(index, 2, 10, QLatin1Char('0')).arg(kind, suffix);
            if (!write(path, kind, p.width, p.height))
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(now.addSecs(-60 * index), QFileDevice::FileModificationTime);
            m_files << path;
            ++index;
        }
    }

    static bool write(const QString& path, const QString& kind, int width, int height)
    {
        testsupport::PngPattern pattern;
        pattern.pixel = [width, height](int x, int y) { return photoPixel(x, y, width, height); };
        if (kind == QLatin1String("png16"))
            return testsupport::writePng(path, width, height, {testsupport::PngKind::Rgb, 16}, pattern);
        if (kind == QLatin1String("png"))
            return testsupport::writePng(path, width, height, {testsupport::PngKind::Rgb, 8}, pattern);
        if (kind == QLatin1String("bmp"))
            return testsupport::writeBmp(path, width, height, {24}, pattern);
        if (kind == QLatin1String("ppm"))
            return testsupport::writePnm(path, width, height, {testsupport::PnmKind::Colour}, pattern);
        if (kind == QLatin1String("gif")) {
            // A palette picture: the gradients in a few colours.
            QList<QRgb> colours;
            for (int i = 0; i < 64; ++i)
                colours << qRgb(40 + 3 * i, 200 - 2 * i, 60 + i);
            testsupport::PngPattern banded;
            banded.pixel = [&colours, width](int x, int) { return colours.at(x * 64 / width); };
            banded.rowKind = [](int) { return 0; };
            return testsupport::writeGif(path, width, height, colours, banded);
        }
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(kind == QLatin1String("progressive"));
        return writer.write(photo(width, height));
    }

    bench::DeviceRoot m_device;
    QTemporaryDir m_root;
    QString m_pictures;
    QStringList m_files;
};

// Runs the event loop until done, sleeping while nothing comes as the client's main
// thread does: a wait that spins would take a core from the readers.
void waitUntil(const std::function<bool()>& done)
{
    QTimer tick;
    tick.start(2);
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The album's reads as the previous round made them: its walk read every file whole to
// check its bytes (PictureCheck) before it offered the file's tile, and the readers
// then decoded it (PictureReads, three at a time, in the order offered). Ends once the
// main thread has taken the last thumbnail; the tiles' making is left out.
void fillCheckedFirst()
{
    platform::PictureReads::Group group;
    QObject receiver;
    int offered = 0;
    int taken = 0;
    bool walked = false;
    auto take = [&taken](const platform::PictureReader::Picture& read) {
        QImage thumbnail = read.image;
        const int side = std::min(thumbnail.width(), thumbnail.height());
        if (!thumbnail.isNull())
            thumbnail = thumbnail.copy((thumbnail.width() - side) / 2, (thumbnail.height() - side) / 2, side, side);
        benchmark::DoNotOptimize(thumbnail);
        ++taken;
    };
    platform::PictureReads::shared().run(group, [&](const std::atomic<bool>& stop) {
        for (const QString& file : platform::photos::PhotoAlbum::pictures()) {
            QFile bytes(file);
            if (!bytes.open(QIODevice::ReadOnly) || !platform::PictureCheck::isWhole(bytes))
                continue;
            const platform::PictureReader::Plan plan = platform::PictureReader::plan(file, QSize(kTile, kTile), &stop);
            if (plan.outcome != platform::PictureReader::Outcome::Read)
                continue;
            platform::Dispatch::mainAsync(&receiver, [&, plan] {
                ++offered;
                platform::PictureReads::shared().read(group, plan, take);
            });
        }
        platform::Dispatch::mainAsync(&receiver, [&walked] { walked = true; });
    });
    waitUntil([&] { return walked && taken == offered; });
}

// The album itself, from its opening until every thumbnail shows.
void fillByTheAlbum()
{
    auto picker = std::make_unique<platform::ImagePickerController>();
    (void)picker->view();
    waitUntil([&] { return picker->isLibraryRead(); });
    if (int(picker->files().size()) != int(Folder::shared().files().size()))
        std::fprintf(stderr, "the album shows %d of the pictures\n", int(picker->files().size()));
}

// Each picture planned and read at the tile's size alone, in turn: the slowest read's
// time, and which picture it was (its index, newest first).
double slowestReadAlone(int* slowest)
{
    double most = 0;
    const QStringList& files = Folder::shared().files();
    for (int i = 0; i < int(files.size()); ++i) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(platform::PictureReader::read(files.at(i), QSize(kTile, kTile)));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (seconds > most) {
            most = seconds;
            *slowest = i;
        }
    }
    return most;
}

enum class Road { CheckedFirst, Readers, SlowestAlone };

void BM_AlbumFill(benchmark::State& state, Road road)
{
    bench::application();
    const Folder& folder = Folder::shared();
    static bool warm = false;
    if (!warm) {
        // Every road finds the files in the page cache, the readers loaded and the
        // fills' first making (the album's view, the readers' threads) done.
        for (const QString& file : folder.files())
            (void)platform::PictureReader::read(file, QSize(kTile, kTile));
        fillCheckedFirst();
        fillByTheAlbum();
        warm = true;
    }
    int slowest = -1;
    for (auto _ : state) {
        if (road == Road::Readers) {
            QElapsedTimer timer;
            timer.start();
            fillByTheAlbum();
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        } else if (road == Road::CheckedFirst) {
            QElapsedTimer timer;
            timer.start();
            fillCheckedFirst();
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        } else {
            state.SetIterationTime(slowestReadAlone(&slowest));
        }
    }
    state.counters["pictures"] = double(folder.files().size());
    if (slowest >= 0)
        state.counters["slowest"] = slowest;
}

}  // namespace

BENCHMARK_CAPTURE(BM_AlbumFill, checked_first, Road::CheckedFirst)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_AlbumFill, readers, Road::Readers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_AlbumFill, slowest_alone, Road::SlowestAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
