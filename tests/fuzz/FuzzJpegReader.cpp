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

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#include <jpeglib.h>

namespace {

// The most pixels a picture read here may claim.
constexpr qint64 kMostPixels = qint64(1) << 22;

// The one call into the reader.
QImage read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop)
{
    return platform::ScaledJpeg::read(device, size, stop);
}

QImage readWhole(QIODevice& device, const QSize& size)
{
    return read(device, size, nullptr);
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

// The bytes a few at a time (so that a picture is taken in over many of the reader's
// asks), setting the read's stop as the reader asks for more than mark of them.
class Tripwire final : public QIODevice {
public:
    Tripwire(QByteArray bytes, qint64 mark, std::atomic<bool>* stop)
        : m_bytes(std::move(bytes)), m_mark(mark), m_stop(stop)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char* to, qint64 most) override
    {
        const qint64 count = std::min({most, qint64(16), m_bytes.size() - pos()});
        if (count <= 0)
            return 0;
        std::memcpy(to, m_bytes.constData() + pos(), size_t(count));
        if (pos() + count > m_mark)
            *m_stop = true;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_mark;
    std::atomic<bool>* m_stop;
};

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
    Tripwire tripwire(bytes, mark, &stop);
    const QImage stopped = read(tripwire, asked, &stop);
    if (stop ? !stopped.isNull() : stopped != whole)
        __builtin_trap();
    return 0;
}
