#pragma once
// The bounds every read of a person's picture keeps (PictureReader plans within them,
// PictureReads keeps all reads together within the second, the row readers hold their
// decoders to it), and Qt's own allocation limit, which the row readers keep as Qt's
// readers do. Constants and one query; any thread.

#include <QtGlobal>

namespace platform {

class PictureBounds final {
public:
    PictureBounds() = delete;

    // The most pixels a picture may have: the largest phone sensors' (16320 x 12240,
    // 200 MP; a camera's largest, medium format, takes about 100). It also bounds the
    // work of a read by rows, which follows the pixels, not the bytes.
    static constexpr qint64 kMostPixels = qint64(16320) * 12240;
    // The most one read may hold, and all reads of a person's pictures together: a
    // progressive JPEG of the largest camera photo (11648 x 8736 at 4:2:0, as exporters
    // write it) keeps 291 MiB of coefficients, a 48 MP one at 4:4:4 275 MiB. A larger
    // progressive one, or one whose few bytes claim gigapixels, is too big; a baseline
    // JPEG, which holds rows, is bounded by its pixels alone.
    static constexpr qint64 kMostHeld = qint64(300) * 1024 * 1024;

    // Whether a read holding that many bytes stays within QImageReader's allocation
    // limit (none when it is 0); Qt's readers count a picture at four bytes a pixel
    // whatever its format.
    [[nodiscard]] static bool fitsAllocationLimit(qint64 bytes);
};

}  // namespace platform
