#include "platform/camera/QRDecoder.h"

#include <qrencode.h>
#include <zbar.h>

#include <QPainter>

#include <cstring>
#include <memory>

namespace platform::camera {

QList<Symbol> QRDecoder::decode(const QImage& image, Symbologies symbologies)
{
    QList<Symbol> symbols;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return symbols;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    // zbar wants packed rows; a QImage pads its rows to four bytes.
    auto* pixels = static_cast<unsigned char*>(std::malloc(size_t(width) * size_t(height)));
    if (!pixels)
        return symbols;
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(y) * size_t(width), grey.constScanLine(y), size_t(width));

    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
        zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
    if (symbologies == Symbologies::QROnly) {
        zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
        zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    } else {
        zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
        zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_UPCA, zbar::ZBAR_CFG_ENABLE, 0);
    }
    zbar::zbar_image_t* zimage = zbar::zbar_image_create();
    zbar::zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(zimage, unsigned(width), unsigned(height));
    zbar::zbar_image_set_data(zimage, pixels, size_t(width) * size_t(height), zbar::zbar_image_free_data);
    if (zbar::zbar_scan_image(scanner.get(), zimage) > 0) {
        for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(zimage); symbol;
             symbol = zbar::zbar_symbol_next(symbol)) {
            const char* data = zbar::zbar_symbol_get_data(symbol);
            const unsigned length = zbar::zbar_symbol_get_data_length(symbol);
            symbols.append(Symbol{QString::fromLatin1(zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(symbol))),
                                  QString::fromUtf8(data, qsizetype(length))});
        }
    }
    zbar::zbar_image_destroy(zimage);
    return symbols;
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
