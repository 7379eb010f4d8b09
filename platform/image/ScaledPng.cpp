#include "platform/image/ScaledPng.h"

#include "platform/image/ScaledRows.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSize>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <png.h>

namespace platform {

namespace {

// Off unless asked for (QT_LOGGING_RULES="cinema.pictures.debug=true"): a person's
// damaged picture is no fault of the client's.
Q_LOGGING_CATEGORY(lcPictures, "cinema.pictures", QtInfoMsg)

// The most libpng may take in of one chunk: the chunks read are a palette (768 bytes)
// and a transparency table (256) at most; the data comes a piece at a time whatever
// its chunks' lengths.
constexpr png_alloc_size_t kMostChunk = 64 * 1024;

// What a read's callbacks share.
struct Source {
    QIODevice* device;
    const std::atomic<bool>* stop;
};

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    const auto* source = static_cast<const Source*>(png_get_error_ptr(png));
    if (!isStopped(source->stop))
        qCDebug(lcPictures, "libpng error: %s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp message)
{
    qCDebug(lcPictures, "libpng warning: %s", message);
}

// libpng passes over a chunk it leaves out by reading it a kilobyte at a time: the
// stop is looked at for each piece, so that one of a gigabyte ends as soon as it is set.
void readBytes(png_structp png, png_bytep data, size_t length)
{
    const auto* source = static_cast<const Source*>(png_get_io_ptr(png));
    while (length > 0) {
        if (isStopped(source->stop))
            png_error(png, "stopped");
        const qint64 got = source->device->read(reinterpret_cast<char*>(data), qint64(length));
        if (got <= 0)
            png_error(png, "cut short");
        data += got;
        length -= size_t(got);
    }
}

// libpng's read and info structures, destroyed with it.
class Png {
public:
    explicit Png(Source* source)
    {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, source, onError, onWarning);
        if (m_png)
            m_info = png_create_info_struct(m_png);
        if (!isValid())
            return;
        png_set_read_fn(m_png, source, readBytes);
        // Every chunk but IHDR, PLTE, tRNS, the data and IEND is passed over, neither
        // inflated nor kept (text, profiles, times, unknown ones): none changes a pixel
        // the client draws.
        png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        // A chunk longer is said in a warning and passed over all the same.
        png_set_chunk_malloc_max(m_png, kMostChunk);
        // 1: none kept (0 would be no bound).
        png_set_chunk_cache_max(m_png, 1);
    }
    ~Png() { png_destroy_read_struct(m_png ? &m_png : nullptr, m_info ? &m_info : nullptr, nullptr); }
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    [[nodiscard]] bool isValid() const { return m_png && m_info; }
    [[nodiscard]] png_structp png() const { return m_png; }
    [[nodiscard]] png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// Whether a picture read whole, its result and a row besides, stays within Qt's
// allocation limit (none when it is 0).
bool fitsWhole(int width, int height)
{
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return limit <= 0 || (qint64(width) * height + width) * 4 <= limit;
}

// What one read fills, kept outside the frames libpng's errors jump out of.
struct Reading {
    QSize size;
    ScaledRows boxes;
    std::vector<uchar> row;
    // The result when the picture is read at its own size.
    QImage whole;
    const std::atomic<bool>* stop;
};

// Rows straight into the result, read at the picture's own size: each pass of an
// interlaced picture spreads its pixels into the rows the passes before filled.
bool readWhole(png_structp png, int passes, Reading* reading)
{
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < reading->whole.height(); ++y) {
            if (isStopped(reading->stop))
                return false;
            png_read_row(png, reading->whole.scanLine(y), nullptr);
        }
    }
    return true;
}

// Rows into the boxes. Without libpng's interlace handling each pass of an interlaced
// picture comes as the smaller picture it is (libpng skips the empty ones), and its
// pixels go straight to their boxes.
bool readScaled(png_structp png, int width, int height, bool interlaced, Reading* reading)
{
    png_bytep row = reading->row.data();
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const int rows = interlaced ? int(PNG_PASS_ROWS(png_uint_32(height), pass)) : height;
        const int columns = interlaced ? int(PNG_PASS_COLS(png_uint_32(width), pass)) : width;
        if (rows == 0 || columns == 0)
            continue;
        for (int r = 0; r < rows; ++r) {
            if (isStopped(reading->stop))
                return false;
            png_read_row(png, row, nullptr);
            if (interlaced)
                reading->boxes.add(int(PNG_ROW_FROM_PASS_ROW(png_uint_32(r), pass)), row, int(PNG_PASS_START_COL(pass)),
                                   int(PNG_PASS_COL_OFFSET(pass)), columns);
            else
                reading->boxes.add(r, row, 0, 1, width);
        }
    }
    return true;
}

// The header, the transforms, every row and the chunks after them up to IEND.
// libpng's errors leave this frame by longjmp (to readRows): nothing in it may have a
// destructor.
bool readAll(png_structp png, png_infop info, Reading* reading)
{
    png_read_info(png, info);
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    const int colorType = png_get_color_type(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    const bool atItsSize = reading->size == QSize(width, height);
    // Palette to RGB, grey of fewer bits to 8, a transparent colour to alpha, 16 bits
    // to 8 rounded, grey to RGB, and opaque alpha where there is none: RGBA, or, read at
    // its own size, each pixel as ARGB32 lays it out in memory, so that the rows become
    // the result with its alpha multiplied in (Qt's own conversion, as Qt's reader does).
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    const bool argb = atItsSize && QSysInfo::ByteOrder == QSysInfo::BigEndian;
    if (argb)
        png_set_swap_alpha(png);
    else if (atItsSize)
        png_set_bgr(png);
    png_set_filler(png, 0xff, argb ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
    const int passes = atItsSize && interlaced ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4
        || png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;
    if (atItsSize) {
        if (!fitsWhole(width, height))
            return false;
        reading->whole = QImage(width, height, QImage::Format_ARGB32);
        if (reading->whole.isNull() || !readWhole(png, passes, reading))
            return false;
    } else {
        const qint64 rowBytes = qint64(width) * 4;
        const auto order = interlaced ? ScaledRows::Order::AnyOrder : ScaledRows::Order::InOrder;
        if (!reading->boxes.begin(width, height, alpha, order, rowBytes))
            return false;
        reading->row.resize(size_t(rowBytes));
        if (!readScaled(png, width, height, interlaced, reading))
            return false;
    }
    png_read_end(png, nullptr);
    if (atItsSize)
        reading->whole.convertTo(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return true;
}

// Where libpng's errors land; alone in its frame, so that nothing is left there for
// the jump to clobber.
bool readRows(png_structp png, png_infop info, Reading* reading)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    return readAll(png, info, reading);
}

}  // namespace

QImage ScaledPng::read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop)
{
    if (size.isEmpty())
        return QImage();
    Source source{&device, stop};
    Png png(&source);
    if (!png.isValid())
        return QImage();
    Reading reading{size, ScaledRows(size), {}, {}, stop};
    if (!readRows(png.png(), png.info(), &reading))
        return QImage();
    return reading.whole.isNull() ? reading.boxes.finish() : reading.whole;
}

QSize ScaledPng::size(QIODevice& device)
{
    const qint64 at = device.pos();
    uchar head[24];
    qint64 got = 0;
    for (qint64 n = 1; got < 24 && n > 0; got += std::max<qint64>(n, 0))
        n = device.read(reinterpret_cast<char*>(head) + got, 24 - got);
    if (!device.seek(at) || got < 24 || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0
        || std::memcmp(head + 12, "IHDR", 4) != 0)
        return QSize();
    const quint32 width = qFromBigEndian<quint32>(head + 16);
    const quint32 height = qFromBigEndian<quint32>(head + 20);
    constexpr quint32 kMost = quint32(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > kMost || height > kMost)
        return QSize();
    return QSize(int(width), int(height));
}

}  // namespace platform
