#pragma once
// Whether a picture's bytes are whole, read before they are decoded: a PNG must reach
// its end chunk with every chunk's check sum right, a JPEG its end marker through its
// segments and scans. Qt's PNG decoder prints libpng's errors straight to the
// terminal, past the application's message handler, and its JPEG decoder hands a body
// cut off back as a picture grey where the bytes ended, with no error: the pictures of
// a person's own folder are checked first, so a damaged one is left out quietly. Other
// formats are not checked (their decoders report what they cannot read). Reads the
// bytes as they come, whatever the file's size. Keeps no state; any thread.

#include <QString>

class QIODevice;

namespace platform {

class PictureCheck final {
public:
    PictureCheck() = delete;

    // device is read from where it stands to the end of the picture.
    [[nodiscard]] static bool isWhole(QIODevice& device);
    // false also when the file cannot be opened.
    [[nodiscard]] static bool isWholeFile(const QString& path);
};

}  // namespace platform
