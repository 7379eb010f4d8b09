// The filter conditions: parsing the groups, the file on the device, the start-up and
// retry fetches against the stand-in, the panel height, the query of the list, and
// the list records in rows of two.

#include "search/KPRetrievalManager.h"
#include "search/KPRetrievalModel.h"
#include "search/KPRetrievalTableModel.h"
#include "tests/search/SearchTestSupport.h"
#include "tests/support/FileModes.h"

#include "platform/foundation/KeyedArchive.h"
#include "service/KPProxyProtocol.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

using searchtest::fileBytes;
using searchtest::parse;
using searchtest::setAsideCopies;
using searchtest::writeFile;

namespace {

// Keeps the empty entries too, so a comparison also covers how many values have no id and where
// they stand.
QList<std::optional<qint64>> ids(const KPRetrievalListModel& group)
{
    QList<std::optional<qint64>> out;
    for (const KPRetrievalInfoModel& value : group.retrievalInfoArray)
        out.append(value.retrievalID);
    return out;
}

// Leaves the text unset, since the query is built from keys and ids alone.
KPRetrievalSelModel slot(const QString& key, const QString& id)
{
    KPRetrievalSelModel selection;
    selection.listKey = key;
    selection.itemID = id;
    return selection;
}

class FilterRecordsTest : public testsupport::Test {};

// Groups are read leniently here: a key or name of the wrong type is turned into text, and only an
// entry that is no object is dropped.
TEST_F(FilterRecordsTest, GroupsReadKeysNamesAndValuesByAscendingId)
{
    const KPRetrievalModel model(parse(R"({"results": [
        {"key": "area", "name": "地区", "items": {"香港": 3, "全部": 1, "美国": 2}},
        {"key": null, "name": 12, "items": {}},
        {"key": 5, "items": {"乙": "2", "甲": 7, "丙": 2.5, "丁": -4, "戊": null}},
        "not a group"]})").value(QStringLiteral("results")).toArray());
    // Four entries make three groups, because the plain text at the end is skipped.
    ASSERT_EQ(model.retrievalListArray.size(), 3);
    const KPRetrievalListModel& area = model.retrievalListArray.at(0);
    EXPECT_EQ(area.titlekey, QStringLiteral("area"));
    EXPECT_EQ(area.titleName, QStringLiteral("地区"));
    EXPECT_EQ(ids(area), (QList<std::optional<qint64>>{1, 2, 3}));
    EXPECT_EQ(area.retrievalInfoArray.at(0).retrievalName, QStringLiteral("全部"));

    const KPRetrievalListModel& unnamed = model.retrievalListArray.at(1);
    // A null key becomes an empty text, while a number given as a name is written out as digits. A
    // group without values still counts as a group.
    EXPECT_EQ(unnamed.titlekey, QStringLiteral(""));
    EXPECT_EQ(unnamed.titleName, QStringLiteral("12"));
    EXPECT_TRUE(unnamed.retrievalInfoArray.isEmpty());

    // Values without a whole-number id come last, in the order they were read.
    const KPRetrievalListModel& mixed = model.retrievalListArray.at(2);
    EXPECT_EQ(mixed.titlekey, QStringLiteral("5"));
    // Only -4 and 7 are whole numbers. The text "2" is not converted, 2.5 is not rounded and null
    // gives nothing, so these three values stay in the group without an id.
    const QList<std::optional<qint64>> expected{-4, 7, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(ids(mixed), expected);
    EXPECT_EQ(mixed.retrievalInfoArray.at(1).retrievalName, QStringLiteral("甲"));

    EXPECT_TRUE(KPRetrievalModel(QJsonArray()).retrievalListArray.isEmpty());
}

// The height is 12 plus 40 for each group: 12 with none, and 12 + 3 * 40 = 132 with three. The
// query depends on the slots alone, in their order.
TEST_F(FilterRecordsTest, PanelHeightAndQueryFollowGroupsAndSlots)
{
    KPRetrievalManager& manager = KPRetrievalManager::shareInstance();
    EXPECT_EQ(manager.retrievalViewHeight(), 12);
    KPRetrievalModel three;
    three.retrievalListArray = {KPRetrievalListModel(), KPRetrievalListModel(), KPRetrievalListModel()};
    manager.setRetrievalModel(three);
    EXPECT_EQ(manager.retrievalViewHeight(), 132);

    const QString base = KPProxyProtocol::retrievalBaseURL();
    // The pairs are appended straight to the base, so it must already end with the question mark.
    // Each pair brings its own closing "&", the last one included.
    ASSERT_TRUE(base.endsWith(QLatin1Char('?')));
    EXPECT_EQ(manager.retrievalURL(), base);
    manager.retrievalLableArray() = {slot(QStringLiteral("order_by"), QStringLiteral("0")),
                                     slot(QStringLiteral("area"), QStringLiteral("12"))};
    EXPECT_EQ(manager.retrievalURL(), base + QStringLiteral("order_by=0&area=12&"));
    // Keys and ids from the service cannot add pairs or end the query; a value without
    // an id is not sent; an empty key starts its pair with "=".
    manager.retrievalLableArray() = {slot(QStringLiteral("a&b=c"), QStringLiteral("1#2")),
                                     slot(QStringLiteral("年份"), QStringLiteral("3 4")),
                                     slot(QStringLiteral("gone"), QString()), slot(QString(), QStringLiteral("5"))};
    // In the first pair "&" becomes %26, "=" becomes %3D and "#" becomes %23, so only the
    // separators added by the manager split the query. The Chinese key is encoded as UTF-8 and the
    // space as %20. The slot "gone" has a null id and leaves no trace, not even its key.
    EXPECT_EQ(manager.retrievalURL(), base + QStringLiteral("a%26b%3Dc=1%232&%E5%B9%B4%E4%BB%BD=3%204&=5&"));
}

TEST_F(FilterRecordsTest, ConditionsFileRoundTripsAndADamagedOneIsSetAside)
{
    // Picks what a round trip could easily lose: a null key, a group without items, a negative id,
    // a value without an id and a value with an empty name.
    const KPRetrievalModel model(parse(R"({"r": [
        {"key": "order_by", "name": "排序", "items": {"最新": 0, "最热": 1}},
        {"key": null, "name": 3},
        {"key": "year", "name": "年份", "items": {"2014": 1, "更早": -6, "未知": "x", "": 7}}]})").value(QStringLiteral("r")).toArray());
    KPRetrievalManager::saveRetrievalModel(model);
    const QString path = KPRetrievalManager::filePath();
    EXPECT_TRUE(path.endsWith(QLatin1String("/RetrievalCondition.plist")));
    const std::optional<KPRetrievalModel> back = KPRetrievalManager::retrievalModelFromPlist();
    ASSERT_TRUE(back.has_value());
    // Compares the whole model, so the order of groups and values and the missing ids have to
    // survive the file as well.
    EXPECT_EQ(*back, model);

    // Decodable bytes of the wrong content, and bytes that do not decode at all: set
    // aside with a log line whether a read or the next save finds them, every copy kept.
    struct Case {
        const char* name;
        QByteArray bytes;
        // The reason as it appears in brackets in the log line; it tells content that decodes but
        // is not conditions from bytes that are no archive.
        const char* why;
        // Chooses who comes upon the damaged file: a save that is about to replace it, or a read.
        bool foundBySave;
    } const cases[] = {
        {"the wrong content, read", platform::KeyedArchive::encode({{QStringLiteral("$class"), QStringLiteral("X")}}),
         "no filter conditions", false},
        {"no archive, read", QByteArray("bplist00\xff\xff", 10), "not a keyed archive", false},
        {"the wrong content, saved over", platform::KeyedArchive::encode({{QStringLiteral("r"), 1}}),
         "no filter conditions", true},
        {"no archive, saved over", QByteArray(), "not a keyed archive", true},
    };
    // Gathers the bytes in the order they were written. The copies set aside must match in number,
    // order and content, so a later copy may not replace an earlier one.
    QList<QByteArray> damaged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(writeFile(path, c.bytes));
        // A capture for each case, so a line logged for an earlier case cannot satisfy the check.
        testsupport::LogCapture log;
        if (c.foundBySave) {
            // The save has to move the damaged bytes away before it writes; the read after it must
            // then find the new model at the same path.
            KPRetrievalManager::saveRetrievalModel(model);
            EXPECT_EQ(KPRetrievalManager::retrievalModelFromPlist(), model);
        } else {
            // A read returns nothing and also takes the file off its path, so the next read would
            // find no file there instead of the same damage.
            EXPECT_FALSE(KPRetrievalManager::retrievalModelFromPlist().has_value());
            EXPECT_FALSE(QFile::exists(path));
        }
        EXPECT_TRUE(log.text().contains(path + QStringLiteral(" is damaged (%1)").arg(QLatin1String(c.why))))
            << log.text().toStdString();
        damaged.append(c.bytes);
    }
    EXPECT_EQ(setAsideCopies(path), damaged);

    // One that cannot be opened is said and left as it is, by a read and by a save.
    const QByteArray sound = fileBytes(path);
    QFile::setPermissions(path, {});
    {
        testsupport::FileModesBind modes;
        testsupport::LogCapture log;
        EXPECT_FALSE(KPRetrievalManager::retrievalModelFromPlist().has_value());
        // The model saved is an empty one on purpose: had the save gone through, the bytes
        // compared below would differ.
        KPRetrievalManager::saveRetrievalModel(KPRetrievalModel(QJsonArray()));
        EXPECT_FALSE(KPRetrievalManager::retrievalModelFromPlist().has_value());
        EXPECT_TRUE(log.text().contains(path + QStringLiteral(" cannot be read"))) << log.text().toStdString();
    }
    // The permissions must come back before the comparison, because fileBytes has to open the
    // file. An unreadable file counts as neither damaged nor replaceable, so the list of copies is
    // the same as before and the stored model still reads.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(fileBytes(path), sound);
    EXPECT_EQ(setAsideCopies(path), damaged);
    EXPECT_EQ(KPRetrievalManager::retrievalModelFromPlist(), model);
}

// Six entries hold five albums, as the plain text is skipped before pairing. The rows are
// therefore 1 with 2, 3 with 4, and 5 alone, with no hole where the text stood.
TEST_F(FilterRecordsTest, ListPagesMakeRowsOfTwo)
{
    const KPRetrievalTableModel page(parse(R"({"count": 5, "next": "http://h/n", "previous": null, "results": [
        {"name": "一", "imdb_score": 7.25, "album_id": "1001", "vert_image_240x330": "http://h/1.jpg", "series_id": "9"},
        {"name": "二"}, {"name": "三"}, "junk", {"name": "四"}, {"name": "五"}]})"));
    EXPECT_EQ(page.count, 5);
    EXPECT_EQ(page.next, QStringLiteral("http://h/n"));
    EXPECT_EQ(page.previous, QStringLiteral(""));
    ASSERT_EQ(page.retrievalCellArray.size(), 3);
    const KPRetrievalCellModel& first = page.retrievalCellArray.at(0);
    EXPECT_EQ(first.leftModel.name, QStringLiteral("一"));
    // 7.25 lies exactly halfway between the two neighbours with one decimal and comes out as 7.2,
    // not 7.3.
    EXPECT_EQ(first.leftModel.imdb, QStringLiteral("7.2"));
    EXPECT_EQ(first.leftModel.album_id, QStringLiteral("1001"));
    EXPECT_EQ(first.leftModel.series_id, QStringLiteral("9"));
    EXPECT_EQ(first.leftModel.postView, QStringLiteral("http://h/1.jpg"));
    ASSERT_TRUE(first.rightModel.has_value());
    EXPECT_EQ(first.rightModel->name, QStringLiteral("二"));
    // The constructor fills gaps with defaults, here a score of 0.0 and an album id of "0". It is
    // read, tested next, that turns such albums away.
    EXPECT_EQ(first.rightModel->imdb, QStringLiteral("0.0"));
    EXPECT_EQ(first.rightModel->album_id, QStringLiteral("0"));
    EXPECT_EQ(page.retrievalCellArray.at(2).leftModel.name, QStringLiteral("五"));
    EXPECT_FALSE(page.retrievalCellArray.at(2).rightModel.has_value());
}

// Checks the strict way in, which returns nothing for a reply that is not sound. A page without
// albums is sound and gives zero rows, so callers can tell an empty list from a failed one.
TEST_F(FilterRecordsTest, OnlyARegularListReadsIntoAPage)
{
    struct Case {
        const char* name;
        const char* json;
        int rows;  // -1: not sound
    };
    // Two levels of fault are told apart. A missing or zero id, a missing name or a poster that is
    // no address costs only that album while sound ones remain, but the whole page if it was the
    // only one. A text among the results, or true as an id, rejects the page even beside a sound
    // album. A null entry is skipped, and a count that is no number does no harm.
    const Case cases[] = {
        {"a page", R"({"status": 200, "data": {"count": 3, "next": "", "results": [
            {"album_id": "1001", "name": "一", "vert_image_240x330": "http://p.example/1.jpg"}, null,
            {"album_id": 1002, "name": 2046, "vert_image_240x330": ""}, {"album_id": "1003", "name": "三"}]}})",
         2},
        {"an empty page", R"({"status": 200, "data": {"count": 0, "results": []}})", 0},
        {"an error envelope", R"({"status": 500, "statusText": "x"})", -1},
        {"data as a list", R"({"status": 200, "data": [1, 2]})", -1},
        {"no results", R"({"status": 200, "data": {"count": 3}})", -1},
        {"results as an object", R"({"status": 200, "data": {"results": {"album_id": 7, "name": "x"}}})", -1},
        {"a text among results", R"({"status": 200, "data": {"results": ["junk", {"album_id": 7, "name": "x"}]}})", -1},
        {"an album without its id", R"({"status": 200, "data": {"results": [{"name": "x"}]}})", -1},
        {"an id that is no number", R"({"status": 200, "data": {"results": [{"album_id": "abc", "name": "x"}]}})", -1},
        {"an album without its name", R"({"status": 200, "data": {"results": [{"album_id": 7}]}})", -1},
        {"a poster that is no address", R"({"status": 200, "data": {"results": [{"album_id": 7, "name": "x",
            "vert_image_240x330": "p.example/1.jpg"}]}})",
         -1},
        {"texts turned into numbers", R"({"status": 200, "statusText": 12, "data": {"count": 1, "next": 12,
            "results": [{"album_id": 12, "name": 12, "imdb_score": 12, "vert_image_240x330": 12}]}})",
         -1},
        {"imperfect albums among sound ones", R"({"status": 200, "data": {"results": [{"album_id": 1, "name": "一"},
            {"name": "无编号"}, {"album_id": 0, "name": "零"}, {"album_id": 2, "name": "二"}, {"album_id": 3},
            {"album_id": 4, "name": "四", "vert_image_240x330": "javascript:x"}, {"album_id": 5, "name": "五"}]}})",
         2},
        {"a count no one reads that is no number", R"({"status": 200, "data": {"count": "many", "results": [
            {"album_id": 1, "name": "一", "series_id": "s1"}]}})",
         1},
        {"a next page as an object", R"({"status": 200, "data": {"next": {"page": 2}, "results": [
            {"album_id": 1, "name": "一"}]}})",
         -1},
        {"an album id as a flag", R"({"status": 200, "data": {"results": [{"album_id": 1, "name": "一"},
            {"album_id": true, "name": "二"}]}})",
         -1},
        {"a name as a list", R"({"status": 200, "data": {"results": [{"album_id": 1, "name": ["一"]}]}})", -1},
        {"a score as decimal text", R"({"status": 200, "data": {"results": [{"album_id": 1, "name": "一",
            "imdb_score": "7.5"}]}})",
         1},
        {"a score that is no number", R"({"status": 200, "data": {"results": [{"album_id": 1, "name": "一",
            "imdb_score": "高"}]}})",
         -1},
        {"a status that is no number", R"({"status": "ok", "data": {"results": []}})", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject reply = parse(c.json);
        const std::optional<KPRetrievalTableModel> page = KPRetrievalTableModel::read(reply);
        ASSERT_EQ(page.has_value(), c.rows >= 0);
        // The check without a page must agree with read in each case, or a reply could pass one
        // and fail the other.
        EXPECT_EQ(KPRetrievalTableModel::isUsableReply(reply), c.rows >= 0);
        if (page) {
            EXPECT_EQ(page->retrievalCellArray.size(), c.rows);
        }
    }
    // The albums the list shows pair up as they come, the imperfect ones left out.
    const Case* imperfect = std::find_if(std::begin(cases), std::end(cases), [](const Case& c) {
        return QByteArray(c.name) == "imperfect albums among sound ones";
    });
    const std::optional<KPRetrievalTableModel> page = KPRetrievalTableModel::read(parse(imperfect->json));
    ASSERT_TRUE(page.has_value());
    QStringList rows;
    // A dash stands for the empty right half. Of seven albums those with ids 1, 2 and 5 are sound,
    // so the rows read "一二" and "五-".
    for (const KPRetrievalCellModel& row : page->retrievalCellArray)
        rows.append(row.leftModel.name + (row.rightModel ? row.rightModel->name : QStringLiteral("-")));
    EXPECT_EQ(rows, QStringList({"一二", "五-"}));
}

// The fetches finish later than the calls that start them, so the tests wait on a condition before
// they look at the manager.
class FilterFetchTest : public searchtest::StandInScreenTest {};

// Runs the retry fetch to its end: whether it reported success (none on a time-out).
std::optional<bool> retryFetch()
{
    // The callbacks share ownership of the result. One that arrives after the wait has timed out
    // still writes to live memory, which it would not do with a reference to a local.
    auto result = std::make_shared<std::optional<bool>>();
    KPRetrievalManager::shareInstance().requestRetrievalConditionSuccess([result] { *result = true; },
                                                                         [result] { *result = false; });
    testsupport::waitUntil([result] { return result->has_value(); });
    return *result;
}

TEST_F(FilterFetchTest, StartUpFetchKeepsTheGroupsForALaunchWithoutThem)
{
    KPRetrievalManager::shareInstance().requestRetrievalCondition();
    ASSERT_TRUE(testsupport::waitUntil([] { return KPRetrievalManager::shareInstance().hasConditions(); }));
    // A copy, taken before the relaunch, to compare with what later launches show.
    const KPRetrievalModel received = *KPRetrievalManager::shareInstance().retrievalModel();
    EXPECT_EQ(received.retrievalListArray.first().titlekey, QStringLiteral("order_by"));
    EXPECT_EQ(received.retrievalListArray.size(), 5);

    // Next launch: the service fails, and then answers without groups; the stored
    // groups stand in both times.
    for (const QByteArray& body : {QByteArray("down"), QByteArray(R"({"status": 200, "data": {"results": []}})")}) {
        overrideReply(QStringLiteral("search_condition"), body, body == "down" ? 500 : 200);
        relaunch();
        // Counted before the fetch, so the wait ends on a request of this launch and not on an
        // earlier one. It shows that the service was asked although stored groups were at hand.
        const int before = standIn().requestCount(QStringLiteral("/v3/search_condition/"));
        KPRetrievalManager::shareInstance().requestRetrievalCondition();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return standIn().requestCount(QStringLiteral("/v3/search_condition/")) > before; }));
        ASSERT_TRUE(testsupport::waitUntil([] { return KPRetrievalManager::shareInstance().hasConditions(); }));
        EXPECT_EQ(*KPRetrievalManager::shareInstance().retrievalModel(), received) << body.constData();
        // The answer without groups must not have overwritten the file, or the launch after this
        // one would have nothing to fall back on.
        EXPECT_EQ(*KPRetrievalManager::retrievalModelFromPlist(), received);
    }
}

TEST_F(FilterFetchTest, RetryFetchReportsAndLeavesTheFileAloneOnFailure)
{
    KPRetrievalManager& manager = KPRetrievalManager::shareInstance();
    KPRetrievalModel stored;
    // A group with the key "k" differs from what the service sends, so the file shows whether a
    // retry has written to it.
    stored.retrievalListArray.append(KPRetrievalListModel(parse(R"({"key": "k", "items": {"v": 1}})")));
    KPRetrievalManager::saveRetrievalModel(stored);

    // The HTTP status alone does not decide: two of the three failures arrive with 200, one with
    // an error status in its body and one with a list where an object belongs. The third is no
    // JSON at all.
    for (const auto& [body, status] : {std::pair{QByteArray(R"({"status": 500, "statusText": "x"})"), 200},
                                       std::pair{QByteArray(R"({"status": 200, "data": []})"), 200},
                                       std::pair{QByteArray("<html>"), 502}}) {
        overrideReply(QStringLiteral("search_condition"), body, status);
        // Compared with a filled optional, so a time-out, which leaves it empty, fails the test as
        // well.
        EXPECT_EQ(retryFetch(), std::optional<bool>(false)) << body.constData();
        EXPECT_FALSE(manager.retrievalModel().has_value()) << "the file is not read on a retry";
        EXPECT_EQ(*KPRetrievalManager::retrievalModelFromPlist(), stored);
    }

    ASSERT_TRUE(standIn().reset());
    EXPECT_EQ(retryFetch(), std::optional<bool>(true));
    EXPECT_TRUE(manager.hasConditions());
    // Success replaces the stored group in the file too, so memory and file hold the same model.
    EXPECT_EQ(*KPRetrievalManager::retrievalModelFromPlist(), *manager.retrievalModel());
}

}  // namespace
