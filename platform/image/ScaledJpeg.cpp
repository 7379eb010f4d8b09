#include "platform/image/ScaledJpeg.h"

#include "platform/image/PictureBounds.h"
#include "platform/image/ScaledRows.h"

#include <QByteArray>
#include <QColorSpace>
#include <QIODevice>
#include <QImage>
#include <QSize>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace platform {

namespace {

constexpr size_t kChunk = 64 * 1024;

// What libjpeg is handed: the first member of each is libjpeg's own part, which it
// hands back to the calls below.
struct Source {
    jpeg_source_mgr manager;
    QIODevice* device;
    JOCTET* buffer;
};

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct Progress {
    jpeg_progress_mgr manager;
    const std::atomic<bool>* stop;
};

void initSource(j_decompress_ptr) {}

void termSource(j_decompress_ptr) {}

// Bytes cut short are an error, never the end the decoder would make up for them. The
// buffer is filled whole however few bytes each read of the device gives: libjpeg reads
// damaged data differently by how much its buffer holds (its fast road wants many
// bytes), and a picture reads the same from any device.
boolean fillInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    qint64 filled = 0;
    while (filled < qint64(kChunk)) {
        const qint64 got =
            source->device->read(reinterpret_cast<char*>(source->buffer) + filled, qint64(kChunk) - filled);
        if (got <= 0)
            break;
        filled += got;
    }
    if (filled == 0)
        ERREXIT(info, JERR_INPUT_EOF);
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = size_t(filled);
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        fillInput(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
    }
}

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr) {}

void onEmit(j_common_ptr, int) {}

// Called at each row of blocks while the scans of a progressive picture are taken in,
// and at each row read.
void onProgress(j_common_ptr info)
{
    if (isStopped(reinterpret_cast<Progress*>(info->progress)->stop))
        std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
}

struct Read {
    jpeg_decompress_struct info;
    Errors errors;
    Source source;
    Progress progress;
    ScaledRows* boxes;
    std::vector<JOCTET> input;
    std::vector<JOCTET> row;
    JOCTET* icc = nullptr;
    unsigned iccLength = 0;
};

// The header, the scale and every row into boxes. libjpeg's errors, and the stop, leave
// this frame by longjmp (to readRows): nothing in it may have a destructor.
bool readAll(Read* read, const QSize& size, const std::atomic<bool>* stop)
{
    jpeg_decompress_struct* info = &read->info;
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xffff);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (size.width() > int(info->image_width) || size.height() > int(info->image_height))
        return false;
    jpeg_read_icc_profile(info, &read->icc, &read->iccLength);
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // The least eighth that still covers the size asked.
    for (int eighths = 1; eighths <= 8; ++eighths) {
        info->scale_num = unsigned(eighths);
        info->scale_denom = 8;
        jpeg_calc_output_dimensions(info);
        if (int(info->output_width) >= size.width() && int(info->output_height) >= size.height())
            break;
    }
    const int width = int(info->output_width);
    const int height = int(info->output_height);
    if (info->output_components != 4
        || !read->boxes->begin(width, height, false, ScaledRows::Order::InOrder, qint64(width) * 4))
        return false;
    read->row.resize(size_t(width) * 4);
    info->mem->max_memory_to_use = long(PictureBounds::kMostHeld);
    jpeg_start_decompress(info);
    JSAMPROW line = read->row.data();
    while (info->output_scanline < info->output_height) {
        if (isStopped(stop))
            return false;
        const int y = int(info->output_scanline);
        if (jpeg_read_scanlines(info, &line, 1) != 1)
            return false;
        // Adobe writes CMYK inverted: each ink is what is left of its colour.
        if (cmyk) {
            for (JOCTET* p = line; p < line + size_t(width) * 4; p += 4) {
                const int k = p[3];
                p[0] = JOCTET(p[0] * k / 255);
                p[1] = JOCTET(p[1] * k / 255);
                p[2] = JOCTET(p[2] * k / 255);
                p[3] = 255;
            }
        }
        read->boxes->add(y, line, 0, 1, width);
    }
    // A stop set while the last rows came gives nothing all the same.
    return !isStopped(stop);
}

// Where libjpeg's errors land; alone in its frame, so that nothing is left there for the
// jump to clobber.
bool readRows(Read* read, const QSize& size, const std::atomic<bool>* stop)
{
    if (setjmp(read->errors.jump))
        return false;
    jpeg_create_decompress(&read->info);
    read->info.src = &read->source.manager;
    read->info.progress = &read->progress.manager;
    return readAll(read, size, stop);
}

}  // namespace

QImage ScaledJpeg::read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop)
{
    if (size.isEmpty())
        return QImage();
    ScaledRows boxes(size);
    Read read{};
    read.boxes = &boxes;
    read.info.err = jpeg_std_error(&read.errors.manager);
    read.errors.manager.error_exit = onError;
    read.errors.manager.output_message = onMessage;
    read.errors.manager.emit_message = onEmit;
    read.input.resize(kChunk);
    read.source.device = &device;
    read.source.buffer = read.input.data();
    read.source.manager.init_source = initSource;
    read.source.manager.fill_input_buffer = fillInput;
    read.source.manager.skip_input_data = skipInput;
    read.source.manager.resync_to_restart = jpeg_resync_to_restart;
    read.source.manager.term_source = termSource;
    read.progress.manager.progress_monitor = onProgress;
    read.progress.stop = stop;
    const bool ok = readRows(&read, size, stop);
    jpeg_destroy_decompress(&read.info);
    const QByteArray icc(reinterpret_cast<const char*>(read.icc), qsizetype(read.iccLength));
    std::free(read.icc);
    if (!ok)
        return QImage();
    QImage image = boxes.finish();
    if (!icc.isEmpty())
        image.setColorSpace(QColorSpace::fromIccProfile(icc));
    return image;
}

}  // namespace platform
