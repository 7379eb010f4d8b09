/*
 * Finds the bar-code symbols in a picture through a reader that lives in a separately loaded
 * module. decode() turns away empty pictures, fetches the reader, converts to 8-bit grey and hands
 * over tightly packed rows.
 */
#include "platform/camera/QRDecoder.h"

#include "BuildPaths.h"

#include "platform/camera/Scanner.h"
#include "platform/foundation/Module.h"

#include <QByteArray>

#include <cstring>

namespace platform::camera {

namespace {

QString builtModule()
{
    return QStringLiteral(CINEMA_SCANNER_MODULE);
}

const Scanner* scanner()
{
    // Initialised once, even when several threads decode at the same time. A failed load is
    // remembered as null too, so later decodes return an empty list without trying again.
    static const Scanner* const loaded = [] {
        const QStringList candidates =
            moduleCandidates("CINEMA_SCANNER_MODULE", QStringLiteral("libcinema-scanner.so"), builtModule());
        auto entry = reinterpret_cast<CinemaScannerEntry>(loadModuleEntry("scanner", candidates, "cinemaScanner"));
        return entry ? entry() : nullptr;
    }();
    return loaded;
}

}  // namespace

QList<Symbol> QRDecoder::decode(const QImage& image, Symbologies symbologies)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    const Scanner* reader = scanner();
    if (!reader)
        return {};
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    // The reader wants packed rows; a QImage pads its rows to four bytes, so only a width
    // that is not a multiple of four needs a copy.
    if (grey.bytesPerLine() == width)
        return reader->decode(grey.constBits(), width, height, symbologies);
    // At a width of 5 each grey row takes 8 bytes: 5 are copied, 3 skipped. The buffer can start
    // uninitialised because the loop fills it completely.
    QByteArray pixels(qsizetype(width) * qsizetype(height), Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + qsizetype(y) * width, grey.constScanLine(y), size_t(width));
    return reader->decode(reinterpret_cast<const unsigned char*>(pixels.constData()), width, height, symbologies);
}

}  // namespace platform::camera
