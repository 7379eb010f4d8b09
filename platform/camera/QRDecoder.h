#pragma once
// Bar-code decoding of still pictures with zbar. Stateless; any thread.

#include <QImage>
#include <QList>
#include <QString>

namespace platform::camera {

struct Symbol {
    QString type;  // zbar's name of the symbology ("QR-Code", "EAN-13", ...)
    QString data;  // the decoded text (UTF-8 read)
};

enum class Symbologies {
    QROnly,           // the camera pipeline's QR metadata output
    AllButUPCA,       // the reader view: every symbology, UPC-A switched off
};

class QRDecoder final {
public:
    QRDecoder() = delete;
    // Every symbol zbar finds in the picture, in its order; empty for a null picture
    // or one without a code.
    [[nodiscard]] static QList<Symbol> decode(const QImage& image, Symbologies symbologies);
};

// A QR code of the text (libqrencode, error correction M), each module scale pixels,
// with a quiet zone of four modules, black on white; a null picture when the text
// cannot be encoded.
[[nodiscard]] QImage makeQRCodeImage(const QString& text, int scale = 6);

}  // namespace platform::camera
