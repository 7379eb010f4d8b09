/*
 * Checks how catalogue replies turn into the player's models, by asking the service for an album
 * or a single video and building KPVideoListModel or KPVideoPlayModel from the reply's data
 * object. The fetch helper makes the asynchronous GET a blocking call, and hands back an empty
 * optional when the request fails or the reply's status is not normal. The test relies on that to
 * tell a refused id from an answer with little in it.
 */
#include "common/KPVideoListModel.h"
#include "common/KPVideoPlayModel.h"
#include "tests/player/PlayerFixture.h"

#include "service/KPAFDataSource.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class KPVideoRepliesTest : public testsupport::PlayerFixture {
protected:
    // The "data" of a catalogue reply.
    static std::optional<QJsonObject> fetch(const QString& url)
    {
        auto client = KPAFDataSource::manager();
        std::optional<QJsonObject> data;
        // Kept apart from data, because a refused reply also ends the wait while leaving data
        // empty.
        bool done = false;
        client->GET(
            url,
            [&](platform::RequestOperation*, const QJsonValue& reply) {
                if (KPAFDataSource::statusIsNormal(reply))
                    data = KPJson::object(reply.toObject(), QLatin1StringView("data"));
                done = true;
            },
            [&](platform::RequestOperation*, const platform::Error&) { done = true; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        return data;
    }
};

TEST_F(KPVideoRepliesTest, EveryAlbumListsItsFeaturesAndTrailer)
{
    struct Case {
        const char* aid;
        int features;
        const char* firstVid;
    };
    for (const Case& c : {Case{"1001", 1, "100101"}, Case{"1030", 1, "103001"}, Case{"1032", 36, "103201"},
                          Case{"1044", 24, "104401"}}) {
        const auto data = fetch(KPProxyProtocol::albumWithVideo(QString::fromLatin1(c.aid), true));
        ASSERT_TRUE(data) << c.aid;
        const KPVideoListModel list(*data);
        ASSERT_EQ(list.video.size(), c.features) << c.aid;
        ASSERT_EQ(list.trailer_video.size(), 1) << c.aid;
        const KPVideoPlayModel& first = list.video.first();
        EXPECT_EQ(first.vid, QString::fromLatin1(c.firstVid));
        EXPECT_EQ(first.aid, QString::fromLatin1(c.aid));
        EXPECT_FALSE(first.is_trailer);
        EXPECT_TRUE(list.trailer_video.first().is_trailer);
        EXPECT_TRUE(first.playUrl(QStringLiteral("high")).endsWith(QLatin1String("/media/clip.m3u8")));
        EXPECT_GE(first.definitionArray.size(), 2);
    }
    const auto noTrailers = fetch(KPProxyProtocol::albumWithVideo(QStringLiteral("1001"), false));
    ASSERT_TRUE(noTrailers);
    // With the flag false, album 1001, which lists one trailer above, has to come back with none.
    EXPECT_TRUE(KPVideoListModel(*noTrailers).trailer_video.isEmpty());

    const auto detail = fetch(KPProxyProtocol::videoDetailWithId(QStringLiteral("103207")));
    ASSERT_TRUE(detail);
    const KPVideoPlayModel episode(*detail);
    EXPECT_EQ(episode.aid, QStringLiteral("1032"));
    EXPECT_EQ(episode.name, QStringLiteral("第7集"));
    // For id 999 the optional itself has to be empty, not an object without fields.
    EXPECT_FALSE(fetch(KPProxyProtocol::videoDetailWithId(QStringLiteral("999"))));
}

}  // namespace
