#include "platform/image/ScaledBmp.h"

#include "platform/image/DeviceBytes.h"
#include "platform/image/ScaledRows.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <vector>

namespace platform {

namespace {

enum Compression : quint32 { kPlain = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

constexpr qint64 kMostRunLengthPixels = qint64(1) << 30;

quint32 le16(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 le32(const uchar* p)
{
    return le16(p) | le16(p + 2) << 16;
}

// One field of a 16- or 32-bit pixel, widened to 8 bits over the full range.
class Field {
public:
    // false when the mask's bits are not one run.
    bool set(quint32 mask)
    {
        m_mask = mask;
        if (mask == 0)
            return true;
        m_shift = std::countr_zero(mask);
        m_bits = std::popcount(mask);
        if ((mask >> m_shift) != (m_bits == 32 ? 0xffffffffu : (quint32(1) << m_bits) - 1))
            return false;
        if (m_bits <= 8) {
            const quint32 top = (quint32(1) << m_bits) - 1;
            for (quint32 v = 0; v <= top; ++v)
                m_table[v] = uchar((v * 255 + top / 2) / top);
        }
        return true;
    }
    [[nodiscard]] bool isSet() const { return m_mask != 0; }
    [[nodiscard]] uchar of(quint32 pixel) const
    {
        const quint32 v = (pixel & m_mask) >> m_shift;
        if (m_bits <= 8)
            return m_table[v];
        const quint64 top = m_bits == 32 ? 0xffffffffu : (quint64(1) << m_bits) - 1;
        return uchar((quint64(v) * 255 + top / 2) / top);
    }

private:
    quint32 m_mask = 0;
    int m_shift = 0;
    int m_bits = 0;
    std::array<uchar, 256> m_table{};
};

// What the headers say, checked against the file.
struct Bmp {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bits = 0;
    quint32 compression = kPlain;
    // Every index a pixel can hold; those past the palette's end are black.
    std::array<QRgb, 256> palette{};
    // Red, green, blue, alpha.
    std::array<Field, 4> fields;
    bool alpha = false;
    // Where the pixels start, and the bytes from there to the file's end.
    qint64 dataStart = 0;
    qint64 dataBytes = 0;
};

bool readExactly(QIODevice& device, uchar* to, qint64 count)
{
    while (count > 0) {
        const qint64 got = device.read(reinterpret_cast<char*>(to), count);
        if (got <= 0)
            return false;
        to += got;
        count -= got;
    }
    return true;
}

bool readHeaders(QIODevice& device, Bmp* bmp)
{
    const qint64 start = device.pos();
    const qint64 fileBytes = device.size() - start;
    uchar head[14 + 124];
    if (fileBytes < 18 || !readExactly(device, head, 18) || head[0] != 'B' || head[1] != 'M')
        return false;
    const quint32 offset = le32(head + 10);
    const quint32 infoSize = le32(head + 14);
    // The header sizes Qt's reader knows: the oldest, Windows' of 40 bytes, OS/2's
    // second, and Windows' fourth and fifth.
    if (infoSize != 12 && infoSize != 40 && infoSize != 64 && infoSize != 108 && infoSize != 124)
        return false;
    if (fileBytes < 14 + qint64(infoSize) || !readExactly(device, head + 18, qint64(infoSize) - 4))
        return false;
    const uchar* info = head + 14;
    qint64 width = 0;
    qint64 height = 0;
    int planes = 0;
    quint32 colours = 0;
    if (infoSize == 12) {
        width = le16(info + 4);
        height = le16(info + 6);
        planes = int(le16(info + 8));
        bmp->bits = int(le16(info + 10));
    } else {
        width = qint32(le32(info + 4));
        height = qint32(le32(info + 8));
        planes = int(le16(info + 12));
        bmp->bits = int(le16(info + 14));
        bmp->compression = le32(info + 16);
        colours = le32(info + 32);
    }
    const int bits = bmp->bits;
    if (planes != 1 || width <= 0 || height == 0 || height == std::numeric_limits<qint32>::min())
        return false;
    bmp->topDown = height < 0;
    bmp->width = int(width);
    bmp->height = int(height < 0 ? -height : height);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    switch (bmp->compression) {
    case kPlain:
        break;
    case kRle8:
        if (bits != 8)
            return false;
        break;
    case kRle4:
        if (bits != 4)
            return false;
        break;
    case kBitFields:
        // OS/2's third compression is its own, not bit fields.
        if ((bits != 16 && bits != 32) || infoSize == 64)
            return false;
        break;
    default:
        return false;
    }

    qint64 paletteStart = 14 + qint64(infoSize);
    if (bits == 16 || bits == 32) {
        std::array<quint32, 4> masks{};
        if (bmp->compression == kBitFields && infoSize == 40) {
            uchar after[12];
            if (fileBytes < paletteStart + 12 || !readExactly(device, after, 12))
                return false;
            masks = {le32(after), le32(after + 4), le32(after + 8), 0};
            paletteStart += 12;
        } else if (infoSize >= 108) {
            masks = {le32(info + 40), le32(info + 44), le32(info + 48), le32(info + 52)};
        }
        // A plain picture whose header leaves its masks empty has the plain layout, as
        // Qt reads it; its alpha mask, where the header has one, holds.
        if (bmp->compression == kPlain && (masks[0] | masks[1] | masks[2]) == 0) {
            if (bits == 16)
                masks = {0x7c00, 0x03e0, 0x001f, masks[3]};
            else
                masks = {0xff0000, 0xff00, 0xff, masks[3]};
        }
        for (size_t i = 0; i < 4; ++i)
            if (!bmp->fields[i].set(masks[i]))
                return false;
        bmp->alpha = bmp->fields[3].isSet();
    }

    qint64 paletteEnd = paletteStart;
    if (bits <= 8) {
        const quint32 most = quint32(1) << bits;
        if (infoSize == 12 || colours == 0)
            colours = most;
        if (colours > most)
            return false;
        const int entry = infoSize == 12 ? 3 : 4;
        paletteEnd = paletteStart + qint64(colours) * entry;
        if (paletteEnd > fileBytes || !device.seek(start + paletteStart))
            return false;
        uchar table[256 * 4];
        if (!readExactly(device, table, qint64(colours) * entry))
            return false;
        bmp->palette.fill(qRgb(0, 0, 0));
        for (quint32 i = 0; i < colours; ++i) {
            const uchar* c = table + i * quint32(entry);
            bmp->palette[i] = qRgb(c[2], c[1], c[0]);
        }
    }
    // An offset inside the headers (0, as some writers leave it) means the pixels
    // follow the palette, as Qt reads them; one past the file's end is a lie.
    bmp->dataStart = qint64(offset) > paletteEnd ? qint64(offset) : paletteEnd;
    if (bmp->dataStart >= fileBytes)
        return false;
    bmp->dataBytes = fileBytes - bmp->dataStart;
    return device.seek(start + bmp->dataStart);
}

QRgb argbOf(const Bmp& bmp, quint32 pixel)
{
    const std::array<Field, 4>& f = bmp.fields;
    return qRgba(f[0].of(pixel), f[1].of(pixel), f[2].of(pixel), bmp.alpha ? f[3].of(pixel) : 255);
}

// One stored row into 8-bit RGBA.
void toRgba(const Bmp& bmp, const uchar* in, uchar* out)
{
    const int width = bmp.width;
    auto put = [&out](QRgb c) {
        out[0] = uchar(qRed(c));
        out[1] = uchar(qGreen(c));
        out[2] = uchar(qBlue(c));
        out[3] = uchar(qAlpha(c));
        out += 4;
    };
    switch (bmp.bits) {
    case 1:
    case 4:
    case 8: {
        const int bits = bmp.bits;
        const int perByte = 8 / bits;
        const int mask = (1 << bits) - 1;
        for (int x = 0; x < width; ++x)
            put(bmp.palette[size_t((in[x / perByte] >> (8 - bits - (x % perByte) * bits)) & mask)]);
        break;
    }
    case 16:
        for (int x = 0; x < width; ++x, in += 2)
            put(argbOf(bmp, le16(in)));
        break;
    case 24:
        for (int x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
        break;
    case 32:
        for (int x = 0; x < width; ++x, in += 4)
            put(argbOf(bmp, le32(in)));
        break;
    }
}

bool readPlain(QIODevice& device, const Bmp& bmp, ScaledRows* boxes, const std::atomic<bool>* stop)
{
    const quint64 rowBytes = (quint64(bmp.width) * quint64(bmp.bits) + 31) / 32 * 4;
    if (quint64(bmp.height) > quint64(bmp.dataBytes) / rowBytes)
        return false;
    const qint64 rgbaBytes = qint64(bmp.width) * 4;
    if (!boxes->begin(bmp.width, bmp.height, bmp.alpha, ScaledRows::Order::InOrder, qint64(rowBytes) + rgbaBytes))
        return false;
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    std::vector<uchar> rgba(static_cast<size_t>(rgbaBytes));
    DeviceBytes bytes(device);
    for (int r = 0; r < bmp.height; ++r) {
        if (isStopped(stop) || !bytes.read(row.data(), qint64(rowBytes)))
            return false;
        toRgba(bmp, row.data(), rgba.data());
        boxes->add(bmp.topDown ? r : bmp.height - 1 - r, rgba.data(), 0, 1, bmp.width);
    }
    return true;
}

// Codes of two bytes: a run of one index (of two alternating ones at 4 bits), or an
// escape: the end of a row, the end of the picture, a move right and down, or indices
// as they are. Whatever the codes do not reach is the palette's first colour, and
// what they put past a row's end is dropped.
bool readRle(QIODevice& device, const Bmp& bmp, ScaledRows* boxes, const std::atomic<bool>* stop)
{
    // The codes may leave any part of the picture to its first colour, so the file's
    // bytes do not bound its size: one claimed larger than a gigapixel is a lie.
    if (bmp.dataBytes < 2 || qint64(bmp.width) * bmp.height > kMostRunLengthPixels)
        return false;
    if (!boxes->begin(bmp.width, bmp.height, false, ScaledRows::Order::InOrder, 0))
        return false;
    const bool four = bmp.compression == kRle4;
    const int height = bmp.height;
    const QRgb background = bmp.palette[0];
    auto yOf = [&bmp, height](int r) { return bmp.topDown ? r : height - 1 - r; };
    DeviceBytes bytes(device);
    // The row being filled, counted as they are stored, and the column.
    int r = 0;
    qint64 x = 0;
    auto put = [&](int index, qint64 count) {
        boxes->addRun(yOf(r), x, count, bmp.palette[size_t(index)]);
        x += count;
    };
    auto endRow = [&] {
        boxes->addRun(yOf(r), x, qint64(bmp.width) - x, background);
        ++r;
        x = 0;
    };
    while (r < height) {
        const int first = bytes.next();
        const int second = bytes.next();
        if (second < 0 || isStopped(stop))
            return false;
        if (first > 0) {
            const int high = four ? second >> 4 : second;
            const int low = four ? second & 15 : second;
            if (high == low) {
                put(high, first);
            } else {
                for (int i = 0; i < first; ++i)
                    put(i % 2 ? low : high, 1);
            }
            continue;
        }
        if (second == 0) {
            endRow();
        } else if (second == 1) {
            endRow();
            if (r < height)
                boxes->addRows(yOf(r), yOf(height - 1), background);
            return true;
        } else if (second == 2) {
            const int right = bytes.next();
            const int down = bytes.next();
            if (down < 0)
                return false;
            if (down == 0) {
                boxes->addRun(yOf(r), x, right, background);
                x += right;
                continue;
            }
            const qint64 column = x + right;
            endRow();
            const int skipped = std::min(down - 1, height - r);
            if (skipped > 0) {
                boxes->addRows(yOf(r), yOf(r + skipped - 1), background);
                r += skipped;
            }
            if (r < height) {
                boxes->addRun(yOf(r), 0, column, background);
                x = column;
            }
        } else {
            const int count = second;
            const int stored = four ? (count + 1) / 2 : count;
            for (int i = 0; i < stored; ++i) {
                const int byte = bytes.next();
                if (byte < 0)
                    return false;
                if (!four) {
                    put(byte, 1);
                    continue;
                }
                put(byte >> 4, 1);
                if (2 * i + 1 < count)
                    put(byte & 15, 1);
            }
            // Indices as they are end on a 16-bit boundary.
            if (stored % 2 && bytes.next() < 0)
                return false;
        }
    }
    return true;
}

}  // namespace

QImage ScaledBmp::read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop)
{
    if (size.isEmpty() || device.isSequential())
        return QImage();
    Bmp bmp;
    if (!readHeaders(device, &bmp))
        return QImage();
    ScaledRows boxes(size);
    const bool rle = bmp.compression == kRle8 || bmp.compression == kRle4;
    if (!(rle ? readRle(device, bmp, &boxes, stop) : readPlain(device, bmp, &boxes, stop)))
        return QImage();
    return boxes.finish();
}

}  // namespace platform
