#include "platform/image/PictureCheck.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <utility>

#include <zlib.h>

namespace platform {

namespace {

constexpr uchar kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

quint32 bigEndian(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

bool isStandalone(int marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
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

}  // namespace

void PictureCheck::take(const uchar* bytes, qint64 count)
{
    const uchar* at = bytes;
    const uchar* const end = bytes + std::max<qint64>(count, 0);
    while (at < end && !hasEnded()) {
        if (m_step != Step::Signature) {
            if (m_step == Step::PngHead || m_step == Step::PngData || m_step == Step::PngSum)
                takePng(at, end);
            else
                takeJpeg(at, end);
            continue;
        }
        m_gathered[m_count++] = *at++;
        const bool jpeg = m_gathered[0] == 0xFF && (m_count < 2 || m_gathered[1] == 0xD8);
        const bool png = std::memcmp(m_gathered, kPng, size_t(m_count)) == 0;
        if (jpeg && m_count == 2) {
            m_step = Step::JpegMarker;
            m_count = 0;
        } else if (png && m_count == 8) {
            m_step = Step::PngHead;
            m_count = 0;
        } else if (!jpeg && !png) {
            m_step = Step::Whole;
        }
    }
}

void PictureCheck::end()
{
    // A few bytes that are neither signature are no picture checked here.
    if (m_step == Step::Signature)
        m_step = Step::Whole;
    else if (!hasEnded())
        m_step = Step::Broken;
}

// Chunks up to IEND. The decoder stops at a critical chunk whose check sum is wrong,
// and leaves out an ancillary one saying so.
void PictureCheck::takePng(const uchar*& at, const uchar* end)
{
    switch (m_step) {
    case Step::PngHead:
        m_gathered[m_count++] = *at++;
        if (m_count < 8)
            return;
        m_count = 0;
        m_left = bigEndian(m_gathered);
        if (m_left > 0x7fffffff) {
            m_step = Step::Broken;
            return;
        }
        std::memcpy(m_type, m_gathered + 4, 4);
        m_sum = quint32(crc32(0L, m_type, 4));
        // The pixels start: what comes before them is the header Qt's reader reads.
        if (std::memcmp(m_type, "IDAT", 4) == 0)
            m_header = true;
        m_step = m_left > 0 ? Step::PngData : Step::PngSum;
        return;
    case Step::PngData: {
        const qint64 piece = std::min<qint64>({m_left, end - at, qint64(1) << 30});
        m_sum = quint32(crc32(m_sum, at, uInt(piece)));
        at += piece;
        m_left -= piece;
        if (m_left == 0)
            m_step = Step::PngSum;
        return;
    }
    case Step::PngSum:
        m_gathered[m_count++] = *at++;
        if (m_count < 4)
            return;
        m_count = 0;
        if (m_sum != bigEndian(m_gathered))
            m_step = Step::Broken;
        else if (std::memcmp(m_type, "IEND", 4) == 0)
            m_step = Step::Whole;
        else
            m_step = Step::PngHead;
        return;
    default:
        return;
    }
}

// After the start marker: segments and scans up to the end marker.
void PictureCheck::takeJpeg(const uchar*& at, const uchar* end)
{
    switch (m_step) {
    case Step::JpegMarker: {
        // Bytes before a marker are skipped, as the decoder does (it only warns); a
        // scan's coded data runs to the next marker.
        const void* found = std::memchr(at, 0xFF, size_t(end - at));
        at = found ? static_cast<const uchar*>(found) + 1 : end;
        if (found)
            m_step = Step::JpegMarkerCode;
        return;
    }
    case Step::JpegMarkerCode: {
        const int code = *at++;
        // Fill bytes.
        if (code == 0xFF)
            return;
        // A 0xFF stuffed in a scan's data (followed by 0), or a restart.
        if (m_inScan && (code == 0x00 || isStandalone(code))) {
            m_step = Step::JpegMarker;
            return;
        }
        jpegMarker(code);
        return;
    }
    case Step::JpegLength: {
        m_gathered[m_count++] = *at++;
        if (m_count < 2)
            return;
        m_count = 0;
        const int length = m_gathered[0] << 8 | m_gathered[1];
        if (length < 2) {
            m_step = Step::Broken;
            return;
        }
        m_left = length - 2;
        // The frame's header and the first scan's count of components are kept.
        m_keeping = (isFrameStart(m_marker) && m_frame.empty()) || (m_marker == 0xDA && m_firstScanComponents < 0);
        m_segment.clear();
        m_step = Step::JpegSegment;
        if (m_left == 0)
            jpegSegmentTaken();
        return;
    }
    case Step::JpegSegment: {
        const qint64 piece = std::min<qint64>(m_left, end - at);
        if (m_keeping)
            m_segment.insert(m_segment.end(), at, at + piece);
        at += piece;
        m_left -= piece;
        if (m_left == 0)
            jpegSegmentTaken();
        return;
    }
    default:
        return;
    }
}

void PictureCheck::jpegMarker(int marker)
{
    m_inScan = false;
    if (marker == 0xD9) {
        m_step = Step::Whole;
    } else if (isStandalone(marker)) {
        m_step = Step::JpegMarker;
    } else {
        m_marker = marker;
        m_step = Step::JpegLength;
    }
}

void PictureCheck::jpegSegmentTaken()
{
    if (m_keeping && m_marker == 0xDA) {
        m_firstScanComponents = m_segment.empty() ? 0 : m_segment[0];
    } else if (m_keeping) {
        m_frame = std::move(m_segment);
        m_progressive = m_marker == 0xC2 || m_marker == 0xC6 || m_marker == 0xCA || m_marker == 0xCE;
    }
    m_segment.clear();
    m_keeping = false;
    // The first scan starts: what comes before it is the header.
    if (m_marker == 0xDA) {
        m_header = true;
        m_inScan = true;
    }
    m_step = Step::JpegMarker;
}

qint64 PictureCheck::heldBytes() const
{
    return coefficientBytes(m_frame, m_progressive, m_firstScanComponents);
}

bool PictureCheck::isWhole(QIODevice& device, qint64* heldBytes)
{
    PictureCheck check;
    char piece[16 * 1024];
    while (!check.hasEnded()) {
        const qint64 got = device.read(piece, qint64(sizeof piece));
        if (got <= 0)
            check.end();
        else
            check.take(reinterpret_cast<const uchar*>(piece), got);
    }
    if (heldBytes)
        *heldBytes = check.isWhole() ? check.heldBytes() : 0;
    return check.isWhole();
}

}  // namespace platform
