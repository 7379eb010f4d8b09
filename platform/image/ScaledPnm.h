#pragma once
// Reads a PBM, PGM or PPM scaled down as its rows come, never holding the whole
// picture: binary and plain text, samples of up to 16 bits, each row added into the
// boxes of the smaller picture (ScaledRows). Samples are widened to 8 bits over the
// largest value the header gives (rounded; one above it counts as the largest). The
// header's size is checked against the bytes the file has before anything is held for
// it: a size they cannot hold, or a header that is not whole, gives nothing. A plain
// bitmap's digits may stand without spaces between them. A read looks at its stop as
// each row comes. Quiet; keeps no state; any thread.

#include <QImage>

#include <atomic>

class QIODevice;
class QSize;

namespace platform {

class ScaledPnm final {
public:
    ScaledPnm() = delete;

    // The picture read from where device stands (a file or a buffer, not a stream) at
    // size (no larger than the picture in either direction; the proportions are the
    // caller's), as RGB32. Null when the bytes are no PBM, PGM or PPM, are damaged or
    // cut short, size is empty or larger than the picture, or the read would pass the
    // allocation limit; null too once stop is set.
    [[nodiscard]] static QImage read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop);
    [[nodiscard]] static QImage read(QIODevice& device, const QSize& size) { return read(device, size, nullptr); }
};

}  // namespace platform
