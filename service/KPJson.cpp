/*
 * Converts loosely typed JSON values into texts, flags, integers and scores. Most readers work in
 * two steps: text() turns the value into its display text, then a parser such as integerValue() or
 * floatValue() reads the start of that text, so a number and the same number sent as a string give
 * one result. The parsers do not fail: they fall back to 0 or false, and integers stop at the
 * limits of their type. isKind() stands apart and is the strict check of whether a value has an
 * acceptable type.
 */
#include "service/KPJson.h"

#include <QByteArray>
#include <QLocale>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Returns the text's size when only blanks are left, so callers must check the index before using
// it.
qsizetype skipSpace(const QString& text, qsizetype i)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

// Accepts ASCII digits only. QChar::isDigit() also takes digits of other scripts, for which
// subtracting '0' in integerValue() would give nonsense.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A decimal number and nothing else but blanks around it; the empty text too.
bool isNumberText(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed.at(i) == QLatin1Char('+') || trimmed.at(i) == QLatin1Char('-')))
        ++i;
    // Counted on both sides of the point, so "5." and ".5" pass while "." and "-" do not.
    qsizetype digits = 0;
    for (; i < trimmed.size() && isDigit(trimmed.at(i)); ++i)
        ++digits;
    if (i < trimmed.size() && trimmed.at(i) == QLatin1Char('.')) {
        for (++i; i < trimmed.size() && isDigit(trimmed.at(i)); ++i)
            ++digits;
    }
    // Stopping before the end means something else follows, so "12a" and "1e5" are refused here,
    // although the parsers below would read their leading number.
    return i == trimmed.size() && (digits > 0 || trimmed.isEmpty());
}

bool isFlagText(const QString& text)
{
    static const QStringList kWords{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("yes"),
                                    QStringLiteral("no"),   QStringLiteral("t"),     QStringLiteral("f"),
                                    QStringLiteral("y"),    QStringLiteral("n")};
    return isNumberText(text) || kWords.contains(text.trimmed(), Qt::CaseInsensitive);
}

}  // namespace

QString KPJson::text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Integers keep all their digits, also beyond a double's exact range.
        const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
        // The smallest qint64 doubles as the mark for "not an integer". Only a comparison with the
        // double tells the mark from a real value of that size; 8.5 gives the mark and goes on.
        if (exact != std::numeric_limits<qint64>::min() || d == double(std::numeric_limits<qint64>::min()))
            return QString::number(exact);
        // Below 1e15 a double holds whole numbers exactly, so the cast neither overflows nor loses
        // digits.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        // Null, undefined, arrays and objects have no display text of their own.
        return QStringLiteral("");
    }
}

QString KPJson::text(const QJsonObject& object, QLatin1StringView key)
{
    return text(object.value(key));
}

// Decides on one character after blanks, sign and zeros: "007", "-3" and " yes" are true, while
// "0.5" stops at the point and is false, as are "on" and "".
bool KPJson::boolValue(const QString& text)
{
    qsizetype i = skipSpace(text, 0);
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
        || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

// Going through the display text makes true, 1, "1" and "yes" all count as set.
bool KPJson::flag(const QJsonObject& object, QLatin1StringView key)
{
    return boolValue(text(object, key));
}

qint64 KPJson::integerValue(const QString& text)
{
    qsizetype i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulate towards the sign's side so the most negative value fits.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        const int digit = text.at(i).unicode() - '0';
        if (negative) {
            // Tested before the multiplication, because signed overflow is undefined. Division
            // rounds towards zero, which for negative numbers makes this the exact limit, so the
            // smallest value itself is still read.
            if (value < (kMin + digit) / 10)
                return kMin;
            value = value * 10 - digit;
        } else {
            // With 922337203685477580 read so far, a next digit 7 passes and gives exactly the
            // maximum; for an 8 the limit drops to 922337203685477579 and the result saturates.
            if (value > (kMax - digit) / 10)
                return kMax;
            value = value * 10 + digit;
        }
    }
    return value;
}

int KPJson::intValue(const QString& text)
{
    // Clamped instead of cast: "3000000000" gives 2147483647, where a plain cast would turn
    // negative.
    const qint64 wide = integerValue(text);
    if (wide > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (wide < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(wide);
}

// A fraction is cut off at the point of the display text: 8.9 gives 8.
qint64 KPJson::integer(const QJsonObject& object, QLatin1StringView key)
{
    return integerValue(text(object, key));
}

int KPJson::int32(const QJsonObject& object, QLatin1StringView key)
{
    return intValue(text(object, key));
}

float KPJson::floatValue(const QString& text)
{
    // Take the longest leading decimal number by hand and convert it without the C
    // locale (the application sets it from the environment), so neither a decimal
    // comma nor strtof's extras (hexadecimal, "inf", "nan") decide what counts.
    const qsizetype start = skipSpace(text, 0);
    qsizetype i = start;
    QByteArray number;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        number.append(char(text.at(i++).unicode()));
    qsizetype digits = 0;
    for (; i < text.size() && isDigit(text.at(i)); ++i, ++digits)
        number.append(char(text.at(i).unicode()));
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        number.append('.');
        for (++i; i < text.size() && isDigit(text.at(i)); ++i, ++digits)
            number.append(char(text.at(i).unicode()));
    }
    // Texts such as "", "-", "." or "abc" end here, so the code below can rely on at least one
    // digit and a valid first character.
    if (digits == 0)
        return 0.0f;
    // The exponent is collected apart and joined only if it has a digit: "2e3" is 2000, while
    // "2em" stays 2.
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        // Written in lower case even for "E", which the search for "e-" below depends on.
        QByteArray exponent("e");
        if (j < text.size() && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            exponent.append(char(text.at(j++).unicode()));
        const qsizetype firstExponentDigit = j;
        for (; j < text.size() && isDigit(text.at(j)); ++j)
            exponent.append(char(text.at(j).unicode()));
        if (j > firstExponentDigit)
            number.append(exponent);
    }
    const char* first = number.constData();
    const char* last = first + number.size();
    // from_chars takes no leading "+".
    const bool negative = *first == '-';
    if (*first == '+' || *first == '-')
        ++first;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(first, last, value);
    Q_UNUSED(end);
    // from_chars leaves value unchanged here and does not say which limit was passed.
    if (error == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as a C conversion would.
        double wide = 0.0;
        // A second reading as double finds the side: "1e39" fits a double but exceeds the largest
        // float, "1e-50" shrinks to zero. If the double fails too, as for "1e400" or "1e-400", the
        // exponent's sign decides.
        const auto wideResult = std::from_chars(first, last, wide);
        const bool huge = wideResult.ec == std::errc() ? std::fabs(wide) > double(std::numeric_limits<float>::max())
                                                       : !number.contains("e-");
        value = huge ? std::numeric_limits<float>::infinity() : (wideResult.ec == std::errc() ? float(wide) : 0.0f);
    } else if (error != std::errc()) {
        value = 0.0f;
    }
    return negative ? -value : value;
}

QString KPJson::scoreText(const QString& text)
{
    // to_chars rounds the exact binary value like printf's "%.1f" (a tie such as 7.25
    // goes to even) and, unlike printf, ignores the locale.
    char buffer[64];
    // The value is rounded from single precision, which settles close cases: "8.35" is slightly
    // above 8.35 as a float and gives "8.4", while as a double it would give "8.3". The largest
    // float needs 39 digits before the point, so the buffer is ample.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(floatValue(text)),
                                      std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, result.ec == std::errc() ? result.ptr - buffer : 0);
}

QString KPJson::score(const QJsonObject& object, QLatin1StringView key)
{
    return scoreText(text(object, key));
}

bool KPJson::isKind(const QJsonValue& value, Kind kind)
{
    if (value.isUndefined() || value.isNull())
        return true;
    switch (kind) {
    case Kind::Text:
        // A boolean is refused here, although text() would turn it into "1" or "0".
        return value.isString() || value.isDouble();
    case Kind::String:
        return value.isString();
    case Kind::Number:
        return value.isDouble() || (value.isString() && isNumberText(value.toString()));
    case Kind::Flag:
        return value.isBool() || value.isDouble() || (value.isString() && isFlagText(value.toString()));
    case Kind::Object:
        return value.isObject();
    case Kind::List:
        return value.isArray();
    case Kind::Any:
        return true;
    }
    // Reached only with a value outside the enumeration.
    return false;
}

QJsonArray KPJson::array(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isArray() ? value.toArray() : QJsonArray();
}

QJsonObject KPJson::object(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isObject() ? value.toObject() : QJsonObject();
}
