// Feeds arbitrary bytes to the GIF reader (the first frame at its place on the logical
// screen, local or global colours, transparency, interlaced or not), at the size the
// picker asks: it gives a picture of that size or nothing, and the same when the bytes
// come a few at a time. Seeds: corpus/gif_reader (make-picture-seeds).

#include "FuzzPicture.h"
#include "platform/image/ScaledGif.h"

namespace {

// The one call into the reader.
QImage read(QIODevice& device, const QSize& size)
{
    return platform::ScaledGif::read(device, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzpicture::readScaled(fuzzpicture::bytesOf(data, size), "gif", read);
}
