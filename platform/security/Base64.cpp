/*
 * Encodes through Qt and decodes with a table of its own, built at compile time, that sorts ASCII
 * characters into values, skipped ones and refused ones.
 */
#include "platform/security/Base64.h"

#include <array>

namespace platform {

namespace {

constexpr int kSkip = -1;
constexpr int kInvalid = -2;

constexpr std::array<int, 128> makeTable()
{
    std::array<int, 128> table{};
    // Everything starts as refused, so a character not listed below fails the decoding.
    for (int& value : table)
        value = kInvalid;
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = i;
        table['a' + i] = 26 + i;
    }
    for (int i = 0; i < 10; ++i)
        table['0' + i] = 52 + i;
    table['+'] = 62;
    table['/'] = 63;
    for (char c : {' ', '\t', '\n', '\r', '\v', '\f', '='})
        table[static_cast<unsigned char>(c)] = kSkip;
    return table;
}

constexpr std::array<int, 128> kTable = makeTable();

}  // namespace

QString Base64::encode(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> Base64::decode(const QString& text)
{
    if (text.isNull() || text.size() > kMaxDecodeLength)
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size() / 4 * 3 + 3);
    quint32 group = 0;
    int count = 0;
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        // Also keeps the index within the table's 128 entries.
        if (unit >= 128)
            return std::nullopt;
        const int value = kTable[unit];
        if (value == kSkip)
            continue;
        if (value == kInvalid)
            return std::nullopt;
        // Four values of six bits make 24 bits, or three bytes: "TWFu" is 19, 22, 5, 46 and gives
        // "Man".
        group = (group << 6) | quint32(value);
        if (++count == 4) {
            out.append(char((group >> 16) & 0xff));
            out.append(char((group >> 8) & 0xff));
            out.append(char(group & 0xff));
            group = 0;
            count = 0;
        }
    }
    // Two characters left hold 12 bits, one byte and four spare bits; three hold 18, two bytes and
    // two spare. The spare bits are dropped unchecked: "TQ" gives "M". A single one holds less
    // than a byte.
    switch (count) {
    case 1:
        return std::nullopt;
    case 2:
        out.append(char((group >> 4) & 0xff));
        break;
    case 3:
        out.append(char((group >> 10) & 0xff));
        out.append(char((group >> 2) & 0xff));
        break;
    default:
        break;
    }
    return out;
}

}  // namespace platform
