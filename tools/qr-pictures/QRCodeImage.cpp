/*
 * Encodes the text's UTF-8 bytes with libqrencode and paints the resulting matrix of modules, one
 * filled square per dark module, onto a white image.
 */
#include "tools/qr-pictures/QRCodeImage.h"

#include <qrencode.h>

#include <QByteArray>
#include <QPainter>

#include <memory>

namespace platform::camera {

QImage makeQRCodeImage(const QString& text, int scale)
{
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code || scale <= 0)
        return {};
    constexpr int kQuiet = 4;
    // The quiet zone lies on both sides: 25 modules at scale 6 give (25 + 8) * 6 = 198 pixels.
    const int modules = code->width + 2 * kQuiet;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 is the module's colour; the higher bits tell its role.
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + kQuiet) * scale, (y + kQuiet) * scale, scale, scale, Qt::black);
        }
    }
    return image;
}

}  // namespace platform::camera
