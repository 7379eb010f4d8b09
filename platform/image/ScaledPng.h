#pragma once
// Reads a PNG scaled down as its rows come, never holding the whole picture. libpng's
// own transforms turn every kind of PNG (grey, grey with alpha, 1 to 16 bits a sample,
// a palette, a transparent colour) into rows of 8-bit RGBA, and each row is added into
// the boxes of the smaller picture it covers (ScaledRows): a pixel of the result is the
// average of its box, weighted by alpha. Rows of a picture that is not interlaced fill one row of
// boxes at a time. An interlaced picture's seven passes each spread over the whole
// picture, so its boxes are kept for the whole smaller picture until the last pass:
// the result's size, never the source's. Read at its own size, its rows go straight
// into the result. What a read holds (a source row, the boxes, the result) stays
// within QImageReader's allocation limit, as Qt's own readers keep theirs; a read that
// would need more is refused. Only the chunks that make the pixels are read (IHDR,
// PLTE, tRNS, the data, IEND): text, profiles and every other chunk are passed over
// unread, a kilobyte at a time, and the file is read to its end, so that one cut short
// gives nothing. libpng's warnings and errors go to the log (category "cinema.pictures",
// at debug level), never to the terminal. A read looks at its stop as each row comes
// and at each piece of the file it asks for. Keeps no state; any thread.

#include <atomic>

class QImage;
class QIODevice;
class QSize;

namespace platform {

class ScaledPng final {
public:
    ScaledPng() = delete;

    // The PNG read from where device stands, at size (no larger than the picture in
    // either direction; the proportions are the caller's): premultiplied ARGB32 where
    // the picture has alpha or a transparent colour, else RGB32. Null when the bytes
    // are no PNG, are damaged or cut short, size is empty or larger than the picture,
    // or the read would pass the allocation limit; null too once stop is set.
    [[nodiscard]] static QImage read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop);
    [[nodiscard]] static QImage read(QIODevice& device, const QSize& size) { return read(device, size, nullptr); }

    // The size the header of the PNG where device stands says, which is left where it
    // stands; invalid when the bytes there are no PNG.
    [[nodiscard]] static QSize size(QIODevice& device);
};

}  // namespace platform
