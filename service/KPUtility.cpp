/*
 * Stateless helpers for the service and its screens: text escaping and trimming, hashing, colours,
 * bundled and cached images, date and duration texts, random numbers and decimal rounding. Most
 * are pure functions of their arguments. The exceptions read the clock, the device profile, the
 * random generator, the bundle or the disk cache, and getCFUUID() also writes the user defaults.
 * Several text helpers use a null string for "no result" and a non-null empty string for a valid
 * empty one, so callers can tell them apart. The overloads funnel into one worker each, so a
 * change there reaches all of its callers.
 */
#include "service/KPUtility.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/image/ImageCache.h"
#include "platform/security/Crypto.h"
#include "service/KPDataCipher.h"
#include "service/KPJson.h"
#include "service/KPPreferences.h"
#include "service/UIDeviceHardware.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The value 0 to 15 of an ASCII hex digit in either case, or -1 for another character. Callers
// test for the negative value to find the end of a number or a broken escape.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Decimal digits of a finite, non-zero |value| with the power of ten of the first
// one: value = 0.d1d2d3... x 10^(exponent + 1).
struct Decimal {
    bool negative = false;
    QByteArray digits;
    // For 1250 the digits are "125" and the exponent is 3; for 0.05 they are "5" and -2.
    int exponent = 0;
};

// Precondition: value is finite and not zero, which notRounding() checks first. For -0.05 the text
// is "-5e-02", which gives negative, digits "5" and exponent -2.
Decimal decimalOf(double value)
{
    // The shortest text that reads back as the same double: what the value "is" in decimal.
    const QByteArray text = QByteArray::number(value, 'e', QLocale::FloatingPointShortest);
    Decimal out;
    const qsizetype e = text.indexOf('e');
    QByteArray mantissa = text.left(e);
    out.exponent = text.mid(e + 1).toInt();
    if (mantissa.startsWith('-')) {
        out.negative = true;
        mantissa.remove(0, 1);
    }
    mantissa.replace(".", "");
    out.digits = mantissa;
    return out;
}

}  // namespace

bool KPUtility::isEmptyString(const QString& text)
{
    return text.isEmpty();
}

// Missing, null and "" count as empty. A number, a bool, an array or an object does not, even when
// it is 0, false or has no elements.
bool KPUtility::isEmptyString(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return true;
    return value.isString() && value.toString().isEmpty();
}

bool KPUtility::isEmptyString(const char* text)
{
    return !text || !*text;
}

// Escapes the UTF-8 bytes of everything but letters, digits and "-._~", so "/" and "&" are escaped
// too. Meant for one component, since a whole address would lose its separators.
QString KPUtility::urlEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString KPUtility::urlEncoded1(const QString& text)
{
    QString encoded = urlEncoded(text);
    // The removed escape is U+2006, a narrow space. Removing it after encoding cannot hit the same
    // characters typed literally, because their "%" has become "%25" by then.
    encoded.remove(QStringLiteral("%E2%80%86"));
    return encoded;
}

// Form-style decoding. The result is null for null input, a broken escape or bytes that are not
// valid UTF-8; one bad escape rejects the whole text.
QString KPUtility::decodeFromPercentEscapeString(const QString& text)
{
    if (text.isNull())
        return {};
    QString plus = text;
    // Must come before the escapes are decoded, so that an escaped plus, "%2B", stays a plus.
    plus.replace(QLatin1Char('+'), QLatin1Char(' '));
    QByteArray bytes;
    bytes.reserve(plus.size());
    QString pending;
    for (qsizetype i = 0; i < plus.size(); ++i) {
        const QChar c = plus.at(i);
        if (c != QLatin1Char('%')) {
            pending += c;
            continue;
        }
        // An escape needs two characters after the "%". In "ab%4" i is 2 and the size 4, so 4 >= 4
        // rejects it.
        if (i + 2 >= plus.size())
            return {};
        const int high = hexDigit(plus.at(i + 1));
        const int low = hexDigit(plus.at(i + 2));
        if (high < 0 || low < 0)
            return {};
        // Plain text gathered so far goes in ahead of the escaped byte to keep the order. Bytes
        // are collected and decoded together at the end because one character may span several
        // escapes, as in "%E4%BD%A0".
        bytes += pending.toUtf8();
        pending.clear();
        bytes += char(high * 16 + low);
        i += 2;
    }
    bytes += pending.toUtf8();
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    // Null is kept for failure, so a valid empty result is made non-null.
    if (decoded.isNull())
        decoded = QLatin1String("");
    return decoded;
}

// Lower-case hex of the MD5 over the UTF-8 bytes, or null for empty text.
QString KPUtility::md5Hash(const QString& text)
{
    if (isEmptyString(text))
        return {};
    QByteArray bytes = text.toUtf8();
    // Hashing stops at the first NUL, as it would for a C string.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(platform::Crypto::md5(bytes).toHex());
}

// The first call creates an upper-case UUID and stores it; later calls return the stored one. A
// new one is made when the stored text is empty, so clearing the preference changes the device id.
QString KPUtility::getCFUUID()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    QString id = KPPreferences::textValue(KPPreferences::kDeviceId);
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        defaults.setValue(KPPreferences::kDeviceId.key(), id);
    }
    return id;
}

// Null stays null, while text of only whitespace becomes a non-null empty string.
QString KPUtility::stringTrimming(const QString& text)
{
    if (text.isNull())
        return {};
    QString trimmed = text.trimmed();
    if (trimmed.isNull())
        trimmed = QLatin1String("");
    return trimmed;
}

QString KPUtility::stringTrimming(const QJsonValue& value)
{
    return value.isString() ? stringTrimming(value.toString()) : QString();
}

QString KPUtility::getLinkFromShareContent(const QString& text)
{
    static const QString kScheme = QStringLiteral("http://");
    const qsizetype start = text.lastIndexOf(kScheme, -1, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    qsizetype end = start + kScheme.size();
    while (end < text.size()) {
        const char16_t c = text.at(end).unicode();
        if (c == ' ' || c == '\t' || c >= 128)
            break;
        ++end;
    }
    if (end == start + kScheme.size())
        return {};
    return text.mid(start, end - start);
}

QImage KPUtility::imageWithName(const QString& name)
{
    return imageWithName(name, QStringLiteral("png"));
}

QImage KPUtility::imageWithName(const QString& name, const QString& type)
{
    const QString path = platform::Bundle::pathForResource(name, type);
    if (path.isEmpty())
        return {};
    QImage image = platform::Bundle::imageFile(path);
    // A "@2x" name marks double-density pixels: a picture 200 pixels wide is then laid out 100
    // wide.
    if (!image.isNull() && name.endsWith(QLatin1String("@2x")))
        image.setDevicePixelRatio(2.0);
    return image;
}

QImage KPUtility::imageAdjustedWithName(const QString& name, const QString& type)
{
    const int code = UIDeviceHardware::platformType();
    const bool tall = code == UIDeviceHardware::IPHONE_5_SIMULATOR || code == UIDeviceHardware::IPHONE_5
        || code == UIDeviceHardware::IPOD_5G;
    // The tall-screen suffix ends in "@2x", so imageWithName() also sets the pixel ratio for it.
    // There is no fallback to the plain name when the tall picture is missing.
    return imageWithName(tall ? name + QStringLiteral("-568h@2x") : name, type);
}

QImage KPUtility::scaleImageWithName(const QString& name)
{
    QImage image = imageWithName(name);
    if (image.isNull())
        return image;
    // Mirroring on both axes equals a turn by 180 degrees. The ratio is then set to 1, so the
    // result is measured in pixels even for a "@2x" name.
    QImage turned = image.mirrored(true, true);
    turned.setDevicePixelRatio(1.0);
    return turned;
}

// The value is read as 0xRRGGBB. Bits above the lowest 24 are ignored and the colour is opaque:
// 0xFF8000 gives red 1.0, green about 0.5 and blue 0.
QColor KPUtility::colorWithRgbHexValue(quint32 value)
{
    const float red = float((value >> 16) & 0xff) / 255.0f;
    const float green = float((value >> 8) & 0xff) / 255.0f;
    const float blue = float(value & 0xff) / 255.0f;
    return QColor::fromRgbF(red, green, blue, 1.0f);
}

// Accepts "#ff8000", "ff8000" and "0xff8000", and stops at the first character that is not a hex
// digit. Without a single digit the result is an invalid QColor. Short forms are not expanded:
// "fff" is 0x000fff.
QColor KPUtility::colorWithRgbHexString(const QString& text)
{
    QString rest = text;
    rest.remove(QLatin1Char('#'));
    qsizetype i = 0;
    while (i < rest.size() && rest.at(i).isSpace())
        ++i;
    // The prefix is skipped only when a hex digit follows it. Otherwise its "0" is read as the
    // number.
    if (i + 1 < rest.size() && rest.at(i) == QLatin1Char('0')
        && (rest.at(i + 1) == QLatin1Char('x') || rest.at(i + 1) == QLatin1Char('X'))
        && i + 2 < rest.size() && hexDigit(rest.at(i + 2)) >= 0)
        i += 2;
    // 64 bits wide, so multiplying a value of at most 0xffffffff by 16 cannot wrap before it is
    // capped.
    quint64 value = 0;
    bool found = false;
    for (; i < rest.size(); ++i) {
        const int digit = hexDigit(rest.at(i));
        if (digit < 0)
            break;
        found = true;
        // Too large a number saturates, as a hexadecimal scanner does.
        value = std::min<quint64>(value * 16 + quint64(digit), 0xffffffffULL);
    }
    if (!found)
        return {};
    return colorWithRgbHexValue(quint32(value));
}

// The largest centred rectangle with the size's proportions that fits the screen. On a 320 x 568
// screen, 640 x 480 becomes 320 x 240 at y = (568 - 240) / 2 = 164.
QRectF KPUtility::calculateFrameToFitScreenBySize(const QSizeF& size)
{
    const QSizeF screen = platform::DeviceProfile::current().screenSize;
    // Written as a negated comparison so that NaN is caught along with zero and negative sides.
    // The answer is an empty rectangle at the screen's centre, and the divisions below are
    // avoided.
    if (!(size.width() > 0) || !(size.height() > 0))
        return QRectF(screen.width() / 2, screen.height() / 2, 0, 0);
    QSizeF fitted;
    if (size.width() / size.height() > screen.width() / screen.height())
        fitted = QSizeF(screen.width(), screen.width() * size.height() / size.width());
    else
        fitted = QSizeF(screen.height() * size.width() / size.height(), screen.height());
    return QRectF((screen.width() - fitted.width()) / 2, (screen.height() - fitted.height()) / 2, fitted.width(),
                  fitted.height());
}

QString KPUtility::formatRelativeTime(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    // Seconds from now to the date, so a past date is negative.
    const double d = double(getCurrentDate().msecsTo(date)) / 1000.0;
    auto count = [](double value) { return int(value); };
    if (d >= -1 && d <= 1)
        return QStringLiteral("刚刚");
    if (d < 0) {
        if (d > -60)
            return QStringLiteral("%1秒前").arg(count(-d));
        if (d > -3600)
            return QStringLiteral("%1分钟前").arg(count(-d / 60));
        // Hours round to the nearest, while the other units truncate: 5400 seconds ago gives (1800
        // + 5400) / 3600 = 2 hours, but 90 seconds ago gives 1 minute.
        if (d > -86400)
            return QStringLiteral("%1小时前").arg(count((1800 - d) / 3600));
        if (d > -2635200)
            return QStringLiteral("%1天前").arg(count(-d / 86400));
        // A month counts as 2635200 seconds (30.5 days) and a year as 31536000 (365 days), so
        // these are lengths of time and not calendar steps.
        if (d > -31536000)
            return QStringLiteral("%1月前").arg(count(-d / 2635200));
        return QStringLiteral("%1年前").arg(count(-d / 31536000));
    }
    // A date ahead of the clock (the service's clock runs ahead) reads as just past.
    if (d < 60)
        return QStringLiteral("%1秒前").arg(count(d));
    if (d < 3600)
        return QStringLiteral("%1分钟前").arg(count(d / 60));
    if (d < 86400)
        return QStringLiteral("%1小时前").arg(count((d + 1800) / 3600));
    // A day or more ahead is shown as "just now".
    return QStringLiteral("刚刚");
}

// Local midnight of a day such as "20240131", or an invalid date when the text does not match the
// pattern exactly.
QDateTime KPUtility::convertDateFromString(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyyMMdd"));
}

QDateTime KPUtility::formatDateFromString(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy'-'MM'-'dd'T'HH':'mm':'ss'Z'"));
}

QString KPUtility::formatPythonTime(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy'-'MM'-'dd'T'HH':'mm':'ss'.000Z'"));
}

QString KPUtility::formatTimeWithDate(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy'-'MM'-'dd' 'HH':'mm"));
}

QString KPUtility::weekdayForDate(const QDateTime& date)
{
    static const QString kNames[] = {QStringLiteral("星期日"), QStringLiteral("星期一"), QStringLiteral("星期二"),
                                     QStringLiteral("星期三"), QStringLiteral("星期四"), QStringLiteral("星期五"),
                                     QStringLiteral("星期六")};
    // An invalid date has day number 0, which would otherwise read as Sunday.
    if (!date.isValid())
        return QLatin1String("");
    // Monday is 1 and Sunday 7 here; the names start on Sunday.
    const int dayOfWeek = date.toLocalTime().date().dayOfWeek();
    return kNames[dayOfWeek % 7];
}

QString KPUtility::stringByCMTime(qint64 milliseconds)
{
    return stringBySecond(double(milliseconds) / 1000.0);
}

// Fractions are dropped and hours appear only when needed: 3599.9 gives "59:59" and 3600 gives
// "1:00:00".
QString KPUtility::stringBySecond(double seconds)
{
    constexpr double kLongest = 1e15;
    // NaN fails the comparison and becomes 0, as negative values do. The cap keeps infinity and
    // huge values within what the integer conversion can hold.
    const quint64 total = seconds > 0 ? quint64(std::floor(std::min(seconds, kLongest))) : 0;
    const quint64 h = total / 3600;
    const quint64 m = total % 3600 / 60;
    const quint64 s = total % 60;
    if (h == 0)
        return QString::asprintf("%02llu:%02llu", m, s);
    return QString::asprintf("%llu:%02llu:%02llu", h, m, s);
}

// Unlike stringBySecond(), the hours are shown even when zero: 65 gives "0:01:05". Negative input
// counts as 0.
QString KPUtility::stringByRuntime(qint64 seconds)
{
    const qint64 total = std::max<qint64>(seconds, 0);
    return QString::asprintf("%lld:%02lld:%02lld", total / 3600, total % 3600 / 60, total % 60);
}

QDateTime KPUtility::getCurrentDate()
{
    return platform::Clock::currentDateTime();
}

// Whole minutes, truncated: 119999 gives "1".
QString KPUtility::transformMSToM(qint64 milliseconds)
{
    return QString::number(milliseconds / 60000);
}

QString KPUtility::transformMSToM(const QJsonValue& milliseconds)
{
    if (milliseconds.isDouble()) {
        const double value = milliseconds.toDouble();
        // The bound lies just under the qint64 limit of about 9.22e18, beyond which the conversion
        // would be undefined.
        if (std::isfinite(value) && std::fabs(value) < 9e18)
            return transformMSToM(qint64(value));
        return QStringLiteral("0");
    }
    return transformMSToM(KPJson::integerValue(KPJson::text(milliseconds)));
}

// Both ends are included and may come in either order.
qint32 KPUtility::getRandomNumber(qint32 from, qint32 to)
{
    if (to < from)
        std::swap(from, to);
    // Computed in 64 bits because the full qint32 range has 2^32 values, which does not fit in 32.
    // For 1 to 6 the range is 6, and the generator adds 0 to 5.
    const quint64 range = quint64(qint64(to) - qint64(from)) + 1;
    return qint32(qint64(from) + qint64(QRandomGenerator::global()->bounded(range)));
}

QObject* KPUtility::systemKeyboardWindow()
{
    return nullptr;
}

QColor KPUtility::scoreColor()
{
    return QColor::fromRgbF(195 / 255.0f, 160 / 255.0f, 96 / 255.0f, 1.0f);
}

// For "8.5" the prefix takes 5 positions and the part "8.5分" 4. The colour covers positions 5 to
// 8, 13.0 applies to the "8" and 8.0 to the remaining three characters. The prefix gets no
// attributes.
KPAttributedString KPUtility::IMDbScoreString(const QString& score)
{
    const QString prefix = QStringLiteral("IMDb ");
    const QString part = score + QStringLiteral("分");
    KPAttributedString text(prefix + part);
    const int start = int(prefix.size());
    text.addAttributes(start, int(part.size()), scoreColor(), std::nullopt);
    text.addAttributes(start, 1, std::nullopt, 13.0);
    text.addAttributes(start + 1, int(part.size()) - 1, std::nullopt, 8.0);
    return text;
}

// Colours the whole text, with 13.0 for the first character and 9.0 for the rest. It adds no unit,
// so the caller includes one if wanted.
KPAttributedString KPUtility::scoreString(const QString& text)
{
    KPAttributedString out(text);
    out.addAttributes(0, int(text.size()), scoreColor(), std::nullopt);
    out.addAttributes(0, 1, std::nullopt, 13.0);
    out.addAttributes(1, int(text.size()) - 1, std::nullopt, 9.0);
    return out;
}

// Rounds on decimal digits, not with binary arithmetic. 1.005 to 2 places has digits "1005" and
// keep 3: "100" is kept, "5" dropped, and RoundPlain gives 1.01, although the stored double lies
// slightly below 1.005. A negative afterPoint rounds before the point: 1250 with -2 gives 1300.
double KPUtility::notRounding(double value, int afterPoint, RoundingMode mode)
{
    if (!std::isfinite(value) || value == 0)
        return value;
    Decimal decimal = decimalOf(value);
    // Digits kept: those worth at least 10^-afterPoint.
    qint64 keep = qint64(decimal.exponent) + afterPoint + 1;
    if (keep >= decimal.digits.size())
        return value;
    // The first digit lies below the first dropped place, so zeros are put in front. For 0.0006 to
    // 2 places keep is -1 and the digits become "06"; without the zero the 6 would round up to
    // 0.01.
    if (keep < 0) {
        // Capping the padding does not change the result: only a leading zero and the presence of
        // a later non-zero digit matter.
        if (-keep > 400)
            keep = -400;
        decimal.digits.prepend(QByteArray(int(-keep), '0'));
        keep = 0;
    }
    QByteArray kept = decimal.digits.left(keep);
    const QByteArray dropped = decimal.digits.mid(keep);
    const bool anyDropped = dropped.count('0') != dropped.size();
    // Tells an exact half from more than a half for RoundBankers.
    const bool restAfterFirst = dropped.mid(1).count('0') != dropped.size() - 1;
    bool up = false;
    switch (mode) {
    case RoundPlain:
        up = dropped.at(0) >= '5';
        break;
    // An exact half goes to the even neighbour: to 2 places 0.125 gives 0.12 and 0.375 gives 0.38.
    // With no digit kept the neighbour is 0, which is even, so it stays 0.
    case RoundBankers:
        if (dropped.at(0) > '5' || (dropped.at(0) == '5' && restAfterFirst))
            up = true;
        else if (dropped.at(0) == '5')
            up = !kept.isEmpty() && (kept.back() - '0') % 2 == 1;
        break;
    // Down means towards negative infinity, so the magnitude grows for negative values: -1.21 to 1
    // place gives -1.3. RoundUp mirrors this, and -1.29 gives -1.2.
    case RoundDown:
        up = decimal.negative && anyDropped;
        break;
    case RoundUp:
        up = !decimal.negative && anyDropped;
        break;
    }
    // The carry runs through trailing nines: 9.99 to 1 place keeps "99", which turns to "00" and
    // then "100", read back as 100e-1 = 10.
    if (up) {
        qsizetype i = kept.size() - 1;
        while (i >= 0 && kept[i] == '9') {
            kept[i] = '0';
            --i;
        }
        if (i >= 0)
            kept[i] = char(kept[i] + 1);
        else
            kept.prepend('1');
    }
    if (kept.isEmpty())
        kept = "0";
    // Parsing text such as "101e-2" yields the double nearest to the decimal result, without the
    // error a division could add.
    const QByteArray text = (decimal.negative ? QByteArray("-") : QByteArray()) + kept + 'e'
        + QByteArray::number(-afterPoint);
    return text.toDouble();
}

QString KPUtility::imageDiskCacheFolder()
{
    return platform::ImageCache::defaultDiskFolder();
}

QString KPUtility::imageDiskCachePathForKey(const QString& key)
{
    return imageDiskCacheFolder() + QLatin1Char('/') + platform::ImageCache::diskFileNameForKey(key);
}

// Reads the disk cache only and starts no download. The result is empty when the address is empty
// or its file cannot be opened.
QByteArray KPUtility::imageWithURLStr(const QString& url)
{
    if (url.isEmpty())
        return {};
    QFile file(imageDiskCachePathForKey(url));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The random number at the end makes the plain text vary between calls for the same user. The
// field order and the "|" separators are part of the format the receiver reads.
QString KPUtility::requestAESStringWithUserID(const QString& userId, const QString& aesKey)
{
    const QString text = QStringLiteral("iphone|") + userId + QLatin1Char('|')
        + QString::number(QRandomGenerator::global()->generate());
    return KPDataCipher::AES256EncryptWithPlainText(text, aesKey);
}
