// Feeds arbitrary bytes to the PNG reader that reads by rows (every kind: grey, grey with
// alpha, RGB, RGBA and palette at each depth, a transparent colour, interlaced or not),
// at the size the picker asks: it gives a picture of that size or nothing, and the
// same when the bytes come a few at a time. Its chunks' check sums are rewritten, so
// that changed bytes reach the decoder. Seeds: corpus/png_reader (make-picture-seeds).

#include "FuzzPicture.h"
#include "platform/image/ScaledPng.h"

namespace {

// The one call into the reader.
QImage read(QIODevice& device, const QSize& size)
{
    return platform::ScaledPng::read(device, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = fuzzpicture::bytesOf(data, size);
    fuzzpicture::fixPngCheckSums(bytes, 0);
    return fuzzpicture::readScaled(bytes, "png", read);
}
