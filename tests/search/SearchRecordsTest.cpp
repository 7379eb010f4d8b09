// The search records read from replies, the history store on the device and the rule
// for following "next" addresses.

#include "search/KPNextPageURL.h"
#include "search/KPSearchListModel.h"
#include "search/KPSearchRecordManager.h"
#include "tests/search/SearchTestSupport.h"
#include "tests/support/FileModes.h"

#include "platform/foundation/KeyedArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using searchtest::fileBytes;
using searchtest::parse;
using searchtest::setAsideCopies;
using searchtest::writeFile;

namespace {

// Feeds JSON replies to the search record classes, drives the history store through additions,
// relaunches and damaged files, and puts a table of addresses to the rule for next pages. The
// record tests need only a parsed object. The history tests share one file,
// KPSearchRecordManager::filePath(), and build a new manager when they want to know what the file
// holds, since a manager in use answers from its own list. The address test sets KP_CATALOGUE_ROOT
// for its own run and puts the old value back at the end.
class SearchRecordsTest : public testsupport::Test {};

TEST_F(SearchRecordsTest, HitsAndSuggestionsReadTheirOwnShapes)
{
    // The count and the first album_id arrive as text and still read as the numbers 2 and 1001. Of
    // the three entries in results the bare string is dropped and the empty object is kept, so two
    // hits come out.
    const KPSearchListModel page(parse(R"({"count": "2", "next": "http://h/v3/album/search/?q=a&page=2",
        "previous": null,
        "results": [{"album_id": "1001", "series_id": 7, "name": "星际穿越", "english_name": "Interstellar",
                     "imdb_score": 7.45, "year": 2014, "stars": ["A", "B"], "categories": ["剧情", 5],
                     "highlight": {"name": ["星际"], "english_name": ["Inter"]},
                     "vert_image_240x330": "http://h/p.jpg"},
                    "not an object", {}],
        "no_results": [{"album_id": 9, "name": "火星", "imdb_score": 7.55, "stars": [{"name": "C"}, {"x": 1}],
                        "categories": [{"name": "科幻"}, "bare"]}]})"));
    EXPECT_EQ(page.count, 2);
    EXPECT_EQ(page.next, QStringLiteral("http://h/v3/album/search/?q=a&page=2"));
    EXPECT_EQ(page.previous, QStringLiteral(""));
    ASSERT_EQ(page.resultsArray.size(), 2);
    const KPSearchInfoModel& hit = page.resultsArray.at(0);
    EXPECT_EQ(hit.album_id, 1001);
    EXPECT_EQ(hit.series_id, 7);
    EXPECT_EQ(hit.imdb_score, QStringLiteral("7.4"));  // 7.45 in single precision lies just below
    EXPECT_EQ(hit.year, QStringLiteral("2014"));
    EXPECT_EQ(hit.actorArray, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // A number among the genres is kept as its text, so 5 becomes "5" and does not vanish.
    EXPECT_EQ(hit.categoryArray, (QStringList{QStringLiteral("剧情"), QStringLiteral("5")}));
    EXPECT_EQ(hit.nameHlArray, QStringList{QStringLiteral("星际")});
    EXPECT_EQ(hit.enNameHlArray, QStringList{QStringLiteral("Inter")});
    EXPECT_EQ(hit.vert_image_240x330, QStringLiteral("http://h/p.jpg"));
    // An empty hit still holds a value in every field.
    const KPSearchInfoModel& empty = page.resultsArray.at(1);
    EXPECT_EQ(empty.album_id, 0);
    EXPECT_EQ(empty.imdb_score, QStringLiteral("0.0"));
    // A null QString also reports isEmpty(), so the second half is what tells a field that was
    // given an empty text from one that was left unset.
    EXPECT_TRUE(empty.name.isEmpty() && !empty.name.isNull());
    EXPECT_TRUE(empty.actorArray.isEmpty() && empty.nameHlArray.isEmpty());

    // Suggestions follow other rules than hits: the score is not cut to one decimal, and actors
    // and genres are objects whose name is taken. An entry without a name, such as {"x": 1} or the
    // bare string, is left out, so one actor and one genre remain.
    ASSERT_EQ(page.no_resultsArray.size(), 1);
    const KPSearchInfoModel& suggestion = page.no_resultsArray.at(0);
    EXPECT_EQ(suggestion.album_id, 9);
    EXPECT_EQ(suggestion.imdb_score, QStringLiteral("7.55"));  // as sent
    EXPECT_EQ(suggestion.actorArray, QStringList{QStringLiteral("C")});
    EXPECT_EQ(suggestion.categoryArray, QStringList{QStringLiteral("科幻")});
    EXPECT_TRUE(suggestion.nameHlArray.isEmpty());
}

TEST_F(SearchRecordsTest, RepliesOfTheWrongShapeGiveAnEmptyPage)
{
    // The third reply has a real list, but null, 1 and "s" are not objects and give no hit. An
    // empty object in their place would have counted as one.
    for (const char* json : {R"({})", R"({"count": null, "results": {"a": 1}, "no_results": "x"})",
                             R"({"count": [1], "next": {"a": 1}, "results": [null, 1, "s"]})"}) {
        const KPSearchListModel page(parse(json));
        EXPECT_EQ(page.count, 0) << json;
        EXPECT_TRUE(page.next.isEmpty() && page.resultsArray.isEmpty() && page.no_resultsArray.isEmpty()) << json;
    }
}

TEST_F(SearchRecordsTest, HotWordTrendFollowsTheFlagRule)
{
    // A status of 1 or true means rising, as a JSON value or as text; 0, false, null and a missing
    // key do not.
    struct Case {
        const char* json;
        bool rising;
    };
    const Case cases[] = {
        {R"({"name": "a", "status": 1})", true},     {R"({"name": "a", "status": "1"})", true},
        {R"({"name": "a", "status": true})", true},  {R"({"name": "a", "status": "true"})", true},
        {R"({"name": "a", "status": 0})", false},    {R"({"name": "a", "status": false})", false},
        {R"({"name": "a", "status": null})", false}, {R"({"name": "a"})", false},
    };
    for (const Case& c : cases) {
        const KPSearchHotModel word(parse(c.json));
        EXPECT_EQ(word.trend, c.rising) << c.json;
        EXPECT_EQ(word.name, QStringLiteral("a"));
        // None of the replies carries a rank, so it stays at 0 after reading.
        EXPECT_EQ(word.rank, 0);
    }
}

TEST_F(SearchRecordsTest, HistoryKeepsFiveNewestWithoutRepeatsAcrossLaunches)
{
    {
        KPSearchRecordManager history;
        EXPECT_TRUE(history.recordArray().isEmpty());
        for (const char* text : {"一", "二", "三", "四", "五", "六"})
            history.addOneRecord(QString::fromUtf8(text));
        // The newest text stands first. Six were added and five are kept, so the oldest, "一", has
        // dropped off the end.
        EXPECT_EQ(history.recordArray(), (QStringList{QStringLiteral("六"), QStringLiteral("五"), QStringLiteral("四"),
                                                      QStringLiteral("三"), QStringLiteral("二")}));
        // A text already in the list moves to the front instead of being added twice, so the size
        // stays at five and nothing is pushed out. The null text after it changes nothing.
        history.addOneRecord(QStringLiteral("三"));
        history.addOneRecord(QString());
        EXPECT_EQ(history.recordArray(), (QStringList{QStringLiteral("三"), QStringLiteral("六"), QStringLiteral("五"),
                                                      QStringLiteral("四"), QStringLiteral("二")}));
    }
    relaunch();
    KPSearchRecordManager again;
    EXPECT_EQ(again.recordArray().first(), QStringLiteral("三"));
    EXPECT_EQ(again.recordArray().size(), 5);
    EXPECT_TRUE(QFileInfo(KPSearchRecordManager::filePath()).fileName() == QLatin1String("searchRecord.plist"));

    // Clearing deletes the file but leaves its folder standing, and the same manager can go on to
    // write a new file there.
    again.removeAllRecords();
    EXPECT_TRUE(again.recordArray().isEmpty());
    EXPECT_FALSE(QFile::exists(KPSearchRecordManager::filePath()));
    EXPECT_TRUE(QDir(QFileInfo(KPSearchRecordManager::filePath()).absolutePath()).exists());
    again.addOneRecord(QStringLiteral("新"));
    relaunch();
    // A new manager reads the file afresh: only the text added after the clearing is there, so the
    // old five did not come back with it.
    EXPECT_EQ(KPSearchRecordManager().recordArray(), QStringList{QStringLiteral("新")});
}

TEST_F(SearchRecordsTest, DamagedHistoryKeepsWhatCanBeRead)
{
    const QString path = KPSearchRecordManager::filePath();
    // QFile does not create folders, so the folder has to exist before writeFile puts damaged
    // bytes at this path further down.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Entries of another kind and repeats are skipped; the texts stay.
    QVariantList root{QStringLiteral("甲"), 5, QVariantMap{{QStringLiteral("x"), 1}}, QStringLiteral("甲"),
                      QStringLiteral("乙")};
    ASSERT_TRUE(platform::KeyedArchive::write(path, {{QStringLiteral("root"), root}}));
    EXPECT_EQ(KPSearchRecordManager().recordArray(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));

    // A file that holds no history is set aside, said in the log, before the next
    // addition writes a new one; a second one set aside leaves the first copy whole.
    struct Case {
        const char* name;
        // The bytes that begin with a zero are built with an explicit length, because QByteArray
        // would otherwise stop at the first zero and the case would turn into a second empty file.
        QByteArray bytes;
        const char* why;
    } const cases[] = {
        {"bytes of no archive", QByteArray("bplist00 garbage"), "not a keyed archive"},
        {"an empty file", QByteArray(), "not a keyed archive"},
        {"bytes of nothing", QByteArray("\x00\x01\x02", 3), "not a keyed archive"},
        {"an archive without a list", platform::KeyedArchive::encode({{QStringLiteral("root"), QStringLiteral("甲")}}),
         "no list of search texts"},
    };
    QList<QByteArray> damaged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(writeFile(path, c.bytes));
        testsupport::LogCapture log;
        KPSearchRecordManager history;
        EXPECT_TRUE(history.recordArray().isEmpty());
        // The message is looked for before anything is added, so it has to come from reading the
        // file and not from the later write.
        EXPECT_TRUE(log.text().contains(path + QStringLiteral(" is damaged (%1)").arg(QLatin1String(c.why))))
            << log.text().toStdString();
        history.addOneRecord(QStringLiteral("丙"));
        EXPECT_EQ(KPSearchRecordManager().recordArray(), QStringList{QStringLiteral("丙")});
        damaged.append(c.bytes);
    }
    // Four damaged files give four copies in the order of the loop. The good file holding "丙" that
    // ends a round is overwritten directly by the next writeFile, so it leaves no copy among them.
    EXPECT_EQ(setAsideCopies(path), damaged);

    // One that cannot be opened is said and left whole: the page's additions live in
    // memory only.
    const QByteArray sound = fileBytes(path);
    QFile::setPermissions(path, {});
    {
        testsupport::FileModesBind modes;
        testsupport::LogCapture log;
        KPSearchRecordManager history;
        EXPECT_TRUE(history.recordArray().isEmpty());
        EXPECT_TRUE(log.text().contains(path + QStringLiteral(" cannot be read"))) << log.text().toStdString();
        history.addOneRecord(QStringLiteral("丁"));
        EXPECT_EQ(history.recordArray(), QStringList{QStringLiteral("丁")});
    }
    // The modes must be given back before the comparison, since fileBytes returns an empty array
    // for a file it cannot open. The bytes are then the same as before, no fifth copy exists, and
    // "丁" never reached the file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(fileBytes(path), sound);
    EXPECT_EQ(setAsideCopies(path), damaged);
    EXPECT_EQ(KPSearchRecordManager().recordArray(), QStringList{QStringLiteral("丙")});
}

TEST_F(SearchRecordsTest, NextAddressesAreFollowedOnlyOnTheCataloguesOwnOrigin)
{
    const QByteArray saved = qgetenv("KP_CATALOGUE_ROOT");
    qputenv("KP_CATALOGUE_ROOT", "http://127.0.0.1:4100/v3/");
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:4100/v3/album/search/?q=a&page=2", true},
        {"HTTP://127.0.0.1:4100/v3/category/search/?page=3", true},
        {"http://127.0.0.1:4101/v3/album/search/?page=2", false},   // another port
        {"https://127.0.0.1:4100/v3/album/search/?page=2", false},  // another scheme
        {"http://localhost:4100/v3/album/search/?page=2", false},   // another host name
        {"http://127.0.0.1/v3/album/search/?page=2", false},        // the default port
        {"http://user@127.0.0.1:4100/v3/?page=2", false},
        {"file:///etc/passwd", false},
        {"/v3/album/search/?page=2", false},
        {"", false},
        {"not a url at all", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPNextPageURL::isAllowed(QString::fromUtf8(c.url)), c.allowed) << c.url;
    // qgetenv gives an empty array for a variable that was not set, so an empty value is removed
    // again, not written back as an empty root. The checks above use EXPECT, which carries on
    // after a failure, so a wrong row does not skip this step.
    if (saved.isEmpty())
        qunsetenv("KP_CATALOGUE_ROOT");
    else
        qputenv("KP_CATALOGUE_ROOT", saved);
}

}  // namespace
