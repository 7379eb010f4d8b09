// The album page against the stand-in: opened with an id or a record, its loading
// order and sections, its failures one by one, following, the strips' taps, the
// scroll effects, the episode memory and the page-view reports.

#include "album/KPAlbumCollectionView.h"
#include "album/KPAlbumCommonView.h"
#include "album/KPAlbumDetailsIntroView.h"
#include "album/KPAlbumDetailsTitleView.h"
#include "album/KPAlbumDetailsView.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPEpisodeBtn.h"
#include "album/KPEpisodeBtnView.h"
#include "album/KPEpisodeView.h"
#include "album/KPFollowButton.h"
#include "album/KPGridViewController.h"
#include "album/KPStagephotoCollectionView.h"
#include "album/photos/YqPhotoBrowser.h"
#include "tests/album/AlbumPageFixture.h"
#include "account/KPSharePopupMenuView.h"
#include "player/KPVideoPlayerViewController.h"
#include "ui/KPNavigationBarView.h"
#include "ui/KPStatusView.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <gtest/gtest.h>

namespace {

using albumtest::AlbumPageFixture;
using AlbumPageTest = AlbumPageFixture;

// Names for waitForSections. This small set serves the tests that need no more than the follow
// state and the stills, whether the album is a film or has episodes.
const QSet<QString> kFilmSections{QStringLiteral("follow"), QStringLiteral("stills")};
// Adds the sections that hang on the video list. "series" is not among them, so a test of an album
// with a series names it itself.
const QSet<QString> kAllSections{QStringLiteral("follow"), QStringLiteral("stills"), QStringLiteral("videos"),
                                 QStringLiteral("free"), QStringLiteral("related")};

// Keeps the route names in the order they were recorded and drops the arguments; a test that needs
// those reads the trace itself. The list goes back to the last clearing of the trace, hence the
// clearTrace calls before some taps.
QStringList routes()
{
    QStringList names;
    for (const KPRouter::Request& request : KPRouter::trace())
        names << request.route;
    return names;
}

// Follows one complete load, from the album's record to the stills, the follow state, the video
// list, the free list and the related albums, and checks the page after all of them have answered.
TEST_F(AlbumPageTest, OpenedWithAnIdLoadsTheAlbumThenItsSections)
{
    KPAlbumViewController* album = openId(QStringLiteral("1031"));
    ASSERT_TRUE(waitForSections(album, kAllSections));

    // Exactly one: loading the sections must not fetch the album a second time.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/album/1031/")), 1);
    KPAlbumDetailsView* body = album->detailsView();
    EXPECT_FALSE(body->isHidden());
    EXPECT_EQ(body->titleView()->titleLabel()->text(), QStringLiteral("繁花似锦"));
    // Buttons are counted from 0 and titled from 1, so index 39 carries "40", the last of the 40
    // episodes checked below.
    EXPECT_EQ(body->episodeView()->episodeBtnView()->buttonAt(39)->currentTitle(), QStringLiteral("40"));
    EXPECT_EQ(album->control()->photos().size(), 12);
    EXPECT_EQ(album->control()->thumbs().size(), 12);
    EXPECT_EQ(album->control()->photos().at(4).caption, QString());  // a null caption
    // Each still is held at two sizes in two lists of equal length, the large one for photos and
    // the small one for thumbs.
    EXPECT_TRUE(album->control()->photos().at(0).photoURL.contains(QLatin1String("640x1136")));
    EXPECT_TRUE(album->control()->thumbs().at(0).photoURL.contains(QLatin1String("350x350")));
    EXPECT_GT(body->stagephotoView()->frame().height(), 0);
    EXPECT_TRUE(album->navBarView()->shareBtn()->isEnabled());
    // Signed out: the follow state answers no at once and the button shows, unfollowed.
    EXPECT_FALSE(album->followBtn()->isHidden());
    EXPECT_FALSE(album->followBtn()->isSelected());
    // The videos: the runtime of the first feature, the free badge of the first
    // episode only, and the related albums of that feature.
    ASSERT_TRUE(album->control()->videoListModel().has_value());
    // A reference into the list the control holds, valid only as long as the control keeps that
    // list.
    const QList<KPVideoPlayModel>& episodes = album->control()->videoListModel()->video;
    // An assertion that stops the test, because first() and the indexing below need the episodes
    // to be there.
    ASSERT_EQ(episodes.size(), 40);
    // The running time comes from the first episode here; an album without feature videos falls
    // back on its record's own, as a later test checks.
    EXPECT_EQ(body->introView()->timeLabel()->text(), QStringLiteral("时长：") + episodes.first().formatRuntime());
    KPEpisodeBtnView* grid = body->episodeView()->episodeBtnView();
    ASSERT_TRUE(album->control()->freeListModel().has_value());
    QSet<QString> free;
    for (const KPFreeModel& entry : album->control()->freeListModel()->freeArray)
        free.insert(entry.vid);
    // With an empty set the loop below would pass with no badge shown at all, and prove nothing.
    EXPECT_FALSE(free.isEmpty());
    // Button i stands for episode i, so both ways are checked: a badge where the vid is in the
    // free list and none where it is not.
    for (int i = 0; i < episodes.size(); ++i)
        EXPECT_EQ(grid->buttonAt(i)->hasFreeBadge(), free.contains(episodes.at(i).vid)) << i;
    // The request carries the vid of the first episode, so it can go out only once the video list
    // has arrived.
    const QJsonObject related = standIn().lastRequest(QStringLiteral("/v3/album/recommend"));
    EXPECT_EQ(related.value(QStringLiteral("params")).toObject().value(QStringLiteral("vid")).toString(),
              episodes.first().vid);
    EXPECT_GT(body->recommendView()->frame().height(), 0);
    EXPECT_LT(body->stagephotoView()->frame().top(), body->recommendView()->frame().top());
    // The body reaches at least one scroll-view height below its top.
    EXPECT_GE(body->frame().bottom(), album->minimumDetailsBottom());
    // The scroll range ends exactly where the body ends, so a change to the body's height has to
    // reach the content size too.
    EXPECT_EQ(album->scrollView()->contentSize().height(), body->frame().bottom());
}

// A page given a record has no need to ask for the album; the stills and the series are found
// through the ids in that record.
TEST_F(AlbumPageTest, OpenedWithARecordSendsNoAlbumRequestAndUsesItsId)
{
    const KPAlbumModel record = fixtureAlbum(QStringLiteral("1003"));
    // The series checked below depends on this id, so a changed fixture shows up here rather than
    // as a wait that runs out.
    ASSERT_EQ(record.series_id, QStringLiteral("s1"));
    KPAlbumViewController* album = openRecord(record);
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("stills"), QStringLiteral("series")}));
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/album/1003/")), 1);  // the fixture fetch above only
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/album/1003/stagephoto_list/")), 1);
    // The series without this film.
    ASSERT_TRUE(album->control()->seriesModel().has_value());
    QStringList ids;
    for (const KPAlbumModel& member : album->control()->seriesModel()->albums)
        ids << member.album_id;
    // The list holds three albums with 1003 itself; that one is dropped and the others keep their
    // order.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("1012"), QStringLiteral("1023")}));
    EXPECT_GT(album->detailsView()->seriesView()->frame().height(), 0);
    EXPECT_EQ(album->control()->albumKey(), QStringLiteral("1003"));
}

TEST_F(AlbumPageTest, RouterPushesThePageForARecordOrAnId)
{
    KPRouter::openAlbumId(m_home, QStringLiteral("1031"));
    KPAlbumViewController* byId = page();
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->control()->albumId(), QStringLiteral("1031"));
    // Read straight after the push, with no wait between, so the page knows its id but no reply
    // can have given it a record yet.
    EXPECT_FALSE(byId->control()->albumModel().has_value());
    // Opened from the page just pushed. The record is handed over whole, so its name can be read
    // at once, again without waiting.
    KPRouter::openAlbum(byId, fixtureAlbum(QStringLiteral("1005")));
    KPAlbumViewController* byRecord = page();
    ASSERT_NE(byRecord, byId);
    EXPECT_EQ(byRecord->control()->albumModel()->name, QStringLiteral("铁骑孤城"));
    EXPECT_EQ(m_navigation->viewControllers().size(), 3);
    EXPECT_EQ(routes(), (QStringList{QStringLiteral("album"), QStringLiteral("album")}));
}

TEST_F(AlbumPageTest, PageWithNeitherRecordNorIdLoadsNothing)
{
    // A number is neither a record nor a text id, and it must not be turned into the id "42".
    KPAlbumViewController* empty = open(new KPAlbumViewController(QVariant(42)));
    // A request that should not happen cannot be waited for, so the loop simply runs for a while
    // to let a wrong one show itself.
    testsupport::spin(100);
    EXPECT_FALSE(empty->control()->albumModel().has_value());
    EXPECT_TRUE(empty->detailsView()->isHidden());
    EXPECT_EQ(standIn().requests(QStringLiteral("/v3/album/42/")).size(), 0);
    // Having nothing to load is not treated as a failure, so no status view is offered either.
    EXPECT_EQ(empty->statusView(), nullptr);
}

TEST_F(AlbumPageTest, AlbumFailuresShowAStatusViewOrATip)
{
    // Transport failure, then a retry from the status view.
    albumFault(QStringLiteral("album/1002"), {{QStringLiteral("http"), 500}});
    KPAlbumViewController* album = openId(QStringLiteral("1002"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return album->statusView() != nullptr; }));
    EXPECT_TRUE(album->statusView()->isDescendantOfView(album->scrollView()));
    EXPECT_TRUE(album->detailsView()->isHidden());
    // The fault answers a single request, so this second one gets the ordinary reply and the page
    // fills in.
    album->reloadRequestData(album->statusView());
    ASSERT_TRUE(waitForSections(album, kFilmSections));
    EXPECT_EQ(album->detailsView()->titleView()->titleLabel()->text(), QStringLiteral("雾港疑云"));
    // Both outcomes are accepted: the page has let go of the status view, or still holds it but
    // has taken it off the screen.
    EXPECT_FALSE(album->statusView() && album->statusView()->superview());

    // A reply that is not normal: the status view says the service's words, with the retry.
    KPAlbumViewController* missing = openId(QStringLiteral("9999"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return missing->statusView() != nullptr; }));
    EXPECT_EQ(missing->statusView()->labTitle()->text(), QStringLiteral("影片不存在"));
    EXPECT_FALSE(missing->statusView()->reloadButton()->isHidden());
    EXPECT_FALSE(missing->control()->albumModel().has_value());

    // A reply of the wrong shape counts as no album and can be tried again.
    albumFault(QStringLiteral("album/1004"),
               {{QStringLiteral("raw"), QStringLiteral(R"({"status": 200, "statusText": "", "data": [1, 2]})")}});
    KPAlbumViewController* odd = openId(QStringLiteral("1004"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return odd->statusView() != nullptr; }));
    EXPECT_FALSE(odd->control()->albumModel().has_value());
}

// Runs a table of raw replies through the same page. Each one that cannot be read as an album must
// leave no record, hide the details and show a status view whose retry works; each readable one
// must show the album with no status view.
TEST_F(AlbumPageTest, AnAlbumThatCannotBeReadIsAFailureWithARetry)
{
    // Shown when the reply brings no text of its own. Status 500 with a text shows that text;
    // status 404 without one shows this.
    const QString noData = QStringLiteral("服务器没有返回数据");
    struct Case {
        const char* name;
        const char* raw;
        QString title;  // of the status view; empty when the album is readable
    } const cases[] = {
        {"an error envelope", R"({"status": 500, "statusText": "服务繁忙，请稍后再试"})",
         QStringLiteral("服务繁忙，请稍后再试")},
        {"an error envelope without text", R"({"status": 404})", noData},
        {"an empty body", "", noData},
        {"no data", R"({"status": 200, "statusText": ""})", noData},
        {"data null", R"({"status": 200, "data": null})", noData},
        {"an empty album", R"({"status": 200, "data": {}})", noData},
        {"a name that is a number", R"({"status": 200, "data": {"album_id": "1002", "name": 12}})", noData},
        // An id is read as its text, as wherever an album is read.
        {"an id that is a number", R"({"status": 200, "data": {"album_id": 1002, "name": "雾港疑云"}})", QString()},
        {"an id that is no number", R"({"status": 200, "data": {"album_id": "abc", "name": "雾港疑云"}})", noData},
        {"a running time that is no number",
         R"({"status": 200, "data": {"album_id": "1002", "name": "雾港疑云", "runtime_sec": "long"}})", noData},
        {"a blank name", R"({"status": 200, "data": {"album_id": "1002", "name": " "}})", noData},
        {"a score that is no number",
         R"({"status": 200, "data": {"album_id": "1002", "name": "雾港疑云", "imdb_score": "高分"}})", noData},
        {"a score that is a list",
         R"({"status": 200, "data": {"album_id": "1002", "name": "雾港疑云", "imdb_score": [8]}})", noData},
        {"categories that are a text",
         R"({"status": 200, "data": {"album_id": "1002", "name": "雾港疑云", "categories": "悬疑"}})", noData},
        {"an introduction that is an object",
         R"({"status": 200, "data": {"album_id": "1002", "name": "雾港疑云", "intro": {"text": "x"}}})", noData},
        {"every field of its kind, most of them absent or null",
         R"({"status": 200, "data": {"album_id": "1002", "name": "雾港疑云", "imdb_score": "8.4", "year": 2015,
             "runtime_sec": "", "intro": null, "categories": [], "series_id": null}})",
         QString()},
    };
    // Each round sets its own fault, opens a fresh page and pops it again, so no page is left over
    // for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table holds UTF-8 bytes, so the Chinese names survive only if they are converted as
        // such.
        albumFault(QStringLiteral("album/1002"), {{QStringLiteral("raw"), QString::fromUtf8(c.raw)}});
        KPAlbumViewController* album = openId(QStringLiteral("1002"));
        // The title is also the switch: an empty one marks a reply that must be accepted, so no
        // failing case may be written with an empty title.
        if (c.title.isEmpty()) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return album->control()->albumModel().has_value(); }));
            EXPECT_EQ(album->detailsView()->titleView()->titleLabel()->text(), QStringLiteral("雾港疑云"));
            EXPECT_EQ(album->statusView(), nullptr);
            m_navigation->popViewController(false);
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return album->statusView() != nullptr; }));
        EXPECT_TRUE(album->statusView()->isDescendantOfView(album->scrollView()));
        EXPECT_EQ(album->statusView()->labTitle()->text(), c.title);
        EXPECT_FALSE(album->control()->albumModel().has_value());
        EXPECT_TRUE(album->detailsView()->isHidden());
        // Gives a progress display that goes away with a delay the time to do so before it is
        // checked.
        platform::Clock::advance(1000);
        EXPECT_FALSE(album->loadingProgressHUD() && album->loadingProgressHUD()->isShown());
        // The retry asks again and shows what a sound reply gives.
        ASSERT_TRUE(platform::TestDriver::tap(album->statusView()->reloadButton()));
        // The fault was used up by the first request, so the retry reaches the album's ordinary
        // reply.
        ASSERT_TRUE(testsupport::waitUntil([&] { return album->control()->albumModel().has_value(); }));
        EXPECT_EQ(album->detailsView()->titleView()->titleLabel()->text(), QStringLiteral("雾港疑云"));
        EXPECT_FALSE(album->statusView() && album->statusView()->superview());
        m_navigation->popViewController(false);
    }
}

// The two sections fail in different ways, the stills by an HTTP error and the series by a status
// of 500 inside the reply, and both must come to the same quiet result.
TEST_F(AlbumPageTest, SecondaryFailuresLeaveTheirSectionsAsTheyWere)
{
    albumFault(QStringLiteral("album/1003/stagephoto_list"), {{QStringLiteral("http"), 500}});
    albumFault(QStringLiteral("series/s1"), {{QStringLiteral("status"), 500}, {QStringLiteral("statusText"), QStringLiteral("忙")}});
    KPAlbumViewController* album = openId(QStringLiteral("1003"));
    // A failed section counts as finished too; otherwise this wait for the two faulted ones could
    // not end.
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("stills"), QStringLiteral("series"), QStringLiteral("follow")}));
    KPAlbumDetailsView* body = album->detailsView();
    // A strip with nothing to show takes no height, so the parts around it close up.
    EXPECT_EQ(body->stagephotoView()->frame().height(), 0);
    EXPECT_EQ(body->seriesView()->frame().height(), 0);
    EXPECT_TRUE(album->control()->photos().isEmpty());
    EXPECT_FALSE(body->isHidden());
    EXPECT_GT(body->starView()->frame().height(), 0);
    // The series reply carried a text, yet no tip appears: only the album's own failure is told to
    // the user on loading.
    EXPECT_EQ(tipOf(album), QString());
}

TEST_F(AlbumPageTest, AnAlbumWithoutFeatureVideosAsksForNoRelatedAlbums)
{
    // A film and a series whose lists hold no feature and no episode (the series' grid
    // still follows its record's count: its taps ask for the list again).
    for (const char* albumId : {"1001", "1031"}) {
        SCOPED_TRACE(albumId);
        // The reset comes first in each round, since the sign-in and the fault set before it would
        // not be sure to outlast it.
        ASSERT_TRUE(standIn().reset());
        signIn();
        const QJsonObject empty{{QStringLiteral("path"), QStringLiteral("album/video")},
                                {QStringLiteral("status"), 200},
                                {QStringLiteral("data"), QJsonObject{{QStringLiteral("video"), QJsonArray()}}}};
        control(QStringLiteral("player/fault"), empty);
        KPAlbumViewController* album = openId(QString::fromLatin1(albumId));
        ASSERT_TRUE(
            waitForSections(album, {QStringLiteral("videos"), QStringLiteral("free"), QStringLiteral("stills")}));
        // Time for a wrong request for related albums to go out before its absence is checked.
        testsupport::spin(100);
        EXPECT_TRUE(album->control()->videoListModel()->video.isEmpty());
        // That request is keyed by the vid of the first feature, and an empty list has none to
        // give.
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/album/recommend")), 0);
        KPAlbumDetailsView* body = album->detailsView();
        EXPECT_EQ(body->recommendView()->frame().height(), 0);
        // With no feature to take a running time from, the label keeps the one in the album's
        // record.
        EXPECT_EQ(body->introView()->timeLabel()->text(),
                  QStringLiteral("时长：") + album->control()->albumModel()->formatRuntime());

        // The feature button asks for the list again, then says there is nothing to play.
        control(QStringLiteral("player/fault"), empty);
        body->titleView()->issuePlayBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !tipOf(album).isEmpty(); }));
        EXPECT_EQ(tipOf(album), QStringLiteral("暂无可播放的正片"));
        EXPECT_EQ(KPVideoPlayerViewController::visiblePlayer(), nullptr);
        // Back to the root, so the next album opens on a stack without this page.
        m_navigation->popToRootViewController(false);
        platform::TestDriver::layoutAll();
    }
}

// Taps three times, to follow, unfollow and follow again, then opens the album once more and has
// an unfollow refused.
TEST_F(AlbumPageTest, FollowAndUnfollowWithTheFirstFollowHint)
{
    signIn();
    KPAlbumViewController* album = openId(QStringLiteral("1001"));
    ASSERT_TRUE(waitForSections(album, kFilmSections));
    KPFollowButton* follow = album->followBtn();
    ASSERT_FALSE(follow->isHidden());
    ASSERT_FALSE(follow->isSelected());

    follow->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // The button is disabled within the tap itself and enabled again by the answer. That makes
    // isEnabled a sound signal to wait for: were it still enabled here, the wait below would end
    // before any reply.
    EXPECT_FALSE(follow->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return follow->isEnabled(); }));
    EXPECT_TRUE(follow->isSelected());
    ASSERT_NE(platform::AlertView::topAlert(), nullptr);
    EXPECT_EQ(platform::AlertView::topAlert()->title(), QStringLiteral("提示"));
    // Closed now, so that an alert found after the third tap could only be a new one.
    platform::AlertView::topAlert()->tapButtonAtIndex(0);

    follow->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(testsupport::waitUntil([&] { return follow->isEnabled(); }));
    EXPECT_FALSE(follow->isSelected());
    follow->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(testsupport::waitUntil([&] { return follow->isEnabled(); }));
    EXPECT_TRUE(follow->isSelected());
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);  // the hint shows once per device
    // The first and third taps add; the second goes to another path and is not counted.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/follow/add")), 2);

    // A page opened later knows the album is followed.
    KPAlbumViewController* again = openId(QStringLiteral("1001"));
    ASSERT_TRUE(waitForSections(again, kFilmSections));
    EXPECT_TRUE(again->followBtn()->isSelected());

    // A refused follow keeps the state and tells why.
    accountControl(QStringLiteral("fault"), {{QStringLiteral("path"), QStringLiteral("film/follow/cancel")},
                                             {QStringLiteral("status"), 500},
                                             {QStringLiteral("statusText"), QStringLiteral("关注服务繁忙")}});
    // The album is followed, so this tap asks to cancel, which is the path the fault was set on.
    again->followBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tipOf(again).isEmpty(); }));
    EXPECT_EQ(tipOf(again), QStringLiteral("关注服务繁忙"));
    EXPECT_TRUE(again->followBtn()->isSelected());
    EXPECT_TRUE(again->followBtn()->isEnabled());
}

// While signed out the button leads to the log-in and sends nothing. After signing in, the page's
// next appearance asks for the follow state, once for that session.
TEST_F(AlbumPageTest, FollowWhileSignedOutAsksForLogIn)
{
    KPAlbumViewController* album = openId(QStringLiteral("1001"));
    ASSERT_TRUE(waitForSections(album, kFilmSections));
    KPRouter::clearTrace();
    album->followBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // The route is recorded within the tap, so no wait is needed.
    EXPECT_EQ(routes(), QStringList{QStringLiteral("login")});
    EXPECT_TRUE(album->followBtn()->isEnabled());
    EXPECT_FALSE(album->followBtn()->isSelected());
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/follow/add")), 0);

    // Back from logging in: the page asks again and shows the album followed.
    signIn();
    accountControl(QStringLiteral("fault"), {{QStringLiteral("path"), QStringLiteral("film/user/album")},
                                             {QStringLiteral("status"), 200},
                                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("follow"), true}}}});
    // Called by hand in place of a real return from the log-in page, as this is where the page
    // notices that the session has changed.
    album->viewWillAppear(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return album->followBtn()->isSelected(); }));
    // One in all, counted since the page opened, so the signed-out page sent no such request of
    // its own.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/user/album")), 1);
    // The same session asks nothing more.
    album->viewWillAppear(false);
    testsupport::spin(100);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/user/album")), 1);
}

TEST_F(AlbumPageTest, StripTapsOpenAlbumsAndStillsAndStarsDoNothing)
{
    KPAlbumViewController* album = openId(QStringLiteral("1003"));
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("stills"), QStringLiteral("series")}));
    KPAlbumDetailsView* body = album->detailsView();
    KPRouter::clearTrace();

    KPAlbumControl* control = album->control();
    // The first number is the item and the second the section: (2, 0) below is the third still and
    // (1, 0) the second album of the series.
    control->KPCollectionView_didSelectItemAtIndexPath(body->starView()->collectionView(), platform::IndexPath(0, 0));
    EXPECT_TRUE(KPRouter::trace().isEmpty());

    control->KPCollectionView_didSelectItemAtIndexPath(body->stagephotoView()->collectionView(),
                                                       platform::IndexPath(2, 0));
    // The browser is not presented bare but as the top of a navigation controller, so that has to
    // be unwrapped first.
    auto* shown = qobject_cast<platform::NavigationController*>(album->presentedViewController());
    ASSERT_NE(shown, nullptr);
    auto* browser = qobject_cast<YqPhotoBrowser*>(shown->topViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->currentIndex(), 2u);
    // Closed before the next step, so that the grid is pushed with nothing presented over the
    // page.
    album->dismissViewController(false);
    body->stagephotoView()->moreBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_NE(qobject_cast<KPGridViewController*>(m_navigation->topViewController()), nullptr);
    m_navigation->popViewController(false);
    // Neither the photo browser nor the grid goes through the router, so the trace is still as
    // empty as after the clearing above.
    EXPECT_TRUE(KPRouter::trace().isEmpty());

    control->KPCollectionView_didSelectItemAtIndexPath(body->seriesView()->collectionView(), platform::IndexPath(1, 0));
    KPAlbumViewController* next = page();
    ASSERT_NE(next, album);
    // The strip leaves out the album being shown, so the second item is 1023, after 1012, and not
    // the second member of the whole series.
    EXPECT_EQ(next->control()->albumModel()->album_id, QStringLiteral("1023"));
    EXPECT_EQ(KPRouter::trace().last().route, QStringLiteral("album"));

    // Back on the first page.
    next->control()->navigationBarViewDidPop(next->navBarView());
    EXPECT_EQ(page(), album);
}

TEST_F(AlbumPageTest, TheShareButtonOffersTheShareSheet)
{
    KPAlbumViewController* album = openId(QStringLiteral("1001"));
    ASSERT_TRUE(waitForSections(album, kFilmSections));
    // A precondition of the tap below, which would have no effect on a disabled button.
    ASSERT_TRUE(album->navBarView()->shareBtn()->isEnabled());
    KPRouter::clearTrace();
    ASSERT_TRUE(platform::TestDriver::tap(album->navBarView()->shareBtn()));
    // Stops the test on a mismatch, because first() on the next line needs a recorded request.
    ASSERT_EQ(routes(), QStringList{QStringLiteral("share")});
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("kind")).toString(), QStringLiteral("album"));
    EXPECT_FALSE(platform::TestDriver::findViews<KPSharePopupMenuView>(album->view()).isEmpty());
}

TEST_F(AlbumPageTest, ScrollingDrivesTheBlurTheBarAndTheFollowButton)
{
    KPAlbumViewController* album = openId(QStringLiteral("1001"));
    ASSERT_TRUE(waitForSections(album, kFilmSections));
    KPAlbumScrollView* scroll = album->scrollView();
    // The distance from rest, at offset 0, to fully open, at d. The values below follow y / d,
    // held at 1: half-way the blur is 0.5 and the bar 0.7 x 0.5 = 0.35, while at d + 100 they stay
    // at 1 and 0.7.
    const double d = scroll->defaultContentInset();
    ASSERT_FALSE(album->followBtn()->isHidden());

    // Straight past the band: the blur and the bar at full, the button gone.
    scroll->setContentOffset(QPointF(0, d + 100));
    // The jump skips every offset in between, so the button must be hidden from the final position
    // alone and not by passing through the band step by step.
    EXPECT_TRUE(album->followBtn()->isHidden());
    EXPECT_EQ(album->backgroundPhotoWithImageEffects()->alpha(), 1);
    EXPECT_NEAR(album->navBarView()->backgroundColor().alphaF(), 0.7, 0.01);

    scroll->setContentOffset(QPointF(0, d / 2));
    EXPECT_TRUE(album->followBtn()->isHidden());
    EXPECT_NEAR(album->backgroundPhotoWithImageEffects()->alpha(), 0.5, 0.01);
    EXPECT_NEAR(album->navBarView()->backgroundColor().alphaF(), 0.35, 0.01);

    scroll->setContentOffset(QPointF(0, 0));
    EXPECT_EQ(album->backgroundPhotoWithImageEffects()->alpha(), 0);
    EXPECT_FALSE(album->followBtn()->isHidden());
    // Showing the button is not enough: anything left of the scroll effect in its transform would
    // leave it scaled or out of place at rest.
    EXPECT_EQ(album->followBtn()->transform(), QTransform());

    // A tap on the body toggles between rest and open.
    album->control()->changeScrollViewOffset();
    EXPECT_EQ(scroll->contentOffset().y(), d);
}

// The follow answer may arrive after the user has scrolled. It must then update the button's state
// without bringing the button back into view.
TEST_F(AlbumPageTest, FollowStateAnswerHidesTheButtonWhenScrolledAway)
{
    signIn();
    accountControl(QStringLiteral("fault"), {{QStringLiteral("path"), QStringLiteral("film/user/album")},
                                             {QStringLiteral("status"), 200},
                                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("follow"), true}}}});
    KPAlbumViewController* album = openRecord(fixtureAlbum(QStringLiteral("1001")));
    // Set before any wait, so the follow answer finds the page already scrolled. A record is used
    // because it spares the album request that would otherwise come first.
    album->scrollView()->setContentOffset(QPointF(0, 40));
    ASSERT_TRUE(waitForSections(album, kFilmSections));
    EXPECT_TRUE(album->followBtn()->isHidden());
    // The answer was taken in although the button is hidden, so it will show the right state when
    // it returns.
    EXPECT_TRUE(album->followBtn()->isSelected());
}

TEST_F(AlbumPageTest, TheFeatureButtonShowsTheEpisodeLastPlayed)
{
    // Written before the page opens, as a map from album id to the title of the episode last
    // played. Only 1031 has an entry, so 1032 further down keeps the default title.
    ASSERT_TRUE(platform::KeyedArchive::write(KPAlbumViewController::episodeMemoryPath(),
                                              {{QStringLiteral("1031"), QStringLiteral("第3集")}}));
    KPAlbumViewController* played = openId(QStringLiteral("1031"));
    ASSERT_TRUE(waitForSections(played, kFilmSections));
    EXPECT_EQ(played->detailsView()->titleView()->issuePlayBtn()->titleForState(platform::ControlStateNormal),
              QStringLiteral("第3集"));
    // The width is checked along with the title, since the button is sized for the episode text it
    // now carries.
    EXPECT_EQ(played->detailsView()->titleView()->issuePlayBtn()->frame().width(), 99);

    KPAlbumViewController* never = openId(QStringLiteral("1032"));
    ASSERT_TRUE(waitForSections(never, kFilmSections));
    EXPECT_EQ(never->detailsView()->titleView()->issuePlayBtn()->titleForState(platform::ControlStateNormal),
              QStringLiteral("正片播放"));
}

TEST_F(AlbumPageTest, ReportsItsPageViewsAndHidesTheSystemBar)
{
    // Empties the record shared by the whole process, so reports from earlier pages cannot satisfy
    // the checks below.
    platform::Analytics::shared().clear();
    KPAlbumViewController* album = openId(QStringLiteral("1001"));
    // The navigation controller keeps a set of class names whose pages go without its bar; the
    // page has to be in that set under its own class name.
    EXPECT_TRUE(m_navigation->barHiddenSet().contains(album->className()));
    EXPECT_TRUE(m_navigation->isNavigationBarHidden());
    // The page has to leave for its end to be reported, so it is popped through the handler of its
    // own back button before the names are read.
    album->control()->navigationBarViewDidPop(album->navBarView());
    platform::TestDriver::layoutAll();
    const QStringList begun = platform::Analytics::shared().names(platform::Analytics::Kind::PageBegin);
    const QStringList ended = platform::Analytics::shared().names(platform::Analytics::Kind::PageEnd);
    EXPECT_TRUE(begun.contains(QStringLiteral("MovieDetailView")));
    EXPECT_TRUE(ended.contains(QStringLiteral("MovieDetailView")));
}

}  // namespace
