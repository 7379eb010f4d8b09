/*
 * Checks how service JSON becomes play records and lists of them. Each test passes literal JSON
 * through parse() into a model constructor or a static isUsable(), then compares the fields. The
 * two routes differ in strictness: a constructor accepts odd input and falls back to empty values,
 * while isUsable() gives a yes or no on the raw JSON before a model is built from it. Most tests
 * run tables of cases and stream the JSON text into the failure message, so a failing row can be
 * told from the others.
 */
#include "common/KPVideoListModel.h"
#include "common/KPVideoPlayModel.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that is no JSON object fails the test here but does not stop it: object() then gives an
// empty object, and the caller goes on with that.
QJsonObject parse(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

TEST(KPVideoPlayModelTest, ReadsEveryFieldOfAVideoObject)
{
    // The kinds are mixed on purpose: album_id and order are numbers read as text, runtime_sec is
    // text read as a number. The expected 1:02:05 is computed from 3725 seconds (3600 + 2 * 60 +
    // 5); the runtime text would have kept its leading zero.
    const KPVideoPlayModel video(parse(R"({"album_id": 123, "vid": "2002", "name": "第2集", "intro": "简介",
        "order": 2, "runtime": "01:02:05", "runtime_sec": "3725", "is_trailer": "0", "is_free": 1,
        "version_map_name": [{"normal": "标清"}, {"high": "高清"}],
        "play_urls": {"normal": "http://h/a.mp4", "high": "http://h/a.m3u8"}})"));
    EXPECT_EQ(video.aid, QStringLiteral("123"));
    EXPECT_EQ(video.vid, QStringLiteral("2002"));
    EXPECT_EQ(video.order, QStringLiteral("2"));
    EXPECT_EQ(video.runtime_sec, 3725);
    EXPECT_EQ(video.formatRuntime(), QStringLiteral("1:02:05"));
    EXPECT_FALSE(video.is_trailer);
    EXPECT_TRUE(video.is_free);
    // This has to be an ASSERT, because at(1) below is out of range on a shorter list.
    ASSERT_EQ(video.definitionArray.size(), 2);
    EXPECT_EQ(KPVideoPlayModel::definitionCode(video.definitionArray.at(1)), QStringLiteral("high"));
    EXPECT_EQ(KPVideoPlayModel::definitionName(video.definitionArray.at(1)), QStringLiteral("高清"));
    EXPECT_EQ(video.playUrl(QStringLiteral("high")), QStringLiteral("http://h/a.m3u8"));
    EXPECT_TRUE(video.permissionKey.isEmpty());
}

TEST(KPVideoPlayModelTest, FlagsAndRuntimeFollowTheTextRules)
{
    struct Case {
        const char* json;
        bool trailer;
        bool free;
        const char* runtime;
    };
    // Flags count as set for 1, true, "1", "true" and even 0.5, and as unset for 0, "0", null or a
    // missing key. Seconds may be a number or text; null, a missing key and a negative count all
    // give 0:00:00.
    const Case cases[] = {
        {R"({})", false, false, "0:00:00"},
        {R"({"is_trailer": 1, "is_free": true, "runtime_sec": 5400})", true, true, "1:30:00"},
        {R"({"is_trailer": "1", "is_free": "1", "runtime_sec": 59})", true, true, "0:00:59"},
        {R"({"is_trailer": "true", "is_free": 0.5, "runtime_sec": "0"})", true, true, "0:00:00"},
        {R"({"is_trailer": 0, "is_free": "0", "runtime_sec": null})", false, false, "0:00:00"},
        {R"({"is_trailer": null, "is_free": null, "runtime_sec": 3725})", false, false, "1:02:05"},
        {R"({"runtime_sec": 2460})", false, false, "0:41:00"},
        {R"({"runtime_sec": "5760"})", false, false, "1:36:00"},
        {R"({"runtime_sec": -30})", false, false, "0:00:00"},
    };
    for (const Case& c : cases) {
        const KPVideoPlayModel video(parse(c.json));
        EXPECT_EQ(video.is_trailer, c.trailer) << c.json;
        EXPECT_EQ(video.is_free, c.free) << c.json;
        EXPECT_EQ(video.formatRuntime(), QString::fromUtf8(c.runtime)) << c.json;
        // A missing album_id has to give an empty string that is not null; isEmpty() alone would
        // not tell the two apart.
        EXPECT_FALSE(video.aid.isNull()) << c.json;
    }
}

TEST(KPVideoPlayModelTest, DefinitionsAndUrlsOfTheWrongKindGiveEmptyValues)
{
    // The first four rows have the wrong kind of container. The last has the right containers with
    // wrong contents: text, a number, null and an empty object are dropped from the definitions,
    // and a URL that is a number reads as empty.
    const char* cases[] = {
        R"({"version_map_name": "high", "play_urls": "http://h/a.m3u8"})",
        R"({"version_map_name": {"high": "高清"}, "play_urls": ["http://h/a.m3u8"]})",
        R"({"version_map_name": 7, "play_urls": 7})",
        R"({"version_map_name": null, "play_urls": null})",
        R"({"version_map_name": ["high", 3, null, {}], "play_urls": {"high": 5}})",
    };
    for (const char* json : cases) {
        const KPVideoPlayModel video(parse(json));
        EXPECT_TRUE(video.definitionArray.isEmpty()) << json;
        EXPECT_EQ(video.playUrl(QStringLiteral("high")), QStringLiteral("")) << json;
    }
}

TEST(KPVideoListModelTest, OnlyListsOfVideosWithTheirIdsAndDefinitionsArePlayedFrom)
{
    // A missing or null list is usable, as are null definitions and URLs. A vid must be text with
    // something other than blanks in it, and one bad entry in either list spoils the whole reply.
    struct Case {
        const char* json;  // the "data" of an album-videos reply
        bool usable;
    } const cases[] = {
        {R"({"video": [{"vid": "1001"}], "trailer_video": [{"vid": "1000"}]})", true},
        {R"({"video": [], "trailer_video": null})", true},
        {R"({})", true},
        {R"({"video": [{"vid": "1", "version_map_name": [{"high": "高清"}], "play_urls": {"high": "http://h/a"}}]})",
         true},
        {R"({"video": [{"vid": "1", "version_map_name": null, "play_urls": null}]})", true},
        {R"({"video": [{"vid": 1001}]})", false},
        {R"({"video": [{"vid": 1001.5}]})", false},
        {R"({"video": [{"vid": ""}]})", false},
        {R"({"video": [{"vid": "  "}]})", false},
        {R"({"video": [{"name": "正片"}]})", false},
        {R"({"video": [{"vid": null}]})", false},
        {R"({"video": [{"vid": ["1"]}]})", false},
        {R"({"video": [{"vid": "1"}, "2"]})", false},
        {R"({"video": [{"vid": "1"}], "trailer_video": [{"vid": 2}]})", false},
        {R"({"video": {"vid": "1"}})", false},
        {R"({"video": "1"})", false},
        {R"({"video": [{"vid": "1", "version_map_name": {"high": "高清"}}]})", false},
        {R"({"video": [{"vid": "1", "version_map_name": "high"}]})", false},
        {R"({"video": [{"vid": "1", "version_map_name": 3}]})", false},
        {R"({"video": [{"vid": "1", "play_urls": ["http://h/a"]}]})", false},
        {R"({"video": [{"vid": "1", "play_urls": "http://h/a"}]})", false},
    };
    for (const Case& c : cases) {
        const QJsonObject data = parse(c.json);
        EXPECT_EQ(KPVideoListModel::isUsable(data), c.usable) << c.json;
        // A play record alone (the video-detail reply) is judged as a list's entry.
        const QJsonArray videos = data.value(QStringLiteral("video")).toArray();
        // Only a list of one entry without trailers has to share its entry's verdict. With {"vid":
        // "1"} followed by "2", the list is refused although its first entry is sound. Where video
        // is no array, toArray() gives an empty one and the row is left out here.
        if (videos.size() == 1 && !data.contains(QStringLiteral("trailer_video"))) {
            EXPECT_EQ(KPVideoPlayModel::isUsable(videos.first()), c.usable) << c.json;
        }
    }
    for (const QJsonValue& data :
         {QJsonValue(), QJsonValue(QJsonArray()), QJsonValue(QStringLiteral("video")), QJsonValue(7)}) {
        EXPECT_FALSE(KPVideoListModel::isUsable(data));
        EXPECT_FALSE(KPVideoPlayModel::isUsable(data));
    }
}

TEST(KPVideoListModelTest, KeepsBothListsInServiceOrder)
{
    // The constructor skips "junk" and keeps the order of the rest, although isUsable() would
    // refuse such a list.
    const KPVideoListModel both(parse(R"({"trailer_video": [{"vid": "3001", "is_trailer": 1}],
        "video": [{"vid": "1"}, "junk", {"vid": "2"}]})"));
    ASSERT_EQ(both.trailer_video.size(), 1);
    EXPECT_TRUE(both.trailer_video.at(0).is_trailer);
    ASSERT_EQ(both.video.size(), 2);
    EXPECT_EQ(both.video.at(0).vid, QStringLiteral("1"));
    EXPECT_EQ(both.video.at(1).vid, QStringLiteral("2"));

    // A missing, a null and an empty trailer list all have to come out as the same empty list.
    for (const char* json : {R"({"video": [{"vid": "1"}]})", R"({"trailer_video": null, "video": [{"vid": "1"}]})",
                             R"({"trailer_video": [], "video": [{"vid": "1"}]})"}) {
        const KPVideoListModel list(parse(json));
        EXPECT_TRUE(list.trailer_video.isEmpty()) << json;
        EXPECT_EQ(list.video.size(), 1) << json;
    }
}

}  // namespace
