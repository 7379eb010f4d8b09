// How long 手机相册 takes to fill: a Pictures folder of 30 pictures of 12 to 48
// megapixels of photo-like content (baseline JPEGs as cameras write them, a progressive
// JPEG and a 16-bit PNG of 48 MP, PNGs, a GIF, a BMP and a PPM), from the album's
// opening until every tile shows its thumbnail. "one_worker" is the road the album
// had: one worker that walks the folders and reads every thumbnail in turn, newest
// first, handing each to the main thread; "readers" is the album itself
// (ImagePickerController over PictureReads: every file's tile at once, the thumbnails
// read a few at a time). Both read with the same readers (PictureReader), and both
// count the walk, the reads and the main thread's taking of each thumbnail; the
// album also counts its tiles' making. Every file is read once before the figures, so
// both find them in the page cache. One fill a repetition: compare the medians of a
// run with --benchmark_enable_random_interleaving=true --benchmark_repetitions=9.

#include "BenchSupport.h"

#include "tests/support/PngWriter.h"
#include "tests/support/RasterWriter.h"

#include "platform/foundation/Dispatch.h"
#include "platform/image/PictureReader.h"
#include "platform/image/PictureReads.h"
#include "platform/photos/PhotoAlbum.h"
#include "platform/ui/controllers/ImagePickerController.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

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

// The album's road before: one worker, every file in turn, each thumbnail handed to
// the main thread. Ends once the main thread has taken the last.
void fillByOneWorker()
{
    std::atomic<int> taken{0};
    std::atomic<bool> walked{false};
    std::atomic<int> read{0};
    QObject receiver;
    std::thread worker([&] {
        const QStringList files = platform::photos::PhotoAlbum::pictures();
        for (const QString& file : files) {
            QImage thumbnail = platform::PictureReader::read(file, QSize(kTile, kTile)).image;
            if (thumbnail.isNull())
                continue;
            const int side = std::min(thumbnail.width(), thumbnail.height());
            thumbnail = thumbnail.copy((thumbnail.width() - side) / 2, (thumbnail.height() - side) / 2, side, side);
            ++read;
            platform::Dispatch::mainAsync(&receiver, [&taken, thumbnail] {
                benchmark::DoNotOptimize(thumbnail);
                ++taken;
            });
        }
        walked = true;
    });
    bench::spinUntil([&] { return walked && taken == read; }, 600000, 1);
    worker.join();
}

// The album itself, from its opening until every thumbnail shows.
void fillByTheAlbum()
{
    auto picker = std::make_unique<platform::ImagePickerController>();
    (void)picker->view();
    bench::spinUntil([&] { return picker->isLibraryRead(); }, 600000, 1);
    if (int(picker->files().size()) != int(Folder::shared().files().size()))
        std::fprintf(stderr, "the album shows %d of the pictures\n", int(picker->files().size()));
}

void BM_AlbumFill(benchmark::State& state, bool readers)
{
    bench::application();
    const Folder& folder = Folder::shared();
    static bool warm = false;
    if (!warm) {
        // Both roads find the files in the page cache and the readers loaded.
        for (const QString& file : folder.files())
            (void)platform::PictureReader::read(file, QSize(kTile, kTile));
        warm = true;
    }
    for (auto _ : state) {
        if (readers)
            fillByTheAlbum();
        else
            fillByOneWorker();
    }
    state.counters["pictures"] = double(folder.files().size());
}

}  // namespace

BENCHMARK_CAPTURE(BM_AlbumFill, one_worker, false)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_AlbumFill, readers, true)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
