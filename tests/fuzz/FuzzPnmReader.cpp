// Feeds arbitrary bytes to the PBM, PGM and PPM reader (P1 to P6, plain text and
// binary, 8 and 16 bits), at the size the picker asks: it gives a picture of that size
// or nothing, and the same when the bytes come a few at a time. Seeds:
// corpus/pnm_reader (make-picture-seeds).

#include "FuzzPicture.h"
#include "platform/image/ScaledPnm.h"

namespace {

// The one call into the reader.
QImage read(QIODevice& device, const QSize& size)
{
    return platform::ScaledPnm::read(device, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzpicture::readScaled(fuzzpicture::bytesOf(data, size), "ppm", read);
}
