#include "platform/image/ScaledPng.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <cstring>
#include <vector>

#include <png.h>

namespace platform {

namespace {

[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    while (length > 0) {
        const qint64 got = device->read(reinterpret_cast<char*>(data), qint64(length));
        if (got <= 0)
            png_error(png, "cut short");
        data += got;
        length -= size_t(got);
    }
}

// libpng's read and info structures, destroyed with it.
class Png {
public:
    Png()
    {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (m_png)
            m_info = png_create_info_struct(m_png);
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

// The boxes of the smaller picture that the source's pixels are added into, and the
// picture they make.
class Boxes {
public:
    explicit Boxes(const QSize& size) : m_width(size.width()), m_height(size.height()) {}

    // Sets up for a source of that size once its header is read; false when the source
    // is smaller than the result or the read would pass the allocation limit.
    bool begin(int width, int height, bool alpha, bool interlaced)
    {
        if (m_width <= 0 || m_height <= 0 || m_width > width || m_height > height)
            return false;
        m_alpha = alpha;
        m_band = interlaced ? m_height : 1;
        const qint64 held = qint64(width) * 4 + qint64(width + height) * qint64(sizeof(int))
                            + qint64(m_width + m_height) * qint64(sizeof(quint32))
                            + qint64(m_band) * m_width * 4 * qint64(sizeof(quint64)) + qint64(m_width) * m_height * 4;
        const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        if (limit > 0 && held > limit)
            return false;
        m_result = QImage(m_width, m_height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (m_result.isNull())
            return false;
        m_row.assign(size_t(width) * 4, 0);
        m_column.resize(size_t(width));
        m_columnCount.assign(size_t(m_width), 0);
        for (int x = 0; x < width; ++x) {
            m_column[size_t(x)] = int(qint64(x) * m_width / width);
            ++m_columnCount[size_t(m_column[size_t(x)])];
        }
        m_rowOf.resize(size_t(height));
        m_rowCount.assign(size_t(m_height), 0);
        for (int y = 0; y < height; ++y) {
            m_rowOf[size_t(y)] = int(qint64(y) * m_height / height);
            ++m_rowCount[size_t(m_rowOf[size_t(y)])];
        }
        m_sums.assign(size_t(m_band) * size_t(m_width) * 4, 0);
        return true;
    }

    [[nodiscard]] png_bytep row() { return m_row.data(); }

    // The row just read into row(): count pixels of source row y, the first at column
    // x and the next ones step apart.
    void add(int y, int x, int step, int count)
    {
        const int target = m_rowOf[size_t(y)];
        if (m_band == 1 && target != m_bandTop) {
            finishBand();
            m_bandTop = target;
        }
        quint64* sums = m_sums.data() + size_t(target - m_bandTop) * size_t(m_width) * 4;
        const int* column = m_column.data() + x;
        const uchar* pixel = m_row.data();
        if (m_alpha) {
            for (int i = 0; i < count; ++i, pixel += 4, column += step) {
                quint64* box = sums + size_t(*column) * 4;
                const quint64 a = pixel[3];
                box[0] += pixel[0] * a;
                box[1] += pixel[1] * a;
                box[2] += pixel[2] * a;
                box[3] += a;
            }
        } else {
            for (int i = 0; i < count; ++i, pixel += 4, column += step) {
                quint64* box = sums + size_t(*column) * 4;
                box[0] += pixel[0];
                box[1] += pixel[1];
                box[2] += pixel[2];
            }
        }
    }

    QImage finish()
    {
        finishBand();
        return m_result;
    }

private:
    // The boxes' averages into the result's rows they stand for, and the boxes emptied.
    void finishBand()
    {
        for (int r = 0; r < m_band; ++r) {
            const int y = m_bandTop + r;
            auto* out = reinterpret_cast<QRgb*>(m_result.scanLine(y));
            const quint64* box = m_sums.data() + size_t(r) * size_t(m_width) * 4;
            for (int x = 0; x < m_width; ++x, box += 4) {
                const quint64 count = quint64(m_columnCount[size_t(x)]) * m_rowCount[size_t(y)];
                if (m_alpha) {
                    // Premultiplied: the colour sums are already weighted by alpha.
                    const quint64 weight = count * 255;
                    out[x] = qRgba(int((box[0] + weight / 2) / weight), int((box[1] + weight / 2) / weight),
                                   int((box[2] + weight / 2) / weight), int((box[3] + count / 2) / count));
                } else {
                    out[x] = qRgb(int((box[0] + count / 2) / count), int((box[1] + count / 2) / count),
                                  int((box[2] + count / 2) / count));
                }
            }
        }
        std::memset(m_sums.data(), 0, m_sums.size() * sizeof(quint64));
    }

    int m_width;
    int m_height;
    bool m_alpha = false;
    // The result's rows whose boxes are held: one, or all for an interlaced source.
    int m_band = 1;
    int m_bandTop = 0;
    std::vector<uchar> m_row;
    std::vector<int> m_column;
    std::vector<quint32> m_columnCount;
    std::vector<int> m_rowOf;
    std::vector<quint32> m_rowCount;
    std::vector<quint64> m_sums;
    QImage m_result;
};

// The header, the transforms and every row into boxes. libpng's errors leave this
// frame by longjmp (to readRows): nothing in it may have a destructor.
bool readAll(png_structp png, png_infop info, Boxes* boxes)
{
    png_read_info(png, info);
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    const int colorType = png_get_color_type(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // Palette to RGB, grey of fewer bits to 8, a transparent colour to alpha, 16 bits
    // to 8 rounded, grey to RGB, and opaque alpha where there is none.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4
        || png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;
    if (!boxes->begin(width, height, alpha, interlaced))
        return false;
    png_bytep row = boxes->row();
    if (!interlaced) {
        for (int y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            boxes->add(y, 0, 1, width);
        }
        return true;
    }
    // Without libpng's interlace handling each pass comes as the smaller picture it is
    // (libpng skips the empty ones), and its pixels go straight to their boxes.
    for (int pass = 0; pass < 7; ++pass) {
        const int rows = int(PNG_PASS_ROWS(png_uint_32(height), pass));
        const int columns = int(PNG_PASS_COLS(png_uint_32(width), pass));
        if (rows == 0 || columns == 0)
            continue;
        for (int r = 0; r < rows; ++r) {
            png_read_row(png, row, nullptr);
            boxes->add(int(PNG_ROW_FROM_PASS_ROW(png_uint_32(r), pass)), int(PNG_PASS_START_COL(pass)),
                       int(PNG_PASS_COL_OFFSET(pass)), columns);
        }
    }
    return true;
}

// Where libpng's errors land; alone in its frame, so that nothing is left there for
// the jump to clobber.
bool readRows(png_structp png, png_infop info, Boxes* boxes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    return readAll(png, info, boxes);
}

}  // namespace

QImage ScaledPng::read(QIODevice& device, const QSize& size)
{
    if (size.isEmpty())
        return QImage();
    Png png;
    if (!png.isValid())
        return QImage();
    png_set_read_fn(png.png(), &device, readBytes);
    Boxes boxes(size);
    if (!readRows(png.png(), png.info(), &boxes))
        return QImage();
    return boxes.finish();
}

}  // namespace platform
