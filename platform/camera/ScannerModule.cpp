// The scanner module: zbar behind the Scanner interface. Built as a module of its own
// and loaded by QRDecoder at the first decode; the platform library itself never
// links zbar (nor the camera libraries zbar brings).

#include "platform/camera/Scanner.h"

#include <zbar.h>

#include <memory>

namespace {

using platform::camera::Symbol;
using platform::camera::Symbologies;

class ZbarScanner final : public platform::camera::Scanner {
public:
    QList<Symbol> decode(const unsigned char* pixels, int width, int height, Symbologies symbologies) const override
    {
        QList<Symbol> symbols;
        if (!pixels || width <= 0 || height <= 0)
            return symbols;
        std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
            zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
        if (symbologies == Symbologies::QROnly) {
            zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
            zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
        } else {
            zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
            zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_UPCA, zbar::ZBAR_CFG_ENABLE, 0);
        }
        std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(zbar::zbar_image_create(),
                                                                                       zbar::zbar_image_destroy);
        zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
        zbar::zbar_image_set_size(image.get(), unsigned(width), unsigned(height));
        // The caller keeps the pixels until the scan is over: nothing to free here.
        zbar::zbar_image_set_data(image.get(), pixels, size_t(width) * size_t(height), nullptr);
        if (zbar::zbar_scan_image(scanner.get(), image.get()) > 0) {
            for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
                 symbol = zbar::zbar_symbol_next(symbol)) {
                const char* data = zbar::zbar_symbol_get_data(symbol);
                const unsigned length = zbar::zbar_symbol_get_data_length(symbol);
                symbols.append(
                    Symbol{QString::fromLatin1(zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(symbol))),
                           QString::fromUtf8(data, qsizetype(length))});
            }
        }
        return symbols;
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT const platform::camera::Scanner* cinemaScanner()
{
    static const ZbarScanner scanner;
    return &scanner;
}
