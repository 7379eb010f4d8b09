#include "platform/image/ScaledGif.h"

#include "platform/image/DeviceBytes.h"
#include "platform/image/ScaledRows.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr int kMostCodes = 4096;

int le16(const uchar* p)
{
    return int(p[0]) | int(p[1]) << 8;
}

// The data sub-blocks that follow, skipped; false when the bytes end first.
bool skipBlocks(DeviceBytes& bytes)
{
    for (;;) {
        const int size = bytes.next();
        if (size < 0)
            return false;
        if (size == 0)
            return true;
        for (int i = 0; i < size; ++i)
            if (bytes.next() < 0)
                return false;
    }
}

using Colours = std::array<std::array<uchar, 4>, 256>;

// A colour table of count entries into table, as 8-bit RGBA.
bool readTable(DeviceBytes& bytes, int count, Colours* table)
{
    uchar rgb[256 * 3];
    if (!bytes.read(rgb, qint64(count) * 3))
        return false;
    for (int i = 0; i < count; ++i)
        (*table)[size_t(i)] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255};
    return true;
}

// The frame's codes, read across its data sub-blocks, least significant bit first.
class Codes {
public:
    explicit Codes(DeviceBytes& bytes) : m_bytes(bytes) {}

    // The next code of width bits; -1 where the sub-blocks end, -2 where the bytes do.
    int next(int width)
    {
        while (m_count < width) {
            if (m_left == 0) {
                if (m_ended)
                    return -1;
                const int size = m_bytes.next();
                if (size < 0)
                    return -2;
                if (size == 0) {
                    m_ended = true;
                    return -1;
                }
                m_left = size;
            }
            const int byte = m_bytes.next();
            if (byte < 0)
                return -2;
            --m_left;
            m_bits |= quint32(byte) << m_count;
            m_count += 8;
        }
        const int code = int(m_bits & ((1u << width) - 1));
        m_bits >>= width;
        m_count -= width;
        return code;
    }

private:
    DeviceBytes& m_bytes;
    quint32 m_bits = 0;
    int m_count = 0;
    int m_left = 0;
    bool m_ended = false;
};

struct Frame {
    int screenWidth = 0;
    int screenHeight = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    bool alpha = false;
    // Every index a code can hold, the transparent one clear.
    Colours colours{};
    // What the frame leaves uncovered.
    QRgb background = 0;
};

// The headers up to the first frame's codes, checked; the bytes then stand at its
// first code size.
bool readHeaders(DeviceBytes& bytes, Frame* frame)
{
    uchar head[13];
    if (!bytes.read(head, 13) || std::memcmp(head, "GIF", 3) != 0
        || (std::memcmp(head + 3, "87a", 3) != 0 && std::memcmp(head + 3, "89a", 3) != 0))
        return false;
    frame->screenWidth = le16(head + 6);
    frame->screenHeight = le16(head + 8);
    if (frame->screenWidth == 0 || frame->screenHeight == 0)
        return false;
    Colours global{};
    const int globalCount = (head[10] & 0x80) ? 2 << (head[10] & 7) : 0;
    if (!readTable(bytes, globalCount, &global))
        return false;
    int transparent = -1;
    for (;;) {
        const int introducer = bytes.next();
        if (introducer == 0x21) {
            const int label = bytes.next();
            if (label < 0)
                return false;
            // The graphic control before the frame says its transparent colour.
            if (label == 0xf9) {
                const int size = bytes.next();
                uchar control[255];
                if (size < 0 || !bytes.read(control, size))
                    return false;
                if (size >= 4)
                    transparent = (control[0] & 1) ? control[3] : -1;
                // An empty first sub-block ends the extension.
                if (size == 0)
                    continue;
            }
            if (!skipBlocks(bytes))
                return false;
        } else if (introducer == 0x2c) {
            break;
        } else {
            // The trailer before any frame, bytes of no block, or the end.
            return false;
        }
    }
    uchar image[9];
    if (!bytes.read(image, 9))
        return false;
    frame->left = le16(image);
    frame->top = le16(image + 2);
    frame->width = le16(image + 4);
    frame->height = le16(image + 6);
    frame->interlaced = image[8] & 0x40;
    if (frame->width == 0 || frame->height == 0)
        return false;
    Colours local{};
    const int localCount = (image[8] & 0x80) ? 2 << (image[8] & 7) : 0;
    if (!readTable(bytes, localCount, &local))
        return false;
    frame->alpha = transparent >= 0;
    // An index past the table is clear, white where nothing is, as Qt's reader shows it.
    const std::array<uchar, 4> past = {255, 255, 255, uchar(frame->alpha ? 0 : 255)};
    const Colours& table = localCount > 0 ? local : global;
    const int count = localCount > 0 ? localCount : globalCount;
    for (int i = 0; i < 256; ++i)
        frame->colours[size_t(i)] = i < count ? table[size_t(i)] : past;
    if (frame->alpha)
        frame->colours[size_t(transparent)][3] = 0;
    // The screen's background is a colour of the global table.
    const int background = head[11];
    if (frame->alpha)
        frame->background = qRgba(0, 0, 0, 0);
    else if (globalCount == 0)
        frame->background = qRgb(0, 0, 0);
    else if (background < globalCount)
        frame->background =
            qRgb(global[size_t(background)][0], global[size_t(background)][1], global[size_t(background)][2]);
    else
        frame->background = qRgb(255, 255, 255);
    return true;
}

// Turns the frame's rows of indices into the screen's rows, in the order they come.
class Rows {
public:
    Rows(const Frame& frame, ScaledRows* boxes)
        : m_frame(frame)
        , m_boxes(boxes)
        , m_background(frame.background)
        , m_indices(size_t(frame.width))
        , m_rgba(size_t(frame.width) * 4)
    {
        // The columns of the frame inside the screen.
        m_from = std::min(frame.left, frame.screenWidth);
        m_count = std::max(0, std::min(frame.left + frame.width, frame.screenWidth) - m_from);
        // The screen's rows the frame leaves uncovered, above it now, and below it at
        // the end.
        if (frame.top > 0)
            m_boxes->addRows(0, std::min(frame.top, frame.screenHeight) - 1, m_background);
    }

    // The pixels of the code just unpacked, last first; false once every row is whole.
    bool put(const uchar* last, int count)
    {
        for (const uchar* p = last; count > 0; --count, --p) {
            m_indices[size_t(m_x++)] = *p;
            if (m_x == m_frame.width && !endRow())
                return false;
        }
        return true;
    }

    [[nodiscard]] bool isWhole() const { return m_done == m_frame.height; }

    void finish()
    {
        const int below = m_frame.top + m_frame.height;
        if (below < m_frame.screenHeight)
            m_boxes->addRows(below, m_frame.screenHeight - 1, m_background);
    }

private:
    bool endRow()
    {
        const int y = m_frame.top + m_y;
        if (y < m_frame.screenHeight) {
            const int screenWidth = m_frame.screenWidth;
            m_boxes->addRun(y, 0, m_from, m_background);
            uchar* out = m_rgba.data();
            for (int i = 0; i < m_count; ++i, out += 4)
                std::memcpy(out, m_frame.colours[m_indices[size_t(i)]].data(), 4);
            if (m_count > 0)
                m_boxes->add(y, m_rgba.data(), m_from, 1, m_count);
            m_boxes->addRun(y, m_from + m_count, screenWidth - (m_from + m_count), m_background);
        }
        m_x = 0;
        ++m_done;
        if (!m_frame.interlaced) {
            ++m_y;
        } else {
            // Every eighth row from 0, every eighth from 4, every fourth from 2, every
            // second from 1.
            static constexpr int kStart[] = {0, 4, 2, 1, 0};
            static constexpr int kStep[] = {8, 8, 4, 2, 1};
            m_y += kStep[m_pass];
            while (m_y >= m_frame.height && m_pass < 4)
                m_y = kStart[++m_pass];
        }
        return !isWhole();
    }

    const Frame& m_frame;
    ScaledRows* m_boxes;
    QRgb m_background;
    std::vector<uchar> m_indices;
    std::vector<uchar> m_rgba;
    int m_from = 0;
    int m_count = 0;
    int m_x = 0;
    int m_y = 0;
    int m_pass = 0;
    int m_done = 0;
};

// The frame's codes unpacked into its rows; false when they are damaged or end before
// its last row.
bool unpack(DeviceBytes& bytes, int firstSize, Rows* rows)
{
    std::vector<quint16> prefix(kMostCodes);
    std::vector<uchar> suffix(kMostCodes);
    std::vector<uchar> stack(kMostCodes + 1);
    const int clear = 1 << firstSize;
    const int end = clear + 1;
    int width = firstSize + 1;
    int next = clear + 2;
    int previous = -1;
    int first = 0;
    Codes codes(bytes);
    for (;;) {
        const int code = codes.next(width);
        if (code < 0 || code == end)
            return rows->isWhole();
        if (code == clear) {
            width = firstSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        int sp = 0;
        if (previous < 0) {
            // After a clear code only an index.
            if (code > clear)
                return false;
            first = code;
            stack[0] = uchar(code);
            sp = 1;
        } else {
            if (code > next)
                return false;
            int c = code;
            if (code == next) {
                stack[sp++] = uchar(first);
                c = previous;
            }
            while (c > end) {
                stack[size_t(sp++)] = suffix[size_t(c)];
                c = prefix[size_t(c)];
            }
            // An index wider than the table's sizes stands for the picture's bytes.
            if (c >= clear)
                return false;
            first = c;
            stack[size_t(sp++)] = uchar(c);
            // A full table stays as it is until a clear code.
            if (next < kMostCodes) {
                prefix[size_t(next)] = quint16(previous);
                suffix[size_t(next)] = uchar(first);
                ++next;
                if (next == (1 << width) && width < 12)
                    ++width;
            }
        }
        previous = code;
        if (!rows->put(stack.data() + sp - 1, sp))
            return true;
    }
}

}  // namespace

QImage ScaledGif::read(QIODevice& device, const QSize& size)
{
    if (size.isEmpty() || device.isSequential())
        return QImage();
    DeviceBytes bytes(device);
    Frame frame;
    if (!readHeaders(bytes, &frame))
        return QImage();
    const int firstSize = bytes.next();
    // Two bits at least: at one, the table's first entry would already need a wider code.
    if (firstSize < 2 || firstSize > 8)
        return QImage();
    ScaledRows boxes(size);
    const auto order = frame.interlaced ? ScaledRows::Order::AnyOrder : ScaledRows::Order::InOrder;
    // A row of indices and one of colours, and the code table.
    const qint64 holds = qint64(frame.width) * 5 + qint64(kMostCodes) * 4;
    if (!boxes.begin(frame.screenWidth, frame.screenHeight, frame.alpha, order, holds))
        return QImage();
    Rows rows(frame, &boxes);
    if (!unpack(bytes, firstSize, &rows))
        return QImage();
    rows.finish();
    return boxes.finish();
}

}  // namespace platform
