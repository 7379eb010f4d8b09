#pragma once
// Bar-code decoding of still pictures with zbar, in the scanner module loaded by the
// first decode (Scanner.h). Stateless; any thread.

#include "platform/camera/Symbol.h"

#include <QImage>
#include <QList>
#include <QString>

namespace platform::camera {

class QRDecoder final {
public:
    QRDecoder() = delete;
    // Every symbol zbar finds in the picture, in its order; empty for a null picture,
    // one without a code, or when the scanner module cannot be loaded (a warning
    // says so once).
    [[nodiscard]] static QList<Symbol> decode(const QImage& image, Symbologies symbologies);
};

}  // namespace platform::camera
