/*
 * Checks the rules for reading loosely typed JSON, where a number may arrive as text, a flag as a
 * word and a field not at all. The first tests cover single values: text, truth value, integer and
 * score. The later ones build on them with the kinds a field may have, then a table of rows that
 * checks a whole record and reads it, and finally lists of records. Reading does not fail;
 * whatever does not fit gives an empty or zero value, so refusing bad input is left to the kind
 * check.
 */
#include "service/KPJson.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

namespace {

// Malformed JSON gives an empty object and no error, so after a typo in a test's input each key
// would simply read as missing.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(KPJsonTest, TextOfEachKindOfValue)
{
    const QJsonObject o = parse(R"({"s":"abc","e":"","i":8,"neg":-12,"f":8.5,"tenth":0.1,"whole":8.0,
        "big":9007199254740993,"t":true,"n":null,"a":[1,2],"o":{"k":"v"},"zh":"海上钢琴师"})");
    struct Case {
        const char* key;
        const char* text;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it comes out right only if
    // integers are kept as 64-bit values. A whole number written as 8.0 loses its decimals, true
    // becomes "1", and arrays and objects have no text.
    const Case cases[] = {
        {"s", "abc"}, {"e", ""}, {"i", "8"}, {"neg", "-12"}, {"f", "8.5"}, {"tenth", "0.1"}, {"whole", "8"},
        {"big", "9007199254740993"}, {"t", "1"}, {"n", ""}, {"missing", ""}, {"a", ""}, {"o", ""},
        {"zh", "海上钢琴师"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPJson::text(o, QLatin1StringView(c.key)), QString::fromUtf8(c.text)) << c.key;
    EXPECT_EQ(KPJson::text(QJsonValue(false)), QStringLiteral("0"));
    // Missing and null read as an empty text that is still a text, never "nothing".
    EXPECT_FALSE(KPJson::text(o, QLatin1StringView("n")).isNull());
    EXPECT_FALSE(KPJson::text(o, QLatin1StringView("missing")).isNull());
}

TEST(KPJsonTest, TruthValueOfText)
{
    struct Case {
        const char* text;
        bool value;
    };
    // The cases fit one reading: skip leading spaces, a sign and zeros, then look at the next
    // character alone, which must be Y, T or a digit from 1 to 9 in either case. "0001" gets to
    // the 1 and is true; "0.5" stops at the point and is false.
    const Case cases[] = {
        {"1", true}, {"true", true}, {"yes", true}, {"Y", true}, {"T", true}, {"01", true}, {"0001", true},
        {"  7", true}, {"-1", true}, {"+2x", true}, {"9abc", true},
        {"", false}, {"0", false}, {"000", false}, {"false", false}, {"no", false}, {"N", false}, {"F", false},
        {"x1", false}, {" ", false}, {"-", false}, {"-0", false}, {"0.5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPJson::boolValue(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';

    // JSON booleans and numbers follow the same rule as text, while null and a missing key are
    // false.
    const QJsonObject o = parse(R"({"t":true,"f":false,"one":1,"zero":0,"n":null,"s":"yes"})");
    EXPECT_TRUE(KPJson::flag(o, QLatin1StringView("t")));
    EXPECT_TRUE(KPJson::flag(o, QLatin1StringView("one")));
    EXPECT_TRUE(KPJson::flag(o, QLatin1StringView("s")));
    EXPECT_FALSE(KPJson::flag(o, QLatin1StringView("f")));
    EXPECT_FALSE(KPJson::flag(o, QLatin1StringView("zero")));
    EXPECT_FALSE(KPJson::flag(o, QLatin1StringView("n")));
    EXPECT_FALSE(KPJson::flag(o, QLatin1StringView("missing")));
}

TEST(KPJsonTest, LeadingIntegerOfText)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    struct Case {
        const char* text;
        qint64 wide;
        int narrow;
    };
    // Digits are read up to the first character that does not belong, and a sign must touch its
    // digits, so "- 4" is 0. Values out of range stop at the limit and do not wrap: 2147483648
    // fits the wide result, but the narrow one stays at 2147483647.
    const Case cases[] = {
        {"", 0, 0},
        {"37", 37, 37},
        {"  -12abc", -12, -12},
        {"+5", 5, 5},
        {"2x", 2, 2},
        {"x2", 0, 0},
        {"3.9", 3, 3},
        {"- 4", 0, 0},
        {"2147483648", 2147483648LL, std::numeric_limits<int>::max()},
        {"-2147483649", -2147483649LL, std::numeric_limits<int>::min()},
        {"9223372036854775807", kMax, std::numeric_limits<int>::max()},
        {"99999999999999999999", kMax, std::numeric_limits<int>::max()},
        {"-9223372036854775808", kMin, std::numeric_limits<int>::min()},
        {"-99999999999999999999", kMin, std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KPJson::integerValue(QString::fromUtf8(c.text)), c.wide) << c.text;
        EXPECT_EQ(KPJson::intValue(QString::fromUtf8(c.text)), c.narrow) << c.text;
    }
    // Numbers with a fraction are cut, not rounded: 37.9 gives 37.
    const QJsonObject o = parse(R"({"s":"3","n":3,"f":37.9,"b":true,"null":null})");
    EXPECT_EQ(KPJson::integer(o, QLatin1StringView("s")), 3);
    EXPECT_EQ(KPJson::integer(o, QLatin1StringView("n")), 3);
    EXPECT_EQ(KPJson::int32(o, QLatin1StringView("f")), 37);
    EXPECT_EQ(KPJson::int32(o, QLatin1StringView("b")), 1);
    EXPECT_EQ(KPJson::int32(o, QLatin1StringView("null")), 0);
}

TEST(KPJsonTest, ScoreIsSinglePrecisionWithOneDecimal)
{
    struct Case {
        const char* text;
        const char* score;
    };
    // The precision shows in the result. As a float 8.15 is slightly below its decimal value and
    // gives 8.1, and 5.55 is slightly above and gives 5.6; doubles would give 8.2 and 5.5. Exact
    // ties go to the even digit, so 7.25 gives 7.2. Reading stops at the first character that does
    // not fit, which turns "0x10" into 0 and "1e" into 1. The words inf and nan are not accepted,
    // but 1e39 exceeds the float range and becomes inf.
    const Case cases[] = {
        {"", "0.0"},       {"8", "8.0"},         {"8.15", "8.1"},   {"5.55", "5.6"},    {"abc", "0.0"},
        {"7.25xyz", "7.2"}, {"  9.96", "10.0"}, {"-3.14", "-3.1"}, {".5", "0.5"},      {"1e1", "10.0"},
        {"1e", "1.0"},     {"2.5e-1", "0.2"},   {"0x10", "0.0"},   {"inf", "0.0"},     {"nan", "0.0"},
        {"1e39", "inf"},   {"1e-50", "0.0"},    {"8,5", "8.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPJson::scoreText(QString::fromUtf8(c.text)), QString::fromUtf8(c.score)) << c.text;

    // Numbers and strings must agree, so 8.15 gives the same score in both forms.
    const QJsonObject o = parse(R"({"n":7,"f":8.15,"s":"8.15","null":null,"t":true,"a":[9]})");
    EXPECT_EQ(KPJson::score(o, QLatin1StringView("n")), QStringLiteral("7.0"));
    EXPECT_EQ(KPJson::score(o, QLatin1StringView("f")), QStringLiteral("8.1"));
    EXPECT_EQ(KPJson::score(o, QLatin1StringView("s")), QStringLiteral("8.1"));
    EXPECT_EQ(KPJson::score(o, QLatin1StringView("null")), QStringLiteral("0.0"));
    EXPECT_EQ(KPJson::score(o, QLatin1StringView("missing")), QStringLiteral("0.0"));
    EXPECT_EQ(KPJson::score(o, QLatin1StringView("t")), QStringLiteral("1.0"));
    EXPECT_EQ(KPJson::score(o, QLatin1StringView("a")), QStringLiteral("0.0"));
}

TEST(KPJsonTest, ScoreIgnoresTheProcessLocale)
{
    // The application sets the C locale from the environment; a decimal comma must not
    // change how "8.15" reads.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the string returned by setlocale may be overwritten by the next
    // call.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // This check does not end the test when it fails, so the locale, which is shared by the whole
    // process, is still restored below. An ASSERT here could leave it changed for later tests.
    EXPECT_EQ(KPJson::scoreText(QStringLiteral("8.15")), QStringLiteral("8.1"));
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Which values a field of each kind may come as: the reading rules' own inputs fit, a
// value that would read as something it does not say is a wrong type.
TEST(KPJsonTest, KindsOfFields)
{
    using Kind = KPJson::Kind;
    const QJsonObject o = parse(R"({"s":"abc","e":"","sp":"  ","int":"12","neg":" -7.5 ","mixed":"4x","dot":".",
        "num":8,"t":true,"yes":"YES","no":"n","word":"maybe","n":null,"a":[1],"o":{}})");
    struct Case {
        const char* key;
        bool text, string, number, flag, object, list;
    };
    // Null and missing fit every kind. Text takes strings and numbers, String only strings, and
    // Number also takes numeric or blank strings. Flag adds booleans and words such as "YES" or
    // "n". "4x" is neither Number nor Flag, although the integer rule would read it as 4: the
    // check is stricter than the reading.
    const Case cases[] = {
        {"s", true, true, false, false, false, false},   {"e", true, true, true, true, false, false},
        {"sp", true, true, true, true, false, false},    {"int", true, true, true, true, false, false},
        {"neg", true, true, true, true, false, false},   {"mixed", true, true, false, false, false, false},
        {"dot", true, true, false, false, false, false}, {"num", true, false, true, true, false, false},
        {"t", false, false, false, true, false, false},  {"yes", true, true, false, true, false, false},
        {"no", true, true, false, true, false, false},   {"word", true, true, false, false, false, false},
        {"n", true, true, true, true, true, true},       {"missing", true, true, true, true, true, true},
        {"a", false, false, false, false, false, true},  {"o", false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        // For a key that is not there, value() returns an undefined value, which is how the
        // "missing" row gets its input.
        const QJsonValue value = o.value(QLatin1StringView(c.key));
        EXPECT_EQ(KPJson::isKind(value, Kind::Text), c.text) << c.key;
        EXPECT_EQ(KPJson::isKind(value, Kind::String), c.string) << c.key;
        EXPECT_EQ(KPJson::isKind(value, Kind::Number), c.number) << c.key;
        EXPECT_EQ(KPJson::isKind(value, Kind::Flag), c.flag) << c.key;
        EXPECT_EQ(KPJson::isKind(value, Kind::Object), c.object) << c.key;
        EXPECT_EQ(KPJson::isKind(value, Kind::List), c.list) << c.key;
        EXPECT_TRUE(KPJson::isKind(value, Kind::Any)) << c.key;
    }
}

// Target record for the table below, with both a 64-bit and an int field so that the width of
// integer reading can be seen.
struct Film {
    QString id;
    QString title;
    QString score;
    qint64 year = 0;
    int episodes = 0;
    bool free = false;
    QJsonArray tags;
};

// One table reads a record and checks its kinds: a key of the wrong kind refuses the
// object, and every field of it is read by the same row's rule.
TEST(KPJsonTest, OneTableChecksAndReadsARecord)
{
    using Kind = KPJson::Kind;
    // Each row names a JSON key, the kind allowed for it, and a reader with its target member
    // fixed as a template argument. The same asInteger serves year and episodes, and the member's
    // type decides the range.
    constexpr KPJson::Field<Film> kFields[] = {
        {"id", Kind::Number, KPJson::asIntegerText<&Film::id>},
        {"title", Kind::Text, KPJson::asText<&Film::title>},
        {"score", Kind::Number, KPJson::asScore<&Film::score>},
        {"year", Kind::Number, KPJson::asInteger<&Film::year>},
        {"episodes", Kind::Any, KPJson::asInteger<&Film::episodes>},
        {"free", Kind::Flag, KPJson::asFlag<&Film::free>},
        {"tags", Kind::List, KPJson::asArray<&Film::tags>},
    };
    // Nearly each field arrives in a form other than its own type. The id "0042" passes through an
    // integer and loses its zeros, and 9999999999 exceeds an int and stops at its maximum.
    const QJsonObject good = parse(R"({"id":"0042","title":12,"score":"7.25","year":" 2013","episodes":"9999999999",
        "free":"yes","tags":[1,"a"]})");
    ASSERT_TRUE(KPJson::hasKinds(good, kFields));
    Film film;
    KPJson::read(film, good, kFields);
    EXPECT_EQ(film.id, QStringLiteral("42"));
    EXPECT_EQ(film.title, QStringLiteral("12"));
    EXPECT_EQ(film.score, QStringLiteral("7.2"));
    EXPECT_EQ(film.year, 2013);
    EXPECT_EQ(film.episodes, std::numeric_limits<int>::max());
    EXPECT_TRUE(film.free);
    EXPECT_EQ(film.tags.size(), 2);

    // Each object has one bad key and lacks the others. Missing keys fit, so the one bad key must
    // be enough to refuse it.
    for (const char* wrong :
         {R"({"id":"x"})", R"({"title":[]})", R"({"score":"high"})", R"({"free":"maybe"})", R"({"tags":{}})"})
        EXPECT_FALSE(KPJson::hasKinds(parse(wrong), kFields)) << wrong;
    // Whatever the field marked Any holds, and anything missing, is read by its rule.
    const QJsonObject loose = parse(R"({"episodes":{"n":3}})");
    EXPECT_TRUE(KPJson::hasKinds(loose, kFields));
    Film other;
    // Reading overwrites each field that has a row, even when its key is missing: the old title
    // becomes empty, the id "0" and the score "0.0". A record's earlier values do not survive a
    // second read.
    other.title = QStringLiteral("old");
    KPJson::read(other, loose, kFields);
    EXPECT_EQ(other.episodes, 0);
    EXPECT_EQ(other.title, QStringLiteral(""));
    EXPECT_EQ(other.id, QStringLiteral("0"));
    EXPECT_EQ(other.score, QStringLiteral("0.0"));
}

struct Named {
    QString name;
    // records builds its elements from a JSON object, so a record type needs a constructor of this
    // form.
    explicit Named(const QJsonObject& o) : name(KPJson::text(o, QLatin1StringView("name"))) {}
};

TEST(KPJsonTest, ArraysObjectsAndRecordLists)
{
    // The list mixes three objects with four other values. Only the objects become records: the
    // nested array is not searched for "inner", while the empty object does count and gets an
    // empty name.
    const QJsonObject o = parse(R"({"list":[{"name":"a"},3,"x",null,[{"name":"inner"}],{"name":"b"},{}],
        "obj":{"name":"o"},"str":"[1]","num":1})");
    const QList<Named> named = KPJson::records<Named>(o, QLatin1StringView("list"));
    ASSERT_EQ(named.size(), 3);
    EXPECT_EQ(named.at(0).name, QStringLiteral("a"));
    EXPECT_EQ(named.at(1).name, QStringLiteral("b"));
    EXPECT_EQ(named.at(2).name, QStringLiteral(""));
    // A value that is not an array gives an empty list. The string "[1]" is not parsed as JSON,
    // and a single object is not taken as a list of one.
    for (const char* key : {"obj", "str", "num", "missing"})
        EXPECT_TRUE(KPJson::records<Named>(o, QLatin1StringView(key)).isEmpty()) << key;
    EXPECT_EQ(KPJson::object(o, QLatin1StringView("obj")).value(QLatin1StringView("name")).toString(),
              QStringLiteral("o"));
    EXPECT_TRUE(KPJson::object(o, QLatin1StringView("list")).isEmpty());
    EXPECT_TRUE(KPJson::array(o, QLatin1StringView("obj")).isEmpty());
    // The raw array keeps all seven elements, since the filtering happens only when records are
    // built.
    EXPECT_EQ(KPJson::array(o, QLatin1StringView("list")).size(), 7);
}

}  // namespace
