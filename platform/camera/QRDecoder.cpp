#include "platform/camera/QRDecoder.h"

#include "platform/camera/Scanner.h"
#include "platform/foundation/Module.h"

#include <qrencode.h>

#include <QByteArray>
#include <QPainter>

#include <cstring>
#include <memory>

namespace platform::camera {

namespace {

QString builtModule()
{
#ifdef CINEMA_SCANNER_MODULE
    return QStringLiteral(CINEMA_SCANNER_MODULE);
#else
    return {};
#endif
}

const Scanner* scanner()
{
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
    QByteArray pixels(qsizetype(width) * qsizetype(height), Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + qsizetype(y) * width, grey.constScanLine(y), size_t(width));
    return reader->decode(reinterpret_cast<const unsigned char*>(pixels.constData()), width, height, symbologies);
}

QImage makeQRCodeImage(const QString& text, int scale)
{
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code || scale <= 0)
        return {};
    constexpr int kQuiet = 4;
    const int modules = code->width + 2 * kQuiet;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + kQuiet) * scale, (y + kQuiet) * scale, scale, scale, Qt::black);
        }
    }
    return image;
}

}  // namespace platform::camera
