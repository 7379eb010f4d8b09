#pragma once
// Reads a BMP scaled down as its rows come, never holding the whole picture: every
// kind Qt's own BMP reader takes (1, 4 and 8 bits a pixel with a palette, 16 and 32
// with bit fields or the plain layout, 24; stored bottom-up or top-down; run-length
// coded at 4 and 8 bits; each header size Qt knows), each row or run added into the
// boxes of the smaller picture (ScaledRows). Header fields are checked before anything
// is held for them: a size the file's bytes cannot hold, an offset past its end, a
// palette or a kind that does not fit give nothing. A run-length picture's runs, and
// the pixels its codes skip (the palette's first colour), are added box by box, so
// what it costs follows its bytes and the result's size; as its bytes do not bound
// its size, one claimed larger than a gigapixel is refused. Bit fields narrower than 8
// bits are widened to the full range, alpha too. A read looks at its stop as each row
// or code comes. Quiet; keeps no state; any thread.

#include <QImage>

#include <atomic>

class QIODevice;
class QSize;

namespace platform {

class ScaledBmp final {
public:
    ScaledBmp() = delete;

    // The BMP read from where device stands (a file or a buffer, not a stream) at size
    // (no larger than the picture in either direction; the proportions are the
    // caller's): premultiplied ARGB32 where the picture has an alpha field, else
    // RGB32. Null when the bytes are no BMP of a kind read here, are damaged or cut
    // short, size is empty or larger than the picture, or the read would pass the
    // allocation limit; null too once stop is set.
    [[nodiscard]] static QImage read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop);
    [[nodiscard]] static QImage read(QIODevice& device, const QSize& size) { return read(device, size, nullptr); }
};

}  // namespace platform
