// Feeds arbitrary bytes to the BMP reader (1 to 32 bits a pixel, run-length coded, bit
// fields, each header size, bottom-up or top-down), at the size the picker asks: it
// gives a picture of that size or nothing, and the same when the bytes come a few at a
// time. Seeds: corpus/bmp_reader (make-picture-seeds).

#include "FuzzPicture.h"
#include "platform/image/ScaledBmp.h"

namespace {

// The one call into the reader.
QImage read(QIODevice& device, const QSize& size)
{
    return platform::ScaledBmp::read(device, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzpicture::readScaled(fuzzpicture::bytesOf(data, size), "bmp", read);
}
