#pragma once
// Reads a PNG scaled down as its rows come, never holding the whole picture. libpng's
// own transforms turn every kind of PNG (grey, grey with alpha, 1 to 16 bits a sample,
// a palette, a transparent colour) into rows of 8-bit RGBA, and each row is added into
// the boxes of the smaller picture it covers (ScaledRows): a pixel of the result is the
// average of its box, weighted by alpha. Rows of a picture that is not interlaced fill one row of
// boxes at a time. An interlaced picture's seven passes each spread over the whole
// picture, so its boxes are kept for the whole smaller picture until the last pass:
// the result's size, never the source's. What a read holds (a source row, the boxes,
// the result) stays within QImageReader's allocation limit, as Qt's own readers keep
// theirs; a read that would need more is refused. Quiet: libpng's warnings and errors
// never reach the terminal. A read looks at its stop as each row comes. Keeps no
// state; any thread.

#include <QImage>

#include <atomic>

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
};

}  // namespace platform
