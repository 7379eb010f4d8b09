/*
 * Measures, validates and takes apart text, keeping no state. Validation picks a pattern by type
 * and runs it; the image URL cutter uses that check to return other text unchanged. The URL parser
 * finds where the parameters start and hands the rest to the general pair parser.
 */
#include "service/NSStringExtensions.h"

#include "service/KPConfig.h"

#include <QRegularExpression>
#include <QStringList>

quint64 NSStringCount::unicodeLengthOfString(const QString& text)
{
    quint64 units = 0;
    for (QChar c : text)
        units += c.unicode() < 128 ? 1 : 2;
    // ASCII counts half and any other UTF-16 unit whole, rounded up: "abc" gives (3 + 1) / 2 = 2.
    return (units + 1) / 2;
}

namespace {

QString patternForType(int type)
{
    switch (type) {
    case KPMatchMobile:
        return QStringLiteral(R"(^1([0-9])\d{9}$)");
    case KPMatchPassword:
        return QStringLiteral(R"(^[\s\S]{6,20}$)");
    case KPMatchEmail:
        return QStringLiteral(R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)");
    case KPMatchNickname:
        return QStringLiteral("^[a-zA-Z0-9\u4e00-\u9fa5]{2,12}$");
    case KPMatchImageUrl:
        // The domain goes in as it is configured, its dots matching any character.
        return QStringLiteral("^http://([a-zA-Z0-9]+).f.") + KPConfig::imageHostDomain();
    case KPMatchBlank:
        return QStringLiteral(R"(^[\s]+$)");
    default:
        return {};
    }
}

}  // namespace

bool isMatchForType(const QString& text, int type)
{
    const QString pattern = patternForType(type);
    if (pattern.isEmpty())
        return false;
    // \w, \d and \s cover all of Unicode, as the patterns were written for.
    const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    // The configured domain becomes part of a pattern, which may then not compile; that counts as
    // no match.
    return expression.isValid() && expression.match(text).hasMatch();
}

QString cutImageUrlOfSize(const QString& text, const QSizeF& size)
{
    if (!isMatchForType(text, KPMatchImageUrl))
        return text;
    // The match guarantees a slash. With a size of 100 by 50.9, a last part "b.jpg" becomes
    // "100_50/b.jpg", fractions dropped.
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    return text.left(slash + 1) + QStringLiteral("%1_%2/").arg(int(size.width())).arg(int(size.height()))
        + text.mid(slash + 1);
}

std::optional<QMap<QString, QString>> convertToDictionaryUrlComponentsSeparatedByString(const QString& text,
                                                                                      const QString& marker)
{
    if (marker.isEmpty())
        return std::nullopt;
    const qsizetype at = text.indexOf(marker);
    // A marker at the very start counts as not found; one at the very end gives an empty map
    // instead.
    if (at <= 0)
        return std::nullopt;
    return convertToDictionaryComponentsSeparatedByString(text.mid(at + marker.size()), QStringLiteral("&"));
}

QMap<QString, QString> convertToDictionaryComponentsSeparatedByString(const QString& text, const QString& separator)
{
    const QStringList parts = separator.isEmpty() ? QStringList{text} : text.split(separator);
    QMap<QString, QString> pairs;
    for (const QString& part : parts) {
        // Only the first equals sign divides: "a=b=c" gives "a" and "b=c". Parts without a name
        // are skipped, and a repeated name keeps its last value.
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals < 1)
            continue;
        pairs.insert(part.left(equals), part.mid(equals + 1));
    }
    return pairs;
}
