#pragma once
// PNG files of every kind written by hand, row by row, with zlib: grey, grey with
// alpha, RGB, RGBA and palette at each bit depth the kind allows, a transparent colour
// (tRNS), interlaced or not. libpng is not used, so a fault of the reader's own library
// is not written into the files too. Rows of a kind the pattern says repeat are
// filtered against the row before (all zeros) and compressed as runs, so a picture of
// tens of megapixels is written in a moment into a file of a few hundred kilobytes.
// Chunks of any kind can be put into a PNG's bytes, text that inflates far past its
// size among them. Used by the tests and the benchmarks; any thread.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QRgb>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <zlib.h>

namespace testsupport {

struct PngKind {
    enum ColorType { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };
    PngKind(ColorType type = Rgb, int depth = 8, bool interlace = false, QList<QRgb> entries = {},
            std::optional<QRgb> transparentColour = {})
        : colorType(type)
        , bitDepth(depth)
        , interlaced(interlace)
        , palette(std::move(entries))
        , transparent(transparentColour)
    {
    }
    ColorType colorType;
    int bitDepth;
    bool interlaced;
    // Palette: its entries, with their alpha (tRNS when any is below 255).
    QList<QRgb> palette;
    // Grey and RGB: the colour written transparent (tRNS).
    std::optional<QRgb> transparent;
};

// What is drawn: the colour of each pixel (grey kinds take its red, palette kinds the
// entry of that colour), and which rows are alike (a row whose kind is that of the row
// before is not looked at again).
struct PngPattern {
    std::function<QRgb(int x, int y)> pixel;
    std::function<int(int y)> rowKind = [](int y) { return y; };
};

namespace pngwriter {

inline void put32(QByteArray& out, quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// A chunk as it is stored: its length, type, data and check sum.
inline QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray bytes;
    put32(bytes, quint32(data.size()));
    bytes.append(type, 4);
    bytes.append(data);
    put32(bytes, quint32(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData() + 4), uInt(data.size() + 4))));
    return bytes;
}

inline bool writeChunk(QFile& file, const char* type, const QByteArray& data)
{
    const QByteArray bytes = chunk(type, data);
    return file.write(bytes) == bytes.size();
}

inline int channels(const PngKind& kind)
{
    switch (kind.colorType) {
    case PngKind::Grey:
    case PngKind::Palette:
        return 1;
    case PngKind::GreyAlpha:
        return 2;
    case PngKind::Rgb:
        return 3;
    case PngKind::Rgba:
        return 4;
    }
    return 0;
}

// A sample of depth bits from an 8-bit value.
inline int sample(int value, int depth)
{
    return depth == 16 ? value * 257 : value >> (8 - depth);
}

}  // namespace pngwriter

// Writes the picture; false when the file cannot be written.
inline bool writePng(const QString& path, int width, int height, const PngKind& kind, const PngPattern& pattern)
{
    using namespace pngwriter;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    static constexpr uchar kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.write(reinterpret_cast<const char*>(kSignature), 8);
    QByteArray header;
    put32(header, quint32(width));
    put32(header, quint32(height));
    header.append(char(kind.bitDepth)).append(char(kind.colorType)).append('\0').append('\0');
    header.append(char(kind.interlaced ? 1 : 0));
    if (!writeChunk(file, "IHDR", header))
        return false;
    QHash<QRgb, int> entries;
    if (kind.colorType == PngKind::Palette) {
        QByteArray plte, trns;
        bool anyAlpha = false;
        for (int i = 0; i < kind.palette.size(); ++i) {
            const QRgb c = kind.palette.at(i);
            entries.insert(c, i);
            plte.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
            trns.append(char(qAlpha(c)));
            anyAlpha = anyAlpha || qAlpha(c) < 255;
        }
        if (!writeChunk(file, "PLTE", plte) || (anyAlpha && !writeChunk(file, "tRNS", trns)))
            return false;
    } else if (kind.transparent) {
        QByteArray trns;
        const QRgb c = *kind.transparent;
        const int depth = kind.bitDepth;
        auto two = [&trns](int v) { trns.append(char(v >> 8)).append(char(v)); };
        two(sample(qRed(c), depth));
        if (kind.colorType == PngKind::Rgb) {
            two(sample(qGreen(c), depth));
            two(sample(qBlue(c), depth));
        }
        if (!writeChunk(file, "tRNS", trns))
            return false;
    }

    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return false;
    std::vector<uchar> out(256 * 1024);
    bool ok = true;
    auto deflateBytes = [&](const uchar* data, size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(size);
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            const size_t made = out.size() - z.avail_out;
            if (made > 0) {
                const QByteArray data(reinterpret_cast<const char*>(out.data()), qsizetype(made));
                ok = writeChunk(file, "IDAT", data) && ok;
            }
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    };

    const int bitsPerPixel = channels(kind) * kind.bitDepth;
    // Adam7's passes, or the whole picture as one.
    struct Pass {
        int x0, y0, dx, dy;
    };
    const std::vector<Pass> passes = kind.interlaced
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    for (const Pass& pass : passes) {
        const int columns = width > pass.x0 ? (width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        const int rows = height > pass.y0 ? (height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        if (columns == 0 || rows == 0)
            continue;
        const size_t rowBytes = (size_t(columns) * bitsPerPixel + 7) / 8;
        std::vector<uchar> row(rowBytes), previous(rowBytes, 0), filtered(rowBytes + 1);
        bool first = true;
        bool zeros = false;
        int kindBefore = 0;
        for (int r = 0; r < rows; ++r) {
            const int y = pass.y0 + r * pass.dy;
            const int rowKind = pattern.rowKind(y);
            // Filter "Up": a row like the one before is all zeros.
            filtered[0] = 2;
            if (first || rowKind != kindBefore) {
                std::fill(row.begin(), row.end(), 0);
                for (int c = 0; c < columns; ++c) {
                    const QRgb colour = pattern.pixel(pass.x0 + c * pass.dx, y);
                    int values[4] = {};
                    int n = 0;
                    switch (kind.colorType) {
                    case PngKind::Grey:
                        values[n++] = sample(qRed(colour), kind.bitDepth);
                        break;
                    case PngKind::GreyAlpha:
                        values[n++] = sample(qRed(colour), kind.bitDepth);
                        values[n++] = sample(qAlpha(colour), kind.bitDepth);
                        break;
                    case PngKind::Palette:
                        values[n++] = entries.value(colour, 0);
                        break;
                    case PngKind::Rgb:
                    case PngKind::Rgba:
                        values[n++] = sample(qRed(colour), kind.bitDepth);
                        values[n++] = sample(qGreen(colour), kind.bitDepth);
                        values[n++] = sample(qBlue(colour), kind.bitDepth);
                        if (kind.colorType == PngKind::Rgba)
                            values[n++] = sample(qAlpha(colour), kind.bitDepth);
                        break;
                    }
                    for (int i = 0; i < n; ++i) {
                        const size_t bit = (size_t(c) * channels(kind) + size_t(i)) * size_t(kind.bitDepth);
                        if (kind.bitDepth == 16) {
                            row[bit / 8] = uchar(values[i] >> 8);
                            row[bit / 8 + 1] = uchar(values[i]);
                        } else {
                            row[bit / 8] |= uchar(values[i] << (8 - kind.bitDepth - int(bit % 8)));
                        }
                    }
                }
                for (size_t i = 0; i < rowBytes; ++i)
                    filtered[i + 1] = uchar(row[i] - previous[i]);
                previous = row;
                zeros = false;
            } else if (!zeros) {
                std::fill(filtered.begin() + 1, filtered.end(), 0);
                zeros = true;
            }
            first = false;
            kindBefore = rowKind;
            deflateBytes(filtered.data(), filtered.size(), Z_NO_FLUSH);
        }
    }
    deflateBytes(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return ok && writeChunk(file, "IEND", QByteArray()) && file.flush();
}

// The bytes of a PNG with chunks put in: before right after its header (IHDR), after
// right before its end (IEND). Each is whole, as pngwriter::chunk makes it.
inline QByteArray withChunks(const QByteArray& png, const QByteArray& before, const QByteArray& after)
{
    constexpr qsizetype kHeaderEnd = 8 + 12 + 13;
    return png.left(kHeaderEnd) + before + png.mid(kHeaderEnd, png.size() - kHeaderEnd - 12) + after + png.right(12);
}

// Text that inflates to size bytes, in a zTXt chunk (compressed iTXt when international)
// of a few kilobytes.
inline QByteArray inflatingText(qsizetype size, bool international = false)
{
    const QByteArray plain(size, 'a');
    uLongf packed = compressBound(uLong(size));
    QByteArray deflated(qsizetype(packed), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(deflated.data()), &packed, reinterpret_cast<const Bytef*>(plain.constData()),
              uLong(size), Z_BEST_COMPRESSION);
    deflated.truncate(qsizetype(packed));
    // The keyword, its end, then (iTXt) compressed, the method, and an empty language
    // and translated keyword; (zTXt) the method.
    const QByteArray head = international ? QByteArray("Comment\0\x01\0\0\0", 12) : QByteArray("Comment\0\0", 9);
    return pngwriter::chunk(international ? "iTXt" : "zTXt", head + deflated);
}

}  // namespace testsupport
