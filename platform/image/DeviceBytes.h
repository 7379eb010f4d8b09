#pragma once
// A device's bytes from where it stands, read 64 KiB at a time: what the picture
// readers (ScaledBmp, ScaledGif, ScaledPnm) walk through, a byte or a piece at a time,
// whatever the file's size.
// Owned by one read; any thread.

#include <QtGlobal>

#include <algorithm>
#include <vector>

class QIODevice;

namespace platform {

class DeviceBytes final {
public:
    explicit DeviceBytes(QIODevice& device);

    // The next byte, or -1 at the end (or on an error).
    [[nodiscard]] int next();
    // count bytes into to; false when fewer are left.
    [[nodiscard]] bool read(uchar* to, qint64 count);
    // The next count bytes, handed to visit(piece, size) a piece at a time, never
    // copied; false when the end comes first.
    template <class Visit>
    [[nodiscard]] bool take(qint64 count, Visit&& visit)
    {
        while (count > 0) {
            if (m_at == m_end && !fill())
                return false;
            const size_t piece = std::min(size_t(count), m_end - m_at);
            visit(m_buffer.data() + m_at, qint64(piece));
            m_at += piece;
            count -= qint64(piece);
        }
        return true;
    }
    // The bytes left to the device's end (a file or a buffer, not a stream).
    [[nodiscard]] qint64 remaining() const;

private:
    bool fill();

    QIODevice& m_device;
    std::vector<uchar> m_buffer;
    size_t m_at = 0;
    size_t m_end = 0;
};

}  // namespace platform
