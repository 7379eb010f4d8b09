#pragma once
// Reads a GIF's first picture scaled down as its rows come, never holding the whole
// picture: giflib unpacks its codes a row at a time and each row is added into the
// boxes of the smaller picture (ScaledRows); an interlaced picture's four passes each
// spread over the whole picture, so its boxes are kept for the whole smaller picture.
// The result has the size of the logical screen, as Qt's reader shows a first frame:
// the frame at its place in it, cut at its edges, and what it leaves uncovered the
// screen's background colour (black without a global table), or clear where the frame
// has a transparent colour. The frame's own colour table, else the global one; an
// index past the table is white, or clear in a frame with a transparent colour, as Qt
// shows it. The codes are giflib's to read, at the first code size it takes (up to 8
// bits): a code the table cannot yet follow (a table code first after a clear), rows
// the codes do not reach and bytes cut short, up to the end of the frame's codes, give
// nothing; a code the table does not hold yet after others reads, as giflib 5.2 reads
// it, as the code before it and index 2. What a read costs in time follows the frame's
// size (at most 65535 x 65535), as codes may stand for long runs; it looks at its stop
// as each row comes. Quiet; keeps no state; any thread.

#include <QImage>

#include <atomic>

class QIODevice;
class QSize;

namespace platform {

class ScaledGif final {
public:
    ScaledGif() = delete;

    // The GIF's first picture read from where device stands (a file or a buffer, not a
    // stream) at size (no larger than its logical screen in either direction; the
    // proportions are the caller's): premultiplied ARGB32 when it has a transparent
    // colour, else RGB32. Null when the bytes are no GIF, are damaged or cut short,
    // size is empty or larger than the screen, or the read would pass the allocation
    // limit; null too once stop is set.
    [[nodiscard]] static QImage read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop);
    [[nodiscard]] static QImage read(QIODevice& device, const QSize& size) { return read(device, size, nullptr); }
    // The size of the first frame, whose codes a read unpacks whole (it may reach past
    // the screen); empty when the headers cannot be read. Moves device.
    [[nodiscard]] static QSize firstFrameSize(QIODevice& device);
};

}  // namespace platform
