#pragma once
// Whether a picture's bytes are whole, read before they are decoded: a PNG must reach
// its end chunk with every chunk's check sum right, a JPEG its end marker through its
// segments and scans. Qt's PNG decoder prints libpng's errors straight to the
// terminal, past the application's message handler, and its JPEG decoder hands a body
// cut off back as a picture grey where the bytes ended, with no error: the pictures of
// a person's own folder are checked first, so a damaged one is left out quietly. Other
// formats are not checked (their decoders report what they cannot read). Reads the
// bytes as they come, whatever the file's size. It also tells what a JPEG's decoder
// holds whatever size is asked of it: a progressive one keeps the coefficients of the
// whole picture, outside the readers' allocation limit, and a few hundred bytes may
// claim gigabytes. Keeps no state; any thread.

#include <QString>

class QIODevice;

namespace platform {

class PictureCheck final {
public:
    PictureCheck() = delete;

    // device is read from where it stands to the end of the picture. heldBytes, when
    // given, is what the decoder holds before its first row: 0 where it holds rows only.
    [[nodiscard]] static bool isWhole(QIODevice& device, qint64* heldBytes = nullptr);
    // false also when the file cannot be opened.
    [[nodiscard]] static bool isWholeFile(const QString& path, qint64* heldBytes = nullptr);
};

}  // namespace platform
