#pragma once
// BMP, PBM/PGM/PPM, GIF and icon files written by hand, as PngWriter writes PNGs: every
// kind of BMP a reader meets (1 to 32 bits a pixel, bottom-up or top-down, plain, with
// bit fields or run-length coded, each size of header), every kind of PNM (bitmap, grey
// and colour, binary and plain text, 8 and 16 bits), a plain GIF (interlaced or not),
// GIFs of every layout in a few bytes (GifKind), and an icon holding a PNG. Rows whose kind the pattern says repeats
// are made once, so a picture of tens of megapixels is written in a moment; run-length BMPs of large areas stay small
// on disk. Used by the tests and the benchmarks; any thread.

#include "tests/support/PngWriter.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <utility>
#include <vector>

namespace testsupport {

struct BmpKind {
    enum Compression { Rgb = 0, Rle8 = 1, Rle4 = 2, Bitfields = 3 };
    BmpKind(int depth = 24, Compression how = Rgb, QList<QRgb> entries = {}, int header = 40, bool fromTop = false)
        : bits(depth), compression(how), palette(std::move(entries)), headerSize(header), topDown(fromTop)
    {
    }
    int bits;
    Compression compression;
    // 1, 4 and 8 bits: the colours, written as the palette.
    QList<QRgb> palette;
    // 12 (the oldest), 40, 52, 56, 108 or 124.
    int headerSize;
    bool topDown;
    // Red, green, blue and alpha of a 16- or 32-bit picture: written with bit fields,
    // and in a header of 52 bytes or more; none means the plain layout (5-5-5, or
    // 8-8-8 with the fourth byte unused).
    std::array<quint32, 4> masks{};
};

namespace rasterwriter {

inline void put16(QByteArray& out, quint32 v)
{
    out.append(char(v)).append(char(v >> 8));
}

inline void put32(QByteArray& out, quint32 v)
{
    put16(out, v);
    put16(out, v >> 16);
}

inline std::array<quint32, 4> masksOf(const BmpKind& kind)
{
    if (kind.masks != std::array<quint32, 4>{})
        return kind.masks;
    if (kind.bits == 16)
        return {0x7c00, 0x03e0, 0x001f, 0};
    return {0xff0000, 0xff00, 0xff, 0};
}

// An 8-bit channel at a mask's place and width.
inline quint32 toMask(int value, quint32 mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const quint32 top = (quint32(1) << width) - 1;
    const quint32 v = width >= 8 ? (quint32(value) * top + 127) / 255 : quint32(value) >> (8 - width);
    return (v << shift) & mask;
}

// A row's runs of one index: at most 255 pixels each, with the indices of a row that
// vary written as they are (at least three), padded to a 16-bit boundary.
inline void encodeRle(QByteArray& out, const std::vector<uchar>& indices, bool four)
{
    const size_t n = indices.size();
    size_t i = 0;
    auto runAt = [&](size_t at) {
        size_t run = 1;
        while (at + run < n && run < 255 && indices[at + run] == indices[at])
            ++run;
        return run;
    };
    while (i < n) {
        const size_t run = runAt(i);
        if (run >= 2 || n - i < 3) {
            out.append(char(run)).append(char(four ? indices[i] << 4 | indices[i] : indices[i]));
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < n && literal < 255 && runAt(i + literal) < 2)
            ++literal;
        if (literal < 3) {
            out.append(char(1)).append(char(four ? indices[i] << 4 : indices[i]));
            ++i;
            continue;
        }
        out.append('\0').append(char(literal));
        QByteArray data;
        for (size_t k = 0; k < literal; ++k) {
            if (!four)
                data.append(char(indices[i + k]));
            else if (k % 2 == 0)
                data.append(char(indices[i + k] << 4));
            else
                data[data.size() - 1] = char(data.at(data.size() - 1) | indices[i + k]);
        }
        if (data.size() % 2)
            data.append('\0');
        out.append(data);
        i += literal;
    }
}

}  // namespace rasterwriter

// The headers and palette of a BMP whose pixel bytes, as stored, are pixelBytes long
// and follow them.
inline QByteArray bmpHeaders(int width, int height, const BmpKind& kind, quint32 pixelBytes)
{
    using namespace rasterwriter;
    const bool core = kind.headerSize == 12;
    // The oldest header has no count of colours: its palette is the depth's whole.
    const int colours = kind.bits > 8 ? 0 : core ? 1 << kind.bits : int(kind.palette.size());
    const bool fieldsAfter = kind.headerSize == 40 && kind.compression == BmpKind::Bitfields;
    const quint32 offset = 14 + quint32(kind.headerSize) + (fieldsAfter ? 12 : 0) + quint32(colours) * (core ? 3 : 4);
    QByteArray out("BM");
    put32(out, offset + pixelBytes);
    put32(out, 0);
    put32(out, offset);
    put32(out, quint32(kind.headerSize));
    if (core) {
        put16(out, quint32(width));
        put16(out, quint32(height));
        put16(out, 1);
        put16(out, quint32(kind.bits));
    } else {
        put32(out, quint32(width));
        put32(out, quint32(kind.topDown ? -height : height));
        put16(out, 1);
        put16(out, quint32(kind.bits));
        put32(out, quint32(kind.compression));
        put32(out, pixelBytes);
        put32(out, 2835);
        put32(out, 2835);
        put32(out, quint32(colours));
        put32(out, 0);
        const std::array<quint32, 4> masks = masksOf(kind);
        const qsizetype headerEnd = 14 + kind.headerSize;
        for (int i = 0; i < 4 && out.size() < headerEnd; ++i)
            put32(out, kind.bits == 16 || kind.bits == 32 ? masks[size_t(i)] : 0);
        if (out.size() < headerEnd)
            put32(out, 0x73524742);  // sRGB
        out.append(QByteArray(headerEnd - out.size(), '\0'));
        if (fieldsAfter)
            for (int i = 0; i < 3; ++i)
                put32(out, masks[size_t(i)]);
    }
    for (int i = 0; i < colours; ++i) {
        const QRgb c = kind.palette.value(i);
        out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        if (!core)
            out.append('\0');
    }
    return out;
}

// Writes the picture; false when the file cannot be written.
inline bool writeBmp(const QString& path, int width, int height, const BmpKind& kind, const PngPattern& pattern)
{
    using namespace rasterwriter;
    QHash<QRgb, int> entries;
    for (int i = 0; i < kind.palette.size(); ++i)
        entries.insert(kind.palette.at(i), i);
    const std::array<quint32, 4> masks = masksOf(kind);
    const bool rle = kind.compression == BmpKind::Rle8 || kind.compression == BmpKind::Rle4;
    const size_t stride = (size_t(width) * size_t(kind.bits) + 31) / 32 * 4;
    // Each stored row, bottom-up unless top-down.
    std::vector<uchar> row(stride);
    std::vector<uchar> indices(static_cast<size_t>(width));
    QByteArray rows;
    QByteArray encoded;
    bool first = true;
    int kindBefore = 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray body;
    qint64 bodySize = 0;
    auto flush = [&](bool last) {
        if (body.size() >= (1 << 20) || last) {
            bodySize += body.size();
            if (file.write(body) != body.size())
                return false;
            body.clear();
        }
        return true;
    };
    // Room for the headers, written once the size of the pixels is known.
    const QByteArray room = bmpHeaders(width, height, kind, 0);
    file.write(room);
    for (int r = 0; r < height; ++r) {
        const int y = kind.topDown ? r : height - 1 - r;
        const int rowKind = pattern.rowKind(y);
        if (first || rowKind != kindBefore) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < width; ++x) {
                const QRgb c = pattern.pixel(x, y);
                uchar* at = row.data() + size_t(x) * size_t(kind.bits) / 8;
                switch (kind.bits) {
                case 1:
                case 4:
                case 8: {
                    const int index = entries.value(c, 0);
                    indices[size_t(x)] = uchar(index);
                    const int shift = 8 - kind.bits - int(size_t(x) * size_t(kind.bits) % 8);
                    *at |= uchar(index << shift);
                    break;
                }
                case 16:
                case 32: {
                    const quint32 v = toMask(qRed(c), masks[0]) | toMask(qGreen(c), masks[1])
                                      | toMask(qBlue(c), masks[2])
                                      | (masks[3]          ? toMask(qAlpha(c), masks[3])
                                         : kind.bits == 32 ? quint32(qAlpha(c)) << 24
                                                           : 0);
                    for (int b = 0; b < kind.bits / 8; ++b)
                        at[b] = uchar(v >> (8 * b));
                    break;
                }
                case 24:
                    at[0] = uchar(qBlue(c));
                    at[1] = uchar(qGreen(c));
                    at[2] = uchar(qRed(c));
                    break;
                }
            }
            if (rle) {
                encoded.clear();
                encodeRle(encoded, indices, kind.compression == BmpKind::Rle4);
            }
        }
        first = false;
        kindBefore = rowKind;
        if (rle) {
            body.append(encoded);
            body.append('\0').append(char(r == height - 1 ? 1 : 0));
        } else {
            body.append(reinterpret_cast<const char*>(row.data()), qsizetype(stride));
        }
        if (!flush(false))
            return false;
    }
    if (!flush(true))
        return false;
    const QByteArray headers = bmpHeaders(width, height, kind, quint32(bodySize));
    return file.seek(0) && file.write(headers) == room.size() && file.flush();
}

struct PnmKind {
    enum Type { Bitmap = 1, Grey = 2, Colour = 3 };
    PnmKind(Type what = Colour, bool plainText = false, int maximum = 255)
        : type(what), ascii(plainText), maxValue(maximum)
    {
    }
    Type type;
    bool ascii;
    // Grey and colour: the largest sample, up to 65535 (two bytes a sample above 255).
    int maxValue;
};

// Writes the picture (a bitmap is black where the colour's red is below 128, grey takes
// the red); false when the file cannot be written.
inline bool writePnm(const QString& path, int width, int height, const PnmKind& kind, const PngPattern& pattern)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const int number = kind.type + (kind.ascii ? 0 : 3);
    QByteArray header =
        "P" + QByteArray::number(number) + "\n" + QByteArray::number(width) + " " + QByteArray::number(height) + "\n";
    if (kind.type != PnmKind::Bitmap)
        header += QByteArray::number(kind.maxValue) + "\n";
    if (file.write(header) != header.size())
        return false;
    const int channels = kind.type == PnmKind::Colour ? 3 : 1;
    const bool wide = kind.maxValue > 255;
    QByteArray row;
    bool first = true;
    int kindBefore = 0;
    QByteArray body;
    for (int y = 0; y < height; ++y) {
        const int rowKind = pattern.rowKind(y);
        if (first || rowKind != kindBefore) {
            row.clear();
            if (kind.type == PnmKind::Bitmap && !kind.ascii)
                row.fill('\0', (width + 7) / 8);
            for (int x = 0; x < width; ++x) {
                const QRgb c = pattern.pixel(x, y);
                if (kind.type == PnmKind::Bitmap) {
                    const bool black = qRed(c) < 128;
                    if (kind.ascii)
                        row.append(black ? "1 " : "0 ");
                    else if (black)
                        row[x / 8] = char(row.at(x / 8) | (0x80 >> (x % 8)));
                    continue;
                }
                const int values[3] = {qRed(c), qGreen(c), qBlue(c)};
                for (int i = 0; i < channels; ++i) {
                    const int v = (values[i] * kind.maxValue + 127) / 255;
                    if (kind.ascii)
                        row.append(QByteArray::number(v)).append(' ');
                    else if (wide)
                        row.append(char(v >> 8)).append(char(v));
                    else
                        row.append(char(v));
                }
            }
            if (kind.ascii)
                row.append('\n');
        }
        first = false;
        kindBefore = rowKind;
        body.append(row);
        if (body.size() >= (1 << 20) || y == height - 1) {
            if (file.write(body) != body.size())
                return false;
            body.clear();
        }
    }
    return file.flush();
}

// Writes a GIF of one frame in the palette's colours (at most 128; a colour not in it
// is the first), its codes kept at eight bits by a clear code every 126 pixels, so a
// file holds a byte and a little a pixel; its rows in four passes when interlaced; false
// when it cannot be written.
inline bool writeGif(const QString& path, int width, int height, const QList<QRgb>& palette, const PngPattern& pattern,
                     bool interlaced = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || palette.size() > 128)
        return false;
    QHash<QRgb, int> entries;
    for (int i = 0; i < palette.size(); ++i)
        entries.insert(palette.at(i), i);
    QByteArray out("GIF89a");
    rasterwriter::put16(out, quint32(width));
    rasterwriter::put16(out, quint32(height));
    out.append(char(0xf6)).append('\0').append('\0');
    for (int i = 0; i < 128; ++i) {
        const QRgb c = palette.value(i);
        out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    out.append(',');
    rasterwriter::put16(out, 0);
    rasterwriter::put16(out, 0);
    rasterwriter::put16(out, quint32(width));
    rasterwriter::put16(out, quint32(height));
    out.append(interlaced ? char(0x40) : '\0').append(char(7));
    QByteArray codes(1, char(128));
    int since = 0;
    auto blocks = [&](bool last) {
        qsizetype at = 0;
        while (codes.size() - at >= 255 || (last && at < codes.size())) {
            const qsizetype n = std::min<qsizetype>(255, codes.size() - at);
            out.append(char(n)).append(codes.mid(at, n));
            at += n;
        }
        codes.remove(0, at);
        const bool written = file.write(out) == out.size();
        out.clear();
        return written;
    };
    std::vector<int> rows;
    for (const auto& [start, step] : {std::pair(0, 8), std::pair(4, 8), std::pair(2, 4), std::pair(1, 2)})
        for (int y = start; y < height; y += step)
            rows.push_back(y);
    if (!interlaced)
        for (int y = 0; y < height; ++y)
            rows[size_t(y)] = y;
    // A row's indices, made once for each kind of row.
    QHash<int, QByteArray> made;
    for (const int y : rows) {
        const int kind = pattern.rowKind(y);
        auto found = made.find(kind);
        if (found == made.end()) {
            QByteArray indices(width, '\0');
            for (int x = 0; x < width; ++x)
                indices[x] = char(entries.value(pattern.pixel(x, y), 0));
            if (made.size() >= 16)
                made.clear();
            found = made.insert(kind, indices);
        }
        for (const char index : std::as_const(*found)) {
            if (since == 126) {
                codes.append(char(128));
                since = 0;
            }
            codes.append(index);
            ++since;
        }
        if (codes.size() >= (1 << 20) && !blocks(false))
            return false;
    }
    codes.append(char(129));
    if (!blocks(true))
        return false;
    out.append('\0').append(';');
    return file.write(out) == out.size() && file.flush();
}

// A GIF of one frame as writers lay it out: a logical screen and a frame at its place in
// it, a global and a local colour table (each left out when empty; filled up to a power
// of two), the screen's background, a transparent index in a graphic control extension, four passes. Its codes
// are packed as writers pack them: they grow to 12 bits, and a full table is kept until
// the end.
struct GifKind {
    QSize screen;
    QRect frame;
    QList<QRgb> global;
    QList<QRgb> local;
    int transparent = -1;
    bool interlaced = false;
    int firstSize = 8;
    // The screen's background, an index of the global table.
    int background = 0;
};

// The codes of indices at that first code size, in data sub-blocks and their end.
inline QByteArray gifCodes(int firstSize, const QByteArray& indices)
{
    const int clear = 1 << firstSize;
    int width = firstSize + 1;
    // What the reader's table holds; the writer's runs a code ahead.
    int readerNext = clear + 2;
    int writerNext = clear + 2;
    bool afterClear = true;
    QHash<quint32, int> table;
    QByteArray packed;
    quint32 bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8)
            packed.append(char(bits & 0xff));
        if (code == clear) {
            width = firstSize + 1;
            readerNext = writerNext = clear + 2;
            table.clear();
            afterClear = true;
            return;
        }
        if (!afterClear && readerNext < 4096 && ++readerNext == (1 << width) && width < 12)
            ++width;
        afterClear = false;
    };
    put(clear);
    if (!indices.isEmpty()) {
        int w = uchar(indices.at(0));
        for (qsizetype i = 1; i < indices.size(); ++i) {
            const int k = uchar(indices.at(i));
            const quint32 key = quint32(w) << 8 | quint32(k);
            const auto found = table.constFind(key);
            if (found != table.constEnd()) {
                w = found.value();
                continue;
            }
            put(w);
            if (writerNext < 4096)
                table.insert(key, writerNext++);
            w = k;
        }
        put(w);
    }
    put(clear + 1);
    if (count > 0)
        packed.append(char(bits & 0xff));
    QByteArray out;
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        out.append(char(block.size())).append(block);
    }
    return out.append('\0');
}

// The GIF's bytes, the frame's pixels the indices index(x, y) gives (x and y inside the
// frame), with its trailer.
inline QByteArray gifBytes(const GifKind& kind, const std::function<int(int, int)>& index)
{
    auto table = [](const QList<QRgb>& colours, QByteArray& out) {
        int bits = 0;
        while ((2 << bits) < colours.size())
            ++bits;
        for (int i = 0; i < (2 << bits); ++i) {
            const QRgb c = colours.value(i);
            out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
        }
        return bits;
    };
    QByteArray globalTable;
    QByteArray localTable;
    const int globalBits = kind.global.isEmpty() ? -1 : table(kind.global, globalTable);
    const int localBits = kind.local.isEmpty() ? -1 : table(kind.local, localTable);
    QByteArray out("GIF89a");
    rasterwriter::put16(out, quint32(kind.screen.width()));
    rasterwriter::put16(out, quint32(kind.screen.height()));
    out.append(char(globalBits < 0 ? 0 : 0x80 | globalBits)).append(char(kind.background)).append('\0');
    out.append(globalTable);
    if (kind.transparent >= 0)
        out.append("\x21\xf9\x04\x01\x00\x00", 6).append(char(kind.transparent)).append('\0');
    out.append(',');
    rasterwriter::put16(out, quint32(kind.frame.x()));
    rasterwriter::put16(out, quint32(kind.frame.y()));
    rasterwriter::put16(out, quint32(kind.frame.width()));
    rasterwriter::put16(out, quint32(kind.frame.height()));
    out.append(char((localBits < 0 ? 0 : 0x80 | localBits) | (kind.interlaced ? 0x40 : 0))).append(localTable);
    QByteArray indices;
    const int width = kind.frame.width();
    const int height = kind.frame.height();
    for (const auto& [start, step] : {std::pair(0, 8), std::pair(4, 8), std::pair(2, 4), std::pair(1, 2)}) {
        for (int y = kind.interlaced ? start : 0; y < height; y += kind.interlaced ? step : 1)
            for (int x = 0; x < width; ++x)
                indices.append(char(index(x, y)));
        if (!kind.interlaced)
            break;
    }
    out.append(char(kind.firstSize)).append(gifCodes(kind.firstSize, indices));
    return out.append(';');
}

// A GIF of one colour whose codes stand for the longest strings its table can hold (a
// code of 12 bits for 4091 pixels): a few bytes a million pixels, as a crafted file's.
inline QByteArray longestStringsGif(int width, int height)
{
    QByteArray out("GIF89a");
    rasterwriter::put16(out, quint32(width));
    rasterwriter::put16(out, quint32(height));
    // A global table of two colours.
    out.append(char(0x80)).append('\0').append('\0');
    out.append(char(40)).append(char(160)).append(char(90)).append(3, '\0');
    out.append(',');
    rasterwriter::put16(out, 0);
    rasterwriter::put16(out, 0);
    rasterwriter::put16(out, quint32(width));
    rasterwriter::put16(out, quint32(height));
    out.append('\0').append(char(2));
    // Codes of 3 bits to start with (clear 4, end 5), growing as the reader's table does.
    QByteArray packed;
    quint64 bits = 0;
    int count = 0;
    int codeWidth = 3;
    int next = 6;
    bool afterClear = true;
    auto put = [&](int code) {
        bits |= quint64(code) << count;
        for (count += codeWidth; count >= 8; count -= 8, bits >>= 8)
            packed.append(char(bits & 0xff));
        // The first code after the clear adds nothing to the table.
        if (code != 4 && !afterClear && next < 4096 && ++next == (1 << codeWidth) && codeWidth < 12)
            ++codeWidth;
        afterClear = code == 4;
    };
    put(4);
    put(0);
    qint64 left = qint64(width) * height - 1;
    // Each new code is the next entry, a pixel longer than the one before (entry e
    // stands for e - 4 pixels); once the table is full its last entry, over and over.
    while (left > 0) {
        const qint64 length = next < 4096 ? next - 4 : 4091;
        const qint64 run = std::min(left, length);
        put(run == 1 ? 0 : int(run + 4));
        left -= run;
    }
    put(5);
    if (count > 0)
        packed.append(char(bits & 0xff));
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        out.append(char(block.size())).append(block);
    }
    return out.append('\0').append(';');
}

// Writes an icon of one picture, the PNG file at png as it is (its directory says 256
// by 256, the most it can); false when either file cannot be used.
inline bool writeIconOfPng(const QString& path, const QString& png)
{
    QFile in(png);
    QFile file(path);
    if (!in.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray picture = in.readAll();
    QByteArray out;
    rasterwriter::put16(out, 0);
    rasterwriter::put16(out, 1);
    rasterwriter::put16(out, 1);
    out.append(4, '\0');
    rasterwriter::put16(out, 1);
    rasterwriter::put16(out, 32);
    rasterwriter::put32(out, quint32(picture.size()));
    rasterwriter::put32(out, 22);
    out.append(picture);
    return file.write(out) == out.size() && file.flush();
}

}  // namespace testsupport
