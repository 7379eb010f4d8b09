/*
 * Checks the helpers of KPUtility and the string functions of NSStringExtensions against fixed
 * inputs and expected results, with much of the weight on edge values. Larger groups of inputs sit
 * in a local Case table that one loop feeds to the helper, often under SCOPED_TRACE so that a
 * failure names its row. Tests of KPUtility run on testsupport::Test or a fixture derived from it,
 * because some helpers read stored defaults, the device profile or the caches folder; the plain
 * string functions use TEST without a fixture. The picture tests also change the process
 * environment, so their fixture has to restore it before the next test runs.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "service/KPConfig.h"
#include "service/KPDataCipher.h"
#include "service/KPUtility.h"
#include "service/NSStringExtensions.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <climits>
#include <set>

namespace {

using KPUtilityTest = testsupport::Test;

// A single blank counts as content here, so callers that want to reject blank input have to trim
// it first.
TEST_F(KPUtilityTest, EmptyStringCoversNullMissingAndEmptyButNotBlank)
{
    EXPECT_TRUE(KPUtility::isEmptyString(QString()));
    EXPECT_TRUE(KPUtility::isEmptyString(QStringLiteral("")));
    EXPECT_FALSE(KPUtility::isEmptyString(QStringLiteral(" ")));
    EXPECT_TRUE(KPUtility::isEmptyString(""));
    EXPECT_FALSE(KPUtility::isEmptyString("x"));

    // One object supplies the JSON shapes a reply field can take. The key "missing" is left out on
    // purpose: value() then returns an undefined QJsonValue, which is a different type from the
    // explicit null.
    const QJsonObject reply{{QStringLiteral("null"), QJsonValue::Null}, {QStringLiteral("empty"), QString()},
                            {QStringLiteral("blank"), QStringLiteral(" ")}, {QStringLiteral("zero"), 0},
                            {QStringLiteral("list"), QJsonArray()}};
    EXPECT_TRUE(KPUtility::isEmptyString(reply.value(QLatin1String("null"))));
    EXPECT_TRUE(KPUtility::isEmptyString(reply.value(QLatin1String("missing"))));
    EXPECT_TRUE(KPUtility::isEmptyString(reply.value(QLatin1String("empty"))));
    EXPECT_FALSE(KPUtility::isEmptyString(reply.value(QLatin1String("blank"))));
    // Only null, undefined and the empty string count as empty. The number 0 and an empty array
    // are values of another type and must not be mistaken for a missing field.
    EXPECT_FALSE(KPUtility::isEmptyString(reply.value(QLatin1String("zero"))));
    EXPECT_FALSE(KPUtility::isEmptyString(reply.value(QLatin1String("list"))));
}

TEST_F(KPUtilityTest, Md5HashIsLowercaseHexOfUtf8UpToTheFirstZero)
{
    // Tested with isNull() because QString's == treats null and empty as equal; a comparison would
    // not notice if an empty string came back instead of null.
    EXPECT_TRUE(KPUtility::md5Hash(QString()).isNull());
    EXPECT_TRUE(KPUtility::md5Hash(QStringLiteral("")).isNull());
    EXPECT_EQ(KPUtility::md5Hash(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // The hash runs over the UTF-8 bytes, so these two characters are hashed as six bytes.
    EXPECT_EQ(KPUtility::md5Hash(QStringLiteral("中文")), QStringLiteral("a7bac2239fcdcb3a067903d8077c4a07"));
    // Five characters with a zero in the middle. The expected digest is that of "ab" alone, so
    // whatever follows the zero has no effect on the result.
    const QString withZero = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    EXPECT_EQ(KPUtility::md5Hash(withZero), QStringLiteral("187ef4436122d1cc2f40dc2b92f0eba0"));
}

TEST_F(KPUtilityTest, PercentEncodingAndDecoding)
{
    // Only the marks - . _ ~ stay as they are. A space becomes %20 and not a plus sign, and é
    // becomes two escapes because its UTF-8 form is the two bytes C3 A9.
    EXPECT_EQ(KPUtility::urlEncoded(QStringLiteral("a b!#$%&'()*+,/:;=?@[]-._~é")),
              QStringLiteral("a%20b%21%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%5B%5D-._~%C3%A9"));
    // The six-per-em space U+2006 between the first two characters disappears from the result,
    // while the ordinary space is kept as %20.
    EXPECT_EQ(KPUtility::urlEncoded1(QStringLiteral("周\u2006杰 伦")), QStringLiteral("%E5%91%A8%E6%9D%B0%20%E4%BC%A6"));

    struct Case {
        QString text;
        QString decoded;  // null: refused
    };
    // The first rows decode: a plus sign means a space, raw non-ASCII text passes through beside
    // escapes, and %25 gives one percent sign. The later rows are refused as a whole: bad hex
    // digits, an escape cut short, bytes that are not UTF-8, and E4 B8, which is a three-byte
    // character missing its last byte.
    const std::vector<Case> cases{
        {QStringLiteral("a+b%20c"), QStringLiteral("a b c")},
        {QStringLiteral("%E4%B8%AD文"), QStringLiteral("中文")},
        {QStringLiteral("100%25"), QStringLiteral("100%")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("%zz"), QString()},
        {QStringLiteral("abc%4"), QString()},
        {QStringLiteral("abc%"), QString()},
        {QStringLiteral("%FF%FE"), QString()},
        {QStringLiteral("%E4%B8"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString decoded = KPUtility::decodeFromPercentEscapeString(c.text);
        // Null means refused and empty means a valid empty result. Since == cannot tell them
        // apart, the null state is compared separately.
        EXPECT_EQ(decoded.isNull(), c.decoded.isNull());
        EXPECT_EQ(decoded, c.decoded);
    }
}

TEST_F(KPUtilityTest, GeneratedDeviceIdIsStoredOnceUnderDeviceId)
{
    // The test is only meaningful if no id is stored yet; otherwise getCFUUID() could return an
    // older one and nothing would show that it creates and stores its own.
    EXPECT_FALSE(platform::UserDefaults::standard().contains(QStringLiteral("deviceId")));
    const QString id = KPUtility::getCFUUID();
    // Upper-case hex in groups of 8-4-4-4-12 without braces. The anchors matter, because match()
    // alone would accept the pattern anywhere in a longer text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("deviceId")), id);
    EXPECT_EQ(KPUtility::getCFUUID(), id);
    // The id has to outlast relaunch() as well, not just a second call in a row.
    relaunch();
    EXPECT_EQ(KPUtility::getCFUUID(), id);
}

TEST_F(KPUtilityTest, TrimmingAndShareLinks)
{
    // Line breaks and tabs are stripped at both ends along with spaces, but the space between a
    // and b stays.
    EXPECT_EQ(KPUtility::stringTrimming(QStringLiteral(" \n a b \t\r\n")), QStringLiteral("a b"));
    EXPECT_EQ(KPUtility::stringTrimming(QJsonValue(QStringLiteral("  x "))), QStringLiteral("x"));
    // A JSON number is not turned into text: 5 gives null, not "5".
    EXPECT_TRUE(KPUtility::stringTrimming(QJsonValue(5)).isNull());
    EXPECT_TRUE(KPUtility::stringTrimming(QJsonValue()).isNull());
    // Blank input trims down to an empty string that is still not null, so callers can tell it
    // from a value that was no string at all.
    EXPECT_FALSE(KPUtility::stringTrimming(QStringLiteral("   ")).isNull());

    struct Case {
        QString text;
        QString link;  // null: none
    };
    const std::vector<Case> cases{
        {QStringLiteral("看 http://a.example/1 和 http://b.example/2?x=1 好看"), QStringLiteral("http://b.example/2?x=1")},
        {QStringLiteral("推荐 HTTP://Example.com/Path"), QStringLiteral("HTTP://Example.com/Path")},
        {QStringLiteral("http://a.example/x\tmore"), QStringLiteral("http://a.example/x")},
        {QStringLiteral("http://a.example/片名"), QStringLiteral("http://a.example/")},
        {QStringLiteral("分享 http://"), QString()},
        {QStringLiteral("没有链接"), QString()},
        {QStringLiteral(""), QString()},
        {QStringLiteral("https://secure.example/only"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString link = KPUtility::getLinkFromShareContent(c.text);
        EXPECT_EQ(link.isNull(), c.link.isNull());
        EXPECT_EQ(link, c.link);
    }
}

TEST_F(KPUtilityTest, ColoursFromHexValuesAndTexts)
{
    // The bytes are red, green and blue from high to low: C3 is 195, A0 is 160 and 60 is 96. The
    // top byte is zero here, yet the colour is opaque, so alpha does not come from the value.
    EXPECT_EQ(KPUtility::colorWithRgbHexValue(0xC3A060).rgba(), qRgba(195, 160, 96, 255));
    EXPECT_EQ(KPUtility::colorWithRgbHexValue(0xFF123456).rgba(), qRgba(0x12, 0x34, 0x56, 255));
    EXPECT_EQ(KPUtility::scoreColor().rgba(), qRgba(195, 160, 96, 255));

    struct Case {
        const char* text;
        // Zero can serve as the marker because the expected colours are opaque, and an opaque QRgb
        // is never 0, not even for black.
        QRgb rgba;  // 0: no colour
    };
    // Number signs are dropped wherever they stand, so "ff#ff#ff" reads as ffffff. Reading stops
    // at the first character that is not hex: "12zz" gives 0x12, which lands in the blue byte.
    // With no leading hex digit the colour is invalid.
    for (const Case& c : {Case{"#FF8000", qRgba(255, 128, 0, 255)}, Case{"0x00ff00", qRgba(0, 255, 0, 255)},
                          Case{"  #1a2b3c", qRgba(0x1a, 0x2b, 0x3c, 255)}, Case{"ff#ff#ff", qRgba(255, 255, 255, 255)},
                          Case{"12zz", qRgba(0, 0, 0x12, 255)}, Case{"zz", 0}, Case{"#", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.text);
        const QColor color = KPUtility::colorWithRgbHexString(QString::fromUtf8(c.text));
        EXPECT_EQ(color.isValid(), c.rgba != 0);
        if (c.rgba != 0) {
            EXPECT_EQ(color.rgba(), c.rgba);
        }
    }
}

TEST_F(KPUtilityTest, FrameToFitTheScreenKeepsAspectAndCentres)
{
    // The profile's screen is 320 x 568 points.
    EXPECT_EQ(KPUtility::calculateFrameToFitScreenBySize(QSizeF(640, 360)), QRectF(0, 194, 320, 180));
    // The smaller ratio decides: 320/100 is 3.2 and 568/400 is 1.42, so the size becomes 142 x
    // 568, and (320 - 142) / 2 gives the left edge 89.
    EXPECT_EQ(KPUtility::calculateFrameToFitScreenBySize(QSizeF(100, 400)), QRectF(89, 0, 142, 568));
    EXPECT_EQ(KPUtility::calculateFrameToFitScreenBySize(QSizeF(320, 568)), QRectF(0, 0, 320, 568));
    // If either side is zero, the result is an empty rectangle at the screen's centre, (160, 284),
    // instead of a division by zero.
    EXPECT_EQ(KPUtility::calculateFrameToFitScreenBySize(QSizeF(0, 0)), QRectF(160, 284, 0, 0));
    EXPECT_EQ(KPUtility::calculateFrameToFitScreenBySize(QSizeF(100, 0)), QRectF(160, 284, 0, 0));
}

TEST_F(KPUtilityTest, RelativeTimeAgainstTheClock)
{
    // The wall clock still runs in tests: cases keep half a second from the bounds
    // in the direction time moves.
    const QDateTime now = KPUtility::getCurrentDate();
    struct Case {
        qint64 offsetMs;
        const char* text;
    };
    // Seconds, minutes and months are cut off, but hours are rounded: 5399 s is still one hour and
    // 5400 s, an hour and a half, is two. That is also why 86399 s reads as 24 hours. A month is
    // 2635200 s, or 30.5 days, and a year is 365 days. Times ahead of the clock read like past
    // ones up to a day; beyond that the text is the same as for now.
    const std::vector<Case> cases{
        {0, "刚刚"},
        {-900, "刚刚"},
        {900, "刚刚"},
        {-1500, "1秒前"},
        {-59500, "59秒前"},
        {-60000, "1分钟前"},
        {-3599000, "59分钟前"},
        {-3600000, "1小时前"},
        {-5399000, "1小时前"},
        {-5400000, "2小时前"},
        {-86399000, "24小时前"},
        {-86400000, "1天前"},
        {-2635199000, "30天前"},
        {-2635200000, "1月前"},
        {-31535999000, "11月前"},
        {-31536000000, "1年前"},
        {-94608000000, "3年前"},
        {30500, "30秒前"},
        {120500, "2分钟前"},
        {5400500, "2小时前"},
        {86400500, "刚刚"},
    };
    // Each call reads the clock a little later than now was taken, so the age it sees is slightly
    // larger than the offset for past times and the distance slightly smaller for future ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetMs);
        EXPECT_EQ(KPUtility::formatRelativeTime(now.addMSecs(c.offsetMs)), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(KPUtility::formatRelativeTime(QDateTime()), QString());
}

TEST_F(KPUtilityTest, DatesParseAndFormatInLocalTime)
{
    // The format is eight digits without separators and gives local midnight; the dashed form
    // below is refused.
    EXPECT_EQ(KPUtility::convertDateFromString(QStringLiteral("20141214")),
              QDateTime(QDate(2014, 12, 14), QTime(0, 0)));
    EXPECT_FALSE(KPUtility::convertDateFromString(QStringLiteral("2014-12-14")).isValid());
    EXPECT_FALSE(KPUtility::convertDateFromString(QStringLiteral("")).isValid());

    const QDateTime parsed = KPUtility::formatDateFromString(QStringLiteral("2014-12-14T08:30:05Z"));
    // The trailing Z is matched as a plain letter and not as UTC, so 08:30:05 stays 08:30:05 local
    // time whatever the time zone of the machine.
    EXPECT_EQ(parsed, QDateTime(QDate(2014, 12, 14), QTime(8, 30, 5)));
    EXPECT_FALSE(KPUtility::formatDateFromString(QStringLiteral("2014-12-14 08:30:05")).isValid());
    // Writing mirrors reading: the local time goes out unconverted with a literal Z. The added
    // milliseconds make the text differ from the one that was parsed.
    EXPECT_EQ(KPUtility::formatPythonTime(parsed), QStringLiteral("2014-12-14T08:30:05.000Z"));
    EXPECT_EQ(KPUtility::formatTimeWithDate(parsed), QStringLiteral("2014-12-14 08:30"));

    struct Case {
        QDate date;
        const char* name;
    };
    // 14 December 2014 was a Sunday. It is in the table because Qt numbers Sunday as day 7, where
    // a lookup that starts the week on Sunday is easily off by one.
    for (const Case& c : {Case{QDate(2014, 12, 14), "星期日"}, Case{QDate(2014, 12, 15), "星期一"},
                          Case{QDate(2014, 12, 17), "星期三"}, Case{QDate(2014, 12, 20), "星期六"}}) {
        EXPECT_EQ(KPUtility::weekdayForDate(QDateTime(c.date, QTime(12, 0))), QString::fromUtf8(c.name));
    }
    EXPECT_EQ(KPUtility::weekdayForDate(QDateTime()), QString(""));
}

TEST_F(KPUtilityTest, DurationsAndMinutes)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions are cut, not rounded, so 3599.99 stays 59:59 and does not roll over into an hour.
    // The hour appears from 3600 s on, without padding: 3725 is 3600 + 2 * 60 + 5, hence 1:02:05.
    // Negative durations show as zero.
    for (const Case& c : {Case{59.9, "00:59"}, Case{3600, "1:00:00"}, Case{3725, "1:02:05"}, Case{0, "00:00"},
                          Case{61, "01:01"}, Case{3599.99, "59:59"}, Case{360000, "100:00:00"},
                          Case{-5, "00:00"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(KPUtility::stringBySecond(c.seconds), QString::fromLatin1(c.text));
    }
    // The argument is in milliseconds: 3725400 is 3725.4 s, and the fraction is dropped.
    EXPECT_EQ(KPUtility::stringByCMTime(3725400), QStringLiteral("1:02:05"));
    // A running time always names its hours, minutes and seconds in two digits.
    struct Runtime {
        qint64 seconds;
        const char* text;
    };
    // Unlike stringBySecond, the hour is written even when it is zero: 59 gives 0:00:59, not
    // 00:59. The hour itself is not padded.
    for (const Runtime& r :
         {Runtime{2460, "0:41:00"}, Runtime{5760, "1:36:00"}, Runtime{3725, "1:02:05"}, Runtime{59, "0:00:59"},
          Runtime{0, "0:00:00"}, Runtime{360000, "100:00:00"}, Runtime{-5, "0:00:00"}}) {
        SCOPED_TRACE(r.seconds);
        EXPECT_EQ(KPUtility::stringByRuntime(r.seconds), QString::fromLatin1(r.text));
    }

    EXPECT_EQ(KPUtility::transformMSToM(119999), QStringLiteral("1"));
    EXPECT_EQ(KPUtility::transformMSToM(120000), QStringLiteral("2"));
    // Division truncates toward zero; rounding down would give -2 here.
    EXPECT_EQ(KPUtility::transformMSToM(-119999), QStringLiteral("-1"));
    EXPECT_EQ(KPUtility::transformMSToM(QJsonValue(119999)), QStringLiteral("1"));
    // A number sent as JSON text is converted too, 180000 / 60000 being 3, while a null value
    // counts as zero.
    EXPECT_EQ(KPUtility::transformMSToM(QJsonValue(QStringLiteral("180000"))), QStringLiteral("3"));
    EXPECT_EQ(KPUtility::transformMSToM(QJsonValue()), QStringLiteral("0"));
}

TEST_F(KPUtilityTest, RandomNumbersStayWithinTheBoundsInEitherOrder)
{
    struct Case {
        qint32 from;
        qint32 to;
    };
    // Covers equal bounds, reversed bounds and neighbours in reverse. The widest pair spans 2^32
    // values, more than a 32-bit count can hold, so the width has to be worked out in a larger
    // type.
    for (const Case& c : {Case{1, 1}, Case{5, 10}, Case{10, 5}, Case{4, 3}, Case{-3, 3}, Case{INT_MIN, INT_MAX},
                          Case{INT_MAX, INT_MIN}}) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        const qint32 low = std::min(c.from, c.to);
        const qint32 high = std::max(c.from, c.to);
        for (int i = 0; i < 50; ++i) {
            const qint32 n = KPUtility::getRandomNumber(c.from, c.to);
            EXPECT_GE(n, low);
            EXPECT_LE(n, high);
        }
    }
    // Both ends must be reachable, which the range checks above cannot show. If the draws are
    // even, the chance that 300 of them miss one of three values is far below any practical
    // concern.
    std::set<qint32> seen;
    for (int i = 0; i < 300; ++i)
        seen.insert(KPUtility::getRandomNumber(3, 1));
    EXPECT_EQ(seen, (std::set<qint32>{1, 2, 3}));
}

TEST_F(KPUtilityTest, ScoreTextsColourAndSizeTheirParts)
{
    const KPAttributedString imdb = KPUtility::IMDbScoreString(QStringLiteral("7.5"));
    EXPECT_EQ(imdb.text, QStringLiteral("IMDb 7.5分"));
    // Indexes 0 to 4 are "IMDb" and the space, which carry neither colour nor size of their own.
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(imdb.colorAt(i)) << i;
        EXPECT_FALSE(imdb.fontSizeAt(i)) << i;
    }
    // Index 5 is the whole-number digit in large type. The point, the decimal and the unit at 6 to
    // 8 are small, and the score colour spans all four.
    EXPECT_EQ(imdb.fontSizeAt(5), 13.0);
    for (int i = 5; i < 9; ++i)
        EXPECT_EQ(imdb.colorAt(i), KPUtility::scoreColor()) << i;
    for (int i = 6; i < 9; ++i)
        EXPECT_EQ(imdb.fontSizeAt(i), 8.0) << i;

    const KPAttributedString score = KPUtility::scoreString(QStringLiteral("8.5"));
    EXPECT_EQ(score.text, QStringLiteral("8.5"));
    EXPECT_EQ(score.fontSizeAt(0), 13.0);
    EXPECT_EQ(score.fontSizeAt(1), 9.0);
    EXPECT_EQ(score.fontSizeAt(2), 9.0);
    EXPECT_EQ(score.colorAt(2), KPUtility::scoreColor());

    // Nothing to colour is not an error.
    EXPECT_TRUE(KPUtility::scoreString(QString()).runs.isEmpty());
    // Without a decimal point the digit still gets the large size.
    EXPECT_EQ(KPUtility::scoreString(QStringLiteral("9")).fontSizeAt(0), 13.0);

    KPAttributedString price(QStringLiteral("共需支付30元"));
    // The text has 7 characters. The first range covers 4 to 6, the second is clipped from 5..14
    // to 5..6, and the third starts past the end and adds no run, which leaves two. Where ranges
    // overlap, the later call decides.
    price.stringByRange(4, 3, Qt::red, 15).stringByRange(5, 10, Qt::blue, 11).stringByRange(20, 2, Qt::green, 9);
    EXPECT_FALSE(price.colorAt(3));
    EXPECT_EQ(price.colorAt(4), QColor(Qt::red));
    EXPECT_EQ(price.fontSizeAt(4), 15.0);
    EXPECT_EQ(price.colorAt(6), QColor(Qt::blue));
    EXPECT_EQ(price.runs.size(), 2);
    EXPECT_EQ(price.runs.back().location + price.runs.back().length, price.text.size());
}

TEST_F(KPUtilityTest, DecimalRoundingByMode)
{
    using M = KPUtility::RoundingMode;
    struct Case {
        double value;
        int scale;
        M mode;
        double expected;
    };
    // Rounding works on the decimal digits as written, not on the binary value: 2.675 is stored
    // slightly below itself, yet plain mode must give 2.68. Plain sends ties away from zero,
    // Bankers to the even digit. Up and Down go toward plus and minus infinity, so -1.231 becomes
    // -1.23 and -1.24. A negative scale rounds left of the point, 125 to 130, and even 1e-300
    // rounds up to 0.01.
    const std::vector<Case> cases{
        {2.675, 2, M::RoundPlain, 2.68},   {2.665, 2, M::RoundPlain, 2.67},    {-2.675, 2, M::RoundPlain, -2.68},
        {2.665, 2, M::RoundBankers, 2.66}, {2.675, 2, M::RoundBankers, 2.68},  {2.6651, 2, M::RoundBankers, 2.67},
        {1.5, 0, M::RoundBankers, 2},      {2.5, 0, M::RoundBankers, 2},       {0.5, 0, M::RoundBankers, 0},
        {1.231, 2, M::RoundUp, 1.24},      {-1.231, 2, M::RoundUp, -1.23},     {1.239, 2, M::RoundDown, 1.23},
        {-1.231, 2, M::RoundDown, -1.24},  {1.2, 3, M::RoundPlain, 1.2},       {9.999, 2, M::RoundPlain, 10},
        {125, -1, M::RoundPlain, 130},     {0.004, 2, M::RoundPlain, 0},       {0.004, 2, M::RoundUp, 0.01},
        {0.0004, 2, M::RoundUp, 0.01},     {-0.0004, 2, M::RoundDown, -0.01},  {0.0004, 2, M::RoundPlain, 0},
        {1e-300, 2, M::RoundUp, 0.01},     {12345.6789, 1, M::RoundDown, 12345.6}, {0, 2, M::RoundUp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " scale " << c.scale << " mode " << int(c.mode));
        EXPECT_DOUBLE_EQ(KPUtility::notRounding(c.value, c.scale, c.mode), c.expected);
    }
}

TEST_F(KPUtilityTest, ImageCacheFileIsFoundByUrlKey)
{
    const QString url = QStringLiteral("http://p1.f.img.example/a/poster.jpg");
    // Nothing has been written for this address yet, so the lookup has to come back empty, as it
    // does for a null address.
    EXPECT_TRUE(KPUtility::imageWithURLStr(url).isEmpty());
    EXPECT_TRUE(KPUtility::imageWithURLStr(QString()).isEmpty());

    const QString path = KPUtility::imageDiskCachePathForKey(url);
    EXPECT_TRUE(path.startsWith(platform::Paths::cachesFolder() + QLatin1Char('/')));
    // The file name is the bare hash without an extension. The query string is part of the key, so
    // the same picture with ?v=2 has its own file.
    EXPECT_EQ(QFileInfo(path).fileName(), KPUtility::md5Hash(url));
    EXPECT_NE(path, KPUtility::imageDiskCachePathForKey(url + QStringLiteral("?v=2")));

    // The folder may not exist yet, and QFile does not create missing parent folders when it opens
    // a file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG picture bytes");
    // Closing flushes QFile's buffer; without it the lookup below could read an empty or partial
    // file.
    file.close();
    // The stored bytes come back unchanged and are not decoded; these would not form a valid PNG.
    EXPECT_EQ(KPUtility::imageWithURLStr(url), QByteArray("\x89PNG picture bytes"));
}

// Gives each test its own picture folder in place of the bundle's resources. Every drawing has a
// distinct colour, so a single pixel tells which file was loaded.
class BundleImageTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        // The base set-up goes first, so that the profile remembered next is the one the base
        // fixture leaves in place.
        testsupport::Test::SetUp();
        m_profile = platform::DeviceProfile::current();
        m_oldResources = qgetenv("KP_RESOURCES");
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/images")));
        qputenv("KP_RESOURCES", QFile::encodeName(m_dir.path()));
        // Left half red, right half blue; the @2x drawing and the tall one are green and white.
        QImage picture(4, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        for (int y = 0; y < 2; ++y) {
            picture.setPixel(2, y, qRgb(0, 0, 255));
            picture.setPixel(3, y, qRgb(0, 0, 255));
        }
        save(picture, QStringLiteral("pic.png"));
        save(filled(8, 4, Qt::green), QStringLiteral("pic@2x.png"));
        save(filled(8, 4, Qt::white), QStringLiteral("launch-568h@2x.png"));
        save(filled(4, 2, Qt::black), QStringLiteral("launch.png"));
    }
    void TearDown() override
    {
        // qgetenv returns an empty array for an unset variable, so an empty saved value leads to
        // removing the variable.
        if (m_oldResources.isEmpty())
            qunsetenv("KP_RESOURCES");
        else
            qputenv("KP_RESOURCES", m_oldResources);
        platform::DeviceProfile::setCurrent(m_profile);
        testsupport::Test::TearDown();
    }
    static QImage filled(int w, int h, Qt::GlobalColor color)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }
    // Returns nothing because ASSERT_TRUE can only be used in a void function. A failure ends this
    // helper, not the caller, but the test is still marked as failed.
    void save(const QImage& image, const QString& name)
    {
        ASSERT_TRUE(image.save(m_dir.path() + QStringLiteral("/images/") + name));
    }
    // Changes the machine name on a copy of the current profile, so the other settings, such as
    // the screen, stay as they were. TearDown puts the old profile back.
    static void setMachine(const QString& machine)
    {
        platform::DeviceProfile profile = platform::DeviceProfile::current();
        profile.machine = machine;
        platform::DeviceProfile::setCurrent(profile);
    }

    // Deletes the folder when the fixture is destroyed. GoogleTest builds a new fixture for each
    // test, so pictures never carry over.
    QTemporaryDir m_dir;
    QByteArray m_oldResources;
    platform::DeviceProfile m_profile;
};

TEST_F(BundleImageTest, NamedFilesAreReadAsGivenWithTheirScale)
{
    const QImage plain = KPUtility::imageWithName(QStringLiteral("pic"));
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), QSize(4, 2));
    EXPECT_EQ(plain.devicePixelRatio(), 1.0);
    // The @2x in the requested name selects the file and also sets the pixel ratio to 2.
    const QImage doubled = KPUtility::imageWithName(QStringLiteral("pic@2x"));
    EXPECT_EQ(doubled.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(doubled.devicePixelRatio(), 2.0);
    EXPECT_TRUE(KPUtility::imageWithName(QStringLiteral("pic"), QStringLiteral("jpg")).isNull());
    EXPECT_TRUE(KPUtility::imageWithName(QStringLiteral("absent")).isNull());

    const QImage turned = KPUtility::scaleImageWithName(QStringLiteral("pic"));
    EXPECT_EQ(turned.devicePixelRatio(), 1.0);
    // A half turn moves the pixel at (3, 1) to (0, 0), so blue comes first and red ends up at the
    // far corner.
    EXPECT_EQ(turned.pixel(0, 0), qRgb(0, 0, 255)) << "upside down: the right half comes first";
    EXPECT_EQ(turned.pixel(3, 1), qRgb(255, 0, 0));
}

TEST_F(BundleImageTest, TallPicturesOnFourInchDevices)
{
    struct Case {
        const char* machine;
        bool tall;
    };
    for (const Case& c : {Case{"iPhone5,2", true}, Case{"iPod5,1", true}, Case{"x86_64", true},
                          Case{"iPhone4,1", false}, Case{"iPhone6,1", false}, Case{"iPad3,4", false}}) {
        SCOPED_TRACE(c.machine);
        setMachine(QString::fromLatin1(c.machine));
        const QImage image = KPUtility::imageAdjustedWithName(QStringLiteral("launch"), QStringLiteral("png"));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixel(0, 0), c.tall ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
}

TEST_F(KPUtilityTest, ServerTokenRequestDecryptsWithTheSameKey)
{
    // The user id contains the separator itself, to show that it goes into the text unescaped.
    const QString first = KPUtility::requestAESStringWithUserID(QStringLiteral("42|x"), QStringLiteral("k"));
    const QString second = KPUtility::requestAESStringWithUserID(QStringLiteral("42|x"), QStringLiteral("k"));
    ASSERT_FALSE(first.isEmpty());
    const auto plain = KPDataCipher::AES256DecryptWithCiphertext(first, QStringLiteral("k"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^iphone\\|42\\|x\\|[0-9]{1,10}$")).match(*plain).hasMatch())
        << plain->toStdString();
    // The pattern allows ten digits, up to 9999999999, so the 32-bit limit needs its own check.
    // The number is taken as the last section because the id adds a separator of its own.
    EXPECT_LE(plain->section(QLatin1Char('|'), -1).toULongLong(), 4294967295ULL);
    EXPECT_NE(first, second) << "a fresh random number each time";
}

TEST(NSStringExtensionsTest, DisplayLengthCountsCjkAsTwoHalves)
{
    struct Case {
        const char* text;
        quint64 length;
    };
    // A narrow character counts as half a unit and a Chinese one as a whole, with the sum rounded
    // up: "abc" is 1.5 and gives 2, while "中文ab" is 2 + 1 and gives 3.
    for (const Case& c : {Case{"", 0}, Case{"a", 1}, Case{"ab", 1}, Case{"abc", 2}, Case{"中a", 2}, Case{"中", 1},
                          Case{"中文", 2}, Case{"中文ab", 3}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NSStringCount::unicodeLengthOfString(QString::fromUtf8(c.text)), c.length);
    }
}

TEST(NSStringExtensionsTest, ValidationPatterns)
{
    // The host is taken from the configuration, so the type 5 rows follow whatever host is set.
    const QString host = KPConfig::imageHostDomain();
    struct Case {
        int type;
        QString text;
        bool matches;
    };
    // Type 1 wants eleven digits starting with 1, type 2 takes 6 to 20 characters of any kind.
    // Type 3 finds an address anywhere inside the text, while type 4 must fit as a whole and
    // refuses underscores and full-width letters. Type 5 needs plain http and a subdomain of the
    // image host. Type 6 means blank but not empty. The numbers 0 and 7 lie outside the known
    // types and match nothing.
    const std::vector<Case> cases{
        {1, QStringLiteral("13812345678"), true},
        {1, QStringLiteral("10000000000"), true},
        {1, QStringLiteral("1381234567"), false},
        {1, QStringLiteral("23812345678"), false},
        {1, QStringLiteral("138123456789"), false},
        {1, QStringLiteral("1381234567a"), false},
        {2, QStringLiteral("12345"), false},
        {2, QStringLiteral("123456"), true},
        {2, QString(20, QLatin1Char('x')), true},
        {2, QString(21, QLatin1Char('x')), false},
        {2, QStringLiteral("密码 六个字符"), true},
        {3, QStringLiteral("a.b@c.com"), true},
        {3, QStringLiteral("user+tag@mail.example.cn"), true},
        {3, QStringLiteral("请联系 me@x.cn 谢谢"), true},
        {3, QStringLiteral("a@b"), false},
        {3, QStringLiteral("abc.com"), false},
        {4, QStringLiteral("ab"), true},
        {4, QStringLiteral("a"), false},
        {4, QStringLiteral("影迷小王2014"), true},
        {4, QStringLiteral("nick_name"), false},
        {4, QString(13, QLatin1Char('n')), false},
        {4, QStringLiteral("ｎｉｃｋ"), false},
        {5, QStringLiteral("http://p1.f.") + host + QStringLiteral("/a/b.jpg"), true},
        {5, QStringLiteral("https://p1.f.") + host + QStringLiteral("/a/b.jpg"), false},
        {5, QStringLiteral("http://p1.f.other.example/a/b.jpg"), false},
        {5, QStringLiteral("http://") + host + QStringLiteral("/a/b.jpg"), false},
        {6, QStringLiteral(""), false},
        {6, QStringLiteral("   "), true},
        {6, QStringLiteral(" \t\n"), true},
        {6, QStringLiteral(" a "), false},
        {0, QStringLiteral("anything"), false},
        {7, QStringLiteral("anything"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " '" << c.text.toStdString() << "'");
        EXPECT_EQ(isMatchForType(c.text, c.type), c.matches);
    }
}

TEST(NSStringExtensionsTest, PictureUrlsGetTheirSizeSegment)
{
    // The size goes in as its own segment before the file name, with fractions cut: 240.7 x 330.2
    // gives 240_330.
    const QString base = QStringLiteral("http://p1.f.") + KPConfig::imageHostDomain();
    EXPECT_EQ(cutImageUrlOfSize(base + QStringLiteral("/albums/abc.jpg"), QSizeF(240.7, 330.2)),
              base + QStringLiteral("/albums/240_330/abc.jpg"));
    EXPECT_EQ(cutImageUrlOfSize(base + QStringLiteral("/"), QSizeF(10, 20)), base + QStringLiteral("/10_20/"));
    const QString foreign = QStringLiteral("http://pictures.example/albums/abc.jpg");
    // An address on another host comes back untouched, as that server would not know the size
    // segment.
    EXPECT_EQ(cutImageUrlOfSize(foreign, QSizeF(240, 330)), foreign);
    EXPECT_EQ(cutImageUrlOfSize(QString(), QSizeF(240, 330)), QString());
}

TEST(NSStringExtensionsTest, QuerySplitting)
{
    using Map = QMap<QString, QString>;
    // Parts without an equals sign or without a key are dropped. The split is at the first equals
    // sign, so c keeps "x=y".
    EXPECT_EQ(convertToDictionaryComponentsSeparatedByString(QStringLiteral("a=1&b&=2&c=x=y"), QStringLiteral("&")),
              (Map{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("c"), QStringLiteral("x=y")}}));
    // For a repeated key the last value wins, and a key with nothing after the equals sign is kept
    // with an empty value.
    EXPECT_EQ(convertToDictionaryComponentsSeparatedByString(QStringLiteral("a=1;a=2;b="), QStringLiteral(";")),
              (Map{{QStringLiteral("a"), QStringLiteral("2")}, {QStringLiteral("b"), QString()}}));
    EXPECT_TRUE(convertToDictionaryComponentsSeparatedByString(QString(), QStringLiteral("&")).isEmpty());
    // An empty separator means no splitting: the whole text is read as one pair.
    EXPECT_EQ(convertToDictionaryComponentsSeparatedByString(QStringLiteral("k=v&w"), QString()),
              (Map{{QStringLiteral("k"), QStringLiteral("v&w")}}));

    EXPECT_EQ(convertToDictionaryUrlComponentsSeparatedByString(QStringLiteral("http://h/p?x=1&y=2"), QStringLiteral("?")),
              (Map{{QStringLiteral("x"), QStringLiteral("1")}, {QStringLiteral("y"), QStringLiteral("2")}}));
    // The text is cut at the first separator only; the second question mark stays and becomes part
    // of the key.
    EXPECT_EQ(convertToDictionaryUrlComponentsSeparatedByString(QStringLiteral("a?b?x=1"), QStringLiteral("?")),
              (Map{{QStringLiteral("b?x"), QStringLiteral("1")}}));
    // A separator with nothing after it gives an empty map, which differs from the cases below:
    // there the result holds no map, because the separator is missing, empty, or has nothing
    // before it.
    EXPECT_EQ(convertToDictionaryUrlComponentsSeparatedByString(QStringLiteral("http://h/p?"), QStringLiteral("?")), Map{});
    EXPECT_FALSE(convertToDictionaryUrlComponentsSeparatedByString(QStringLiteral("http://h/p"), QStringLiteral("?")));
    EXPECT_FALSE(convertToDictionaryUrlComponentsSeparatedByString(QStringLiteral("?x=1"), QStringLiteral("?")));
    EXPECT_FALSE(convertToDictionaryUrlComponentsSeparatedByString(QStringLiteral("x=1"), QString()));
}

}  // namespace
