#pragma once
// QR code pictures for the tests and tools that show codes to the scanner (libqrencode).
// Programs of the platform never draw codes, so only those link this library and
// libqrencode. Stateless; any thread.

#include <QImage>
#include <QString>

namespace platform::camera {

// A QR code of the text (error correction M), each module scale pixels, with a quiet
// zone of four modules, black on white; a null picture when the text cannot be encoded.
[[nodiscard]] QImage makeQRCodeImage(const QString& text, int scale = 6);

}  // namespace platform::camera
