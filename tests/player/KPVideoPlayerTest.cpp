/*
 * Drives the video player screen from request to exit against a local test service and its media.
 * A test builds a record with film() or asks KPRouter for one, presents the player, waits with
 * pump() until a state is reached, and then reads the views, the saved watching records and the
 * service's request counts. Timers are moved by platform::Clock::advance(), so delays are checked
 * from both sides of their limit. The last two tests start this same program as a child process,
 * stop it with a signal and inspect the files it left.
 */
#include "album/KPAlbumControl.h"
#include "album/KPAlbumViewController.h"
#include "player/KPDefinitionMenu.h"
#include "player/KPPlayerBottomView.h"
#include "player/KPPlayerLayerView.h"
#include "player/KPPlayerLoadingView.h"
#include "player/KPPlayerSwipeProgressView.h"
#include "player/KPPlayerTitleView.h"
#include "player/KPSloganLoadingView.h"
#include "player/KPVideoPlayerViewController.h"
#include "service/KPAppSetting.h"
#include "service/KPUserDataSource.h"
#include "service/KPUtility.h"
#include "service/KPWatchingRecordManager.h"
#include "tests/player/PlayerFixture.h"
#include "ui/KPRouter.h"

#include "platform/analytics/Analytics.h"
#include "platform/application/ApplicationLifecycle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/foundation/Services.h"
#include "platform/media/AudioRoute.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/QueuePlayer.h"
#include "platform/media/SystemVolume.h"
#include "platform/net/ReachabilityManager.h"
#include "platform/net/ResponseCache.h"
#include "platform/ui/Application.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using Player = KPVideoPlayerViewController;

// Shared base of the player tests: a presenter already on show, a record that can be played, and
// readers for the state the tests compare.
class KPVideoPlayerTest : public testsupport::PlayerFixture {
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp() only returns from that function; the wrapper
        // also ends this one, so showPresenter() does not run on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(PlayerFixture::SetUp());
        showPresenter();
    }

    // The free film 1003 (every account may play it) with streams of the stand-in's
    // media: "normal" MP4, "high" the stream given.
    static KPVideoPlayModel film(const QString& high = QStringLiteral("clip.m3u8"), bool trailer = false)
    {
        // Feature and trailer differ in vid and flag but share the album and both streams. "high"
        // is second in the list, so its definition index is 1, and it is the stream the player
        // opens with; that is why the stream under test is passed for it.
        return KPVideoPlayModel(QJsonObject{
            {"album_id", "1003"},
            {"vid", trailer ? "100300" : "100301"},
            {"name", "春风十里"},
            {"is_trailer", trailer ? 1 : 0},
            {"version_map_name", QJsonArray{QJsonObject{{"normal", "标清"}}, QJsonObject{{"high", "高清"}}}},
            {"play_urls", QJsonObject{{"normal", media(QStringLiteral("clip.mp4"))}, {"high", media(high)}}}});
    }

    static Player* visible() { return Player::visiblePlayer(); }
    static platform::QueuePlayer* queue(Player* p) { return p->playerView()->queuePlayer(); }
    // Without a queue the position is NaN. Comparisons such as > or < with NaN are false, so a
    // wait simply goes on and an expectation fails instead of reading through a null pointer.
    static double position(Player* p)
    {
        return queue(p) ? queue(p)->currentTime().seconds() : std::nan("");
    }
    // A player on show that plays past at seconds.
    Player* playing(const KPVideoPlayModel& record, double at = 0.3)
    {
        // Waits in two steps, first for the screen (a feature's rights check takes a request) and
        // then for the position to pass the given second. On failure it records the reason and
        // returns null, so callers have to ASSERT on the result before using it.
        Player::presentPlayerViewController(presenter(), record);
        EXPECT_TRUE(pump([] { return visible() != nullptr; }));
        Player* p = visible();
        if (!p)
            return nullptr;
        if (!pump([&] { return p->playerView()->isPlaying() && position(p) > at; })) {
            ADD_FAILURE() << "stream did not play";
            return nullptr;
        }
        return p;
    }
    // Gives the text of the tip only while it is shown. An empty result therefore means no screen,
    // no tip yet, or a hidden one, which lets a wait poll it from the start.
    static QString tipOn(KPViewController* screen)
    {
        platform::ProgressHUD* hud = screen ? screen->alertMessageHUD() : nullptr;
        return hud && hud->isShown() ? hud->detailsLabelText() : QString();
    }
    static bool loading(KPViewController* screen)
    {
        platform::ProgressHUD* hud = screen->loadingProgressHUD();
        return hud && hud->isShown();
    }
    // Looks only at album 1003 and returns the first entry with the vid. An empty optional means
    // that nothing was saved for it.
    static std::optional<KPWatchingRecordModel> saved(const QString& vid = QStringLiteral("100301"))
    {
        for (const KPWatchingRecordModel& r : KPWatchingRecordManager::shareInstance().watchingArray()) {
            if (r.aid == QLatin1String("1003") && r.vid == vid)
                return r;
        }
        return std::nullopt;
    }
    QSizeF windowSize() const { return window()->bounds().size(); }
};

TEST_F(KPVideoPlayerTest, StreamUrlsCarryTheFixedQuery)
{
    KPVideoPlayModel record = film();
    // The ampersand in the key shows that it is escaped: "k&1" has to arrive as k%261, or it would
    // split the query in two.
    record.permissionKey = QStringLiteral("k&1");
    // This URL already has a query, so the player's own parameters have to follow with "&" where
    // the others begin with "?".
    record.playUrlDic.insert(QStringLiteral("super"), QStringLiteral("http://cdn.example/v.m3u8?token=9"));
    struct Case {
        QString code;
        bool trailer;
        QString expected;
    };
    const QString high = media(QStringLiteral("clip.m3u8"));
    const Case cases[] = {
        {"high", false, high + "?mkey=k%261&pt=3&prod=film&pg=1&cv=3.1.0&qd=102&ca=3"},
        {"high", true, high + "?pt=3&prod=film&pg=1&cv=3.1.0&qd=102&ca=3"},
        {"super", false, "http://cdn.example/v.m3u8?token=9&mkey=k%261&pt=3&prod=film&pg=1&cv=3.1.0&qd=102&ca=3"},
        {"none", false, ""},
    };
    for (const Case& c : cases) {
        // The record keeps its permission key throughout. The "high" row with the trailer flag set
        // shows that the flag alone leaves mkey out of the URL, and the unknown code "none" gives
        // an empty URL.
        record.is_trailer = c.trailer;
        EXPECT_EQ(Player::streamUrl(record, c.code), c.expected) << c.code.toStdString();
    }
}

TEST_F(KPVideoPlayerTest, TrailersOpenAtOnceAndFeaturesAfterTheRightsCheck)
{
    // A trailer: no request, the window turns for it and back after it.
    Player::presentPlayerViewController(presenter(), film(QStringLiteral("clip.m3u8"), true));
    // There is no pump() before this: a trailer's player has to be on show when the present call
    // returns.
    ASSERT_NE(visible(), nullptr);
    EXPECT_EQ(windowSize(), QSizeF(568, 320));
    EXPECT_EQ(visible()->view()->frame(), QRectF(0, 0, 568, 320));
    EXPECT_EQ(visible()->playerView()->frame(), QRectF(0, 0, 568, 320));
    // The bottom bar sits on the lower edge of the turned window: 320 - 49 = 271.
    EXPECT_EQ(visible()->bottomView()->frame(), QRectF(0, 271, 568, 49));
    EXPECT_EQ(visible()->titleView()->frame(), QRectF(0, 0, 568, 59));
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/checkpermission")), 0);
    visible()->tapBackButton();
    EXPECT_EQ(visible(), nullptr);
    EXPECT_EQ(windowSize(), QSizeF(320, 568));

    // A feature of a film the user may not watch: the membership tip, no player.
    KPVideoPlayModel paid = film();
    // Album 1001 needs a membership, unlike 1003, so the same request is refused first and granted
    // after the sign-in below.
    paid.aid = QStringLiteral("1001");
    paid.vid = QStringLiteral("100101");
    QList<bool> outcomes;
    bool playerAtGrant = true;
    // Notes whether a player was already on show at the moment of the call, which proves the order
    // of grant and opening later on.
    auto block = [&](bool granted) {
        outcomes << granted;
        playerAtGrant = visible() != nullptr;
    };
    Player::presentPlayerViewController(presenter(), paid, block);
    EXPECT_TRUE(loading(presenter()));
    ASSERT_TRUE(pump([&] { return !outcomes.isEmpty(); }));
    EXPECT_EQ(outcomes, QList<bool>({false}));
    EXPECT_EQ(tipOn(presenter()), QStringLiteral("请先开通会员后观看正片"));
    EXPECT_FALSE(loading(presenter()));
    EXPECT_EQ(visible(), nullptr);

    // A member: the key is granted before the player opens, and leads the query.
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + 86400000;
    // The membership ends 86400000 ms from now, one day ahead, so it cannot run out during the
    // test.
    signIn(QStringLiteral("13900000001"), QJsonArray{QJsonObject{{"id", 3}, {"time", end}, {"expire_in", 1}}});
    outcomes.clear();
    Player::presentPlayerViewController(presenter(), paid, block);
    ASSERT_TRUE(pump([&] { return visible() != nullptr; }));
    EXPECT_EQ(outcomes, QList<bool>({true}));
    // The block runs with the grant while no player is visible yet; a caller can rely on that
    // order.
    EXPECT_FALSE(playerAtGrant);
    const QString url = visible()->playerView()->currentPlayURL();
    EXPECT_TRUE(url.startsWith(media(QStringLiteral("clip.m3u8")) + QStringLiteral("?mkey=")));
    // The key from the reply has to end up in the player's own record as well as in the URL; the
    // next check compares the two.
    EXPECT_FALSE(visible()->videoModel().permissionKey.isEmpty());
    EXPECT_TRUE(url.contains(QStringLiteral("mkey=") + visible()->videoModel().permissionKey + QLatin1Char('&')));
    visible()->tapBackButton();

    // A refusal in the envelope: its text, and the overlay goes.
    control(QStringLiteral("player"), QStringLiteral("fault"),
            {{"path", "film/checkpermission"}, {"status", 500}, {"statusText", "服务繁忙，请稍后再试"}});
    outcomes.clear();
    Player::presentPlayerViewController(presenter(), paid, block);
    ASSERT_TRUE(pump([&] { return !outcomes.isEmpty(); }));
    EXPECT_EQ(outcomes, QList<bool>({false}));
    EXPECT_EQ(tipOn(presenter()), QStringLiteral("服务繁忙，请稍后再试"));
    EXPECT_FALSE(loading(presenter()));

    // The review stage asks the store's review-stage path with the device's store passport.
    auto info = std::make_shared<KPUserInfo>(*KPUser::shareInstance().userInfo());
    // The change is made on a copy of the user info, which is then set as a whole, so the object
    // held before stays as it was.
    info->passport_sandbox = QStringLiteral("sandbox-7");
    KPUser::shareInstance().setUserInfo(info);
    KPUser::shareInstance().setIsReviewStage(true);
    outcomes.clear();
    Player::presentPlayerViewController(presenter(), paid, block);
    ASSERT_TRUE(pump([&] { return !outcomes.isEmpty(); }));
    // The last request to this path has to exist and carry passport_sandbox, not the passport of
    // the signed-in account.
    const QJsonObject sandbox = standIn().lastRequest(QStringLiteral("/api/film/sandbox/checkpermission"));
    EXPECT_EQ(sandbox.value("params").toObject().value("passport").toString(), QStringLiteral("sandbox-7"));
}

// Every way a rights check can fail is told in a tip (the service's words where it sent
// some, else the error model's text) and opens no player, also for a film the account
// has played before: no check is ever answered from a stored reply.
TEST_F(KPVideoPlayerTest, AFailedRightsCheckIsToldAndOpensNoPlayer)
{
    signIn(QStringLiteral("13900000003"));
    const QString path = QStringLiteral("/api/film/checkpermission");
    // Plays the film successfully once, so that a granted reply for exactly this request has been
    // seen. If it had been stored, the failing cases below could be answered from it and open a
    // player.
    Player* p = playing(film());
    ASSERT_NE(p, nullptr);
    p->tapBackButton();
    platform::ResponseCache::shared().flush();
    EXPECT_FALSE(
        platform::ResponseCache::shared().cachedResponse(testsupport::StandIn::urlOf(standIn().lastRequest(path))));

    const QString network = QStringLiteral("网络连接失败，请检查网络设置");
    const QString noData = QStringLiteral("服务器没有返回数据");
    const QByteArray granted = R"({"status":200,"statusText":"","data":{"mkey":"k1"}})";
    // The tip depends on where the reply breaks. Words sent by the service win; a transport or
    // parsing failure gives the network text; JSON that parses but yields no usable key gives the
    // no-data text.
    struct Case {
        const char* name;
        QJsonObject reply;
        QString tip;
    } const cases[] = {
        {"HTTP 500",
         {{"status", 500}, {"type", "text/html"}, {"body", "<html>500</html>"}},
         QStringLiteral("请求的地址不存在")},
        {"a refusal in a reply of HTTP 200",
         {{"body", R"({"status":403,"statusText":"该影片暂不能播放"})"}},
         QStringLiteral("该影片暂不能播放")},
        {"a refusal without words", {{"body", R"({"status":500})"}}, noData},
        {"not JSON", {{"body", "<html>ok</html>"}}, network},
        {"a wrong content type", {{"type", "text/html"}, {"body", QString::fromLatin1(granted)}}, network},
        {"an empty body", {{"body", ""}}, noData},
        {"cut short", {{"drop", true}}, network},
        {"corrupt gzip", {{"encoding", "gzip"}, {"body", QString::fromLatin1(granted)}}, network},
        {"data that is a list", {{"body", R"({"status":200,"data":["k1"]})"}}, noData},
        {"a key that is an object", {{"body", R"({"status":200,"data":{"mkey":{"k":1}}})"}}, noData},
        {"a list of one object", {{"body", "[{}]"}}, noData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(standIn().replaceReply(path, c.reply));
        QList<bool> outcomes;
        Player::presentPlayerViewController(presenter(), film(), [&](bool ok) { outcomes << ok; });
        ASSERT_TRUE(pump([&] { return !outcomes.isEmpty(); }));
        // The tip may come a moment after the block: wait for it rather than for a time.
        pump([&] { return !tipOn(presenter()).isEmpty(); });
        // The tip is read before the settle, which then leaves time for a second call of the block
        // or a late player to show up in the checks below.
        const QString tip = tipOn(presenter());
        settle(100);
        EXPECT_EQ(outcomes, QList<bool>({false}));
        EXPECT_EQ(tip, c.tip);
        EXPECT_FALSE(loading(presenter()));
        EXPECT_EQ(visible(), nullptr);
        // A tip left on show would be taken for the next case's answer, since the wait above ends
        // at the first text that is not empty.
        if (platform::ProgressHUD* hud = presenter()->alertMessageHUD())
            hud->hide(false);
    }

    // The same film plays again once the service answers.
    p = playing(film());
    // A failure in playing() has already been reported there; this stops the test before the null
    // pointer is used.
    ASSERT_NE(p, nullptr);
    p->tapBackButton();
}

TEST_F(KPVideoPlayerTest, AlbumAndVideoIdsFetchTheirRecordFirst)
{
    KPRouter::playAlbum(presenter(), QStringLiteral("1003"));
    ASSERT_TRUE(pump([] { return visible() != nullptr; }));
    EXPECT_EQ(visible()->videoModel().vid, QStringLiteral("100301"));
    EXPECT_EQ(visible()->titleView()->title(), visible()->videoModel().name);
    EXPECT_FALSE(visible()->videoModel().name.isEmpty());
    bool closed = false;
    // The callback has to come before closePlayer() returns, as the check right after it does not
    // wait.
    KPRouter::closePlayer([&] { closed = true; });
    EXPECT_TRUE(closed);
    EXPECT_EQ(visible(), nullptr);

    KPRouter::playVideo(presenter(), QStringLiteral("103200"));  // a trailer
    ASSERT_TRUE(pump([] { return visible() != nullptr; }));
    EXPECT_TRUE(visible()->videoModel().is_trailer);
    // The count covers the whole test so far: one check for the album's feature and none added by
    // the trailer.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/checkpermission")), 1);
    KPRouter::closePlayer({});

    control(QStringLiteral("player"), QStringLiteral("fault"),
            {{"path", "album/video"}, {"status", 503}, {"statusText", "目录维护中"}});
    KPRouter::playAlbum(presenter(), QStringLiteral("1001"));
    ASSERT_TRUE(pump([&] { return !tipOn(presenter()).isEmpty(); }));
    EXPECT_EQ(tipOn(presenter()), QStringLiteral("目录维护中"));
    // Hiding the first tip matters, because the next wait would otherwise end at once on the old
    // text.
    presenter()->alertMessageHUD()->hide(false);
    KPRouter::playVideo(presenter(), QStringLiteral("999999"));
    ASSERT_TRUE(pump([&] { return !tipOn(presenter()).isEmpty(); }));
    EXPECT_EQ(tipOn(presenter()), QStringLiteral("视频不存在"));
    EXPECT_FALSE(loading(presenter()));
    EXPECT_EQ(visible(), nullptr);
    // Playing by album and closing are noted as the first two routes, in the order they were
    // asked.
    const QStringList routes{KPRouter::trace().at(0).route, KPRouter::trace().at(1).route};
    EXPECT_EQ(routes, QStringList({"play", "closePlayer"}));
}

TEST_F(KPVideoPlayerTest, RepliesNoRecordCanComeFromAreToldAndCheckNoRights)
{
    // The first feature of 1003 as the stand-in serves it, with the fields given.
    auto feature = [](const QJsonObject& fields) {
        QJsonObject video{{"album_id", "1003"},
                          {"vid", "100301"},
                          {"name", "春风十里"},
                          {"version_map_name", QJsonArray{QJsonObject{{"high", "高清"}}}},
                          {"play_urls", QJsonObject{{"high", media(QStringLiteral("clip.m3u8"))}}}};
        // insert() replaces a field that is already there. A plain QJsonValue() is null, so that
        // case sends the key with a null value and does not leave it out.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            video.insert(it.key(), it.value());
        return video;
    };
    const QString unusable = QStringLiteral("视频信息加载失败，请重试");
    // Unusable data gives one common tip, whichever field is wrong. A bad trailer spoils the reply
    // even beside a sound feature, while an empty video list counts as sound data and gets a tip
    // of its own.
    struct Case {
        const char* name;
        bool byAlbum;  // else by video id
        QJsonValue data;
        QString tip;
    } const cases[] = {
        {"a feature without its id", true, QJsonObject{{"video", QJsonArray{feature({{"vid", QJsonValue()}})}}},
         unusable},
        {"a blank id", true, QJsonObject{{"video", QJsonArray{feature({{"vid", " "}})}}}, unusable},
        {"ids that are numbers", true, QJsonObject{{"video", QJsonArray{feature({{"vid", 100301}})}}}, unusable},
        {"a trailer whose id is an object", true,
         QJsonObject{{"trailer_video", QJsonArray{feature({{"vid", QJsonObject{{"id", 1}}}})}},
                     {"video", QJsonArray{feature({})}}},
         unusable},
        {"definitions that are no list", true,
         QJsonObject{{"video", QJsonArray{feature({{"version_map_name", QJsonObject{{"high", "高清"}}}})}}}, unusable},
        {"stream URLs that are a list", true,
         QJsonObject{{"video", QJsonArray{feature({{"play_urls", QJsonArray{"http://127.0.0.1:1/a.m3u8"}}})}}},
         unusable},
        {"a list that is a text", true, QJsonObject{{"video", "100301"}}, unusable},
        {"data that is a list", true, QJsonArray{feature({})}, unusable},
        {"no feature at all", true, QJsonObject{{"video", QJsonArray()}}, QStringLiteral("暂无可播放的正片")},
        {"a video whose id is a number", false, feature({{"vid", 100301}}), unusable},
        {"a video whose definitions are a text", false, feature({{"version_map_name", "high"}}), unusable},
        {"a video that is no object", false, QJsonValue(7), unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control(QStringLiteral("player"), QStringLiteral("fault"),
                {{"path", c.byAlbum ? "album/video" : "video"}, {"status", 200}, {"data", c.data}});
        // Taken afresh for each case, so the comparison at the end shows whether this case alone
        // sent a rights check.
        const int checks = standIn().requestCount(QStringLiteral("/api/film/checkpermission"));
        if (c.byAlbum)
            KPRouter::playAlbum(presenter(), QStringLiteral("1003"));
        else
            KPRouter::playVideo(presenter(), QStringLiteral("100301"));
        ASSERT_TRUE(pump([&] { return !tipOn(presenter()).isEmpty(); }));
        EXPECT_EQ(tipOn(presenter()), c.tip);
        EXPECT_FALSE(loading(presenter()));
        presenter()->alertMessageHUD()->hide(false);
        // Leaves time for a player or a rights check that comes after the tip; without it the two
        // checks below could pass too early.
        settle();
        EXPECT_EQ(visible(), nullptr);
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/checkpermission")), checks);
    }

    // A sound list of the same shape plays, both ways.
    control(QStringLiteral("player"), QStringLiteral("fault"),
            {{"path", "album/video"}, {"status", 200}, {"data", QJsonObject{{"video", QJsonArray{feature({})}}}}});
    KPRouter::playAlbum(presenter(), QStringLiteral("1003"));
    ASSERT_TRUE(pump([] { return visible() != nullptr; }));
    EXPECT_EQ(visible()->videoModel().vid, QStringLiteral("100301"));
    KPRouter::closePlayer({});
    control(QStringLiteral("player"), QStringLiteral("fault"),
            {{"path", "video"}, {"status", 200}, {"data", feature({})}});
    KPRouter::playVideo(presenter(), QStringLiteral("100301"));
    ASSERT_TRUE(pump([] { return visible() != nullptr; }));
    KPRouter::closePlayer({});
}

TEST_F(KPVideoPlayerTest, ResumesAtTheStoredPositionAndSavesOnLeaving)
{
    signIn(QStringLiteral("13900000002"));
    KPWatchingRecordManager& store = KPWatchingRecordManager::shareInstance();
    // "4.5" has a fraction on purpose, so that the checks can tell at which second playing began.
    store.addOneRecord(KPWatchingRecordModel(QStringLiteral("1003"), QStringLiteral("100301"), QStringLiteral("4.5")));
    Player* p = playing(film());
    ASSERT_NE(p, nullptr);
    // Whole seconds of the stored text.
    EXPECT_GE(position(p), 4.0);
    // Bounds the start from above: the film was caught soon after its resume, well before the end
    // at 00:07.
    EXPECT_LT(position(p), 5.0);
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageBegin).contains("VideoPlayerView"));
    EXPECT_TRUE(p->bottomView()->playButton()->isEnabled());
    EXPECT_TRUE(pump([&] { return p->bottomView()->timeLineLabel()->text() == QStringLiteral("00:04"); }, 3000));
    EXPECT_EQ(p->bottomView()->totalTimeLabel()->text(), QStringLiteral("00:07"));

    // Read just before leaving, as there is no queue to ask once the player is gone. The tolerance
    // of 0.3 s covers what plays between this line and the save.
    const double leftAt = position(p);
    p->tapBackButton();
    EXPECT_EQ(visible(), nullptr);
    const std::optional<KPWatchingRecordModel> record = saved();
    ASSERT_TRUE(record);
    EXPECT_NEAR(record->playedTime.toDouble(), leftAt, 0.3);
    // The position is stored as text with exactly six decimals, for example 4.812000.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{6}$")).match(record->playedTime).hasMatch());
    // Saving on exit puts the film at the head of the list, where the latest record is looked for.
    EXPECT_EQ(store.watchingArray().first().vid, QStringLiteral("100301"));
    ASSERT_TRUE(pump([] { return standIn().requestCount(QStringLiteral("/api/film/history/add")) == 1; }));
    // The service gets whole seconds with the fraction cut off: a stored 4.812000 is sent as 4.
    EXPECT_EQ(forms(QStringLiteral("/api/film/history/add")).first().value("time").toString(),
              QString::number(int(record->playedTime.toDouble())));

    // Within three seconds of the end: from the start.
    store.addOneRecord(KPWatchingRecordModel(QStringLiteral("1003"), QStringLiteral("100301"), QStringLiteral("5")));
    // The clip lasts about 7 s, so a stored 5 leaves roughly 2 s, less than the three-second
    // limit. Waiting only for 0.1 s catches the position near the start.
    p = playing(film(), 0.1);
    ASSERT_NE(p, nullptr);
    EXPECT_LT(position(p), 2.0);
    p->tapBackButton();
}

// The whole way: the album page's play button, the rights check, the "high" stream
// resumed where the account left it, and back to the album page with the position
// kept and sent.
TEST_F(KPVideoPlayerTest, FromTheAlbumPageAndBack)
{
    signIn(QStringLiteral("13900000003"));
    auto* album = new KPAlbumViewController(QStringLiteral("1003"));
    presenter()->navigationController()->pushViewController(album, false);
    platform::TestDriver::layoutAll();
    // The page loads its video list by request; the play button is used only after the list has
    // arrived.
    ASSERT_TRUE(pump([&] { return album->control()->videoListModel().has_value(); }));
    // value(0) gives a default record for an empty list, so an empty reply fails in the next check
    // instead of reading out of range.
    const KPVideoPlayModel feature = album->control()->videoListModel()->video.value(0);
    ASSERT_FALSE(feature.vid.isEmpty());
    KPWatchingRecordManager& store = KPWatchingRecordManager::shareInstance();
    // The resume position is put in the store before the play button is used, since the player
    // looks for it when it opens.
    store.addOneRecord(KPWatchingRecordModel(QStringLiteral("1003"), feature.vid, QStringLiteral("3.000000")));

    album->control()->playBtnAction();
    ASSERT_TRUE(pump([] { return visible() != nullptr; }));
    Player* p = visible();
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/checkpermission")), 1);
    EXPECT_EQ(p->videoModel().vid, feature.vid);
    EXPECT_EQ(p->bottomView()->definitionButton()->currentTitle(), QStringLiteral("高清"));
    EXPECT_TRUE(p->playerView()->currentPlayURL().startsWith(media(QStringLiteral("clip.m3u8"))));
    EXPECT_EQ(windowSize(), QSizeF(568, 320));
    ASSERT_TRUE(pump([&] { return p->playerView()->isPlaying() && position(p) > 3.2; }));
    EXPECT_LT(position(p), 5.0);
    // A valid frame shows that pictures are decoded, which a moving clock alone would not prove.
    EXPECT_TRUE(queue(p)->currentVideoFrame().isValid());

    const double leftAt = position(p);
    p->tapBackButton();
    EXPECT_EQ(visible(), nullptr);
    EXPECT_EQ(windowSize(), QSizeF(320, 568));
    // Closing has to uncover the album page that was on top before, not pop it with the player.
    EXPECT_EQ(presenter()->navigationController()->topViewController(), album);
    ASSERT_FALSE(store.watchingArray().isEmpty());
    EXPECT_EQ(store.watchingArray().first().vid, feature.vid);
    EXPECT_NEAR(store.watchingArray().first().playedTime.toDouble(), leftAt, 0.3);
    ASSERT_TRUE(pump([] { return standIn().requestCount(QStringLiteral("/api/film/history/add")) == 1; }));
    EXPECT_EQ(forms(QStringLiteral("/api/film/history/add")).first().value("vid").toString(), feature.vid);
}

// The first stream of a run opens slowly (the media back end starts): the window turns for
// the player only once its stream is opening, so that it never holds the page below turned
// and cut off meanwhile.
TEST_F(KPVideoPlayerTest, TheWindowTurnsOnceTheStreamIsOpening)
{
    // The real back end, noting the window's size as each stream is made.
    struct Watching final : platform::media::Backend {
        // Null until the exchange below has returned the back end in use, which is why the
        // forwarding methods test it first.
        platform::media::Backend* real = nullptr;
        QList<QSizeF> sizes;
        platform::media::PipelinePtr makePipeline() override
        {
            // The size is taken at the moment a stream is made, before the real back end does its
            // slow work.
            sizes << platform::Window::keyWindow()->bounds().size();
            return real ? real->makePipeline() : nullptr;
        }
        std::unique_ptr<platform::media::AudioOutput> makeAudioOutput() override
        {
            return real ? real->makeAudioOutput() : nullptr;
        }
        bool hasAudioOutput() override { return real && real->hasAudioOutput(); }
        bool hasCamera() override { return false; }
        platform::media::CameraPtr makeCamera() override { return nullptr; }
    } watching;
    // The exchange installs this object and returns the previous back end, to which calls are
    // passed on.
    watching.real = platform::media::exchangeBackendForTesting(&watching);
    // Declared after watching and so run before it is destroyed: the media layer is not left
    // pointing at a dead local, even if an ASSERT ends the test early.
    const auto restore = qScopeGuard([&] { platform::media::exchangeBackendForTesting(watching.real); });

    Player::presentPlayerViewController(presenter(), film(QStringLiteral("clip.m3u8"), true));
    ASSERT_NE(visible(), nullptr);
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(watching.sizes.isEmpty());
    // Still upright at 320 x 568 whenever a stream was made; the turned size is expected only
    // after the present call has returned.
    for (const QSizeF& size : watching.sizes)
        EXPECT_EQ(size, QSizeF(320, 568));
    EXPECT_EQ(windowSize(), QSizeF(568, 320));
    visible()->tapBackButton();
    EXPECT_EQ(windowSize(), QSizeF(320, 568));
}

// A play asked again while a player is on show (a second tap on 正片播放 while the rights
// check ran, a trailer's button reached through the player sliding in) opens no second
// player over it: the one on show closes to the page below, in a window turned back.
TEST_F(KPVideoPlayerTest, APlayAskedWhileAPlayerIsOnShowOpensNoSecond)
{
    const KPVideoPlayModel feature = film();
    const KPVideoPlayModel trailer = film(QStringLiteral("clip.m3u8"), true);
    // first and second are references to the two records above, which outlive the table.
    const struct {
        const char* name;
        const KPVideoPlayModel& first;
        const KPVideoPlayModel& second;
        bool animated;
        qint64 between;  // ms of the clock between the two asks
    } cases[] = {
        {"a feature asked twice, both checks under way", feature, feature, false, 0},
        {"a feature asked twice as the first slides in", feature, feature, true, 0},
        {"a trailer while a feature's check runs", feature, trailer, false, 0},
        {"a feature while a trailer slides in", trailer, feature, true, 100},
        {"a trailer while a trailer slides in", trailer, trailer, true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Real animations keep the first player sliding in while the second ask arrives; instant
        // ones would have finished before it.
        platform::Testing::setInstantAnimations(!c.animated);
        Player::presentPlayerViewController(presenter(), c.first);
        // With 0 the second ask follows directly. With 100 it falls into the slide-in of a
        // trailer, which needs no request and so is under way already.
        platform::Clock::advance(c.between);
        Player::presentPlayerViewController(presenter(), c.second);
        // Both asks answered, and a while after.
        ASSERT_TRUE(pump([&] { return visible() != nullptr && !loading(presenter()); }));
        settle(300);
        int players = 0;
        for (platform::ViewController* screen : platform::ViewController::allViewControllers()) {
            // An exited player may still be listed until it is deleted, so only those that have
            // not exited are counted. A second one might be hidden below the first, which
            // visible() alone would not tell.
            if (auto* player = qobject_cast<Player*>(screen); player && !player->hasExited())
                ++players;
        }
        EXPECT_EQ(players, 1);
        EXPECT_EQ(visible()->presentedViewController(), nullptr);
        EXPECT_EQ(windowSize(), QSizeF(568, 320));

        visible()->tapBackButton();
        platform::NavigationController* stack = presenter()->navigationController();
        // The dismissal may be animated here, so its end is awaited before the window's size is
        // read.
        EXPECT_TRUE(pump([&] { return stack->presentedViewController() == nullptr; }, 2000));
        EXPECT_EQ(windowSize(), QSizeF(320, 568));
        EXPECT_EQ(presenter()->view()->window(), window());
        // Back to instant animations, so that the loop below closes whatever is left at once and
        // the next case starts without a player.
        platform::Testing::setInstantAnimations(true);
        while (Player* left = visible())
            left->tapBackButton();
    }
}

TEST_F(KPVideoPlayerTest, ADefinitionChangeKeepsThePosition)
{
    // Plays past 2 s first, so that a stream started from zero can be told from one that goes on.
    Player* p = playing(film(), 2.0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->selectDefinitionIndex(), 1);
    EXPECT_EQ(p->bottomView()->definitionButton()->currentTitle(), QStringLiteral("高清"));

    // Without a network the change has to be refused before anything is touched: the index stays
    // at 1 and a tip tells why.
    platform::ReachabilityManager::sharedManager().setStatus(platform::ReachabilityManager::NotReachable);
    p->changeDefinition(0);
    EXPECT_EQ(p->selectDefinitionIndex(), 1);
    EXPECT_FALSE(tipOn(p).isEmpty());
    platform::ReachabilityManager::sharedManager().setStatus(platform::ReachabilityManager::ReachableViaWiFi);

    p->changDefinitionAction();
    ASSERT_NE(p->definitionMenu(), nullptr);
    // Taken right before the switch, as the position that the new stream has to continue from.
    const double before = position(p);
    p->changeDefinition(0);
    EXPECT_EQ(p->selectDefinitionIndex(), 0);
    EXPECT_TRUE(p->playerView()->currentPlayURL().startsWith(media(QStringLiteral("clip.mp4")) + QLatin1Char('?')));
    EXPECT_EQ(p->bottomView()->definitionButton()->currentTitle(), QStringLiteral("标清"));
    // The open menu has to follow the change: the entry for index 0 takes the colour of the
    // selected one.
    EXPECT_EQ(p->definitionMenu()->buttonArray().at(0)->titleColorForState(platform::ControlStateNormal),
              QColor(195, 160, 96));
    // The URL and the button change at once, but the stream follows later. This waits until the
    // MP4 has been asked for, it plays, one item is left in the queue and loadViewingRecord() is
    // false again, so that the position read next belongs to the new stream.
    ASSERT_TRUE(pump([&] {
        return standIn().requestCount(QStringLiteral("/media/clip.mp4")) > 0 && p->playerView()->isPlaying()
            && p->playerView()->playerItems().size() == 1 && !p->playerView()->loadViewingRecord();
    }));
    ASSERT_TRUE(pump([&] { return position(p) > before; }));
    // Checked at the first moment past the old position, so a jump too far ahead would break the
    // limit of 1.5 s.
    EXPECT_LT(position(p), before + 1.5);
    p->tapBackButton();
}

TEST_F(KPVideoPlayerTest, TheEndSavesAndCloses)
{
    Player* p = playing(film(QStringLiteral("clip.mp4")));
    ASSERT_NE(p, nullptr);
    // The three calls follow a real drag of the slider. 0.85 of the 8 s clip is 6.8 s, so only a
    // little over a second is left to play before the end.
    p->beginDragging();
    p->progressDidChanged(0.85);
    p->endDragging();
    ASSERT_TRUE(pump([] { return visible() == nullptr; }));
    const std::optional<KPWatchingRecordModel> record = saved();
    ASSERT_TRUE(record);
    // The saved position is the end of the clip, not the 6.8 s of the drag.
    EXPECT_NEAR(record->playedTime.toDouble(), 8.0, 0.2);
    EXPECT_EQ(windowSize(), QSizeF(320, 568));
}

TEST_F(KPVideoPlayerTest, AStreamThatFailsShowsItsTipAndCloses)
{
    // The order of the rows matters. They share one vid and one store, and only the last saves a
    // record; placed earlier, its record would be found by the cases after it.
    struct Case {
        QString high;
        bool played;  // it plays a while before it fails
    };
    const Case cases[] = {
        {QStringLiteral("missing.mp4"), false},
        {QStringLiteral("broken.mp4"), false},
        {QStringLiteral("truncated.mp4"), true},
    };
    for (const Case& c : cases) {
        Player::presentPlayerViewController(presenter(), film(c.high));
        ASSERT_TRUE(pump([] { return visible() != nullptr; }));
        // The player goes away by itself during this case. A QPointer turns null then, so the
        // later checks can ask for it without touching a deleted object.
        QPointer<Player> p = visible();
        ASSERT_TRUE(pump([&] { return !tipOn(p).isEmpty(); }, 15000)) << c.high.toStdString();
        EXPECT_FALSE(p->playerView()->sloganLoadingView()->isAnimating());
        // 900 ms after the tip the screen still has to be there, and 200 ms more pass the limit of
        // 1.0 s.
        platform::Clock::advance(900);
        EXPECT_FALSE(p.isNull() || p->hasExited()) << "closes only 1.0 s after the tip";
        platform::Clock::advance(200);
        EXPECT_TRUE(p.isNull() || p->hasExited());
        EXPECT_EQ(visible(), nullptr);
        // Only a stream that played leaves a position. A film that failed to open must not get a
        // record.
        EXPECT_EQ(saved().has_value(), c.played) << c.high.toStdString();
        EXPECT_EQ(windowSize(), QSizeF(320, 568));
    }

    // A record without any URL for its definition: a tip, and no stream asked for.
    KPVideoPlayModel empty = film();
    // With no URL for its code the stream address is empty, so the screen opens, tells it in a tip
    // and closes after the same 1.0 s.
    empty.playUrlDic = QJsonObject();
    Player::presentPlayerViewController(presenter(), empty);
    ASSERT_TRUE(pump([] { return visible() != nullptr; }));
    EXPECT_EQ(tipOn(visible()), QStringLiteral("该视频暂时无法播放"));
    platform::Clock::advance(1000);
    EXPECT_EQ(visible(), nullptr);
}

TEST_F(KPVideoPlayerTest, ExitRunsOnceAndTheTimersDieWithTheScreen)
{
    // A missing stream starts the delayed close that follows its tip, so a timer is pending when
    // the exits below come.
    Player::presentPlayerViewController(presenter(), film(QStringLiteral("missing.mp4")));
    ASSERT_TRUE(pump([] { return visible() != nullptr; }));
    QPointer<Player> p = visible();
    ASSERT_TRUE(pump([&] { return !tipOn(p).isEmpty(); }, 15000));
    // Opens the menu as well, whose own timer is then running when the screen is left.
    p->changDefinitionAction();
    int closed = 0;
    // Three exits in a row, two of them with a callback. Both callbacks have to run, one time
    // each, although the screen closes only once.
    KPRouter::closePlayer([&] { ++closed; });
    p->tapBackButton();
    p->exitVideoPlayer([&] { ++closed; });
    EXPECT_EQ(closed, 2);  // the first by the dismissal, the second at once
    // Runs well past the 1.0 s close that was pending, to show that it does nothing to a screen
    // already left.
    settle(3000);
    // Deferred deletions wait for an event loop; sending them by hand makes the null check below
    // independent of when that would happen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(windowSize(), QSizeF(320, 568));
    // The player keeps the screen awake while it is on show, so leaving has to give that back.
    EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());
}

TEST_F(KPVideoPlayerTest, AStallShowsTheBufferingIndicatorUntilAPause)
{
    Player* p = playing(film(QStringLiteral("stall.mp4")));
    ASSERT_NE(p, nullptr);
    // This indicator is for a stall in the middle of playing. The slogan view belongs to opening
    // and must stay still when the stream runs dry.
    KPPlayerLoadingView* indicator = p->playerView()->loadingView();
    EXPECT_FALSE(indicator->isAnimating());
    ASSERT_TRUE(pump([&] { return indicator->isAnimating(); }, 8000));
    EXPECT_FALSE(p->playerView()->sloganLoadingView()->isAnimating());
    p->pauseVideoAction();
    // A pause takes the indicator away although the stream is still short of data.
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_TRUE(indicator->isHidden());
    p->tapBackButton();
}

TEST_F(KPVideoPlayerTest, OnCellularTheUserDecidesBeforeTheStreamStarts)
{
    // The status has to be set before the player opens, since the question is asked in place of
    // starting the stream.
    platform::ReachabilityManager::sharedManager().setStatus(platform::ReachabilityManager::ReachableViaWWAN);
    KPAppSetting::setOpen3G(true);
    Player::presentPlayerViewController(presenter(), film());
    ASSERT_TRUE(pump([] { return platform::AlertView::topAlert() != nullptr; }));
    platform::AlertView* alert = platform::AlertView::topAlert();
    EXPECT_EQ(alert->title(), QStringLiteral("流量提醒"));
    EXPECT_EQ(alert->tag(), Player::kCellularAlertTag);
    // Gives a stream that starts in spite of the open question time to reach the service.
    settle(500);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/media/clip.m3u8")), 0);
    alert->tapButtonAtIndex(0);  // "否"
    EXPECT_EQ(visible(), nullptr);
    // A refusal closes the player without a record, because nothing was played.
    EXPECT_FALSE(saved());
    settle(300);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/media/clip.m3u8")), 0);

    Player::presentPlayerViewController(presenter(), film());
    ASSERT_TRUE(pump([] { return platform::AlertView::topAlert() != nullptr; }));
    platform::AlertView::topAlert()->tapButtonAtIndex(1);  // "继续"
    Player* p = visible();
    ASSERT_TRUE(pump([&] { return p->playerView()->isPlaying(); }));
    // The count covers the test so far. One request means that the refused try sent none and the
    // accepted one did not load its stream twice.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/media/clip.m3u8")), 1);
    p->tapBackButton();

    // With the prompt switched off the stream starts at once, and once.
    KPAppSetting::setOpen3G(false);
    p = playing(film());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
    // One more than before: the stream is fetched once when no question is asked.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/media/clip.m3u8")), 2);
    p->tapBackButton();
}

TEST_F(KPVideoPlayerTest, TheApplicationGoingAwayPausesAndSaves)
{
    // Plays past 1 s so that there is a position worth keeping when the application goes away.
    Player* p = playing(film(), 1.0);
    ASSERT_NE(p, nullptr);
    platform::Application& app = platform::Application::shared();
    // Losing the active state already pauses, and the play button has to show it; the record is
    // looked for only after the step to the background.
    app.resignActive();
    EXPECT_FALSE(p->playerView()->isPlaying());
    EXPECT_FALSE(p->bottomView()->isPlaying());
    app.enterBackground();
    ASSERT_TRUE(saved());
    app.becomeActive();
    EXPECT_TRUE(pump([&] { return p->playerView()->isPlaying(); }));

    // Paused by the user, it stays paused when the application comes back.
    p->bottomView()->playButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // The button's own event is used above, so that the pause counts as the user's and not as the
    // application's.
    EXPECT_FALSE(p->playerView()->isPlaying());
    app.resignActive();
    app.becomeActive();
    // Waits a little, because a wrong restart would come after becomeActive() has returned.
    settle(300);
    EXPECT_FALSE(p->playerView()->isPlaying());
    p->tapBackButton();
}

TEST_F(KPVideoPlayerTest, BarsFadeOnTheirTimerAndTapsToggleThem)
{
    // A trailer is used because its notice label takes turns with the bars, which the checks below
    // follow.
    Player* p = playing(film(QStringLiteral("clip.m3u8"), true));
    ASSERT_NE(p, nullptr);
    auto barsShown = [&] { return !p->bottomView()->isHidden() && !p->titleView()->isHidden(); };
    p->showControlBarAutoHide();  // the timer starts again from here
    EXPECT_TRUE(barsShown());
    EXPECT_TRUE(p->labelPrompt()->isHidden());
    // 4900 ms and then 200 ms more enclose the timer's five seconds from both sides.
    platform::Clock::advance(4900);
    EXPECT_TRUE(barsShown());
    platform::Clock::advance(200);
    EXPECT_FALSE(barsShown());
    EXPECT_FALSE(p->labelPrompt()->isHidden());  // the trailer notice, while the bars are hidden
    EXPECT_TRUE(platform::Application::shared().isStatusBarHidden());
    // In the top right corner, as far in as the title bar's right-hand button.
    EXPECT_EQ(p->labelPrompt()->frame().right(), p->titleView()->airplayBtn()->frame().right());
    EXPECT_EQ(p->labelPrompt()->frame().top(), 3);

    p->videoDidTap();
    EXPECT_TRUE(barsShown());
    EXPECT_EQ(p->bottomView()->alpha(), 1.0);
    EXPECT_TRUE(p->labelPrompt()->isHidden());
    // With the film playing, a second tap hides the bars at once instead of waiting for the timer.
    p->videoDidTap();
    EXPECT_FALSE(barsShown());

    // Paused: a tap shows them and they stay.
    p->pauseVideoAction();
    p->videoDidTap();
    p->videoDidTap();
    // 12 s is more than twice the timer's five seconds, so a timer still running would have hidden
    // the bars by now.
    platform::Clock::advance(12000);
    EXPECT_TRUE(barsShown());
    p->tapBackButton();
}

TEST_F(KPVideoPlayerTest, SwipesSeekFromThePositionAndSetTheVolumeFromItsStart)
{
    Player* p = playing(film(QStringLiteral("clip.mp4")), 1.0);
    ASSERT_NE(p, nullptr);
    p->startSwipe();
    // Read right after the swipe starts, since the target is counted from the position at that
    // moment.
    const double at = position(p);
    p->swipingDirection(KPSwipeRight, 5);  // 5 / 568 of 300 s
    const double target = p->currentDuration();
    // The width of the screen stands for 300 s: 5 / 568 * 300 is about 2.64 s, so a swipe begun at
    // 1.10 aims at about 3.74. The tolerance covers what plays between the two reads.
    EXPECT_NEAR(target, at + 5.0 / 568 * 300, 0.3);
    EXPECT_FALSE(p->swipeProgressView()->isHidden());
    EXPECT_EQ(p->swipeProgressView()->currentTimeLabele()->text(), KPUtility::stringBySecond(target));
    EXPECT_EQ(p->swipeProgressView()->totalTimeLabel()->text(), QStringLiteral("/00:08"));
    p->swipedDirection(KPSwipeRight, 5);
    EXPECT_TRUE(p->swipeProgressView()->isHidden());
    // The seek goes to the next whole second. A target of 3.74 rounds up to 4, and the wait
    // accepts 3.95 and later.
    ASSERT_TRUE(pump([&] { return position(p) >= std::ceil(float(target)) - 0.05; }, 3000));

    // Backwards beyond the start: 0.
    p->startSwipe();
    // 300 / 568 * 300 is about 158 s back, far before the start, so the target has to stop at 0.
    p->swipingDirection(KPSwipeLeft, 300);
    EXPECT_EQ(p->currentDuration(), 0.0);
    p->swipingCanceled(KPSwipeLeft);

    // The volume follows the travel from the level at the swipe's start.
    platform::SystemVolume& volume = platform::SystemVolume::shared();
    volume.setVolume(0.5);
    p->startSwipe();
    // The swipe reports its whole travel each time, here 16, 22 and so on up to 100, not the step
    // since the last report.
    for (int travel = 16; travel <= 100; travel += 6)
        p->swipingDirection(KPSwipeUp, travel);
    // The result depends on the last travel alone: 0.5 + 100 / 2000 = 0.55. Adding up the 15
    // reports (870 in all) would give 0.935.
    EXPECT_NEAR(volume.volume(), 0.5 + 100.0 / 2000, 1e-9);
    p->swipedDirection(KPSwipeUp, 100);
    p->startSwipe();
    // 3000 / 2000 would take 1.5 off the level, so the volume has to stop at 0.
    p->swipingDirection(KPSwipeDown, 3000);
    EXPECT_EQ(volume.volume(), 0.0);
    p->tapBackButton();
}

TEST_F(KPVideoPlayerTest, ASwipeBeforeTheDurationIsKnownSeeksNowhere)
{
    // A trailer opens without a request, before anything of the stream is known.
    Player::presentPlayerViewController(presenter(), film(QStringLiteral("stall.m3u8"), true));
    Player* p = visible();
    ASSERT_NE(p, nullptr);
    p->startSwipe();
    // 200 / 568 * 300 would be a jump of about 106 s. With no duration known the swipe shows no
    // progress view and must leave no seek behind.
    p->swipingDirection(KPSwipeRight, 200);
    EXPECT_TRUE(p->swipeProgressView()->isHidden());
    p->swipedDirection(KPSwipeRight, 200);
    ASSERT_TRUE(pump([&] { return p->playerView()->isPlaying(); }));
    // Playing begins near the start, so the swipe was dropped and not kept for when the stream is
    // ready.
    EXPECT_LT(position(p), 2.0);
    p->tapBackButton();
}

TEST_F(KPVideoPlayerTest, TheDefinitionMenuSlidesOutFiveSecondsAfterEachSlideIn)
{
    Player* p = playing(film());
    ASSERT_NE(p, nullptr);
    p->changDefinitionAction();
    // The menu is closed further down; the guarded pointer cannot dangle after that.
    QPointer<KPDefinitionMenu> menu = p->definitionMenu();
    ASSERT_NE(menu, nullptr);
    // The menu takes the full height at the right edge: 568 - 175 = 393 is its left side.
    EXPECT_EQ(menu->frame(), QRectF(568 - 175, 0, 175, 320));
    EXPECT_EQ(menu->buttonArray().size(), 2);
    // The times from the first slide-in: closed at 2.0 s, opened again at 3.0 s, checked at 7.0 s
    // and 8.1 s. The first timer would end at 5.0 s and the second ends at 8.0 s, so a timer that
    // outlives its menu would close the second one too early.
    platform::Clock::advance(2000);
    p->videoDidTap();  // closes the menu and shows the bars
    EXPECT_EQ(p->definitionMenu(), nullptr);
    EXPECT_FALSE(p->bottomView()->isHidden());
    platform::Clock::advance(1000);
    p->changDefinitionAction();
    ASSERT_NE(p->definitionMenu(), nullptr);
    platform::Clock::advance(4000);  // past the first slide-in's five seconds
    EXPECT_NE(p->definitionMenu(), nullptr);
    platform::Clock::advance(1100);
    EXPECT_EQ(p->definitionMenu(), nullptr);
    p->tapBackButton();
}

TEST_F(KPVideoPlayerTest, AWirelessRouteShowsAPictureAndSeeksToTheStoredPositionOnce)
{
    // The stored 3 s is both the place where the film opens and the one the wireless route goes
    // back to.
    KPWatchingRecordManager::shareInstance().addOneRecord(
        KPWatchingRecordModel(QStringLiteral("1003"), QStringLiteral("100301"), QStringLiteral("3.000000")));
    Player* p = playing(film(QStringLiteral("clip.mp4")));
    ASSERT_NE(p, nullptr);
    // Drags back to the start first. The film has resumed at 3 s, and the later seek could not be
    // seen from there.
    p->beginDragging();
    p->progressDidChanged(0.0);
    p->endDragging();
    ASSERT_TRUE(pump([&] { return position(p) < 1.0; }));
    platform::AudioRoute& route = platform::AudioRoute::shared();
    // The output is set before the routes become available, so that the player finds a wireless
    // output when it is told.
    route.setFirstOutputAirPlay(true);
    route.setWirelessRoutesAvailable(true);
    EXPECT_TRUE(p->activityAirplay());
    ASSERT_NE(p->airplayActiveImageView(), nullptr);
    // The picture is centred in the turned window: (568 - 120) / 2 = 224 and (320 - 91) / 2 =
    // 114.5.
    EXPECT_EQ(p->airplayActiveImageView()->frame(), QRectF(224, 114.5, 120, 91));
    EXPECT_TRUE(platform::Application::shared().isIdleTimerDisabled());
    // 1900 ms and 200 ms more enclose a delay of 2 s between the connection and the seek.
    platform::Clock::advance(1900);
    EXPECT_LT(position(p), 2.0);
    platform::Clock::advance(200);
    ASSERT_TRUE(pump([&] { return position(p) >= 3.0; }, 3000));

    // Once per screen: connecting again does not go back.
    route.setWirelessRoutesAvailable(false);
    // Back to the start again, so that a second seek to 3 s would show in the position.
    p->progressDidChanged(0.0);
    route.setWirelessRoutesAvailable(true);
    // Passes the 2 s delay with room to spare; a seek ordered by the second connection would have
    // run by the end of the settle.
    platform::Clock::advance(2500);
    settle(300);
    EXPECT_LT(position(p), 2.0);

    route.setScreenCount(2);  // mirrored: no picture, the screen may sleep
    // The picture is taken off the screen but not deleted, so the pointer may still be asked for
    // its superview.
    EXPECT_EQ(p->airplayActiveImageView()->superview(), nullptr);
    EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());
    p->tapBackButton();
}

// The client side of KPVideoPlayerStopTest, run only as its child: a film playing past
// 3.5 s in a client that follows the signals that end it in order, then its event loop
// until one comes.
constexpr char kStopRootVariable[] = "KP_STOP_ROOT";

// Adds nothing to the fixture; its own name lets --gtest_filter pick this one test in the child.
class KPVideoPlayerStopChild : public KPVideoPlayerTest {};

// Runs the child test `name` of this program with `variables` added to its environment,
// sends it `signal` once it prints "playing at S" and waits for its end: S, and everything
// it printed.
void stopChildWhilePlaying(const char* name, const QList<std::pair<const char*, QString>>& variables, int signal,
                           QProcess& child, QByteArray& output, double& playedAt)
{
    // Starts from the parent's environment, so the child sees the same settings, and adds the
    // given variables on top.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [variable, value] : variables)
        environment.insert(QLatin1String(variable), value);
    child.setProcessEnvironment(environment);
    // Puts the child's error output into the same text, so a failure message quotes all it said.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1").arg(QLatin1String(name))});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Ends when the line has come, or when no more output arrives within 60 s or the child is
    // gone; the next check tells the two apart.
    while (!output.contains("playing at") && child.waitForReadyRead(60000))
        output += child.readAll();
    ASSERT_TRUE(output.contains("playing at")) << output.toStdString();
    // The 10 skips the words "playing at"; what follows, up to the line's end, is the second. Text
    // that is no number would give 0.
    playedAt = output.mid(output.indexOf("playing at") + 10).trimmed().split('\n').value(0).toDouble();
    ::kill(pid_t(child.processId()), signal);
    const bool ended = child.waitForFinished(30000);
    output += child.readAll();
    // A child that ignores the signal is killed before the ASSERT below leaves the function, so
    // none is left running behind the tests.
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << output.toStdString();
}

TEST_F(KPVideoPlayerStopChild, Run)
{
    // Without the variable the test would sit in exec() waiting for a signal, so an ordinary run
    // of the program skips it.
    if (qEnvironmentVariableIsEmpty(kStopRootVariable))
        GTEST_SKIP() << "runs as a child process only";
    // The root is set before the services are reset, so that those made afterwards use the
    // parent's folder.
    platform::Paths::setRoot(qEnvironmentVariable(kStopRootVariable));
    platform::Services::reset();
    KPAFDataSource::urlCacheInitialization();
    showPresenter();
    platform::ApplicationLifecycle::followSystem();
    // In place before the film starts: the signal may come as soon as the line below is printed.
    ASSERT_TRUE(platform::QuitSignals::install());
    Player* p = playing(film(), 3.5);
    ASSERT_NE(p, nullptr);
    std::printf("playing at %.3f\n", position(p));
    // Output to a pipe is buffered in blocks. Without the flush the line would stay here while the
    // parent waits for it.
    std::fflush(stdout);
    // Returns only when the application quits in order; a process ended directly by the signal
    // would not get this far.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

// SIGTERM (a desktop's log-out or shut-down) ends the client as closing its window does:
// a film 3.5 s in is resumed from there at the next start. SIGINT and SIGHUP take the
// same road (tests/app).
TEST(KPVideoPlayerStopTest, AnOrdinaryStopKeepsThePosition)
{
    const QString ownRoot = platform::Paths::root();
    // Puts back the folder of this process even after a failed ASSERT. It runs after the block
    // below has ended and removed its temporary folder.
    const auto restore = qScopeGuard([&] {
        platform::Services::reset();
        platform::Paths::setRoot(ownRoot);
    });
    {
        const int signal = SIGTERM;
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        QProcess child;
        QByteArray output;
        double playedAt = 0;
        ASSERT_NO_FATAL_FAILURE(stopChildWhilePlaying("KPVideoPlayerStopChild.Run", {{kStopRootVariable, root.path()}},
                                                      signal, child, output, playedAt));
        // A SIGTERM that nobody handles ends a process too, but Qt then reports a crash exit; the
        // normal exit shows that the client ended itself.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // A skipped child also exits with 0, but counts no passed test. This line shows that the
        // film really was played.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

        // The next start over the same folders.
        platform::Paths::setRoot(root.path());
        // Drops what this process holds in memory, so the records looked up next come from the
        // child's folder.
        platform::Services::reset();
        std::optional<double> kept;
        for (const KPWatchingRecordModel& r : KPWatchingRecordManager::shareInstance().watchingArray()) {
            if (r.aid == QLatin1String("1003") && r.vid == QLatin1String("100301"))
                kept = r.playedTime.toDouble();
        }
        ASSERT_TRUE(kept.has_value()) << output.toStdString();
        // The film ran on between the printed line and the signal, so the kept position may be
        // later than the printed one but not earlier. The clip's 8 s bound it from above.
        EXPECT_GE(*kept, playedAt);
        EXPECT_LT(*kept, 8.0);
        // Done while the temporary folder still exists, since root removes it at the end of this
        // block.
        platform::Services::reset();
    }
}

// The client side of KPVideoPlayerExitTest, run only as its child, against its parent's
// stand-in: an account signs in and plays album 1003 past 3.5 s, then its event loop runs
// until a signal ends it.
constexpr char kExitRootVariable[] = "KP_EXIT_ROOT";
// Hands the child the account that the parent has created at the service.
constexpr char kExitPassportVariable[] = "KP_EXIT_PASSPORT";

// Based on the plain test class and not on the player fixture, so Run has to build the window, the
// presenter and the sign-in by itself.
class KPVideoPlayerExitChild : public testsupport::Test {};

TEST_F(KPVideoPlayerExitChild, Run)
{
    if (qEnvironmentVariableIsEmpty(kExitRootVariable))
        GTEST_SKIP() << "runs as a child process only";
    // As in the other child, the folder comes first and the services after it, so the sign-in is
    // stored where the parent will look.
    platform::Paths::setRoot(qEnvironmentVariable(kExitRootVariable));
    platform::Services::reset();
    platform::Bundle::setInfo({QStringLiteral("3.1.0"), QStringLiteral("310"), QStringLiteral("com.varn.video"),
                               QStringLiteral("Varn Video")});
    KPAFDataSource::urlCacheInitialization();
    auto* window = new platform::Window();
    auto* presenter = new KPViewController();
    window->setRootViewController(new KPNavigationController(presenter));
    window->makeKeyAndVisible();
    // Deletes the window on each way out of the test, a failed ASSERT included.
    const auto closeWindow = qScopeGuard([window] { delete window; });
    platform::ApplicationLifecycle::followSystem();
    ASSERT_TRUE(platform::QuitSignals::install());
    auto client = KPAFDataSource::manager();
    KPUserDataSource users(client.get());
    // Empty until the service has answered, so that no answer and a refused sign-in fail in
    // different checks.
    std::optional<bool> signedIn;
    users.login({{QStringLiteral("passport"), qEnvironmentVariable(kExitPassportVariable)},
                 {QStringLiteral("pwd"), QStringLiteral("secret")}},
                [&](bool ok, const KPCallBackResult&) { signedIn = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return signedIn.has_value(); }, 10000));
    ASSERT_TRUE(*signedIn);
    KPRouter::playAlbum(presenter, QStringLiteral("1003"));
    // Gives 0 while there is no player, no queue or no playing, so the wait below just goes on
    // through the rights check and the opening.
    auto at = [] {
        Player* p = Player::visiblePlayer();
        platform::QueuePlayer* queue = p ? p->playerView()->queuePlayer() : nullptr;
        return queue && p->playerView()->isPlaying() ? queue->currentTime().seconds() : 0.0;
    };
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // Moves the test clock by 20 ms and does the layout in each turn, so that timers and
            // views go on while this waits.
            platform::Clock::advance(20);
            platform::TestDriver::layoutAll();
            return at() > 3.5;
        },
        30000));
    std::printf("playing at %.3f\n", at());
    std::fflush(stdout);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

// SIGTERM 3.5 s into a film: whatever the client sent at its exit it kept first, alike in
// both of its files, and the next start sends none of it over a position of the film the
// service has from later.
TEST(KPVideoPlayerExitTest, AStopNeverMovesTheServiceBack)
{
    const QString ownRoot = platform::Paths::root();
    const auto restore = qScopeGuard([&] {
        platform::Services::reset();
        platform::Paths::setRoot(ownRoot);
    });
    // Runs in this process and outlives the child, so the requests sent at the child's exit can
    // still be read here.
    testsupport::StandIn service;
    QString error;
    ASSERT_TRUE(service.start(&error)) << error.toStdString();
    // The JSON travels in the query of the address, so it is made compact and percent-encoded
    // first.
    auto control = [&](const QString& path, const QJsonObject& json) {
        (void)service.control("POST", QStringLiteral("/_control/account/%1?json=").arg(path)
                                          + QString::fromLatin1(QUrl::toPercentEncoding(
                                              QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)))));
    };
    const QString passport = QStringLiteral("13900000041");
    // The account has to exist before the child starts, because signing in is the first request
    // the child's test makes.
    control(QStringLiteral("accounts"), {{"passport", passport}, {"pwd", "secret"}});

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcess child;
    QByteArray output;
    double playedAt = 0;
    ASSERT_NO_FATAL_FAILURE(stopChildWhilePlaying("KPVideoPlayerExitChild.Run",
                                                  {{kExitRootVariable, root.path()}, {kExitPassportVariable, passport}},
                                                  SIGTERM, child, output, playedAt));
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    // The next start over the same folders.
    platform::Paths::setRoot(root.path());
    platform::Services::reset();
    KPAFDataSource::urlCacheInitialization();
    // Loads the user the child signed in from its folder; the next check would fail if the exit
    // had lost it.
    KPUser::shareInstance().initializeUserInfo();
    ASSERT_TRUE(KPUser::shareInstance().isLogin());
    KPWatchingRecordManager& store = KPWatchingRecordManager::shareInstance();
    // Used on both lists, the records and the ones waiting to be sent, so that the same film is
    // compared.
    auto film = [](const QList<KPWatchingRecordModel>& list) -> std::optional<KPWatchingRecordModel> {
        for (const KPWatchingRecordModel& r : list) {
            if (r.aid == QLatin1String("1003") && r.vid == QLatin1String("100301"))
                return r;
        }
        return std::nullopt;
    };
    const std::optional<KPWatchingRecordModel> kept = film(store.watchingArray());
    ASSERT_TRUE(kept.has_value()) << output.toStdString();
    EXPECT_GE(kept->playedTime.toDouble(), playedAt);
    EXPECT_LT(kept->playedTime.toDouble(), 8.0);
    // An entry need not be waiting, as the child may have delivered it before it ended. If one is
    // there, it has to equal the kept record in full.
    if (const std::optional<KPWatchingRecordModel> queued = film(store.syncAddArray())) {
        EXPECT_EQ(*queued, *kept);
    }
    const QString added = QStringLiteral("/api/film/history/add");
    // The loop may run zero times, when the exit sent nothing. Whatever was sent has to match the
    // kept record: a kept 3.912000 goes out as 3, with the same update time.
    for (const QJsonValue& request : service.requests(added)) {
        const QJsonObject form = request.toObject().value(QStringLiteral("params")).toObject();
        EXPECT_EQ(form.value(QStringLiteral("time")).toString(), QString::number(int(kept->playedTime.toDouble())));
        EXPECT_EQ(form.value(QStringLiteral("update_time")).toString(), kept->updatedAt);
    }

    // Watched again from the start elsewhere, later: the service's is the newer.
    const QString later = QString::number(kept->updatedAt.toLongLong() + 60000);
    // Gives the service a position of 2 s dated 60000 ms, one minute, after the kept one. It is
    // earlier in the film but newer in time, and time has to decide.
    control(QStringLiteral("records"), {{"passport", passport},
                                        {"catalog", 1},
                                        {"videos", QJsonArray{QJsonObject{{"aid", "1003"},
                                                                          {"vid", "100301"},
                                                                          {"episode_time_position", "2"},
                                                                          {"update_time", later}}}}});
    // Counted before the two sides are compared, so the exit's own request does not disturb the
    // check below.
    const int sent = service.requestCount(added);
    store.updateWatchingRecordsFromServer();
    // Both have to hold: the records have been fetched, and nothing of this film is waiting to be
    // sent any more.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return service.requestCount(QStringLiteral("/api/film/myrecords")) == 1 && !film(store.syncAddArray()); },
        10000));
    // Leaves time for an upload that would come after the merge; the count must not have grown.
    testsupport::spin(300);
    EXPECT_EQ(service.requestCount(added), sent);
    ASSERT_TRUE(film(store.watchingArray()).has_value());
    // The service's text is taken over as it came, "2" without decimals, in place of the later
    // position kept here.
    EXPECT_EQ(film(store.watchingArray())->playedTime, QStringLiteral("2"));
    // Lets go of the child's folder before the temporary directory is removed; the guard resets
    // once more and puts the root back.
    platform::Services::reset();
}

}  // namespace
