// The catalogue's records: what each reply shape becomes, item kinds kept or dropped,
// the text, integer and flag rules, the shelf's kept groups, and the column and topic
// pages.

#include "catalogue/KPColumnModel.h"
#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPSectionModel.h"
#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPAlbumModel.h"
#include "common/KPSpecialTopicDetailsModel.h"
#include "service/KPVariantList.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject parse(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

// "A" for an album, "T" for a topic, "?" for anything else.
QString kinds(const QVariantList& items)
{
    QString out;
    for (const QVariant& item : items)
        out += KPVariantList::is<KPAlbumModel>(item) ? QLatin1Char('A')
             : KPVariantList::is<KPSpecialTopicModel>(item) ? QLatin1Char('T')
                                                              : QLatin1Char('?');
    return out;
}

TEST(KPSectionModelTest, ContentsKeepAlbumsAndTopicsInOrder)
{
    const KPSectionModel section(parse(R"({"section_id": 12, "name": "热播推荐", "gid": "201",
        "contents": [{"type": 2, "name": "直播"}, {"type": "1", "album_id": "1001", "name": "长河落日"},
                     {"name": "无类型"}, {"type": 3, "topic_id": 301, "topic_name": "暑期档"}, 7, null]})"));
    EXPECT_EQ(section.section_id, QStringLiteral("12"));
    EXPECT_EQ(kinds(section.contents), QStringLiteral("AT"));
    EXPECT_EQ(KPVariantList::as<KPAlbumModel>(section.contents.at(0))->name, QStringLiteral("长河落日"));
    const auto* topic = KPVariantList::as<KPSpecialTopicModel>(section.contents.at(1));
    EXPECT_EQ(topic->topic_id, QStringLiteral("301"));
    EXPECT_EQ(topic->type, 3);
    EXPECT_EQ(KPVariantList::as<KPAlbumModel>(section.contents.at(1)), nullptr);
}

TEST(KPSectionModelTest, TemplateAndFlagRules)
{
    struct Case {
        const char* json;
        int templateType;
        bool hasMore;
    };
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

TEST(KPSectionModelTest, FilterConditionIsKeptAsSent)
{
    const KPSectionModel withFilter(parse(R"({"more_type": 3, "filter_condition": {"category": 5}})"));
    EXPECT_EQ(withFilter.more_type, 3);
    EXPECT_EQ(withFilter.filterDic.toObject().value(QStringLiteral("category")).toInt(), 5);
    const KPSectionModel without(parse(R"({"more_url": null})"));
    EXPECT_TRUE(without.filterDic.isUndefined());
    EXPECT_EQ(without.more_url, QStringLiteral(""));
    EXPECT_FALSE(without.more_url.isNull());
}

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
        if (model.sectionArray) {
            EXPECT_EQ(model.sectionArray->size(), c.sections) << c.json;
        }
    }
}

TEST(KPMyMovieListModelTest, KeepsGroupsCountedAtLeastOnceInShelfOrder)
{
    const KPMyMovieListModel shelf(parse(R"({"status": 200, "data": {
        "recommend": {"total": "2", "content": [{"aid": 1}, {"aid": 2}]},
        "history": {"total": 0, "content": [{"aid": 9}]},
        "pend": {"total": 3}}})"));
    ASSERT_TRUE(shelf.myMoviesDic.has_value());
    ASSERT_EQ(shelf.myMoviesDic->size(), 2);
    EXPECT_EQ(shelf.myMoviesDic->at(0).key, QStringLiteral("pend"));
    EXPECT_TRUE(shelf.myMoviesDic->at(0).films.isEmpty());
    EXPECT_EQ(shelf.myMoviesDic->at(1).key, QStringLiteral("recommend"));
    EXPECT_EQ(shelf.myMoviesDic->at(1).films.at(1).aid, QStringLiteral("2"));
    EXPECT_EQ(shelf.group(QStringLiteral("history")), nullptr);
    EXPECT_EQ(shelf.template_type, 5);
    EXPECT_EQ(shelf.name, QStringLiteral("我的片单"));

    const KPMyMovieListModel none(parse(R"({"status": 401, "statusText": "请先登录"})"));
    EXPECT_FALSE(none.myMoviesDic.has_value());
    EXPECT_EQ(none.template_type, 0);
    EXPECT_TRUE(none.name.isNull());
}

TEST(KPMyMovieModelTest, FieldRules)
{
    const KPMyMovieModel film(parse(R"({"aid": 1003, "name": "星海远航", "imdb_score": 7.5,
        "episode_now": "12", "episode_count": 99999999999, "expire_time": 4102444800000})"));
    EXPECT_EQ(film.aid, QStringLiteral("1003"));
    EXPECT_EQ(film.imdb_score, QStringLiteral("7.5"));
    EXPECT_EQ(film.episode_now, 12);
    EXPECT_EQ(film.episode_count, 2147483647);
    // A timestamp in milliseconds keeps every digit.
    EXPECT_EQ(film.expire_time, Q_INT64_C(4102444800000));
    EXPECT_EQ(KPMyMovieModel(parse(R"({"imdb_score": 8})")).imdb_score, QStringLiteral("8"));
    EXPECT_EQ(KPMyMovieModel(parse(R"({"imdb_score": null})")).imdb_score, QStringLiteral(""));
}

TEST(KPColumnModelTest, ResultsOrContents)
{
    struct Case {
        const char* json;
        const char* kinds;
    };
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
    EXPECT_EQ(page.next, QStringLiteral(""));
}

TEST(KPSpecialTopicDetailsModelTest, TopicPage)
{
    const KPSpecialTopicDetailsModel topic(parse(R"({"id": 77, "name": "高分悬疑", "create_time": "2014-01-01",
        "albums": {"album_id": "1"}})"));
    EXPECT_EQ(topic.tid, QStringLiteral("77"));
    EXPECT_TRUE(topic.albums.isEmpty());
    EXPECT_TRUE(topic.create_time.isNull());

    const KPSpecialTopicDetailsModel full(parse(R"({"id": "302", "background_image_640x360": "http://h/p.jpg",
        "albums": [{"album_id": "1026", "type": 3}, {"album_id": "1002"}]})"));
    ASSERT_EQ(full.albums.size(), 2);
    EXPECT_EQ(full.albums.at(0).album_id, QStringLiteral("1026"));
    EXPECT_EQ(full.background_image_640x360, QStringLiteral("http://h/p.jpg"));
}

TEST(KPVariantListTest, SameListMeansTheVeryList)
{
    const QVariantList a{KPVariantList::item(KPSpecialTopicModel())};
    const QVariantList copy = a;
    const QVariantList equal{KPVariantList::item(KPSpecialTopicModel())};
    EXPECT_TRUE(KPVariantList::isSameList(a, copy));
    EXPECT_FALSE(KPVariantList::isSameList(a, equal));
}

}  // namespace
