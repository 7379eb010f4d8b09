#pragma once
// Text helpers shared by the records and screens: a display length that counts a CJK
// character as two ASCII ones, the validation patterns, picture-URL sizing and query
// splitting. Stateless; any thread.

#include <QMap>
#include <QSizeF>
#include <QString>

#include <optional>

struct NSStringCount {
    // Characters below 128 count 1, every other UTF-16 unit 2; the answer is half the
    // sum rounded up, so two ASCII letters count as one CJK character. 0 for "".
    [[nodiscard]] static quint64 unicodeLengthOfString(const QString& text);
};

// Validation pattern types of isMatchForType().
enum KPMatchType : int {
    KPMatchMobile = 1,      // 11 digits starting with 1
    KPMatchPassword = 2,    // any 6 to 20 characters
    KPMatchEmail = 3,       // an e-mail address found anywhere in the text
    KPMatchNickname = 4,    // 2 to 12 ASCII letters, digits or CJK ideographs
    KPMatchImageUrl = 5,    // a picture URL on the service's picture host
    KPMatchBlank = 6,       // only white space
};

// Whether the pattern of type finds a match somewhere in text; false for an unknown type.
[[nodiscard]] bool isMatchForType(const QString& text, int type);

// For a picture-host URL (type 5), "<width>_<height>/" inserted after the last "/"
// (sizes truncated to integers); any other text comes back unchanged.
[[nodiscard]] QString cutImageUrlOfSize(const QString& text, const QSizeF& size);

// The query pairs of the text after the first occurrence of marker, split by "&";
// nullopt when marker is empty, absent, or at the very start of the text.
[[nodiscard]] std::optional<QMap<QString, QString>> convertToDictionaryUrlComponentsSeparatedByString(
    const QString& text, const QString& marker);

// Splits text by separator; each part with a "=" after its first character gives
// key (before the first "=") and value (after it); a later equal key wins; other
// parts are skipped. An empty separator leaves the text in one part.
[[nodiscard]] QMap<QString, QString> convertToDictionaryComponentsSeparatedByString(const QString& text,
                                                                                   const QString& separator);
