#pragma once
// Small shared helpers: text tests, URL encoding, MD5, dates and durations, bundle
// pictures, colours, score texts and the picture cache lookup. No instances. Every
// operation may be called from any thread except getCFUUID() (user defaults) and the
// picture, colour, window and attributed-text ones, which belong to the main thread.

#include "service/KPAttributedString.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QJsonValue>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QObject;

class KPUtility final {
public:
    KPUtility() = delete;

    // Rounding modes of notRounding().
    enum RoundingMode : int {
        RoundPlain = 0,    // to nearest, halves away from zero
        RoundDown = 1,     // towards negative infinity
        RoundUp = 2,       // towards positive infinity
        RoundBankers = 3,  // to nearest, halves to the even digit
    };

    // True for a null or empty text; for a JSON value, true for undefined, null and an
    // empty string, false for any other kind (numbers, flags, arrays, objects).
    [[nodiscard]] static bool isEmptyString(const QString& text);
    [[nodiscard]] static bool isEmptyString(const QJsonValue& value);
    [[nodiscard]] static bool isEmptyString(const char* text);

    // Percent-encodes the UTF-8 text, leaving only letters, digits and "-._~".
    [[nodiscard]] static QString urlEncoded(const QString& text);
    // As urlEncoded(), then every encoded six-per-em space ("%E2%80%86") removed.
    [[nodiscard]] static QString urlEncoded1(const QString& text);
    // "+" becomes " ", then percent escapes are decoded as UTF-8; a null text when an
    // escape or the bytes are invalid.
    [[nodiscard]] static QString decodeFromPercentEscapeString(const QString& text);

    // 32 lowercase hexadecimal digits of the MD5 of the UTF-8 bytes up to the first
    // zero byte; a null text when isEmptyString(text).
    [[nodiscard]] static QString md5Hash(const QString& text);

    // The generated identifier under the user default "deviceId" (upper case, with
    // dashes), made and stored on first use.
    [[nodiscard]] static QString getCFUUID();

    // A text trimmed of white space and line breaks; a null text for a value that is
    // not a string.
    [[nodiscard]] static QString stringTrimming(const QString& text);
    [[nodiscard]] static QString stringTrimming(const QJsonValue& value);

    // The last "http://" (any case) up to the first space, tab or non-ASCII character
    // after it, or to the end; a null text when there is none or nothing follows it.
    [[nodiscard]] static QString getLinkFromShareContent(const QString& text);

    // The bundled picture file of that name and type, read afresh each time (a name
    // ending in "@2x" gives a picture at scale 2); null when absent.
    [[nodiscard]] static QImage imageWithName(const QString& name);
    [[nodiscard]] static QImage imageWithName(const QString& name, const QString& type);
    // On 4-inch devices (family codes 3, 11 and 18) the "-568h@2x" picture of the name.
    [[nodiscard]] static QImage imageAdjustedWithName(const QString& name, const QString& type);
    // The bundled PNG at scale 1, turned upside down (its orientation applied to the pixels).
    [[nodiscard]] static QImage scaleImageWithName(const QString& name);

    // 0xRRGGBB, alpha 1.
    [[nodiscard]] static QColor colorWithRgbHexValue(quint32 value);
    // Every "#" removed, the rest read as a hexadecimal number (an optional "0x" and
    // leading blanks allowed); an invalid colour when no number is found.
    [[nodiscard]] static QColor colorWithRgbHexString(const QString& text);

    // size scaled to fit the screen keeping its aspect, centred; an empty rectangle at
    // the screen's centre for a size without area.
    [[nodiscard]] static QRectF calculateFrameToFitScreenBySize(const QSizeF& size);

    // "刚刚", "n秒前", "n分钟前", "n小时前", "n天前", "n月前" or "n年前" for a date
    // against the clock's now.
    [[nodiscard]] static QString formatRelativeTime(const QDateTime& date);
    // Local dates of "yyyyMMdd" and "yyyy-MM-ddTHH:mm:ssZ" (the Z is a literal);
    // invalid when the text does not fit.
    [[nodiscard]] static QDateTime convertDateFromString(const QString& text);
    [[nodiscard]] static QDateTime formatDateFromString(const QString& text);
    // Local time as "yyyy-MM-ddTHH:mm:ss.000Z" and "yyyy-MM-dd HH:mm".
    [[nodiscard]] static QString formatPythonTime(const QDateTime& date);
    [[nodiscard]] static QString formatTimeWithDate(const QDateTime& date);
    // "星期日" to "星期六"; "" for an invalid date.
    [[nodiscard]] static QString weekdayForDate(const QDateTime& date);

    // stringBySecond() of a media position in milliseconds.
    [[nodiscard]] static QString stringByCMTime(qint64 milliseconds);
    // "mm:ss" under an hour, else "h:mm:ss"; negative values count as 0.
    [[nodiscard]] static QString stringBySecond(double seconds);
    // A running time as "h:mm:ss", the hours always there ("0:41:00"); negative
    // values count as 0.
    [[nodiscard]] static QString stringByRuntime(qint64 seconds);
    // Now, from the process clock (virtual in tests).
    [[nodiscard]] static QDateTime getCurrentDate();
    // Whole minutes of a count of milliseconds, truncated towards zero, as text. A
    // JSON value is read as a number or as the leading integer of a text.
    [[nodiscard]] static QString transformMSToM(qint64 milliseconds);
    [[nodiscard]] static QString transformMSToM(const QJsonValue& milliseconds);

    // A random number from from to to, both included; the bounds may come in either order.
    [[nodiscard]] static qint32 getRandomNumber(qint32 from, qint32 to);

    // The window of the on-screen keyboard. There are no platform windows of that kind
    // here, so it is always nullptr.
    [[nodiscard]] static QObject* systemKeyboardWindow();

    // "IMDb " + score + "分": the score part gold, its first character at 13 points and
    // the rest at 8.
    [[nodiscard]] static KPAttributedString IMDbScoreString(const QString& score);
    // The whole text gold, its first character at 13 points and the rest at 9.
    [[nodiscard]] static KPAttributedString scoreString(const QString& text);
    // The gold of score texts.
    [[nodiscard]] static QColor scoreColor();

    // value rounded in decimal to afterPoint decimals (negative: to tens, hundreds...).
    [[nodiscard]] static double notRounding(double value, int afterPoint, RoundingMode mode);

    // The bytes the picture downloader keeps on disk for a URL key; empty when none.
    [[nodiscard]] static QByteArray imageWithURLStr(const QString& url);
    // Where the picture downloader keeps its disk cache, and the file of one URL key
    // in it (the MD5 of the key). Shared by the downloader and its readers.
    [[nodiscard]] static QString imageDiskCacheFolder();
    [[nodiscard]] static QString imageDiskCachePathForKey(const QString& key);

    // Base64 of the data cipher over "iphone|<user id>|<random unsigned>" with the key
    // text; empty when the cipher fails.
    [[nodiscard]] static QString requestAESStringWithUserID(const QString& userId, const QString& aesKey);
};
