#include "platform/image/PictureReader.h"

#include "platform/image/PictureBounds.h"
#include "platform/image/PictureCheck.h"
#include "platform/image/ScaledBmp.h"
#include "platform/image/ScaledGif.h"
#include "platform/image/ScaledJpeg.h"
#include "platform/image/ScaledPng.h"
#include "platform/image/ScaledPnm.h"
#include "platform/image/ScaledRows.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr qint64 kPiece = 64 * 1024;

// A file as the readers see it: once the stop is set, every read of it fails, so a
// reader that asks for more of it (Qt's, the check of its bytes) ends there: Qt 6.4's
// readers of ICO, XBM and XPM end at the first piece they fail to get. Listed in
// docs/ARCHITECTURE.md ("What the code knows of Qt"). From where a read starts, the
// bytes its reader asks for go through the check of a picture's bytes on their way
// (PictureCheck), so that the file is read once for both; what the reader leaves of
// the picture (its last chunks) is read through the check at the end.
class PictureFile final : public QIODevice {
public:
    PictureFile(const QString& path, const std::atomic<bool>* stop) : m_file(path), m_stop(stop) {}

    bool openFile() { return m_file.open(QIODevice::ReadOnly) && open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override { return m_file.size(); }
    bool seek(qint64 at) override { return QIODevice::seek(at) && m_file.seek(at); }

    // The bytes read from at on are checked.
    void checkFrom(qint64 at)
    {
        m_check.emplace();
        m_checked = at;
    }
    // The check as far as the header, or the end where the bytes read for it reach
    // it: read from where the file stands.
    PictureCheck header()
    {
        checkFrom(pos());
        char piece[16 * 1024];
        while (!m_check->hasHeader()) {
            if (read(piece, qint64(sizeof piece)) <= 0)
                m_check->end();
        }
        if (atEnd())
            m_check->end();
        return *std::exchange(m_check, std::nullopt);
    }
    // Whether what has been checked is whole, once the rest of the picture is read
    // through the check; true where nothing is checked.
    bool isWhole()
    {
        if (!m_check)
            return true;
        std::vector<char> piece(static_cast<size_t>(kPiece));
        while (!m_check->hasEnded()) {
            if (isStopped(m_stop) || !m_file.seek(m_checked))
                return false;
            const qint64 got = m_file.read(piece.data(), kPiece);
            if (got <= 0)
                m_check->end();
            else
                check(piece.data(), m_checked, got);
        }
        return m_check->isWhole();
    }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        if (isStopped(m_stop))
            return -1;
        const qint64 at = m_file.pos();
        const qint64 got = m_file.read(data, most);
        if (got > 0)
            check(data, at, got);
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Bytes of the file from at: those the check has not had go to it, in their order.
    void check(const char* data, qint64 at, qint64 count)
    {
        if (!m_check || m_check->hasEnded() || at > m_checked || at + count <= m_checked)
            return;
        m_check->take(reinterpret_cast<const uchar*>(data) + (m_checked - at), at + count - m_checked);
        m_checked = at + count;
    }

    QFile m_file;
    const std::atomic<bool>* m_stop;
    std::optional<PictureCheck> m_check;
    // Where the bytes the check has had end.
    qint64 m_checked = 0;
};

using ScaledRead = QImage (*)(QIODevice&, const QSize&, const std::atomic<bool>*);

// The formats read here by their rows, whatever the picture's size or kind; null for
// the others. A PNG is always read here, at its own size too: Qt 6.4's reader inflates
// and keeps every text chunk, however many (gigabytes from a few hundred kilobytes),
// and leaves libpng to print its errors in the terminal (docs/ARCHITECTURE.md, "What
// the code knows of Qt"). A BMP, GIF or PNM is always read here, as nothing checks
// their bytes before it is read: Qt's BMP reader hands back whatever its memory held
// where the bytes end, and its GIF reader a picture cut short as if it were whole. A
// JPEG is always read here, so that its read stops between its rows and while it
// takes in a progressive picture's scans: Qt's reader goes on decoding what it holds
// once its bytes stop coming (a second and a half for a progressive 48 MP photo).
ScaledRead rowReaderOf(const QByteArray& format)
{
    if (format == "png")
        return ScaledPng::read;
    if (format == "jpeg" || format == "jpg")
        return ScaledJpeg::read;
    if (format == "bmp")
        return ScaledBmp::read;
    if (format == "gif")
        return ScaledGif::read;
    if (format == "pbm" || format == "pgm" || format == "ppm")
        return ScaledPnm::read;
    return nullptr;
}

// Whether the PNG that starts at start is interlaced, as its header says: its rows then
// come in passes that each spread over the whole picture.
bool isInterlacedPng(QIODevice& file, qint64 start)
{
    char interlace = 0;
    return file.seek(start + 28) && file.getChar(&interlace) && interlace != 0;
}

// Where an icon's first picture (the one Qt's reader reads) is a whole PNG, which may be
// of any size though the icon's directory says no more than 256: where it starts in the
// file, and its size as its own header says; -1 otherwise.
qint64 pngInIcon(QIODevice& file, QSize* size)
{
    uchar head[22];
    if (file.read(reinterpret_cast<char*>(head), 22) != 22)
        return -1;
    const int count = qFromLittleEndian<quint16>(head + 4);
    const qint64 start = qFromLittleEndian<quint32>(head + 18);
    uchar png[24];
    if (count < 1 || !file.seek(start) || file.read(reinterpret_cast<char*>(png), 24) != 24
        || std::memcmp(png, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(png + 12, "IHDR", 4) != 0)
        return -1;
    const quint32 width = qFromBigEndian<quint32>(png + 16);
    const quint32 height = qFromBigEndian<quint32>(png + 20);
    constexpr quint32 kMost = quint32(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > kMost || height > kMost)
        return -1;
    *size = QSize(int(width), int(height));
    return start;
}

qint64 pixelsOf(const QSize& size)
{
    return qint64(size.width()) * size.height();
}

// Whether a picture of that size, read whole, stays within Qt's allocation limit,
// which Qt 6.4's readers count at four bytes a pixel whatever the format. Listed in
// docs/ARCHITECTURE.md ("What the code knows of Qt").
bool fitsQtsLimit(const QSize& size)
{
    return PictureBounds::fitsAllocationLimit(pixelsOf(size) * 4);
}

// The picture as its orientation says it is seen.
QImage upright(QImage image, QImageIOHandler::Transformations turned)
{
    if (turned == QImageIOHandler::TransformationNone)
        return image;
    if (turned == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(turned & QImageIOHandler::TransformationMirror,
                                      turned & QImageIOHandler::TransformationFlip);
    if (turned & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

}  // namespace

QString PictureReader::messageFor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::TooBig:
        return QString::fromUtf8(kTooBigMessage);
    case Outcome::Unreadable:
        return QString::fromUtf8(kUnreadableMessage);
    case Outcome::Read:
    case Outcome::Stopped:
        break;
    }
    return QString();
}

PictureReader::Plan PictureReader::plan(const QString& path, const QSize& cover, const std::atomic<bool>* stop,
                                        const Bounds& bounds)
{
    Plan plan;
    plan.path = path;
    auto ends = [&plan, stop](Outcome outcome) {
        plan.outcome = isStopped(stop) ? Outcome::Stopped : outcome;
        return plan;
    };
    // A header cut short or damaged is refused before Qt's reader prints to the
    // terminal; the rest of the bytes are checked as they are read. A file of a few
    // kilobytes is read to its end by this look, and refused here when it is not whole.
    PictureFile file(path, stop);
    if (!file.openFile())
        return ends(Outcome::Unreadable);
    const PictureCheck header = file.header();
    if (!header.isSound() || !file.seek(0))
        return ends(Outcome::Unreadable);
    const qint64 decoderHolds = header.heldBytes();
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    // The format before the size: once Qt 6.4's icon reader has read its header, it no
    // longer knows its own bytes (listed in docs/ARCHITECTURE.md, "What the code knows
    // of Qt").
    const bool readable = reader.canRead();
    const QByteArray format = readable ? reader.format() : QByteArray();
    // A PNG's size is read from its header: Qt's reader takes in every chunk before the
    // pixels to tell it.
    QSize size = !readable ? QSize() : format == "png" ? ScaledPng::size(file) : reader.size();
    // Qt 6.4's BMP reader gives the height of a picture stored top-down as negative
    // (listed in docs/ARCHITECTURE.md, "What the code knows of Qt").
    if (format == "bmp" && size.height() < 0 && size.height() > std::numeric_limits<int>::min())
        size.setHeight(-size.height());
    if (format == "ico" || format == "cur") {
        PictureFile icon(path, stop);
        plan.iconPng = icon.openFile() ? pngInIcon(icon, &size) : -1;
    }
    if (!size.isValid() || size.isEmpty())
        return ends(Outcome::Unreadable);
    plan.format = format;
    plan.size = size;
    plan.transformation = reader.transformation();
    // The size asked is upright; the file's pixels may lie on their side.
    const bool onItsSide = plan.transformation & QImageIOHandler::TransformationRotate90;
    const QSize wanted = onItsSide ? cover.transposed() : cover;
    QSize read = size;
    if (!wanted.isEmpty() && size.width() > wanted.width() && size.height() > wanted.height())
        read = size.scaled(wanted, Qt::KeepAspectRatioByExpanding).expandedTo(wanted).boundedTo(size);
    plan.read = read;
    // Every PNG (an icon's too), BMP, GIF, PNM and JPEG is read by its rows here, at
    // any size. Other formats read scaled when their reader can; the rest (ICO, XBM,
    // XPM) are read whole first.
    const bool png = plan.iconPng >= 0 || format == "png";
    plan.byRows = rowReaderOf(png ? QByteArray("png") : format) != nullptr;
    plan.whole = !plan.byRows && !(read != size && reader.supportsOption(QImageIOHandler::ScaledSize));
    // A read by rows holds its decoder's own store (a progressive JPEG's coefficients),
    // a source row or two, the result and the boxes of a row of it (32 bytes a pixel),
    // or of the whole result where the rows come in passes over the whole picture (an
    // interlaced PNG or GIF; a GIF is taken to be one); a PNG read at its own size, its
    // rows in the result and the result converted; Qt's scaled read holds the picture
    // at its decoder's scale (at most twice the result each way) and the result; a
    // picture read whole, all of it.
    const qint64 result = pixelsOf(read) * 4;
    const bool pngAtItsSize = plan.byRows && read == size && png;
    const bool inPasses = format == "gif" || (png && isInterlacedPng(file, std::max<qint64>(plan.iconPng, 0)));
    if (plan.byRows && pngAtItsSize)
        plan.held = decoderHolds + result * 2 + qint64(size.width()) * 16;
    else if (plan.byRows)
        plan.held =
            decoderHolds + (inPasses ? result * 9 : result + qint64(read.width()) * 32) + qint64(size.width()) * 16;
    else
        plan.held = decoderHolds + (plan.whole ? pixelsOf(size) * 4 : result * 5);
    // A GIF's codes are unpacked for its whole first frame, which may reach past the
    // screen Qt's reader gives the size of.
    qint64 work = pixelsOf(size);
    if (format == "gif") {
        PictureFile gif(path, stop);
        if (gif.openFile())
            work = std::max(work, pixelsOf(ScaledGif::firstFrameSize(gif)));
    }
    // Qt's readers refuse a picture past their allocation limit, saying so in the
    // terminal: it is refused here first.
    if (work > bounds.pixels || plan.held > bounds.held || !fitsQtsLimit(plan.whole ? size : read))
        return ends(Outcome::TooBig);
    return ends(Outcome::Read);
}

PictureReader::Plan PictureReader::plan(const QString& path, const QSize& cover, const std::atomic<bool>* stop)
{
    return plan(path, cover, stop, Bounds());
}

PictureReader::Picture PictureReader::read(const Plan& plan, const std::atomic<bool>* stop)
{
    if (plan.outcome != Outcome::Read)
        return {QImage(), plan.outcome};
    PictureFile file(plan.path, stop);
    const qint64 start = std::max<qint64>(plan.iconPng, 0);
    QImage image;
    if (file.openFile() && file.seek(start)) {
        file.checkFrom(start);
        if (plan.byRows) {
            if (const ScaledRead rows = rowReaderOf(plan.iconPng >= 0 ? QByteArray("png") : plan.format))
                image = upright(rows(file, plan.read, stop), plan.transformation);
        } else {
            QImageReader reader(&file, plan.format);
            reader.setAutoTransform(true);
            if (plan.read != plan.size)
                reader.setScaledSize(plan.read);
            image = reader.read();
        }
    }
    // A picture whose bytes turn out cut short or damaged gives nothing, whatever its
    // decoder made of them.
    const bool whole = !image.isNull() && file.isWhole();
    if (isStopped(stop))
        return {QImage(), Outcome::Stopped};
    if (!whole)
        return {QImage(), Outcome::Unreadable};
    return {image, Outcome::Read};
}

PictureReader::Picture PictureReader::read(const QString& path, const QSize& cover, const std::atomic<bool>* stop)
{
    return read(plan(path, cover, stop), stop);
}

}  // namespace platform
