// Writes the seed inputs of the picture readers' fuzz targets, every kind each reader
// takes, drawn here with the tests' own writers (tests/support): small pictures, and a
// few larger than the album's tile or the avatar so that reads scale. Run it again after
// changing it, and commit what it writes:
//   build/tests/fuzz/make-picture-seeds tests/fuzz/corpus
// It writes only its own files; seeds kept from fuzz runs stay.

#include "tests/support/JpegWriter.h"
#include "tests/support/PngWriter.h"
#include "tests/support/RasterWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using testsupport::BmpKind;
using testsupport::GifKind;
using testsupport::JpegKind;
using testsupport::PngKind;
using testsupport::PngPattern;
using testsupport::PnmKind;

namespace {

// Set by main before any seed is drawn, for save builds every path from it.
QString g_corpus;
// Points at a directory owned by main's stack frame, so written may run only while main does.
QTemporaryDir* g_scratch = nullptr;
// Goes false at the first failure and never back. The other seeds are still written, and main
// turns it into the exit status.
bool g_ok = true;

// Writes one seed to corpus/target/name, creating the folder when needed. A file of that name is
// replaced whole, so running again leaves no old tail, and a short write counts as a failure.
void save(const char* target, const char* name, const QByteArray& bytes)
{
    const QString folder = g_corpus + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        g_ok = false;
    }
}

// What a writer of the tests wrote to a scratch file.
QByteArray written(const std::function<bool(const QString&)>& write)
{
    // Every picture goes through this one path. That works because each is read back in full
    // before the next writer runs over it.
    const QString path = g_scratch->filePath(QStringLiteral("picture"));
    QFile file(path);
    // The order matters: the file is opened for reading only after the writer has returned and
    // left its bytes there.
    if (!write(path) || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot write a picture\n");
        g_ok = false;
        // Callers still save this empty array under the seed's name, so the message and the exit
        // status are what tell that a seed is missing its picture.
        return QByteArray();
    }
    return file.readAll();
}

// Six opaque colours. The GIF index functions below count on there being six, and the smaller
// palettes take the first two or four.
const QList<QRgb> kColours{qRgb(200, 30, 40),   qRgb(20, 160, 60), qRgb(30, 40, 220),
                           qRgb(250, 250, 120), qRgb(0, 0, 0),     qRgb(255, 255, 255)};

// Up to six greys spread evenly from black to white, each one a value the depth can hold exactly.
// The depth must be at least 1: at 0 there would be one level and a division by zero.
QList<QRgb> greys(int depth)
{
    QList<QRgb> out;
    const int levels = std::min(1 << depth, 6);
    for (int i = 0; i < levels; ++i) {
        // First the sample at that depth, then its value out of 255. At 4 bits the third grey is
        // sample 2 * 15 / 5 = 6, then 6 * 255 / 15 = 102. At 2 bits the greys are 0, 85, 170 and
        // 255.
        const int v = (i * ((1 << depth) - 1) / (levels - 1)) * 255 / ((1 << depth) - 1);
        out << qRgb(v, v, v);
    }
    return out;
}

// The six colours with the second half transparent and the fourth wholly so. The fourth keeps its
// red, green and blue under an alpha of 0, so a reader meets colour values that must not show.
QList<QRgb> translucent()
{
    QList<QRgb> out = kColours;
    out[1] = qRgba(20, 160, 60, 128);
    out[3] = qRgba(250, 250, 120, 0);
    return out;
}

// Runs of one colour between colours that vary.
PngPattern mixed(const QList<QRgb>& colours)
{
    PngPattern pattern;
    // The list is captured by value, since the pattern outlives the caller's argument.
    pattern.pixel = [colours](int x, int y) {
        const int n = int(colours.size());
        // Of every seven columns the first three change from pixel to pixel and the other four
        // hold one colour. In row 0, columns 3 to 6 take colour 0 and columns 10 to 12 colour 1,
        // and each row down moves on by one.
        return x % 7 < 3 ? colours.at((x * 3 + y * 5 + (x * y) % 7) % n) : colours.at((y + x / 7) % n);
    };
    return pattern;
}

// Bands a few pixels tall of long runs: a large picture in few bytes.
PngPattern bands(const QList<QRgb>& colours)
{
    PngPattern pattern;
    // Blocks 40 columns wide and 8 rows tall: the pixel at (85, 17) takes colour 2 + 2 = 4.
    pattern.pixel = [colours](int x, int y) { return colours.at((x / 40 + y / 8) % int(colours.size())); };
    // Rows with the same number must have the same pixels. They do, since pixel uses y only as y /
    // 8: rows 0 to 7 are kind 0, rows 8 to 15 kind 1. Change the height of a band in both places.
    pattern.rowKind = [](int y) { return y / 8; };
    return pattern;
}

void pngSeeds()
{
    // The greys 0, 51, 102, 153, 204 and 255, with 102 made partly transparent (alpha 60) and 204
    // replaced by transparent black.
    const QList<QRgb> alphaGreys = [] {
        QList<QRgb> out = greys(8);
        out[2] = qRgba(qRed(out[2]), qRed(out[2]), qRed(out[2]), 60);
        out[4] = qRgba(0, 0, 0, 0);
        return out;
    }();
    // The colours are what the pattern draws with, apart from the palette inside kind. For a
    // palette picture both must come from the same list, or a pixel could have a colour its
    // palette lacks. The name becomes the file's name, so it must be unique within the table.
    const struct Seed {
        const char* name;
        PngKind kind;
        QList<QRgb> colours;
        QSize size = QSize(13, 9);
        bool large = false;
    } seeds[] = {
        {"grey_1_bit", {PngKind::Grey, 1}, greys(1)},
        {"grey_2_bits", {PngKind::Grey, 2}, greys(2)},
        {"grey_4_bits", {PngKind::Grey, 4}, greys(4)},
        {"grey", {PngKind::Grey, 8}, greys(8)},
        {"grey_16_bits", {PngKind::Grey, 16}, greys(8)},
        {"grey_transparent_grey", {PngKind::Grey, 8, false, {}, greys(8).at(1)}, greys(8)},
        {"grey_alpha", {PngKind::GreyAlpha, 8}, alphaGreys},
        {"grey_alpha_16_bits", {PngKind::GreyAlpha, 16}, alphaGreys},
        {"rgb", {PngKind::Rgb, 8}, kColours},
        {"rgb_16_bits", {PngKind::Rgb, 16}, kColours},
        {"rgb_transparent_colour", {PngKind::Rgb, 8, false, {}, kColours.at(2)}, kColours},
        {"rgb_16_bits_transparent_colour", {PngKind::Rgb, 16, false, {}, kColours.at(2)}, kColours},
        {"rgba", {PngKind::Rgba, 8}, translucent()},
        {"rgba_16_bits", {PngKind::Rgba, 16}, translucent()},
        {"palette_1_bit", {PngKind::Palette, 1, false, kColours.mid(0, 2)}, kColours.mid(0, 2)},
        {"palette_2_bits", {PngKind::Palette, 2, false, kColours.mid(0, 4)}, kColours.mid(0, 4)},
        {"palette_4_bits", {PngKind::Palette, 4, false, kColours}, kColours},
        {"palette", {PngKind::Palette, 8, false, kColours}, kColours},
        {"palette_alpha", {PngKind::Palette, 8, false, translucent()}, translucent()},
        {"interlaced_grey_1_bit", {PngKind::Grey, 1, true}, greys(1)},
        {"interlaced_grey_16_bits", {PngKind::Grey, 16, true}, greys(8)},
        {"interlaced_grey_alpha", {PngKind::GreyAlpha, 8, true}, alphaGreys},
        {"interlaced_rgb", {PngKind::Rgb, 8, true}, kColours},
        {"interlaced_rgba_16_bits", {PngKind::Rgba, 16, true}, translucent()},
        {"interlaced_palette_4_bits", {PngKind::Palette, 4, true, kColours}, kColours},
        {"interlaced_palette_alpha", {PngKind::Palette, 8, true, translucent()}, translucent()},
        // Passes left empty.
        {"interlaced_one_pixel", {PngKind::Rgb, 8, true}, kColours, QSize(1, 1)},
        {"interlaced_3x2", {PngKind::Rgba, 8, true}, translucent(), QSize(3, 2)},
        {"interlaced_1x12", {PngKind::Grey, 8, true}, greys(8), QSize(1, 12)},
        // Greys and palettes, whose bytes repeat in runs that compress.
        {"large_rgb", {PngKind::Rgb, 8}, greys(8), QSize(330, 320), true},
        {"large_interlaced_grey_16_bits", {PngKind::Grey, 16, true}, greys(8), QSize(200, 170), true},
        {"large_interlaced_palette_alpha",
         {PngKind::Palette, 8, true, translucent()},
         translucent(),
         QSize(330, 320),
         true},
        {"large_palette_alpha", {PngKind::Palette, 8, false, translucent()}, translucent(), QSize(170, 310), true},
    };
    // Size and pattern go together: the small pictures vary from pixel to pixel, while those
    // marked large use bands to keep the corpus small.
    for (const Seed& s : seeds) {
        const PngPattern pattern = s.large ? bands(s.colours) : mixed(s.colours);
        save("png_reader", s.name, written([&](const QString& path) {
                 return testsupport::writePng(path, s.size.width(), s.size.height(), s.kind, pattern);
             }));
    }
}

QByteArray bmp(int width, int height, const BmpKind& kind, const PngPattern& pattern)
{
    // The BMP comes back as bytes and not saved at once, because iconBmp cuts it up for use inside
    // an icon.
    return written([&](const QString& path) { return testsupport::writeBmp(path, width, height, kind, pattern); });
}

void bmpSeeds()
{
    const QList<QRgb> opaque = testsupport::opaque(translucent());
    // Depths up to 8 bits carry a palette in kind, the same colours the pattern draws with. Deeper
    // ones carry none and give masks where their fields are not the usual ones. The 565 masks, for
    // example, give five bits to red (f800), six to green (07e0) and five to blue (001f).
    const struct Seed {
        const char* name;
        BmpKind kind;
        QList<QRgb> colours;
        QSize size = QSize(13, 9);
        bool large = false;
    } seeds[] = {
        {"1_bit", {1, BmpKind::Rgb, opaque.mid(0, 2)}, opaque.mid(0, 2)},
        {"1_bit_oldest_header", {1, BmpKind::Rgb, opaque.mid(0, 2), 12}, opaque.mid(0, 2)},
        {"4_bits", {4, BmpKind::Rgb, opaque}, opaque},
        {"4_bits_top_down", {4, BmpKind::Rgb, opaque, 40, true}, opaque},
        {"8_bits", {8, BmpKind::Rgb, opaque}, opaque},
        {"8_bits_oldest_header", {8, BmpKind::Rgb, opaque, 12}, opaque},
        {"8_bits_top_down", {8, BmpKind::Rgb, opaque, 40, true}, opaque},
        {"16_bits", {16}, opaque},
        {"16_bits_top_down", {16, BmpKind::Rgb, {}, 40, true}, opaque},
        {"16_bits_565_fields", BmpKind{16, BmpKind::Bitfields}.withMasks({0xf800, 0x07e0, 0x001f, 0}), opaque},
        {"16_bits_4444_fields", BmpKind{16, BmpKind::Bitfields, {}, 108}.withMasks({0x0f00, 0x00f0, 0x000f, 0xf000}),
         translucent()},
        {"24_bits", {24}, opaque},
        {"24_bits_top_down", {24, BmpKind::Rgb, {}, 40, true}, opaque},
        {"24_bits_oldest_header", {24, BmpKind::Rgb, {}, 12}, opaque},
        {"24_bits_os2_header", {24, BmpKind::Rgb, {}, 64}, opaque},
        {"24_bits_fourth_header", {24, BmpKind::Rgb, {}, 108}, opaque},
        {"24_bits_fifth_header", {24, BmpKind::Rgb, {}, 124}, opaque},
        {"32_bits", {32}, translucent()},
        {"32_bits_fields_bgr", BmpKind{32, BmpKind::Bitfields}.withMasks({0x0000ff, 0x00ff00, 0xff0000, 0}),
         translucent()},
        {"32_bits_fields_alpha_top_down",
         BmpKind{32, BmpKind::Bitfields, {}, 124, true}.withMasks({0xff0000, 0xff00, 0xff, 0xff000000}), translucent()},
        {"32_bits_plain_alpha_mask", BmpKind{32, BmpKind::Rgb, {}, 108}.withMasks({0xff0000, 0xff00, 0xff, 0xff000000}),
         translucent()},
        {"32_bits_10_bit_fields",
         BmpKind{32, BmpKind::Bitfields, {}, 124}.withMasks({0x3ff00000, 0xffc00, 0x3ff, 0xc0000000}), translucent()},
        {"rle8", {8, BmpKind::Rle8, opaque}, opaque},
        {"rle8_top_down", {8, BmpKind::Rle8, opaque, 124, true}, opaque},
        {"rle4", {4, BmpKind::Rle4, opaque}, opaque},
        {"rle4_top_down", {4, BmpKind::Rle4, opaque, 40, true}, opaque},
        {"large_1_bit", {1, BmpKind::Rgb, opaque.mid(0, 2)}, opaque.mid(0, 2), QSize(170, 160), true},
        {"large_rle8", {8, BmpKind::Rle8, opaque}, opaque, QSize(330, 320), true},
        {"large_rle4_top_down", {4, BmpKind::Rle4, opaque, 40, true}, opaque, QSize(200, 170), true},
    };
    for (const Seed& s : seeds)
        save("bmp_reader", s.name,
             bmp(s.size.width(), s.size.height(), s.kind, s.large ? bands(s.colours) : mixed(s.colours)));

    // Run-length codes writers use besides runs: moves right and down, the picture's
    // end before its last rows, indices as they are past a row's end, a row without its
    // end code, an index past the palette.
    const QList<QRgb> palette{qRgb(10, 10, 10), qRgb(200, 30, 40), qRgb(20, 160, 60), qRgb(30, 40, 220)};
    // Each entry is the coded data of a picture of 5 x 3 with a palette of four. In the third,
    // 0007 announces seven indices as they are, 1 2 3 1 2 3 3, and a zero byte pads them to an
    // even count: two of them fall past the row of five. Its 0509 is then a run of five pixels of
    // index 9.
    const struct Codes {
        const char* name;
        // Says that the codes are of 4 bits, where a byte holds two indices: 0512 is five pixels
        // that alternate, 1 2 1 2 1, and 0005 12301000 is the five indices 1 2 3 0 1 with their
        // padding.
        bool four;
        const char* hex;
    } codes[] = {
        {"rle8_moves", false, "0101 00020201 0203 00020200 0103 0001"},
        {"rle8_end_before_the_last_rows", false, "0201 0001"},
        {"rle8_indices_past_the_row", false, "0007 0102030102030300 0000 0509 0000 0503 0001"},
        {"rle8_a_row_without_its_end", false, "0501 0502 0000 0503 0000 0001"},
        {"rle4_alternating_runs_and_indices", true, "0512 0000 0005 12301000 0000 0531 00020101 0001"},
    };
    for (const Codes& c : codes) {
        // fromHex skips the spaces, which only set the codes apart for reading.
        const QByteArray body = QByteArray::fromHex(c.hex);
        const BmpKind kind(c.four ? 4 : 8, c.four ? BmpKind::Rle4 : BmpKind::Rle8, palette);
        // The headers are told the length of the coded data, so they are made after the body is
        // known.
        save("bmp_reader", c.name, testsupport::bmpHeaders(5, 3, kind, quint32(body.size())) + body);
    }
    // A picture of 900 megapixels its codes leave to its first colour after one pixel.
    const QByteArray vast = QByteArray::fromHex("0101 0001");
    // Four bytes of codes: a run of one pixel of index 1, then the picture's end. At a byte a
    // pixel the whole would take 900 MB, so this seed shows whether a read's memory follows the
    // claimed size.
    save("bmp_reader", "rle8_vast_and_empty",
         testsupport::bmpHeaders(30000, 30000, BmpKind(8, BmpKind::Rle8, palette), quint32(vast.size())) + vast);
}

void pnmSeeds()
{
    // In kind, the flag picks plain text over binary and the number is the largest sample. In the
    // binary formats a sample takes two bytes once that number passes 255, so 300 and 1000 are
    // read as 16 bits and scaled, while 15 stays at one byte.
    const struct Seed {
        const char* name;
        PnmKind kind;
    } seeds[] = {
        {"p1_plain_bitmap", {PnmKind::Bitmap, true}},
        {"p2_plain_grey", {PnmKind::Grey, true}},
        {"p2_plain_grey_16_bits", {PnmKind::Grey, true, 65535}},
        {"p3_plain_colour", {PnmKind::Colour, true}},
        {"p3_plain_colour_16_bits", {PnmKind::Colour, true, 65535}},
        {"p4_bitmap", {PnmKind::Bitmap}},
        {"p5_grey", {PnmKind::Grey}},
        {"p5_grey_16_bits", {PnmKind::Grey, false, 65535}},
        {"p5_grey_up_to_1000", {PnmKind::Grey, false, 1000}},
        {"p5_grey_up_to_15", {PnmKind::Grey, false, 15}},
        {"p6_colour", {PnmKind::Colour}},
        {"p6_colour_16_bits", {PnmKind::Colour, false, 65535}},
        {"p6_colour_up_to_300", {PnmKind::Colour, false, 300}},
    };
    // A width of 13 is no multiple of 8, so each row of the binary bitmap ends in a byte with
    // three unused bits.
    for (const Seed& s : seeds)
        save("pnm_reader", s.name,
             written([&](const QString& path) { return testsupport::writePnm(path, 13, 9, s.kind, mixed(kColours)); }));
    // At 170 columns a row takes 22 bytes, the last six bits unused.
    save("pnm_reader", "large_p4_bitmap", written([](const QString& path) {
             return testsupport::writePnm(path, 170, 160, PnmKind(PnmKind::Bitmap), bands(kColours));
         }));
    // Comments in the header and after its last number; a plain bitmap's digits with no
    // spaces between them.
    save("pnm_reader", "p6_comments", QByteArray("P6 # colour\n3 # wide\n2\n255# the largest\n") + QByteArray(18, 'x'));
    // Six samples for 3 x 2 with a comment between the rows, where a plain reader must skip it
    // among the samples and not just in the header.
    save("pnm_reader", "p2_comments", "P2\n# grey\n3 2 15\n0 1 2\n#a row\n13 14 15\n");
    // Fifteen digits for 5 x 3. The space inside the last row has no meaning in a plain bitmap.
    save("pnm_reader", "p1_digits_together", "P1\n5 3\n01010\n10101\n0110 1\n");
}

// A GIF's extension of that label and data (in one block) after its header and global
// table, before what follows.
QByteArray withExtension(QByteArray gif, int label, const QByteArray& data)
{
    // Byte 10 holds the screen's flags: the top bit says that a global table follows, the low
    // three bits give its size.
    const int flags = uchar(gif.at(10));
    // The table starts after 6 bytes of signature and 7 of screen description, and has 2 << n
    // colours of three bytes. With n = 2 that is 8 colours, 24 bytes, and the extension goes in at
    // 37. Without a table it goes in at 13.
    const qsizetype at = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
    QByteArray extension("\x21");
    // The length has one byte, so data may hold at most 255 bytes. The closing zero ends the
    // extension's blocks.
    extension.append(char(label)).append(char(data.size())).append(data).append('\0');
    // The place is always right after the table, so with nested calls the outer extension lands
    // before the inner one. The picture was taken by value, and the caller's bytes stay as they
    // were.
    return gif.insert(at, extension);
}

void gifSeeds()
{
    const QList<QRgb> local{qRgb(90, 10, 130), qRgb(240, 120, 10), qRgb(10, 200, 200)};
    // The same shape as mixed, but giving indices and not colours. The count may be larger than
    // the table: runs(10) gives indices up to 9 where the table was given six colours.
    const auto runs = [](int colours) {
        return [colours](int x, int y) {
            return x % 7 < 3 ? (x * 3 + y * 5 + (x * y) % 7) % colours : (y + x / 7) % colours;
        };
    };
    // The products wrap at 32 bits, which unsigned numbers allow, and the shift leaves 19 bits, so
    // the result is never negative and stays within 0 to 5.
    const auto noise = [](int x, int y) { return int((quint32(x) * 2654435761u ^ quint32(y) * 40503u) >> 13) % 6; };
    // The bands of the large pictures as indices, again 40 columns by 8 rows.
    const auto stripes = [](int x, int y) { return (x / 40 + y / 8) % 6; };
    // Kind starts with the screen's size and the frame's place and size in it, then the global and
    // local tables. A frame of {4, 3, 20, 15} on a screen of 16 x 12 runs past its right and
    // bottom edges, and one that starts at column 18 lies wholly outside. A transparent index of
    // -1 means none.
    const struct Seed {
        const char* name;
        GifKind kind;
        std::function<int(int, int)> index;
    } seeds[] = {
        {"plain", {{16, 12}, {0, 0, 16, 12}, kColours, {}}, runs(6)},
        {"at_its_place", {{16, 12}, {3, 2, 9, 7}, kColours, {}}, runs(6)},
        {"at_its_place_transparent", {{16, 12}, {3, 2, 9, 7}, kColours, {}, 2}, runs(6)},
        {"background_third_colour", {{16, 12}, {3, 2, 9, 7}, kColours, {}, -1, false, 8, 2}, runs(6)},
        {"background_past_the_table", {{16, 12}, {3, 2, 9, 7}, kColours, {}, -1, false, 8, 9}, runs(6)},
        {"indices_past_the_table", {{16, 12}, {0, 0, 16, 12}, kColours, {}}, runs(10)},
        {"indices_past_the_table_transparent", {{16, 12}, {0, 0, 16, 12}, kColours, {}, 1}, runs(10)},
        {"larger_than_the_screen", {{16, 12}, {4, 3, 20, 15}, kColours, {}}, runs(6)},
        {"outside_the_screen", {{16, 12}, {18, 0, 4, 4}, kColours, {}}, runs(6)},
        {"local_table", {{16, 12}, {0, 0, 16, 12}, kColours, local}, runs(3)},
        {"local_table_only", {{16, 12}, {2, 1, 12, 10}, {}, local}, runs(3)},
        {"local_table_only_transparent", {{16, 12}, {2, 1, 12, 10}, {}, local, 1}, runs(3)},
        {"transparent", {{16, 12}, {0, 0, 16, 12}, kColours, {}, 4}, runs(6)},
        {"interlaced", {{16, 12}, {0, 0, 16, 12}, kColours, {}, -1, true}, runs(6)},
        {"interlaced_local_table_transparent", {{16, 12}, {2, 3, 13, 9}, kColours, local, 0, true}, runs(3)},
        {"interlaced_three_rows", {{16, 12}, {0, 4, 16, 3}, kColours, {}, -1, true}, runs(6)},
        {"codes_of_2_bits", {{16, 12}, {0, 0, 16, 12}, kColours.mid(0, 2), {}, -1, false, 2}, runs(2)},
        {"codes_of_3_bits", {{16, 12}, {0, 0, 16, 12}, kColours.mid(0, 4), {}, -1, false, 3}, runs(4)},
        {"codes_of_3_bits_interlaced", {{16, 12}, {0, 0, 16, 12}, kColours.mid(0, 4), {}, 3, true, 3}, runs(4)},
        {"a_full_table", {{80, 60}, {0, 0, 80, 60}, kColours, {}}, noise},
        {"large_interlaced_transparent", {{330, 320}, {0, 0, 330, 320}, kColours, {}, 5, true}, stripes},
        {"large_at_its_place", {{200, 170}, {20, 10, 160, 150}, kColours, local}, stripes},
    };
    QByteArray plain;
    for (const Seed& s : seeds) {
        const QByteArray bytes = testsupport::gifBytes(s.kind, s.index);
        // Keeps the first entry's bytes for the seeds derived below. That entry must stay one with
        // the six global colours and no local table, as the offset used for the second frame
        // depends on it.
        if (plain.isEmpty())
            plain = bytes;
        save("gif_reader", s.name, bytes);
    }
    QByteArray old = plain;
    // Six bytes replace six, so nothing after the signature moves, and plain itself is left
    // unchanged for the seeds that follow.
    save("gif_reader", "version_87a", old.replace(0, 6, "GIF87a"));
    // A comment and a looping extension before the frame, as animations have them.
    save("gif_reader", "comment_and_loop",
         withExtension(withExtension(plain, 0xfe, "drawn here"), 0xff, QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 15)));
    // A second frame after the first, which alone is shown.
    const GifKind second{{16, 12}, {4, 4, 8, 8}, kColours, local, 1, true};
    const QByteArray other = testsupport::gifBytes(second, runs(3));
    // Where the frame's part begins: 13 bytes, then a table of 8 colours, since a GIF's table has
    // a power of two and the six colours are rounded up. That makes 37, and holds for both
    // pictures because they share the same global colours.
    const qsizetype frameAt = 13 + 3 * 8;
    // The last byte of the first picture is its end mark and must go, or a reader would stop
    // before the second frame. The other picture brings its own end mark.
    save("gif_reader", "two_frames", plain.left(plain.size() - 1) + other.mid(frameAt));
}

// Builds an icon file: a header of 6 bytes, one directory entry of 16 bytes for each picture, then
// the pictures. There must be a size for every picture. The sizes are written as given, so a seed
// can claim one its picture does not have.
QByteArray iconOf(const QList<QByteArray>& pictures, const QList<QSize>& sizes, int type = 1)
{
    QByteArray out;
    testsupport::rasterwriter::put16(out, 0);
    testsupport::rasterwriter::put16(out, quint32(type));
    testsupport::rasterwriter::put16(out, quint32(pictures.size()));
    // The first picture starts where the directory ends: at 22 for one picture, at 38 for two.
    quint32 at = 6 + 16 * quint32(pictures.size());
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QSize size = sizes.at(i);
        // A side has one byte in the directory, and 256 is written as 0.
        out.append(char(size.width() >= 256 ? 0 : size.width())).append(char(size.height() >= 256 ? 0 : size.height()));
        out.append(4, '\0');
        testsupport::rasterwriter::put16(out, 32);
        testsupport::rasterwriter::put32(out, quint32(pictures.at(i).size()));
        testsupport::rasterwriter::put32(out, at);
        // The next picture starts where this one ends. The pictures must therefore be appended
        // below in the same order and with nothing between them.
        at += quint32(pictures.at(i).size());
    }
    for (const QByteArray& picture : pictures)
        out.append(picture);
    return out;
}

// An icon's BMP: a BMP's headers and pixels without its file header, its height twice
// the picture's for the mask of one bit a pixel that follows (all shown).
QByteArray iconBmp(int width, int height, const BmpKind& kind, const PngPattern& pattern)
{
    // Drops the 14 bytes of file header, which an icon does not have. Bytes 8 to 11 are then the
    // height, low byte first, as long as kind does not use the header of 12 bytes, whose fields
    // are narrower.
    QByteArray bytes = bmp(width, height, kind, pattern).mid(14);
    const quint32 twice = quint32(height * 2);
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = char(twice >> (8 * i));
    // Mask rows are padded to four bytes: a width of 13 gives (13 + 31) / 32 * 4 = 4 bytes, and
    // nine rows give 36. The height in the header counts these rows too.
    return bytes + QByteArray((width + 31) / 32 * 4 * height, '\0');
}

void iconSeeds()
{
    auto png = [](const QSize& size, const PngKind& kind, const PngPattern& pattern) {
        return written([&](const QString& path) {
            return testsupport::writePng(path, size.width(), size.height(), kind, pattern);
        });
    };
    const QByteArray rgba = png(QSize(16, 16), {PngKind::Rgba, 8}, mixed(translucent()));
    const QByteArray interlaced = png(QSize(24, 20), {PngKind::Palette, 4, true, kColours}, mixed(kColours));
    const QByteArray large = png(QSize(330, 320), {PngKind::Grey, 16}, bands(greys(8)));
    const QList<QRgb> opaque = testsupport::opaque(kColours);
    const QByteArray bmp32 = iconBmp(16, 16, BmpKind(32), mixed(translucent()));
    const QByteArray bmp8 = iconBmp(16, 16, BmpKind(8, BmpKind::Rgb, opaque), mixed(opaque));
    const QByteArray bmp4 = iconBmp(13, 9, BmpKind(4, BmpKind::Rgb, opaque), mixed(opaque));
    save("icon_reader", "png", iconOf({rgba}, {QSize(16, 16)}));
    save("icon_reader", "png_interlaced_palette", iconOf({interlaced}, {QSize(24, 20)}));
    // The directory says 256 x 256, stored as two zeros, while the PNG inside is 330 x 320.
    save("icon_reader", "png_larger_than_its_directory_says", iconOf({large}, {QSize(256, 256)}));
    // Type 2 in the header marks a cursor; the picture is the same as in the first seed.
    save("icon_reader", "cursor_png", iconOf({rgba}, {QSize(16, 16)}, 2));
    save("icon_reader", "bmp_32_bits", iconOf({bmp32}, {QSize(16, 16)}));
    save("icon_reader", "bmp_8_bits", iconOf({bmp8}, {QSize(16, 16)}));
    save("icon_reader", "bmp_4_bits", iconOf({bmp4}, {QSize(13, 9)}));
    // Two pictures of the same size, here and in the next seed the other way round, so that the
    // choice between them cannot rest on their sizes.
    save("icon_reader", "bmp_then_png", iconOf({bmp8, rgba}, {QSize(16, 16), QSize(16, 16)}));
    save("icon_reader", "png_then_bmp", iconOf({rgba, bmp32}, {QSize(16, 16), QSize(16, 16)}));
}

// Written by Qt's own JPEG writer, which offers quality and progressive scans. The reader's seeds
// use jpegOf, whose writer also sets colour kinds, restarts and profiles.
QByteArray jpeg(const QImage& image, bool progressive)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(60);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write a JPEG: %s\n", qPrintable(writer.errorString()));
        g_ok = false;
    }
    return buffer.data();
}

void pictureCheckSeeds()
{
    QImage image(40, 30, QImage::Format_RGB32);
    const PngPattern pattern = mixed(kColours);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, pattern.pixel(x, y));
    const QByteArray baseline = jpeg(image, false);
    const QByteArray progressive = jpeg(image, true);
    save("picture_check", "jpeg", baseline);
    save("picture_check", "jpeg_progressive", progressive);
    save("picture_check", "jpeg_grey_progressive", jpeg(image.convertToFormat(QImage::Format_Grayscale8), true));
    // Fill bytes before a marker, a restart marker inside a scan, and a comment.
    const qsizetype scan = baseline.indexOf("\xff\xda");
    QByteArray marked = baseline;
    // Goes in just before the two bytes of the end marker: a restart marker and one more byte of
    // scan data. This is done before the insertion at the scan's start, which moves everything
    // after it.
    marked.insert(baseline.size() - 2, "\xff\xd0\x55", 3);
    // Two fill bytes, then the comment marker, then a length of 6 that counts its own two bytes
    // and the four of the text. The size of 10 is passed because the data has a zero byte in it,
    // where a plain string would end.
    marked.insert(scan, "\xff\xff\xff\xfe\x00\x06note", 10);
    save("picture_check", "jpeg_fill_restart_comment", marked);
    // A progressive frame claiming 13000 x 13000: what its decoder would hold.
    QByteArray claims = progressive;
    const qsizetype frame = claims.indexOf("\xff\xc2");
    // Past the marker come two bytes of length and one of precision, so height and width are the
    // four bytes at 5. 32c8 is 13000. If there were no progressive frame the search would give -1,
    // and the bytes stay as they are.
    if (frame >= 0)
        claims.replace(frame + 5, 4, QByteArray::fromHex("32c832c8"));
    save("picture_check", "jpeg_progressive_claiming_13000", claims);
    save("picture_check", "jpeg_cut_short", baseline.left(baseline.size() / 2));
    const QByteArray png = written(
        [&](const QString& path) { return testsupport::writePng(path, 13, 9, PngKind(PngKind::Rgba, 8), pattern); });
    save("picture_check", "png", png);
    save("picture_check", "png_interlaced", written([&](const QString& path) {
             return testsupport::writePng(path, 13, 9, PngKind(PngKind::Palette, 4, true, kColours), pattern);
         }));
    // A PNG's end chunk has no data and takes 12 bytes: four each for length, type and check sum.
    save("picture_check", "png_without_its_end", png.left(png.size() - 12));
    QByteArray damaged = png;
    // The signature takes 8 bytes and the first chunk 25, so byte 40 is the last letter of the
    // second chunk's type (33 + 4 + 3). The check sum covers the type, and one flipped bit breaks
    // it.
    damaged[40] = char(damaged.at(40) ^ 1);
    save("picture_check", "png_damaged", damaged);
}

// A picture drawn with pattern, of that size.
QImage drawn(const QSize& size, const PngPattern& pattern)
{
    // This format has no alpha, so whatever the pattern gives is drawn opaque.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, pattern.pixel(x, y));
    return image;
}

QByteArray jpegOf(const QImage& image, const JpegKind& kind)
{
    const QByteArray bytes = testsupport::jpegBytes(image, kind);
    // The tests' writer reports a failure by giving no bytes.
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "cannot write a JPEG\n");
        g_ok = false;
    }
    return bytes;
}

void jpegSeeds()
{
    // Neither side is a multiple of 8 or 16, so the last blocks of each row and column are only
    // partly picture: 37 is 2 * 16 + 5.
    const QImage small = drawn(QSize(37, 29), mixed(kColours));
    // Larger than the avatar, so that its read scales by eighths.
    const QImage large = drawn(QSize(330, 320), bands(kColours));
    auto kind = [](JpegKind::Colours colours, bool progressive = false) {
        JpegKind k;
        k.colours = colours;
        k.progressive = progressive;
        return k;
    };
    JpegKind full = kind(JpegKind::YCbCr);
    full.fullColour = true;
    // Each progressive twin is a copy made after the setting under test, so the two differ in
    // nothing but the scans.
    JpegKind fullProgressive = full;
    fullProgressive.progressive = true;
    JpegKind restarts = kind(JpegKind::YCbCr);
    restarts.restartRows = 1;
    JpegKind restartsProgressive = restarts;
    restartsProgressive.progressive = true;
    JpegKind perComponent = kind(JpegKind::YCbCr);
    perComponent.scanPerComponent = true;
    JpegKind profiled = kind(JpegKind::YCbCr);
    // 44 characters four times, 176 bytes of plain text in the place of a colour profile.
    profiled.profile = QByteArray("a profile of the seeds' own, not read as one").repeated(4);
    const struct Seed {
        const char* name;
        JpegKind kind;
    } seeds[] = {
        {"baseline", kind(JpegKind::YCbCr)},
        {"progressive", kind(JpegKind::YCbCr, true)},
        {"444", full},
        {"444_progressive", fullProgressive},
        {"grey", kind(JpegKind::Grey)},
        {"grey_progressive", kind(JpegKind::Grey, true)},
        {"cmyk_adobe", kind(JpegKind::Cmyk)},
        {"cmyk_adobe_progressive", kind(JpegKind::Cmyk, true)},
        {"ycck_adobe", kind(JpegKind::Ycck)},
        {"restart_markers", restarts},
        {"restart_markers_progressive", restartsProgressive},
        {"scan_per_component", perComponent},
        {"colour_profile", profiled},
    };
    for (const Seed& s : seeds)
        save("jpeg_reader", s.name, jpegOf(small, s.kind));
    save("jpeg_reader", "large_baseline", jpegOf(large, kind(JpegKind::YCbCr)));
    save("jpeg_reader", "large_progressive", jpegOf(large, kind(JpegKind::YCbCr, true)));
    save("jpeg_reader", "large_cmyk_adobe", jpegOf(large, kind(JpegKind::Cmyk)));
    // Works on a copy, which leaves the settings of full as the table used them.
    save("jpeg_reader", "large_444_restart_markers", jpegOf(large, [&] {
             JpegKind k = full;
             k.restartRows = 2;
             return k;
         }()));
    // Noise, whose coded data passes the reader's buffer of 64 KiB: its read takes in
    // its bytes more than once, so that its stop may come between.
    QImage noise(380, 300, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, (quint32(x) * 2654435761u ^ quint32(y) * 40503u) | 0xff000000u);
    JpegKind noisy = kind(JpegKind::YCbCr, true);
    // A higher quality keeps more of the noise in the coded data. To pass 64 KiB, the 114000
    // pixels need about 4.6 bits each.
    noisy.quality = 90;
    save("jpeg_reader", "large_noise_progressive", jpegOf(noise, noisy));
    // Cut in its scans, and damaged there: a restart marker that breaks the count, and
    // a byte changed in the coded data.
    const QByteArray baseline = jpegOf(large, kind(JpegKind::YCbCr));
    const QByteArray progressive = jpegOf(large, kind(JpegKind::YCbCr, true));
    // Cut by share and not at a fixed offset, so the cut stays inside the coded data if the
    // writer's output changes a little in size.
    save("jpeg_reader", "cut", baseline.left(baseline.size() * 2 / 3));
    save("jpeg_reader", "cut_progressive", progressive.left(progressive.size() / 2));
    const qsizetype scan = baseline.indexOf("\xff\xda");
    QByteArray marked = baseline;
    // Halfway between the scan's start and the file's end: with a scan at 600 in 5600 bytes, the
    // marker goes in at 3100.
    marked.insert(scan + (baseline.size() - scan) / 2, "\xff\xd3", 2);
    save("jpeg_reader", "damaged_restart_marker", marked);
    QByteArray changed = progressive;
    const qsizetype at = progressive.size() * 2 / 3;
    // Exclusive or with a value other than zero always gives a different byte, so the seed is sure
    // to be changed, and its length stays the same.
    changed[at] = char(changed.at(at) ^ 0x5a);
    save("jpeg_reader", "damaged_progressive", changed);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_corpus = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir scratch;
    // The scratch directory is removed when main returns. It must be in place before the first of
    // the calls below, which may otherwise run in any order, as each fills a corpus folder of its
    // own.
    g_scratch = &scratch;
    pngSeeds();
    bmpSeeds();
    pnmSeeds();
    gifSeeds();
    iconSeeds();
    pictureCheckSeeds();
    jpegSeeds();
    // 0 when every seed was written, 1 when any failed, and 2 above for a wrong call.
    return g_ok ? 0 : 1;
}
