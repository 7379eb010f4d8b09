// The catalogue's records: what each reply shape becomes, item kinds kept or dropped,
// the text, integer and flag rules, the shelf's kept groups, which replies read into
// records the home page can show, the records handed from the worker that read them,
// and the column and topic pages.

#include "catalogue/KPColumnModel.h"
#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPSectionModel.h"
#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPAlbumModel.h"
#include "common/KPSpecialTopicDetailsModel.h"
#include "service/KPReplyRecords.h"
#include "service/KPVariantList.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// The check is an EXPECT because a function that returns a value cannot use ASSERT. A mistyped
// literal therefore fails the test but still yields an empty object, and later checks may fail as
// a consequence of that first one.
QJsonObject parse(const char* json)
{
    // fromJson expects UTF-8, so the Chinese titles in the literals rely on the compiler emitting
    // narrow strings in that encoding.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

// "A" for an album, "T" for a topic, "?" for anything else.
QString kinds(const QVariantList& items)
{
    // One letter is added per item, unknown ones included, so a single string comparison checks
    // the number, the order and the kind of the items at once. An empty list gives an empty
    // string.
    QString out;
    for (const QVariant& item : items)
        out += KPVariantList::is<KPAlbumModel>(item) ? QLatin1Char('A')
             : KPVariantList::is<KPSpecialTopicModel>(item) ? QLatin1Char('T')
                                                              : QLatin1Char('?');
    return out;
}

// Six entries go in and two come out. An item stays only if its type reads as 1 or 3, so type 2, a
// missing type, a bare number and null are dropped. A type sent as the text "1" counts like the
// number.
TEST(KPSectionModelTest, ContentsKeepAlbumsAndTopicsInOrder)
{
    const KPSectionModel section(parse(R"({"section_id": 12, "name": "热播推荐", "gid": "201",
        "contents": [{"type": 2, "name": "直播"}, {"type": "1", "album_id": "1001", "name": "长河落日"},
                     {"name": "无类型"}, {"type": 3, "topic_id": 301, "topic_name": "暑期档"}, 7, null]})"));
    EXPECT_EQ(section.section_id, QStringLiteral("12"));
    EXPECT_EQ(kinds(section.contents), QStringLiteral("AT"));
    EXPECT_EQ(KPVariantList::as<KPAlbumModel>(section.contents.at(0))->name, QStringLiteral("长河落日"));
    // The topic sits at index 1 here, not at its index 3 in the reply, because dropped entries
    // leave no gap behind.
    const auto* topic = KPVariantList::as<KPSpecialTopicModel>(section.contents.at(1));
    EXPECT_EQ(topic->topic_id, QStringLiteral("301"));
    EXPECT_EQ(topic->type, 3);
    // Asking for the wrong kind yields a null pointer, not a converted record, so callers can use
    // the cast itself as the test of kind.
    EXPECT_EQ(KPVariantList::as<KPAlbumModel>(section.contents.at(1)), nullptr);
}

// These are the forgiving rules of the constructor, which replaces what it cannot read with a
// default. KPRecommendModel::read is stricter: it refuses a whole reply over a template such as
// "x" or a flag such as "maybe".
TEST(KPSectionModelTest, TemplateAndFlagRules)
{
    struct Case {
        const char* json;
        int templateType;
        bool hasMore;
    };
    // An integer text may have leading space and trailing letters, so " 4x" gives 4, while null or
    // a missing key gives 0. For the flag, "1", "true" and "YES" are true as texts, and "0",
    // "false", an empty text, null and a missing key are false.
    const Case cases[] = {
        {R"({"template_type": "3", "has_more": "1"})", 3, true},
        {R"({"template_type": 3, "has_more": "true"})", 3, true},
        {R"({"template_type": null, "has_more": "YES"})", 0, true},
        {R"({"template_type": " 4x", "has_more": true})", 4, true},
        {R"({"has_more": "0"})", 0, false},
        {R"({"has_more": "false"})", 0, false},
        {R"({"has_more": false})", 0, false},
        {R"({"has_more": ""})", 0, false},
        {R"({"has_more": null})", 0, false},
    };
    for (const Case& c : cases) {
        const KPSectionModel section(parse(c.json));
        EXPECT_EQ(section.template_type, c.templateType) << c.json;
        EXPECT_EQ(section.has_more, c.hasMore) << c.json;
    }
}

// The filter stays a raw JSON value and is not turned into a record, so its keys can differ from
// one section to the next without a change to the model.
TEST(KPSectionModelTest, FilterConditionIsKeptAsSent)
{
    const KPSectionModel withFilter(parse(R"({"more_type": 3, "filter_condition": {"category": 5}})"));
    EXPECT_EQ(withFilter.more_type, 3);
    EXPECT_EQ(withFilter.filterDic.toObject().value(QStringLiteral("category")).toInt(), 5);
    const KPSectionModel without(parse(R"({"more_url": null})"));
    // Undefined, not null or an empty object, marks a filter that was not sent, so the two
    // situations can be told apart later.
    EXPECT_TRUE(without.filterDic.isUndefined());
    EXPECT_EQ(without.more_url, QStringLiteral(""));
    // Qt treats a null string and an empty one as equal, so the comparison above would pass for
    // both. This line pins down that a JSON null becomes an empty string that is not null.
    EXPECT_FALSE(without.more_url.isNull());
}

// The constructor separates a reply whose data is no object, which leaves the optional empty, from
// one whose data is an object without usable sections, which gives an empty list. It ignores the
// status: the reply with status 500 still yields its two named sections and loses only the number
// 3 between them.
TEST(KPRecommendModelTest, SectionsByShapeOfData)
{
    struct Case {
        const char* json;
        int sections;  // -1: none at all
    };
    const Case cases[] = {
        {R"({"status": 200})", -1},
        {R"({"status": 200, "data": null})", -1},
        {R"({"status": 200, "data": [1, 2]})", -1},
        {R"({"status": 200, "data": {}})", 0},
        {R"({"status": 200, "data": {"sections": []}})", 0},
        {R"({"status": 200, "data": {"sections": {"name": "x"}}})", 0},
        {R"({"status": 500, "data": {"sections": [{"name": "a"}, 3, {"name": "b"}]}})", 2},
    };
    for (const Case& c : cases) {
        const KPRecommendModel model(parse(c.json));
        EXPECT_EQ(model.sectionArray.has_value(), c.sections >= 0) << c.json;
        // The check above does not stop the test when it fails, so this guard keeps the size from
        // being read out of an empty optional.
        if (model.sectionArray) {
            EXPECT_EQ(model.sectionArray->size(), c.sections) << c.json;
        }
    }
}

// A reply with ALBUM and TOPIC standing for a sound album and topic of a home section.
QJsonValue channelReply(const char* json)
{
    // The markers are replaced as plain text before parsing, and the replacement is
    // case-sensitive, so keys such as album_id are untouched. A case must not use ALBUM or TOPIC
    // in capitals for anything else.
    QString text = QString::fromUtf8(json);
    // The album has both a poster and a banner picture, so the same marker is sound in a poster
    // row and in a banner. A case that needs a flawed album has to spell it out.
    text.replace(QLatin1String("ALBUM"), QLatin1String(R"({"type": 1, "album_id": "1001", "name": "长河落日",
                     "vert_image_240x330": "http://p.example/v.jpg", "focus_image": "https://p.example/f.jpg"})"));
    text.replace(QLatin1String("TOPIC"), QLatin1String(R"({"type": 3, "topic_id": 301, "topic_name": "暑期档",
                     "horz_image": "http://p.example/h.jpg", "focus_image": "http://p.example/f.jpg"})"));
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    EXPECT_FALSE(document.isNull()) << json;
    // The value is returned as a general JSON value because read and isUsableReply take one, which
    // also lets a case pass a reply whose outermost level is a list.
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Two questions are asked of each reply: whether read turns it into records at all, and whether it
// is good enough to be stored. In the table every stored reply is also sound, but a banner alone
// or an empty channel is sound without being stored.
TEST(KPRecommendModelTest, OnlyARegularChannelReadsIntoRecordsAndOnlyOneWithRowsIsStored)
{
    struct Case {
        const char* name;
        const char* json;
        // True when read is expected to return records, even if those records hold no section.
        bool sound;
        // True when isUsableReply is expected to accept the reply, which takes at least one row
        // besides a banner.
        bool stored;
    };
    // Refusals come in two sorts. A value of the wrong JSON kind or a text that is no number, as
    // in a score of "高", refuses the whole reply even beside a sound album. An item or row that
    // merely lacks something is left out, and the reply is refused only if it sent rows and none
    // but a banner remains. So one section of {} is refused while an empty list of sections is
    // sound.
    const Case cases[] = {
        {"every template", R"({"status": 200, "data": {"sections": [
            {"template_type": 1, "contents": [TOPIC, ALBUM]}, {"template_type": 2, "name": "专题", "contents": [TOPIC]},
            {"template_type": "3", "name": "热播", "contents": [ALBUM, {"type": 2}]},
            {"template_type": 4, "name": "排行", "contents": [ALBUM]}, {"template_type": 7, "name": "更多"},
            null]}})",
         true, true},
        {"a title given as a number", R"({"status": 200, "data": {"sections": [{"template_type": 7, "name": 12}]}})",
         true, true},
        {"a picture left out", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "热播",
            "contents": [{"type": 1, "album_id": 7, "name": "x", "vert_image_240x330": ""}]}]}})",
         true, true},
        {"a banner alone", R"({"status": 200, "data": {"sections": [{"template_type": 1, "contents": [ALBUM]}]}})",
         true, false},
        {"no sections", R"({"status": 200, "data": {"sections": []}})", true, false},
        {"null sections", R"({"status": 200, "data": {"sections": null}})", true, false},
        {"data without sections", R"({"status": 200, "data": {}})", true, false},
        {"an error envelope", R"({"status": 500, "statusText": "busy", "data": {"sections": [
            {"template_type": 7, "name": "a"}]}})",
         false, false},
        {"no data", R"({"status": 200})", false, false},
        {"data as a list", R"({"status": 200, "data": [1, 2]})", false, false},
        {"sections as a text", R"({"status": 200, "data": {"sections": "many"}})", false, false},
        {"sections as an object", R"({"status": 200, "data": {"sections": {"template_type": 7}}})", false, false},
        {"an empty section", R"({"status": 200, "data": {"sections": [{}]}})", false, false},
        {"a number among sections", R"({"status": 200, "data": {"sections": [1, {"template_type": 7, "name": "a"}]}})",
         false, false},
        {"no template", R"({"status": 200, "data": {"sections": [{"name": "热播", "contents": [ALBUM]}]}})", false,
         false},
        {"a template that is no number", R"({"status": 200, "data": {"sections": [{"template_type": "x",
            "name": "热播", "contents": [ALBUM]}]}})",
         false, false},
        {"the shelf's template", R"({"status": 200, "data": {"sections": [{"template_type": 5, "name": "我的片单",
            "contents": [ALBUM]}]}})",
         false, false},
        {"a plain row without its title", R"({"status": 200, "data": {"sections": [{"template_type": 7}]}})", false,
         false},
        {"posters without contents", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a"}]}})",
         false, false},
        {"posters of unknown kinds only", R"({"status": 200, "data": {"sections": [{"template_type": 3,
            "name": "a", "contents": [{"type": 2}]}]}})",
         false, false},
        {"contents as a text", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a",
            "contents": "x"}]}})",
         false, false},
        {"a number among contents", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a",
            "contents": [7, ALBUM]}]}})",
         false, false},
        {"a topic among posters", R"({"status": 200, "data": {"sections": [{"template_type": 4, "name": "a",
            "contents": [ALBUM, TOPIC]}]}})",
         true, true},
        {"an album among topics", R"({"status": 200, "data": {"sections": [{"template_type": 2, "name": "a",
            "contents": [TOPIC, ALBUM]}]}})",
         true, true},
        {"an album without its id", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a",
            "contents": [{"type": 1, "name": "x"}]}]}})",
         false, false},
        {"an album without its title", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a",
            "contents": [{"type": 1, "album_id": "1001", "name": null}]}]}})",
         false, false},
        {"a topic without its id", R"({"status": 200, "data": {"sections": [{"template_type": 2, "name": "a",
            "contents": [{"type": 3, "topic_name": "x"}]}]}})",
         false, false},
        {"a poster that is no address", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a",
            "contents": [{"type": 1, "album_id": 7, "name": "x", "vert_image_240x330": "ftp://p.example/v.jpg"}]}]}})",
         false, false},
        {"a banner picture that is no address", R"({"status": 200, "data": {"sections": [{"template_type": 1,
            "contents": [{"type": 3, "topic_id": 1, "topic_name": "x", "focus_image": 12}]}, {"template_type": 7,
            "name": "a"}]}})",
         true, true},
        {"a banner left and its row not", R"({"status": 200, "data": {"sections": [{"template_type": 1,
            "contents": [ALBUM]}, {"template_type": 3, "name": "热播", "contents": [{"type": 1, "name": "x"}]}]}})",
         false, false},
        {"a template as a flag", R"({"status": 200, "data": {"sections": [{"template_type": true, "name": "a"}]}})",
         false, false},
        {"a more link that is no number", R"({"status": 200, "data": {"sections": [{"template_type": 7, "name": "a",
            "has_more": 1, "more_type": "web"}]}})",
         false, false},
        {"a flag that is no truth word", R"({"status": 200, "data": {"sections": [{"template_type": 7, "name": "a",
            "has_more": "maybe"}]}})",
         false, false},
        {"a title as a list", R"({"status": 200, "data": {"sections": [{"template_type": 7, "name": ["a"]}]}})", false,
         false},
        {"a title as a flag", R"({"status": 200, "data": {"sections": [{"template_type": 7, "name": true}]}})", false,
         false},
        {"an album id as an object", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a",
            "contents": [ALBUM, {"type": 1, "album_id": {"id": 7}, "name": "x"}]}]}})",
         false, false},
        {"a score as decimal text", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a",
            "contents": [{"type": 1, "album_id": "7", "name": "x", "imdb_score": " 7.5"}]}]}})",
         true, true},
        {"a score that is no number", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a",
            "contents": [ALBUM, {"type": 1, "album_id": "7", "name": "x", "imdb_score": "高"}]}]}})",
         false, false},
        {"an album id that is no number", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a",
            "contents": [ALBUM, {"type": 1, "album_id": "七", "name": "x"}]}]}})",
         false, false},
        {"an item kind that is no number", R"({"status": 200, "data": {"sections": [{"template_type": 3,
            "name": "a", "contents": [ALBUM, {"type": "album"}]}]}})",
         false, false},
        {"a topic picture as a list", R"({"status": 200, "data": {"sections": [{"template_type": 2, "name": "a",
            "contents": [TOPIC, {"type": 3, "topic_id": 2, "topic_name": "y", "horz_image": []}]}]}})",
         false, false},
        {"texts turned into numbers", R"({"status": 200, "statusText": 12, "data": {"sections": [{"section_id": 12,
            "name": 12, "template_type": 3, "gid": 12, "more_url": 12, "contents": [{"type": 1, "album_id": 12,
            "name": 12, "vert_image_240x330": 12, "focus_image": 12}]}]}})",
         false, false},
        {"a filter link without its filter", R"({"status": 200, "data": {"sections": [{"template_type": 7,
            "name": "a", "has_more": 1, "more_type": 3, "filter_condition": "area"}]}})",
         false, false},
        {"a filter link with its filter", R"({"status": 200, "data": {"sections": [{"template_type": 7,
            "name": "a", "has_more": 1, "more_type": 3, "filter_condition": {"area": 1}}]}})",
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls below get the same parsed value, so a difference between them comes from
        // their rules and not from the input.
        const QJsonValue reply = channelReply(c.json);
        const std::optional<KPRecommendModel> model = KPRecommendModel::read(reply);
        EXPECT_EQ(model.has_value(), c.sound);
        EXPECT_EQ(KPRecommendModel::isUsableReply(reply), c.stored);
        // For an accepted reply the list of sections must be present, even when data was sent
        // without one, because the lines below dereference it directly.
        if (model) {
            // The records are those the constructor makes, less what the page cannot show.
            const QList<KPSectionModel> made =
                KPRecommendModel(reply.toObject()).sectionArray.value_or(QList<KPSectionModel>());
            // Reading may drop sections but never add any, so the constructor's count is an upper
            // limit. The first case reaches it with five, and a reply with a flawed banner beside
            // a plain row falls below it.
            EXPECT_LE(model->sectionArray->size(), made.size());
            for (const KPSectionModel& section : *model->sectionArray)
                EXPECT_TRUE(section.isSound()) << section.name.toStdString();
        }
    }
    // This reads the first entry of the table by its index, so "every template" has to stay first.
    // It sends six sections, the last of them null, and keeps five.
    const std::optional<KPRecommendModel> page = KPRecommendModel::read(channelReply(cases[0].json));
    ASSERT_TRUE(page.has_value());
    // The checks below index into the list, so a wrong size has to end the test here instead of
    // reading past the end.
    ASSERT_EQ(page->sectionArray->size(), 5);
    // A banner holds topics and albums side by side in the order sent.
    EXPECT_EQ(kinds(page->sectionArray->at(0).contents), QStringLiteral("TA"));
    // The third section sent an album and an item of type 2, and the unknown kind disappears
    // without costing the row or the reply.
    EXPECT_EQ(kinds(page->sectionArray->at(2).contents), QStringLiteral("A"));
}

// What the page shows of a channel with imperfect rows: an item its row cannot show is
// left out of it, a row left with nothing to show is left out, the rest is shown.
TEST(KPRecommendModelTest, ItemsAndRowsThePageCannotShowAreLeftOut)
{
    struct Case {
        const char* name;
        const char* json;
        const char* rows;  // each kept section: its template, title and item kinds
    };
    // Each reply here has at least one sound row besides a banner, so all are accepted and only
    // the remains differ. Picture texts starting with "ftp:", "data:" or "file:" cost the item its
    // place, whereas a picture left empty does not. In the expected text a section without a title
    // shows two spaces, as in "1  TA", and one without items ends in a space.
    const Case cases[] = {
        {"a poster without its id", R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "热播",
            "contents": [ALBUM, {"type": 1, "name": "无编号", "vert_image_240x330": "http://p.example/1.jpg"}, ALBUM]},
            {"template_type": 7, "name": "更多"}]}})",
         "3 热播 AA|7 更多 "},
        {"a poster without its title or picture", R"({"status": 200, "data": {"sections": [{"template_type": 4,
            "name": "排行", "contents": [{"type": 1, "album_id": 8}, ALBUM, {"type": 1, "album_id": 9, "name": "y",
            "vert_image_240x330": "data:x"}]}]}})",
         "4 排行 A"},
        {"a topic row whose topics are all imperfect", R"({"status": 200, "data": {"sections": [{"template_type": 2,
            "name": "专题", "contents": [{"type": 3, "topic_name": "x"}, {"type": 3, "topic_id": 4}]},
            {"template_type": 3, "name": "热播", "contents": [ALBUM]}]}})",
         "3 热播 A"},
        {"a banner item without its picture address", R"({"status": 200, "data": {"sections": [{"template_type": 1,
            "contents": [TOPIC, {"type": 1, "album_id": 5, "name": "z", "focus_image": "file:///etc/passwd"}, ALBUM]},
            {"template_type": 3, "name": "热播", "contents": [ALBUM]}]}})",
         "1  TA|3 热播 A"},
        {"rows the page does not draw", R"({"status": 200, "data": {"sections": [{"name": "无模板"},
            {"template_type": 5, "name": "我的片单", "contents": [ALBUM]}, {"template_type": 7},
            {"template_type": 3, "name": "空"}, {"template_type": 3, "name": "热播", "contents": [ALBUM]}]}})",
         "3 热播 A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonValue reply = channelReply(c.json);
        const std::optional<KPRecommendModel> model = KPRecommendModel::read(reply);
        // The loop below dereferences the records, so the test has to stop here if read refused
        // the reply.
        ASSERT_TRUE(model.has_value());
        EXPECT_TRUE(KPRecommendModel::isUsableReply(reply));
        // Joining the rows into one text checks which sections survive, their order, their titles
        // and their items in a single comparison, and a failure prints the whole page as it was
        // read.
        QStringList rows;
        for (const KPSectionModel& section : *model->sectionArray)
            rows.append(
                QStringLiteral("%1 %2 %3").arg(section.template_type).arg(section.name, kinds(section.contents)));
        EXPECT_EQ(rows.join(QLatin1Char('|')), QString::fromUtf8(c.rows));
    }
}

// The store is filled on one thread and emptied on another. The callable from admission reads the
// reply, keeps the records and answers whether the reply may be stored; take then hands over those
// records once, and reads its own argument only when nothing was offered before.
TEST(KPReplyRecordsTest, TheBlockTakesTheRecordsTheWorkerReadAndReadsOnlyRepliesItWasNotOffered)
{
    // The store gets its two rules from outside: how to read a reply, and which records may
    // replace a stored page. Here the second is hasRows, which a lone banner does not meet.
    const KPReplyRecords<KPRecommendModel> records(&KPRecommendModel::read,
                                                   [](const KPRecommendModel& page) { return page.hasRows(); });
    // The two replies differ only in their title. Passing the second one to take shows where the
    // records came from: "A" can only be the worker's reading, "B" only a fresh one.
    const QJsonValue stored =
        channelReply(R"({"status": 200, "data": {"sections": [{"template_type": 7, "name": "A"}]}})");
    const QJsonValue other =
        channelReply(R"({"status": 200, "data": {"sections": [{"template_type": 7, "name": "B"}]}})");
    // A refused page, a page without sections and an empty list all give a null string, so a
    // comparison with a real title fails plainly instead of dereferencing nothing.
    auto titleOf = [](const std::optional<KPRecommendModel>& page) {
        return page && page->sectionArray && !page->sectionArray->isEmpty() ? page->sectionArray->first().name
                                                                            : QString();
    };

    bool admitted = false;
    // The callable is made and run on the worker. The flag is an ordinary bool shared by
    // reference, so it may be read only after join, which also guarantees that the records are in
    // place before take is called.
    std::thread worker([&] { admitted = records.admission()(stored); });
    worker.join();
    EXPECT_TRUE(admitted);
    // What the worker read, not a second reading of what the block got.
    EXPECT_EQ(titleOf(records.take(other)), QStringLiteral("A"));
    // A reply the worker never saw (read back from the cache) is read when taken.
    EXPECT_EQ(titleOf(records.take(other)), QStringLiteral("B"));

    // Records that are sound but may not replace the stored page are still handed over;
    // unsound ones are not.
    const QJsonValue banner = channelReply(R"({"status": 200, "data": {"sections": [{"template_type": 1,
        "contents": [ALBUM]}]}})");
    // The answer is false because a banner alone has no rows, yet the records were read and are
    // kept for the next take.
    std::thread bannerWorker([&] { admitted = records.admission()(banner); });
    bannerWorker.join();
    EXPECT_FALSE(admitted);
    const std::optional<KPRecommendModel> taken = records.take(other);
    ASSERT_TRUE(taken.has_value());
    // Template 1 proves that these are the banner's records, since the reply passed to take has a
    // section of template 7.
    EXPECT_EQ(taken->sectionArray->first().template_type, 1);
    const QJsonValue broken = channelReply(R"({"status": 200, "data": {"sections": [{}]}})");
    std::thread brokenWorker([&] { admitted = records.admission()(broken); });
    brokenWorker.join();
    EXPECT_FALSE(admitted);
    // An offered reply that could not be read still counts as offered. Take returns nothing here
    // and does not fall back to its argument, which is sound and would have given a value.
    EXPECT_FALSE(records.take(other).has_value());
}

// Unlike a channel, a shelf with nothing on it is a proper answer that can be stored, so the same
// expectation serves for read and for isUsableReply.
TEST(KPMyMovieListModelTest, OnlyARegularShelfReadsIntoRecords)
{
    struct Case {
        const char* name;
        const char* json;
        bool sound;
        // The number of groups kept. It is compared only when records come back, so the 0 in the
        // refused cases has no effect.
        int groups;
    };
    // A group counts once its total is at least 1, even if no films came with it. A group with a
    // total of 0 is left out before its films are looked at, so wrong types inside it do no harm.
    // A film lacking its id or name is skipped, and a group sent with films but left with none is
    // dropped; if no group then remains, the reply is refused. The status must read as exactly
    // 200, so 201 fails and the text "200" passes.
    const Case cases[] = {
        {"a shelf", R"({"status": 200, "data": {"history": {"total": 1, "content": [null, {"aid": "1003",
            "name": "星海远航", "vert_image_240x330": "https://p.example/v.jpg"}]},
            "pend": {"total": 0, "content": "x"}, "recommend": null}})",
         true, 1},
        {"numbers as texts", R"({"status": "200", "data": {"pend": {"total": "2", "content": [{"aid": 1004,
            "name": 2046}]}}})",
         true, 1},
        {"a group without its films", R"({"status": 200, "data": {"pend": {"total": 3}}})", true, 1},
        {"no groups", R"({"status": 200, "data": {"history": {"total": 0}}})", true, 0},
        {"a refusal", R"({"status": 401, "statusText": "请先登录"})", false, 0},
        {"another normal status", R"({"status": 201, "data": {}})", false, 0},
        {"data as a list", R"({"status": 200, "data": [1, 2]})", false, 0},
        {"data as a text", R"({"status": 200, "data": "none"})", false, 0},
        {"a group as a list", R"({"status": 200, "data": {"history": [{"aid": "1"}]}})", false, 0},
        {"films as an object", R"({"status": 200, "data": {"history": {"total": 1, "content": {"aid": "1"}}}})", false,
         0},
        {"a number among films", R"({"status": 200, "data": {"history": {"total": 2, "content": [3,
            {"aid": "1", "name": "x"}]}}})",
         false, 0},
        {"a film without its album id", R"({"status": 200, "data": {"history": {"total": 1,
            "content": [{"name": "x"}]}}})",
         false, 0},
        {"a film without its name", R"({"status": 200, "data": {"history": {"total": 1,
            "content": [{"aid": "1"}]}}})",
         false, 0},
        {"texts turned into numbers", R"({"status": 200, "statusText": 12, "data": {"history": {"total": 3,
            "content": [{"aid": 12, "vid": 12, "name": 12, "vert_image_240x330": 12, "ver_big_pic": 12}]}}})",
         false, 0},
        {"a film without its id among others", R"({"status": 200, "data": {"history": {"total": 3, "content": [
            {"aid": "1", "name": "x"}, {"name": "无编号"}, {"aid": "2", "name": "y"}]}}})",
         true, 1},
        {"a group of imperfect films beside a sound one", R"({"status": 200, "data": {"history": {"total": 2,
            "content": [{"aid": "1"}, {"aid": "2", "name": "y", "vert_image_240x330": "ftp://p.example/v.jpg"}]},
            "pend": {"total": 1, "content": [{"aid": "3", "name": "z"}]}}})",
         true, 1},
        {"a count that is no number", R"({"status": 200, "data": {"history": {"total": "two", "content": [
            {"aid": "1", "name": "x"}]}}})",
         false, 0},
        {"a count as a flag", R"({"status": 200, "data": {"history": {"total": true, "content": [
            {"aid": "1", "name": "x"}]}}})",
         false, 0},
        {"a score as a list", R"({"status": 200, "data": {"history": {"total": 1, "content": [
            {"aid": "1", "name": "x", "imdb_score": [7.5]}]}}})",
         false, 0},
        {"a score that is no number", R"({"status": 200, "data": {"history": {"total": 1, "content": [
            {"aid": "1", "name": "x", "imdb_score": "高分"}]}}})",
         false, 0},
        {"an episode no one reads that is no number", R"({"status": 200, "data": {"history": {"total": 1,
            "content": [{"aid": "1", "name": "x", "episode_now": "第二集"}]}}})",
         true, 1},
        {"an album id as a flag", R"({"status": 200, "data": {"history": {"total": 1, "content": [
            {"aid": true, "name": "x"}]}}})",
         false, 0},
        {"a name as a list", R"({"status": 200, "data": {"history": {"total": 1, "content": [
            {"aid": "1", "name": ["x"]}]}}})",
         false, 0},
        {"a poster as an object", R"({"status": 200, "data": {"pend": {"total": 1, "content": [
            {"aid": "1", "name": "x", "vert_image_240x330": {}}]}}})",
         false, 0},
        {"a status that is no number", R"({"status": "ok", "data": {"history": {"total": 0}}})", false, 0},
        {"a wrong type in a film of a group it leaves out", R"({"status": 200, "data": {"pend": {"total": 0,
            "content": [{"aid": [], "name": {}}]}}})",
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonValue reply = parse(c.json);
        const std::optional<KPMyMovieListModel> shelf = KPMyMovieListModel::read(reply);
        EXPECT_EQ(shelf.has_value(), c.sound);
        EXPECT_EQ(KPMyMovieListModel::isUsableReply(reply), c.sound);
        if (shelf) {
            EXPECT_EQ(shelf->myMoviesDic.value_or(KPMyMoviesDic()).size(), c.groups);
        }
    }
    // What is kept is the films the shelf shows, in order.
    auto read = [&](const char* name) {
        // The case is looked up by the text of its name, and the result is dereferenced without a
        // check, so the names passed below must match the table letter for letter.
        const Case* c = std::find_if(std::begin(cases), std::end(cases),
                                     [name](const Case& each) { return QByteArray(each.name) == name; });
        return KPMyMovieListModel::read(parse(c->json));
    };
    const std::optional<KPMyMovieListModel> shelf = read("a film without its id among others");
    ASSERT_TRUE(shelf.has_value());
    ASSERT_NE(shelf->group(QStringLiteral("history")), nullptr);
    QStringList ids;
    for (const KPMyMovieModel& film : *shelf->group(QStringLiteral("history")))
        ids.append(film.aid);
    // The middle film has no id and is skipped, and the other two close up in the order they were
    // sent.
    EXPECT_EQ(ids, QStringList({"1", "2"}));
    const std::optional<KPMyMovieListModel> beside = read("a group of imperfect films beside a sound one");
    ASSERT_TRUE(beside.has_value());
    // One film of this group has no name and the other has a picture that is not a web address, so
    // nothing is left and the group is gone altogether. Looking it up gives a null pointer, not an
    // empty list.
    EXPECT_EQ(beside->group(QStringLiteral("history")), nullptr);
    ASSERT_NE(beside->group(QStringLiteral("pend")), nullptr);
    EXPECT_EQ(beside->group(QStringLiteral("pend"))->size(), 1);
}

// This goes through the constructor, which keeps films that have an id but no name. The same films
// would be skipped by read.
TEST(KPMyMovieListModelTest, KeepsGroupsCountedAtLeastOnceInShelfOrder)
{
    const KPMyMovieListModel shelf(parse(R"({"status": 200, "data": {
        "recommend": {"total": "2", "content": [{"aid": 1}, {"aid": 2}]},
        "history": {"total": 0, "content": [{"aid": 9}]},
        "pend": {"total": 3}}})"));
    ASSERT_TRUE(shelf.myMoviesDic.has_value());
    // The history group is dropped for its total of 0 although it carries a film, and the text "2"
    // counts as a number for the recommend group.
    ASSERT_EQ(shelf.myMoviesDic->size(), 2);
    // The groups come out in the shelf's own order: pend precedes recommend although the reply
    // names recommend first.
    EXPECT_EQ(shelf.myMoviesDic->at(0).key, QStringLiteral("pend"));
    EXPECT_TRUE(shelf.myMoviesDic->at(0).films.isEmpty());
    EXPECT_EQ(shelf.myMoviesDic->at(1).key, QStringLiteral("recommend"));
    EXPECT_EQ(shelf.myMoviesDic->at(1).films.at(1).aid, QStringLiteral("2"));
    EXPECT_EQ(shelf.group(QStringLiteral("history")), nullptr);
    // The reply carries neither a template nor a title for the shelf, so the model sets both
    // itself. Channel pages leave out sections of template 5.
    EXPECT_EQ(shelf.template_type, 5);
    EXPECT_EQ(shelf.name, QStringLiteral("我的片单"));

    // A refused request leaves everything at its defaults, so a template of 0 and a null name tell
    // it apart from a shelf that was really read.
    const KPMyMovieListModel none(parse(R"({"status": 401, "statusText": "请先登录"})"));
    EXPECT_FALSE(none.myMoviesDic.has_value());
    EXPECT_EQ(none.template_type, 0);
    EXPECT_TRUE(none.name.isNull());
}

TEST(KPMyMovieModelTest, FieldRules)
{
    // Each value here arrives in a form other than the field's own or at the edge of its range: an
    // id as a number, an episode as a text, and a count too large for an int.
    const KPMyMovieModel film(parse(R"({"aid": 1003, "name": "星海远航", "imdb_score": 7.5,
        "episode_now": "12", "episode_count": 99999999999, "expire_time": 4102444800000})"));
    EXPECT_EQ(film.aid, QStringLiteral("1003"));
    EXPECT_EQ(film.imdb_score, QStringLiteral("7.5"));
    EXPECT_EQ(film.episode_now, 12);
    // 99999999999 does not fit in 32 bits and is held at the largest int instead of wrapping round
    // to an unrelated number.
    EXPECT_EQ(film.episode_count, 2147483647);
    // A timestamp in milliseconds keeps every digit.
    EXPECT_EQ(film.expire_time, Q_INT64_C(4102444800000));
    // A whole number becomes text without a decimal part, so 8 gives "8" and not "8.0".
    EXPECT_EQ(KPMyMovieModel(parse(R"({"imdb_score": 8})")).imdb_score, QStringLiteral("8"));
    EXPECT_EQ(KPMyMovieModel(parse(R"({"imdb_score": null})")).imdb_score, QStringLiteral(""));
}

// The model takes its items from results whenever that key is present, even if it is empty or no
// list, and turns to contents only when results is absent.
TEST(KPColumnModelTest, ResultsOrContents)
{
    struct Case {
        const char* json;
        const char* kinds;
    };
    // Columns sort items differently from home sections: type 3 becomes a topic and any other
    // object becomes an album, including type 2 and one without a type. Only entries that are not
    // objects, such as "x", are dropped.
    const Case cases[] = {
        {R"({"count": 45, "next": "", "results": []})", ""},
        {R"({"results": [], "contents": [{"type": 1}]})", ""},
        {R"({"contents": [{"type": 3}, {"type": 1}, {"type": 2}]})", "TAA"},
        {R"({"results": [{"type": "3"}, {"name": "无类型"}, "x"]})", "TA"},
        {R"({"results": {"type": 3}})", ""},
        {R"({})", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kinds(KPColumnModel(parse(c.json)).results), QString::fromLatin1(c.kinds)) << c.json;

    const KPColumnModel page(parse(R"({"count": 45, "next": null})"));
    EXPECT_EQ(page.count, 45);
    // A null next reads as an empty text, the same as when the reply sends an empty one.
    EXPECT_EQ(page.next, QStringLiteral(""));
}

TEST(KPSpecialTopicDetailsModelTest, TopicPage)
{
    // The page's id arrives as a number and is kept as text in tid. Albums sent as a single object
    // are not wrapped into a list of one but give an empty list, and create_time stays null
    // although the reply carries a value for it.
    const KPSpecialTopicDetailsModel topic(parse(R"({"id": 77, "name": "高分悬疑", "create_time": "2014-01-01",
        "albums": {"album_id": "1"}})"));
    EXPECT_EQ(topic.tid, QStringLiteral("77"));
    EXPECT_TRUE(topic.albums.isEmpty());
    EXPECT_TRUE(topic.create_time.isNull());

    const KPSpecialTopicDetailsModel full(parse(R"({"id": "302", "background_image_640x360": "http://h/p.jpg",
        "albums": [{"album_id": "1026", "type": 3}, {"album_id": "1002"}]})"));
    // Both entries are kept as albums, even the one marked as type 3, because this list is not
    // sorted by kind as the contents of a section are.
    ASSERT_EQ(full.albums.size(), 2);
    EXPECT_EQ(full.albums.at(0).album_id, QStringLiteral("1026"));
    EXPECT_EQ(full.background_image_640x360, QStringLiteral("http://h/p.jpg"));
}

// The comparison is about identity, not content. Copying a Qt list shares its storage until one
// side changes, and these lists are const, so nothing here can separate the copy from its source.
// The third list holds the same kind of item but was built on its own and does not count as the
// same.
TEST(KPVariantListTest, SameListMeansTheVeryList)
{
    const QVariantList a{KPVariantList::item(KPSpecialTopicModel())};
    const QVariantList copy = a;
    const QVariantList equal{KPVariantList::item(KPSpecialTopicModel())};
    EXPECT_TRUE(KPVariantList::isSameList(a, copy));
    EXPECT_FALSE(KPVariantList::isSameList(a, equal));
}

}  // namespace
