#pragma once
// What the fuzz targets of the picture readers share. A reader is asked for the size the
// picker asks (the album's tile or the avatar, from the size Qt's reader of that format
// finds in the header), and one pixel when Qt finds none, so that every input reaches
// it. The readers' allocation limit is lowered for the run to what reads of those sizes
// hold, so that no input fills memory for long: a size that would pass it is refused, as
// the client refuses one past Qt's limit. What a read gives must be a picture of the size
// asked, in one of the two formats said and with valid pixels, and the same when its
// bytes come a few at a time.

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QRgb>
#include <QSize>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include <zlib.h>

namespace fuzzpicture {

// The album's tile (four columns across 320 points, at twice the scale) and the avatar
// (150 points at twice).
inline constexpr QSize kTile(157, 157);
inline constexpr QSize kAvatar(300, 300);
// In MiB, as Qt counts it: what a tile's read holds when its rows come in any order (its
// boxes for the whole tile), and the avatar's when they come in order.
inline constexpr int kAllocationLimit = 1;

inline void setUp()
{
    static const bool done = [] {
        QImageReader::setAllocationLimit(kAllocationLimit);
        // Qt's readers say what they cannot read in the terminal.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)done;
}

// Which of the two the input is read for; appending a byte switches.
inline QSize coverFor(size_t size)
{
    return size % 2 ? kAvatar : kTile;
}

// A file's bytes handed over seven at a time, as a device may: more than a look at a
// signature takes. Given a stop, it sets it as the reader asks for more than mark of
// them.
class Trickle final : public QIODevice {
public:
    explicit Trickle(QByteArray bytes, std::atomic<bool>* stop = nullptr, qint64 mark = 0)
        : m_bytes(std::move(bytes)), m_stop(stop), m_mark(mark)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char* to, qint64 most) override
    {
        const qint64 count = std::min({most, qint64(7), m_bytes.size() - pos()});
        if (count <= 0)
            return 0;
        std::memcpy(to, m_bytes.constData() + pos(), size_t(count));
        if (m_stop && pos() + count > m_mark)
            *m_stop = true;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    std::atomic<bool>* m_stop;
    qint64 m_mark;
};

// The size the picker reads the picture at: scaled down to cover cover when it is
// larger in both directions, else whole; one pixel when Qt finds no size.
inline QSize askedSize(const QByteArray& bytes, const char* format, const QSize& cover)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    QSize size = reader.size();
    // Qt's BMP reader gives the height of a picture stored top-down as negative.
    if (size.height() < 0 && size.height() > std::numeric_limits<int>::min())
        size.setHeight(-size.height());
    if (!size.isValid() || size.isEmpty())
        return QSize(1, 1);
    if (size.width() > cover.width() && size.height() > cover.height())
        return size.scaled(cover, Qt::KeepAspectRatioByExpanding).expandedTo(cover).boundedTo(size);
    return size;
}

// A picture read at asked: null, or of that size, premultiplied ARGB32 whose colours
// stay within their alpha, or RGB32 opaque throughout.
inline void check(const QImage& image, const QSize& asked)
{
    if (image.isNull())
        return;
    const bool alpha = image.format() == QImage::Format_ARGB32_Premultiplied;
    if (image.size() != asked || (!alpha && image.format() != QImage::Format_RGB32))
        __builtin_trap();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            if (alpha ? (qRed(p) > a || qGreen(p) > a || qBlue(p) > a) : a != 255)
                __builtin_trap();
        }
    }
}

// Rewrites the check sum of each chunk of the PNG that starts at from, so that changed
// bytes reach the decoder rather than stop at libpng's check (PictureCheck's target
// keeps them as they are).
inline void fixPngCheckSums(QByteArray& bytes, qsizetype from)
{
    if (from < 0 || bytes.size() - from < 8 || std::memcmp(bytes.constData() + from, "\x89PNG\r\n\x1a\n", 8) != 0)
        return;
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    for (qsizetype at = from + 8; bytes.size() - at >= 12;) {
        const quint32 length = quint32(p[at]) << 24 | quint32(p[at + 1]) << 16 | quint32(p[at + 2]) << 8 | p[at + 3];
        if (length > quint32(bytes.size() - at - 12))
            return;
        const uLong crc = crc32(0L, p + at + 4, uInt(length + 4));
        uchar* stored = p + at + 8 + length;
        for (int i = 0; i < 4; ++i)
            stored[i] = uchar(crc >> (24 - 8 * i));
        at += 12 + qsizetype(length);
    }
}

using Read = QImage (*)(QIODevice& device, const QSize& size);

// Reads the bytes as format with read, from a buffer and again a few bytes at a time.
inline int readScaled(const QByteArray& bytes, const char* format, Read read)
{
    setUp();
    const QSize asked = askedSize(bytes, format, coverFor(size_t(bytes.size())));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QImage image = read(buffer, asked);
    check(image, asked);
    Trickle trickle(bytes);
    if (read(trickle, asked) != image)
        __builtin_trap();
    return 0;
}

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace fuzzpicture
