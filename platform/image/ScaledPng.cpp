#include "platform/image/ScaledPng.h"

#include "platform/image/ScaledRows.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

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

// The header, the transforms and every row into boxes. libpng's errors leave this
// frame by longjmp (to readRows): nothing in it may have a destructor.
bool readAll(png_structp png, png_infop info, ScaledRows* boxes, std::vector<uchar>* rowBuffer,
             const std::atomic<bool>* stop)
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
    const qint64 rowBytes = qint64(width) * 4;
    if (!boxes->begin(width, height, alpha, interlaced ? ScaledRows::Order::AnyOrder : ScaledRows::Order::InOrder,
                      rowBytes))
        return false;
    rowBuffer->resize(size_t(rowBytes));
    png_bytep row = rowBuffer->data();
    if (!interlaced) {
        for (int y = 0; y < height; ++y) {
            if (isStopped(stop))
                return false;
            png_read_row(png, row, nullptr);
            boxes->add(y, row, 0, 1, width);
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
            if (isStopped(stop))
                return false;
            png_read_row(png, row, nullptr);
            boxes->add(int(PNG_ROW_FROM_PASS_ROW(png_uint_32(r), pass)), row, int(PNG_PASS_START_COL(pass)),
                       int(PNG_PASS_COL_OFFSET(pass)), columns);
        }
    }
    return true;
}

// Where libpng's errors land; alone in its frame, so that nothing is left there for
// the jump to clobber.
bool readRows(png_structp png, png_infop info, ScaledRows* boxes, std::vector<uchar>* row,
              const std::atomic<bool>* stop)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    return readAll(png, info, boxes, row, stop);
}

}  // namespace

QImage ScaledPng::read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop)
{
    if (size.isEmpty())
        return QImage();
    Png png;
    if (!png.isValid())
        return QImage();
    png_set_read_fn(png.png(), &device, readBytes);
    ScaledRows boxes(size);
    std::vector<uchar> row;
    if (!readRows(png.png(), png.info(), &boxes, &row, stop))
        return QImage();
    return boxes.finish();
}

}  // namespace platform
