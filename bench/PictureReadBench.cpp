// The picture picker's reads of a big picture from the Pictures folder, at a tile's
// pixels (157, four columns at scale 2) and at the avatar's (300): the time and the
// memory a read takes at its peak above what the process held before ("peak_MiB", the
// resident high-water mark reset before each read). Each kind of PNG of 48 megapixels
// (8000 x 6000), and a grey one of 30, is read by the picker's road
// (PictureReader::read) and by Qt's reader asked for the same size, as
// the picker read them before ("qt"; a read Qt refuses at its allocation limit counts
// "failed"). BMPs of 48 megapixels (24 bits, and run-length coded) and PNMs of 48
// (PPM, PGM of 16 bits, PBM) and GIFs of 48 (interlaced and not) are read by the
// picker's rows and by Qt's reader too; a BMP of 24 megapixels as before, and a GIF of
// 25 (which Qt reads whole, within its limit). JPEGs of 48 megapixels, baseline and
// progressive, show what the formats the picker leaves to Qt's readers cost.
// One read a repetition: both roads are compared by the medians of a run with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=9.

#include "BenchSupport.h"

#include "tests/support/PngWriter.h"
#include "tests/support/RasterWriter.h"

#include "platform/image/PictureReader.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr int kTile = 157;
constexpr int kAvatar = 300;

enum class Road { Picker, Qt };

// A figure of this process's /proc status, in kilobytes.
long statusKilobytes(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    long kilobytes = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kilobytes = std::strtol(line + std::strlen(field), nullptr, 10);
    std::fclose(status);
    return kilobytes;
}

// The resident high-water mark made the resident size now, memory freed before given
// back first; false where the kernel does not allow it.
bool resetPeak()
{
    malloc_trim(0);
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (!clear)
        return false;
    const bool written = std::fputs("5", clear) >= 0;
    return std::fclose(clear) == 0 && written;
}

// The pictures, written once for the run into a folder of their own.
class Pictures {
public:
    static Pictures& shared()
    {
        static Pictures pictures;
        return pictures;
    }
    QString path(const std::string& name)
    {
        const auto found = m_paths.find(name);
        if (found != m_paths.end())
            return found->second;
        const QString path = make(name);
        m_paths[name] = path;
        return path;
    }

private:
    QString make(const std::string& name)
    {
        using testsupport::PngKind;
        const QString path = m_dir.filePath(QString::fromStdString(name));
        const int width = name.find("30mp") != std::string::npos ? 6325 : 8000;
        const int height = name.find("30mp") != std::string::npos ? 4743 : 6000;
        const QRgb red = qRgb(210, 40, 30), green = qRgba(30, 170, 70, 160), blue = qRgb(40, 60, 220);
        // A top quarter and two halves below it, as a simple photo has areas.
        testsupport::PngPattern pattern;
        pattern.pixel = [=](int x, int y) { return y < height / 4 ? red : x < width / 2 ? green : blue; };
        pattern.rowKind = [=](int y) { return y < height / 4 ? 0 : 1; };
        const std::map<std::string, PngKind> kinds{
            {"grey.png", {PngKind::Grey, 8}},
            {"grey-30mp.png", {PngKind::Grey, 8}},
            {"grey-alpha.png", {PngKind::GreyAlpha, 8}},
            {"rgb16.png", {PngKind::Rgb, 16}},
            {"palette.png", {PngKind::Palette, 8, false, {red, qRgb(30, 170, 70), blue}}},
            {"palette-alpha.png", {PngKind::Palette, 8, false, {red, green, blue}}},
            {"interlaced.png", {PngKind::Rgb, 8, true}},
            {"rgb.png", {PngKind::Rgb, 8}},
            {"rgba.png", {PngKind::Rgba, 8}},
        };
        auto written = [&name, &path](bool done) {
            if (!done)
                std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return path;
        };
        if (const auto kind = kinds.find(name); kind != kinds.end())
            return written(testsupport::writePng(path, width, height, kind->second, pattern));
        using testsupport::BmpKind;
        using testsupport::PnmKind;
        const QRgb opaqueGreen = qRgb(30, 170, 70);
        testsupport::PngPattern opaque = pattern;
        opaque.pixel = [=](int x, int y) { return y < height / 4 ? red : x < width / 2 ? opaqueGreen : blue; };
        const std::map<std::string, BmpKind> bmps{
            {"bmp24.bmp", {24}},
            {"rle8.bmp", {8, BmpKind::Rle8, {red, opaqueGreen, blue}}},
        };
        const std::map<std::string, PnmKind> pnms{
            {"colour.ppm", {PnmKind::Colour}},
            {"grey16.pgm", {PnmKind::Grey, false, 65535}},
            {"scan.pbm", {PnmKind::Bitmap}},
        };
        if (const auto kind = bmps.find(name); kind != bmps.end())
            return written(testsupport::writeBmp(path, width, height, kind->second, opaque));
        if (const auto kind = pnms.find(name); kind != pnms.end())
            return written(testsupport::writePnm(path, width, height, kind->second, opaque));
        if (name == "gif.gif" || name == "interlaced.gif")
            return written(
                testsupport::writeGif(path, width, height, {red, opaqueGreen, blue}, opaque, name == "interlaced.gif"));
        if (name == "picture.gif") {
            testsupport::PngPattern square = opaque;
            square.pixel = [=](int x, int y) { return y < 1250 ? red : x < 2500 ? opaqueGreen : blue; };
            square.rowKind = [](int y) { return y < 1250 ? 0 : 1; };
            return written(testsupport::writeGif(path, 5000, 5000, {red, opaqueGreen, blue}, square));
        }
        // The other formats from a picture drawn whole, once.
        const bool bmp = name == "picture.bmp";
        QImage picture(bmp ? 6000 : width, bmp ? 4000 : height, QImage::Format_RGB888);
        {
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor(blue));
            painter.fillRect(QRect(0, 0, picture.width(), picture.height() / 4), QColor(red));
            painter.fillRect(QRect(0, picture.height() / 4, picture.width() / 2, picture.height()),
                             QColor(30, 170, 70));
        }
        QImageWriter writer(path, bmp ? "bmp" : "jpeg");
        writer.setProgressiveScanWrite(name == "progressive.jpg");
        return written(writer.write(picture));
    }

    QTemporaryDir m_dir;
    std::map<std::string, QString> m_paths;
};

QImage readByQt(const QString& path, int side)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    reader.setScaledSize(size.scaled(QSize(side, side), Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

void BM_PictureRead(benchmark::State& state, const char* name, Road road)
{
    bench::application();
    const int side = int(state.range(0));
    const QString path = Pictures::shared().path(name);
    const auto read = [&] {
        return road == Road::Picker ? platform::PictureReader::read(path, QSize(side, side)).image
                                    : readByQt(path, side);
    };
    // Each road reads once before its figure, so both find their readers loaded and the
    // file in the page cache alike.
    (void)read();
    double peak = 0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        const bool peakKnown = resetPeak();
        const long before = statusKilobytes("VmRSS:");
        state.ResumeTiming();
        const QImage image = read();
        state.PauseTiming();
        failed = failed || image.isNull();
        if (peakKnown)
            peak = std::max(peak, double(statusKilobytes("VmHWM:") - before) / 1024);
        state.ResumeTiming();
        benchmark::DoNotOptimize(image);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["failed"] = failed ? 1 : 0;
}

void sides(benchmark::internal::Benchmark* b)
{
    b->ArgName("side")->Arg(kTile)->Arg(kAvatar)->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace

BENCHMARK_CAPTURE(BM_PictureRead, grey_picker, "grey.png", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, grey_qt, "grey.png", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, grey_30mp_picker, "grey-30mp.png", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, grey_30mp_qt, "grey-30mp.png", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, grey_alpha_picker, "grey-alpha.png", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, grey_alpha_qt, "grey-alpha.png", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, rgb16_picker, "rgb16.png", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, rgb16_qt, "rgb16.png", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, palette_picker, "palette.png", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, palette_qt, "palette.png", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, palette_alpha_picker, "palette-alpha.png", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, palette_alpha_qt, "palette-alpha.png", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, interlaced_picker, "interlaced.png", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, interlaced_qt, "interlaced.png", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, rgb_picker, "rgb.png", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, rgb_qt, "rgb.png", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, rgba_picker, "rgba.png", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, rgba_qt, "rgba.png", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, jpeg_picker, "baseline.jpg", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, jpeg_progressive_picker, "progressive.jpg", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, bmp_24mp_picker, "picture.bmp", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, bmp_picker, "bmp24.bmp", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, bmp_qt, "bmp24.bmp", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, bmp_rle8_picker, "rle8.bmp", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, bmp_rle8_qt, "rle8.bmp", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, ppm_picker, "colour.ppm", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, ppm_qt, "colour.ppm", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, pgm16_picker, "grey16.pgm", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, pgm16_qt, "grey16.pgm", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, pbm_picker, "scan.pbm", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, pbm_qt, "scan.pbm", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, gif_25mp_picker, "picture.gif", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, gif_25mp_qt, "picture.gif", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, gif_picker, "gif.gif", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, gif_qt, "gif.gif", Road::Qt)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, gif_interlaced_picker, "interlaced.gif", Road::Picker)->Apply(sides);
BENCHMARK_CAPTURE(BM_PictureRead, gif_interlaced_qt, "interlaced.gif", Road::Qt)->Apply(sides);
