// Feeds arbitrary bytes to the JPEG reader that reads by rows (its source of bytes, its
// error exits, the stop its progress hook looks at while it takes in a progressive
// picture's scans, the CMYK branch), at the size the picker asks: it gives a picture of
// that size or nothing, the same when the bytes come a few at a time, and nothing once
// its stop is set as it reads (at a point the input's last byte chooses), the picture
// it would give otherwise when the stop comes too late to matter. Pictures whose
// header claims more than a few megapixels are left out: the client plans them first
// (PictureReader) and the decoder makes up rows of damaged data, so their reads would
// take seconds each. Seeds: corpus/jpeg_reader (make-picture-seeds).

#include "FuzzPicture.h"
#include "platform/image/ScaledJpeg.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// The most pixels a picture read here may claim.
constexpr qint64 kMostPixels = qint64(1) << 22;

QImage readWhole(QIODevice& device, const QSize& size)
{
    return platform::ScaledJpeg::read(device, size, nullptr);
}

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr) {}

// libjpeg's errors jump here, alone in its frame.
qint64 readHeader(jpeg_decompress_struct* info, const QByteArray& bytes)
{
    if (setjmp(reinterpret_cast<Errors*>(info->err)->jump))
        return -1;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)(bytes.size()));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return -1;
    return qint64(info->image_width) * qint64(info->image_height);
}

// The pixels the picture's header claims as the reader's decoder reads it, -1 when it
// reads none.
qint64 claimedPixels(const QByteArray& bytes)
{
    jpeg_decompress_struct info{};
    Errors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onError;
    errors.manager.output_message = onMessage;
    const qint64 pixels = readHeader(&info, bytes);
    jpeg_destroy_decompress(&info);
    return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzpicture::bytesOf(data, size);
    const qint64 pixels = claimedPixels(bytes);
    if (pixels > kMostPixels)
        return 0;
    fuzzpicture::readScaled(bytes, "jpeg", readWhole);

    const QSize asked = fuzzpicture::askedSize(bytes, "jpeg", fuzzpicture::coverFor(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QImage whole = readWhole(buffer, asked);
    const qint64 mark = size > 0 ? qint64(size) * data[size - 1] / 256 : 0;
    std::atomic<bool> stop{false};
    fuzzpicture::Trickle trickle(bytes, &stop, mark);
    const QImage stopped = platform::ScaledJpeg::read(trickle, asked, &stop);
    if (stop ? !stopped.isNull() : stopped != whole)
        __builtin_trap();
    return 0;
}
