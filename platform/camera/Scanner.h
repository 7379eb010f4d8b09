#pragma once
// What QRDecoder needs of a bar-code reader: the symbols of one grey picture. The
// reader is zbar in the scanner module (ScannerModule.cpp, built as the
// cinema-scanner module), loaded when the first picture is decoded, so that programs
// which never scan never load zbar and its camera libraries. Everything here is
// inline or pure: the module uses nothing of the platform library. Any thread.

#include "platform/camera/Symbol.h"

#include <QList>

namespace platform::camera {

class Scanner {
public:
    virtual ~Scanner() = default;
    // pixels: width x height bytes, one per pixel (8-bit grey), rows packed.
    [[nodiscard]] virtual QList<Symbol> decode(const unsigned char* pixels, int width, int height,
                                               Symbologies symbologies) const = 0;
};

}  // namespace platform::camera

// The module's one entry point.
extern "C" {
using CinemaScannerEntry = const platform::camera::Scanner* (*)();
}
