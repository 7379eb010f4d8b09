// Feeds arbitrary bytes to the check of a picture's bytes (a PNG's chunks to its end, a
// JPEG's segments and scans to its end marker, what its decoder would hold): the same
// answer when the bytes come a few at a time, and once whole, whatever follows the end.
// Seeds: corpus/picture_check (make-picture-seeds).

#include "FuzzPicture.h"
#include "platform/image/PictureCheck.h"

namespace {

struct Answer {
    bool whole = false;
    qint64 held = -1;
    bool operator==(const Answer&) const = default;
};

// The one call into the check.
Answer check(QIODevice& device)
{
    Answer answer;
    answer.whole = platform::PictureCheck::isWhole(device, &answer.held);
    return answer;
}

Answer checkBuffer(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return check(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Answer answer = checkBuffer(bytes);
    if (answer.held < 0)
        __builtin_trap();
    fuzzpicture::Trickle trickle(bytes);
    if (check(trickle) != answer)
        __builtin_trap();
    if (answer.whole && checkBuffer(bytes + bytes) != answer)
        __builtin_trap();
    return 0;
}
