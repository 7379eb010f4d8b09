#pragma once
// A bar code read from a picture, and the sets of symbologies a reader looks for.
// Values; any thread.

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

}  // namespace platform::camera
