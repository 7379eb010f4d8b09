#pragma once
// Reads a JPEG scaled down as its rows come, through libjpeg: the decoder scales by
// eighths as it decodes (to the least eighth that still covers the size asked) and
// each row it gives is added into the boxes of the smaller picture (ScaledRows). Grey,
// colour (YCbCr or RGB) and CMYK (as Adobe writes it, inverted) pictures; its colour
// profile is kept. A progressive picture (or one of a scan per component) makes the
// decoder hold every coefficient of the whole picture, which its caller must bound
// first (PictureCheck reckons them); the decoder is held to PictureReader::kMostHeld
// besides. It looks at its stop before each row and, while it takes in the scans of a
// progressive picture, at each row of blocks, so a read ends within a few rows of it.
// Bytes cut short give nothing; libjpeg's warnings on damaged data stay quiet and the
// picture is read as it decodes. The orientation is the caller's. Keeps no state; any
// thread.

#include <QImage>

#include <atomic>

class QIODevice;
class QSize;

namespace platform {

class ScaledJpeg final {
public:
    ScaledJpeg() = delete;

    // The JPEG read from where device stands, at size (no larger than the picture in
    // either direction; the proportions are the caller's), as RGB32. Null when the
    // bytes are no JPEG, are cut short or damaged past reading, size is empty or larger
    // than the picture, the read would pass the allocation limit, or stop is set.
    [[nodiscard]] static QImage read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop);
    [[nodiscard]] static QImage read(QIODevice& device, const QSize& size) { return read(device, size, nullptr); }
};

}  // namespace platform
