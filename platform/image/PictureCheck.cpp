#include "platform/image/PictureCheck.h"

#include "platform/image/DeviceBytes.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <zlib.h>

namespace platform {

namespace {

quint32 bigEndian(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// After the signature: chunks up to IEND.
bool isWholePng(DeviceBytes& in)
{
    for (;;) {
        uchar head[8];
        if (!in.read(head, 8))
            return false;
        const quint32 length = bigEndian(head);
        if (length > 0x7fffffffu)
            return false;
        // The decoder stops at a critical chunk whose check sum is wrong, and leaves out
        // an ancillary one saying so.
        uLong crc = crc32(0L, head + 4, 4);
        if (!in.take(length, [&crc](const uchar* piece, qint64 size) { crc = crc32(crc, piece, uInt(size)); }))
            return false;
        uchar stored[4];
        if (!in.read(stored, 4) || crc != bigEndian(stored))
            return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            return true;
    }
}

bool isStandalone(int marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// The byte after the next 0xFF and its fill bytes; -1 at the end.
int nextMarkerByte(DeviceBytes& in)
{
    if (!in.passNext(0xFF))
        return -1;
    int c = in.next();
    while (c == 0xFF)
        c = in.next();
    return c;
}

bool isFrameStart(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// What the decoder holds of a frame read in more than one scan (progressive, or
// sequential with a scan per component): every block's coefficients of the whole
// picture, two bytes a sample, taken as decoding starts whatever size is asked of it.
// 0 for a frame read in one scan, whose decoder holds rows only.
qint64 coefficientBytes(const std::vector<uchar>& frame, bool progressive, int firstScanComponents)
{
    if (frame.size() < 6)
        return 0;
    const qint64 height = frame[1] << 8 | frame[2];
    const qint64 width = frame[3] << 8 | frame[4];
    const int components = frame[5];
    if (frame.size() < size_t(6 + 3 * components))
        return 0;
    if (!progressive && (firstScanComponents < 0 || firstScanComponents >= components))
        return 0;
    int maxH = 1, maxV = 1;
    for (int i = 0; i < components; ++i) {
        maxH = std::max(maxH, frame[size_t(7 + 3 * i)] >> 4);
        maxV = std::max(maxV, frame[size_t(7 + 3 * i)] & 15);
    }
    auto blocks = [](qint64 length, int factor, int most) {
        const qint64 count = (length * factor + most * 8 - 1) / (most * 8);
        return factor > 0 ? (count + factor - 1) / factor * factor : 0;
    };
    qint64 bytes = 0;
    for (int i = 0; i < components; ++i) {
        const int factors = frame[size_t(7 + 3 * i)];
        bytes += blocks(width, factors >> 4, maxH) * blocks(height, factors & 15, maxV) * 64 * 2;
    }
    return bytes;
}

// After the start marker: segments and scans up to the end marker.
bool isWholeJpeg(DeviceBytes& in, qint64* heldBytes)
{
    std::vector<uchar> frame;
    bool progressive = false;
    int firstScanComponents = -1;
    int marker = -1;
    for (;;) {
        if (marker < 0) {
            // Bytes before a marker are skipped, as the decoder does (it only warns).
            marker = nextMarkerByte(in);
            if (marker < 0)
                return false;
        }
        const int at = std::exchange(marker, -1);
        if (at == 0xD9) {
            if (heldBytes)
                *heldBytes = coefficientBytes(frame, progressive, firstScanComponents);
            return true;
        }
        if (isStandalone(at))
            continue;
        const int high = in.next();
        const int low = in.next();
        if (low < 0)
            return false;
        const int length = high << 8 | low;
        // The frame's header and the first scan's count of components are kept.
        const bool kept = (isFrameStart(at) && frame.empty()) || (at == 0xDA && firstScanComponents < 0);
        std::vector<uchar> segment;
        if (length < 2 || !in.take(length - 2, [&](const uchar* piece, qint64 size) {
                if (kept)
                    segment.insert(segment.end(), piece, piece + size);
            }))
            return false;
        if (kept && at == 0xDA) {
            firstScanComponents = segment.empty() ? 0 : segment[0];
        } else if (kept) {
            frame = std::move(segment);
            progressive = at == 0xC2 || at == 0xC6 || at == 0xCA || at == 0xCE;
        }
        if (at != 0xDA)
            continue;
        // A scan's coded data runs to the next marker: a 0xFF neither stuffed (followed
        // by 0) nor a restart.
        while (marker < 0) {
            const int c = nextMarkerByte(in);
            if (c < 0)
                return false;
            if (c != 0x00 && !isStandalone(c))
                marker = c;
        }
    }
}

}  // namespace

bool PictureCheck::isWhole(QIODevice& device, qint64* heldBytes)
{
    if (heldBytes)
        *heldBytes = 0;
    DeviceBytes in(device);
    static constexpr uchar kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uchar head[8] = {};
    if (!in.read(head, 2))
        return true;
    if (head[0] == 0xFF && head[1] == 0xD8)
        return isWholeJpeg(in, heldBytes);
    if (!in.read(head + 2, 6) || std::memcmp(head, kPng, 8) != 0)
        return true;
    return isWholePng(in);
}

bool PictureCheck::isWholeFile(const QString& path, qint64* heldBytes)
{
    if (heldBytes)
        *heldBytes = 0;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && isWhole(file, heldBytes);
}

}  // namespace platform
