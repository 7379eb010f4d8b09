#pragma once
// Base64 with the standard alphabet (RFC 4648, "+" and "/"). Encoding pads with "="
// and breaks no lines; decoding is lenient about layout and strict about content.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

class Base64 final {
public:
    // Longest text decode() accepts, in characters; longer input is refused.
    static constexpr qsizetype kMaxDecodeLength = 8 * 1024 * 1024;

    [[nodiscard]] static QString encode(const QByteArray& bytes);

    // White space and "=" are skipped wherever they stand; characters are taken in
    // groups of four (three bytes each), a final group of three gives two bytes and of
    // two gives one. nullopt for a null text, a text that is not ASCII, any other
    // character outside the alphabet, a final group of one character, or a text longer
    // than kMaxDecodeLength. The empty text gives empty bytes.
    [[nodiscard]] static std::optional<QByteArray> decode(const QString& text);
};

}  // namespace platform
