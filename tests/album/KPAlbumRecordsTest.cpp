/*
 * Builds the album records from small hand-written JSON texts and checks which values they hold
 * afterwards, above all for absent, null or wrongly typed input. Two helpers turn a literal into
 * an object or a bare value. The tests pass that to a record's constructor, to a static reader or
 * to a list builder, then read the public fields and the display methods. Most cases sit in tables
 * whose values are spliced into JSON unquoted, so the literal itself decides the JSON type. The
 * tests share no state, though two album methods are order-sensitive within a test because one
 * fills a list that is kept.
 */
#include "album/KPAlbumRecommendModel.h"
#include "album/KPFreeListModel.h"
#include "album/KPSeriesModel.h"
#include "album/KPStagephotoListModel.h"
#include "album/KPStagephotoModel.h"
#include "catalogue/KPSectionModel.h"
#include "common/KPAlbumModel.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Reports a non-object through a non-fatal expectation and still returns, in that case with an
// empty object, so the calling test runs on and may fail again on defaults.
QJsonObject parse(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

// QJsonDocument takes an object or an array at the top level, so a bare value is wrapped in
// brackets and picked out again: the text 3 is parsed as [3] and comes back as the number 3.
QJsonValue parseValue(const char* json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

TEST(KPAlbumModelTest, EmptyObjectGivesEveryDefault)
{
    // Braces are needed here: with round brackets the line would declare a function taking a
    // function, not an album. The object is not const because serializeCelebritys below changes
    // it.
    KPAlbumModel album{QJsonObject()};
    const QString texts[] = {album.album_id, album.name, album.awards, album.horz_image_320x180, album.focus_image,
                             album.vert_image_240x330, album.is_download, album.year, album.runtime_sec,
                             album.series_id, album.background_image_vertical_640x1136, album.intro,
                             album.latest_video_count, album.episode_count};
    for (const QString& text : texts) {
        EXPECT_EQ(text, QStringLiteral(""));
        // Qt compares a null string equal to an empty one, so the equality above cannot tell them
        // apart. This line pins that absent texts become empty, non-null strings.
        EXPECT_FALSE(text.isNull());
    }
    EXPECT_FALSE(album.exclusive || album.is_trailer || album.has_super || album.has_org || album.ip_limit);
    EXPECT_EQ(album.douban_score, QStringLiteral("0.0"));
    EXPECT_EQ(album.imdb_score, QStringLiteral("0.0"));
    EXPECT_EQ(album.score, QStringLiteral("0.0"));
    EXPECT_EQ(album.top_category_id, 0);
    EXPECT_TRUE(album.pay_type.isEmpty() && album.categories.isEmpty() && album.stars.isEmpty()
                && album.directors.isEmpty() && album.companies.isEmpty() && album.editor_recommends.isEmpty());
    EXPECT_FALSE(album.celebritys.has_value());
    // An album read from an empty object counts as zero seconds long. One that was never given an
    // object shows dashes instead, as the Runtime test checks.
    EXPECT_EQ(album.formatRuntime(), QStringLiteral("0:00:00"));
    EXPECT_EQ(album.displayFirstCompanie(), QStringLiteral(""));
    EXPECT_EQ(album.serializeCategorysWithSpacing(QStringLiteral(" / ")), QStringLiteral(""));
    // Must come after the has_value check above: the call fills celebritys, even with an empty
    // list, so from here on the optional is set.
    EXPECT_TRUE(album.serializeCelebritys().isEmpty());
    EXPECT_TRUE(album.celebritys.has_value());
}

TEST(KPAlbumModelTest, ValuesOfEachRule)
{
    // The raw string leaves the \r and \n escapes to the JSON parser, so the introduction really
    // contains line breaks. Several values have a type other than their field's on purpose.
    const KPAlbumModel album(parse(R"({"album_id": 1234, "name": "海上钢琴师", "exclusive": true,
        "ip_limit": "0", "has_org": "yes", "is_download": true, "awards": ["a"], "play_count": 1.5,
        "pay_type": [1, "vip", null], "year": 1998, "intro": "第一行\r\n第二行 \n",
        "top_category_id": "16"})"));
    EXPECT_EQ(album.album_id, QStringLiteral("1234"));
    EXPECT_EQ(album.name, QStringLiteral("海上钢琴师"));
    EXPECT_TRUE(album.exclusive);
    // Flags given as text are judged by content, not by being non-empty: "0" is false while "yes"
    // is true.
    EXPECT_FALSE(album.ip_limit);
    EXPECT_TRUE(album.has_org);
    // is_download is a text field although the JSON has a boolean, and true is expected as "1". A
    // list has no text form, so awards falls back to the empty string on the next line.
    EXPECT_EQ(album.is_download, QStringLiteral("1"));
    EXPECT_EQ(album.awards, QStringLiteral(""));
    EXPECT_EQ(album.play_count, QStringLiteral("1.5"));
    EXPECT_EQ(album.year, QStringLiteral("1998"));
    // Line breaks are removed without a replacement, while the space before the last one stays, so
    // the result ends in a space.
    EXPECT_EQ(album.intro, QStringLiteral("第一行第二行 "));
    // pay_type keeps its elements as raw JSON values: the number, the text and the null all count
    // towards the three.
    ASSERT_EQ(album.pay_type.size(), 3);
    EXPECT_EQ(album.pay_type.at(1).toString(), QStringLiteral("vip"));
    EXPECT_TRUE(album.pay_type.at(2).isNull());
    EXPECT_EQ(album.top_category_id, 16);
}

TEST(KPAlbumModelTest, Scores)
{
    struct Case {
        const char* value;
        const char* score;
    };
    // The expected digits are those of single precision. As a float 8.15 lies just below 8.15 and
    // gives 8.1, and 5.55 lies just above and gives 5.6; rounding the doubles would give 8.2 and
    // 5.5. Text and number must agree, and anything unreadable gives 0.0.
    const Case cases[] = {{R"("8.15")", "8.1"}, {R"("5.55")", "5.6"}, {"7", "7.0"},
                          {R"("abc")", "0.0"}, {"null", "0.0"},     {"8.15", "8.1"}};
    for (const Case& c : cases) {
        const QByteArray json = QByteArray(R"({"douban_score": )") + c.value + "}";
        EXPECT_EQ(KPAlbumModel(parse(json.constData())).douban_score, QString::fromUtf8(c.score)) << c.value;
    }
}

TEST(KPAlbumModelTest, EpisodeDisplayByTopCategory)
{
    struct Case {
        const char* value;
        bool episodes;
    };
    // Text is read as far as its leading digits go: "2x" counts as 2 and shows episodes, while
    // "x2" and the empty text count as 0 and do not. The number 2.0 is the same as 2.
    const Case cases[] = {{R"("16")", true}, {"2", true},      {"1", false},    {R"("")", false},
                          {R"("x2")", false}, {R"("2x")", true}, {"null", false}, {"2.0", true}};
    for (const Case& c : cases) {
        // The value goes in as it stands: the literal with inner quotes becomes a JSON text, the
        // one without becomes a number or null.
        const QByteArray json = QByteArray(R"({"top_category_id": )") + c.value + "}";
        EXPECT_EQ(KPAlbumModel(parse(json.constData())).isDisplayEpisode(), c.episodes) << c.value;
    }
}

TEST(KPAlbumModelTest, Runtime)
{
    struct Case {
        const char* value;
        const char* text;
    };
    // Hours are not wrapped into days: 90061 is 25 * 3600 + 61, hence 25:01:01. Negative and
    // unreadable lengths are shown as zero.
    const Case cases[] = {{"5400", "1:30:00"},     {R"("59")", "0:00:59"},   {"90061", "25:01:01"}, {"2460", "0:41:00"},
                          {"5760", "1:36:00"},     {R"("3725")", "1:02:05"}, {R"("")", "0:00:00"},  {"null", "0:00:00"},
                          {R"("abc")", "0:00:00"}, {"-60", "0:00:00"}};
    for (const Case& c : cases) {
        const QByteArray json = QByteArray(R"({"runtime_sec": )") + c.value + "}";
        EXPECT_EQ(KPAlbumModel(parse(json.constData())).formatRuntime(), QString::fromUtf8(c.text)) << c.value;
    }
    // A default-constructed album has no running time at all, which is shown differently from a
    // length of zero.
    EXPECT_EQ(KPAlbumModel().formatRuntime(), QStringLiteral("-:--:--"));
}

TEST(KPAlbumModelTest, CategoriesCompaniesAndPeople)
{
    // The lists mix sound entries with awkward ones: a 7 among the categories that must be
    // skipped, entries without an id, and chief flags given as boolean, number and text.
    KPAlbumModel album(parse(R"({
        "categories": [{"id": 1, "name": "A"}, {"name": "B"}, 7, {"name": "C"}],
        "companies": [{"id": 9, "name": "Long Name Films", "short_name": "LNF"}, {"short_name": "X"}],
        "directors": [{"celebrity_id": "d1", "name": "D1"}, {"name": "D2", "is_chief": false}],
        "stars": [{"name": "S1", "is_chief": true}, {"name": "S2", "is_chief": 0}, {"name": "S3", "is_chief": "1"}],
        "editor_recommends": [{"desc": "值得一看", "icon": "http://img.test/i.png"}]})"));
    EXPECT_EQ(album.serializeCategorysWithSpacing(QStringLiteral(" / ")), QStringLiteral("A / B / C"));
    // A null separator is allowed and joins the names with nothing between them.
    EXPECT_EQ(album.serializeCategorysWithSpacing(QString()), QStringLiteral("ABC"));
    EXPECT_EQ(album.categories.at(0).category_id, QStringLiteral("1"));
    // The short name is preferred to the full one, and only the first company counts.
    EXPECT_EQ(album.displayFirstCompanie(), QStringLiteral("LNF"));
    EXPECT_EQ(album.companies.at(0).cid, QStringLiteral("9"));
    EXPECT_EQ(album.editor_recommends.at(0).desc, QStringLiteral("值得一看"));

    // No entry in the JSON says whether a person is a director. The flag follows from the list the
    // person was read from.
    for (const KPCelebrity& director : album.directors)
        EXPECT_TRUE(director.is_director);
    for (const KPCelebrity& star : album.stars)
        EXPECT_FALSE(star.is_director);

    auto names = [](const QList<KPCelebrity>& people) {
        QStringList out;
        for (const KPCelebrity& person : people)
            out.append(person.name);
        return out.join(QLatin1Char(','));
    };
    // Directors come first and all of them stay, even D2 whose chief flag is false. Of the stars
    // only the chief ones follow, so S2 with 0 drops out and S3 with "1" stays.
    EXPECT_EQ(names(album.serializeCelebritys()), QStringLiteral("D1,D2,S1,S3"));
    // The first call stored its result in celebritys, so emptying the source lists no longer
    // changes what later calls return. Code that edits the lists must do so before the first call.
    album.directors.clear();
    album.stars.clear();
    EXPECT_EQ(names(album.serializeCelebritys()), QStringLiteral("D1,D2,S1,S3"));
}

TEST(KPAlbumModelTest, SamePersonAsDirectorAndStar)
{
    // One person in both lists gives two separate records, so marking the director must not mark
    // the star with the same id.
    const KPAlbumModel album(parse(R"({"directors": [{"celebrity_id": "7", "name": "P"}],
                                       "stars": [{"celebrity_id": "7", "name": "P"}]})"));
    EXPECT_TRUE(album.directors.at(0).is_director);
    EXPECT_FALSE(album.stars.at(0).is_director);
}

TEST(KPAlbumModelTest, ListsOfTheWrongShapeAreEmpty)
{
    // Covers non-lists, the empty list, and lists whose elements are not objects. A lone object is
    // not taken as a list of one.
    for (const char* value : {"null", "{}", R"({"name": "A"})", "[]", R"("A")", "3", "[1, 2]", "[[{}]]"}) {
        QByteArray json("{");
        for (const char* key : {"pay_type", "categories", "stars", "directors", "companies", "editor_recommends"})
            json += QByteArray("\"") + key + "\": " + value + ",";
        // Drops the comma after the last key, since the JSON parser rejects a trailing one.
        json.chop(1);
        json += "}";
        const KPAlbumModel album(parse(json.constData()));
        EXPECT_TRUE(album.categories.isEmpty() && album.stars.isEmpty() && album.directors.isEmpty()
                    && album.companies.isEmpty() && album.editor_recommends.isEmpty())
            << value;
        // Unlike the record lists, pay_type accepts any elements, so it is empty only when the
        // value is not a list or is "[]". For [1, 2] it holds two values while the others stay
        // empty.
        EXPECT_EQ(album.pay_type.isEmpty(), QByteArray(value).front() != '[' || QByteArray(value) == "[]")
            << value;
    }
}

// The album's one table decides for both of its readers: the home page's rows and the
// album's own page, which is never looser and is stricter only by its page kinds: the
// fields it shows that a row leaves unread, and texts it shows as they came.
TEST(KPAlbumModelTest, TheRowsAndTheAlbumPageReadAnAlbumByItsOneTable)
{
    struct Case {
        const char* name;
        const char* fields;  // over a sound album's
        bool row;            // kept among the row's posters
        bool page;           // shown by the album page
    } const cases[] = {
        {"a sound album", "", true, true},
        {"an id given as a number", R"("album_id": 1003)", true, true},
        {"an id that is no number", R"("album_id": "abc")", false, false},
        {"a name given as a number", R"("name": 2046)", true, false},
        {"an introduction given as a number", R"("intro": 5)", true, false},
        {"a running time that is no number", R"("runtime_sec": "long")", true, false},
        {"stars that are a text", R"("stars": "none")", true, false},
        {"a score that is no number", R"("imdb_score": "高分")", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject album = parse(R"({"type": 1, "album_id": "1003", "name": "星海远航", "imdb_score": "8.1",
            "vert_image_240x330": "http://p.example/v.jpg", "intro": "远航", "runtime_sec": 5400,
            "stars": [{"name": "S", "is_chief": 1}]})");
        // The case's fields replace keys of the sound album one by one, so each row differs from
        // it in just what it names. Empty fields give {} and change nothing.
        const QJsonObject changed = parse((QByteArray("{") + c.fields + "}").constData());
        for (auto field = changed.begin(); field != changed.end(); ++field)
            album.insert(field.key(), field.value());
        // A second, sound album goes first, so the section still has a poster when the tested
        // album is dropped. Two posters then mean the tested one was kept, one means it was
        // refused.
        const QJsonObject row{
            {"template_type", 3},
            {"name", "热映"},
            {"contents", QJsonArray{parse(R"({"type": 1, "album_id": "1001", "name": "长河落日"})"), album}}};
        const QJsonObject channel{{"status", 200}, {"data", QJsonObject{{"sections", QJsonArray{row}}}}};

        const std::optional<KPRecommendModel> home = KPRecommendModel::read(channel);
        // The order of the conditions matters: home is tested before it is dereferenced, and the
        // section count before first() is called.
        const bool kept = home && home->sectionArray->size() == 1 && home->sectionArray->first().contents.size() == 2;
        EXPECT_EQ(kept, c.row);
        const std::optional<KPAlbumModel> shown = KPAlbumModel::readForPage(album);
        EXPECT_EQ(shown.has_value(), c.page);
        // Id and name are compared only for albums the page accepts. The numeric id 1003 must come
        // out as the text "1003".
        if (shown) {
            EXPECT_EQ(shown->album_id, QStringLiteral("1003"));
            EXPECT_EQ(shown->name, QStringLiteral("星海远航"));
        }
    }
}

TEST(KPSideRecordsTest, CelebrityChiefFlag)
{
    struct Case {
        const char* value;
        bool chief;
    };
    // For text, the first character after leading zeros decides: "001" and "1st" are true, "000"
    // is false. Letters count by their yes or true initial, so "Yes" and "T" are true while "No"
    // and "F" are not.
    const Case cases[] = {{"true", true},        {"1", true},        {R"("1st")", true},  {R"("Yes")", true},
                          {R"("T")", true},      {R"("001")", true}, {"false", false},    {"0", false},
                          {R"("000")", false},   {R"("No")", false}, {R"("F")", false},   {"null", false}};
    for (const Case& c : cases) {
        const QByteArray json = QByteArray(R"({"is_chief": )") + c.value + "}";
        const KPCelebrity person(parse(json.constData()));
        EXPECT_EQ(person.is_chief, c.chief) << c.value;
        // A person built directly, outside an album's directors list, is never marked as a
        // director.
        EXPECT_FALSE(person.is_director);
    }
    EXPECT_FALSE(KPCelebrity(QJsonObject()).is_chief);
}

TEST(KPSideRecordsTest, IdsLandInTheirOwnFields)
{
    // Both records read the JSON key id but store it under different names, category_id here and
    // cid for the company. Missing keys and an explicit null both end as empty text.
    const KPCategory category(parse(R"({"id": 12, "name": "剧情"})"));
    EXPECT_EQ(category.category_id, QStringLiteral("12"));
    EXPECT_EQ(category.name, QStringLiteral("剧情"));
    EXPECT_EQ(category.code, QStringLiteral(""));
    EXPECT_EQ(category.parent_id, QStringLiteral(""));
    EXPECT_EQ(category.parent_code, QStringLiteral(""));
    const KPCompanies company(parse(R"({"id": "c7", "logo": null})"));
    EXPECT_EQ(company.cid, QStringLiteral("c7"));
    EXPECT_EQ(company.logo, QStringLiteral(""));
}

TEST(KPSideRecordsTest, FreeVideoList)
{
    // The "x" between the two objects is skipped without leaving a gap, so the entry with vid 3 is
    // expected at index 1.
    const QJsonObject data = parse(R"({"videoFreeList": [{"aid": 1, "vid": 2, "name": "第1集", "startAt": 0,
        "endAt": 300}, "x", {"vid": "3"}]})");
    const KPFreeListModel list(data.value(QLatin1StringView("videoFreeList")));
    ASSERT_EQ(list.freeArray.size(), 2);
    EXPECT_EQ(list.freeArray.at(0).vid, QStringLiteral("2"));
    EXPECT_EQ(list.freeArray.at(0).endAt, QStringLiteral("300"));
    EXPECT_EQ(list.freeArray.at(1).vid, QStringLiteral("3"));
    EXPECT_EQ(list.freeArray.at(1).aid, QStringLiteral(""));
    for (const char* value : {"null", "{}", R"("x")", "[]"})
        EXPECT_TRUE(KPFreeListModel(parseValue(value)).freeArray.isEmpty()) << value;
    // A key that is not there yields an undefined value, which is a different kind from the JSON
    // null tested above and must be handled as well.
    EXPECT_TRUE(KPFreeListModel(data.value(QLatin1StringView("missing"))).freeArray.isEmpty());
}

TEST(KPSideRecordsTest, StillsPage)
{
    struct Case {
        const char* json;
        int count;
        qsizetype results;
    };
    // The count may be a number or decimal text. Null and words give 0, and 99999999999 is clamped
    // to 2147483647, the largest int, rather than wrapping. Result entries that are not objects
    // are left out.
    const Case cases[] = {
        {R"({"count": 37, "next": "http://cat.test/v3/album/1/stagephoto_list/?page=2",
             "results": [{"image": "a", "introduce": null}, {"image": "b"}]})", 37, 2},
        {R"({"count": "37", "results": []})", 37, 0},
        {R"({"count": null})", 0, 0},
        {R"({"count": "many", "results": {"image": "a"}})", 0, 0},
        {R"({"count": 99999999999, "results": [1, {"image": "a"}]})", 2147483647, 1},
    };
    for (const Case& c : cases) {
        const KPStagephotoListModel page(parse(c.json));
        EXPECT_EQ(page.count, c.count) << c.json;
        EXPECT_EQ(page.results.size(), c.results) << c.json;
    }
    const KPStagephotoListModel first(parse(cases[0].json));
    EXPECT_EQ(first.next, QStringLiteral("http://cat.test/v3/album/1/stagephoto_list/?page=2"));
    EXPECT_EQ(first.results.at(0).introduce, QStringLiteral(""));
    EXPECT_FALSE(first.results.at(0).introduce.isNull());
}

TEST(KPSideRecordsTest, StillFromArray)
{
    const QJsonArray stills = parseValue(R"([{"image": "a", "image_640x1136": "b", "image_1920x1080": "c",
        "image_350x350": "d", "introduce": "剧照"}, null, {"image": 5}])").toArray();
    // The null entry is dropped, so the still whose image is the number 5 moves up to index 1,
    // where the number is held as text.
    const QList<KPStagephotoModel> out = KPStagephotoModel::serializeObjectFromeArray(stills);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out.at(0).image_640x1136, QStringLiteral("b"));
    EXPECT_EQ(out.at(0).image_350x350, QStringLiteral("d"));
    EXPECT_EQ(out.at(0).introduce, QStringLiteral("剧照"));
    EXPECT_EQ(out.at(1).image, QStringLiteral("5"));
    EXPECT_TRUE(KPStagephotoModel::serializeObjectFromeArray({}).isEmpty());
}

// Keeps the order of the list, so one joined string checks both which albums remain and how they
// are arranged.
QStringList albumIds(const QList<KPAlbumModel>& albums)
{
    QStringList out;
    for (const KPAlbumModel& album : albums)
        out.append(album.album_id);
    return out;
}

TEST(KPSeriesModelTest, RemovingTheShownAlbum)
{
    struct Case {
        const char* albums;
        const char* remove;
        const char* left;
    };
    // Only the first match goes: removing 1 from 1,2,1,3 leaves 2,1,3. Ids are compared as text,
    // so "01" does not match 1. An album without an id has the empty id and is removed by an empty
    // text.
    const Case cases[] = {
        {R"([{"album_id": 1}, {"album_id": 2}, {"album_id": 1}, {"album_id": 3}])", "1", "2,1,3"},
        {R"([{"album_id": "1"}])", "1", ""},
        {R"([{"album_id": 1}, {"album_id": 2}])", "9", "1,2"},
        {R"([{"album_id": 1}, {"album_id": 2}])", "01", "1,2"},
        {R"([{}, {"album_id": 2}])", "", "2"},
        {R"({"album_id": 1})", "1", ""},
        {"[]", "1", ""},
    };
    for (const Case& c : cases) {
        const QByteArray json = QByteArray(R"({"series_id": 5, "name": "教父", "albums": )") + c.albums + "}";
        KPSeriesModel series(parse(json.constData()));
        EXPECT_EQ(series.series_id, QStringLiteral("5"));
        series.sortedArrayOfRemoveAlbumId(QString::fromUtf8(c.remove));
        const QString left = albumIds(series.albums).join(QLatin1Char(','));
        EXPECT_EQ(left, QString::fromUtf8(c.left)) << c.albums << " without " << c.remove;
    }
    // A null id removes nothing, although the empty but non-null text in the table removes the
    // album without an id. fromUtf8("") gives the non-null kind, so this case needs its own lines.
    KPSeriesModel series(parse(R"({"albums": [{}, {"album_id": 2}]})"));
    series.sortedArrayOfRemoveAlbumId(QString());
    EXPECT_EQ(series.albums.size(), 2);
}

TEST(KPSeriesModelTest, RelatedAlbums)
{
    // The text entry "x" is skipped, and related albums get the same conversions as any other: 7
    // becomes "7" and the score 8 becomes "8.0".
    const KPAlbumRecommendModel related(parse(R"({"results": [{"album_id": 7, "imdb_score": 8}, "x"]})"));
    ASSERT_EQ(related.results.size(), 1);
    EXPECT_EQ(related.results.at(0).album_id, QStringLiteral("7"));
    EXPECT_EQ(related.results.at(0).imdb_score, QStringLiteral("8.0"));
    for (const char* json : {R"({})", R"({"results": null})", R"({"results": {"album_id": 7}})"})
        EXPECT_TRUE(KPAlbumRecommendModel(parse(json)).results.isEmpty()) << json;
}

}  // namespace
