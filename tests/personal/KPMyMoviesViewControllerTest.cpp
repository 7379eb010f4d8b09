// The my-films page: signed out, the three lists with their pages of 20, deleting
// watch records and follows, rows opening their albums, failures shown with a retry
// over the rows kept, and a late reply of another tab.

#include "tests/personal/PersonalFixture.h"

#include "common/KPPurchasedTableViewCell.h"
#include "common/KPTopPosterView.h"
#include "personal/KPMyMoviesControl.h"
#include "personal/KPMyMoviesViewController.h"
#include "personal/KPMyRecordsFollowCell.h"
#include "personal/KPProfileSegmentView.h"
#include "personal/KPWatchingRecordCell.h"
#include "service/KPHistoryModel.h"
#include "service/KPUser.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPSegmentButton.h"
#include "ui/KPStatusView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/views/ImageView.h"

#include <QJsonDocument>
#include <QUrl>

namespace {

class KPMyMoviesViewControllerTest : public personaltest::PersonalFixture {
protected:
    // Goes by the route the client uses; the result is null if the page did not come on top.
    KPMyMoviesViewController* openPage()
    {
        KPRouter::openMyFilms(screen());
        return top<KPMyMoviesViewController>();
    }
    // The ids follow from the index, so tests can name a row's film: record(1) has aid 1002 and
    // vid 100101. Equal indexes give equal films, whoever the records belong to.
    static QJsonObject record(int i)
    {
        return QJsonObject{
            {QStringLiteral("aid"), QString::number(1001 + i)},
            {QStringLiteral("vid"), QString::number(100100 + i)},
            {QStringLiteral("name"), QStringLiteral("影片%1").arg(i)},
            {QStringLiteral("imdb_score"), 7.5},
            {QStringLiteral("year"), 2014},
            {QStringLiteral("episode_time_position"), 754},
            {QStringLiteral("episode_time_length"), 6000},
            {QStringLiteral("categories"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("剧情")}}}}};
    }
    static void setRecords(int catalog, int count, const QString& passport = storetest::kBuyer)
    {
        QJsonArray videos;
        for (int i = 0; i < count; ++i)
            videos.append(record(i));
        control(QStringLiteral("records"), QJsonObject{{QStringLiteral("passport"), passport},
                                                       {QStringLiteral("catalog"), catalog},
                                                       {QStringLiteral("videos"), videos}});
    }
    // A table that has not begun to load passes at once, so the load must have been started before
    // this is called.
    static bool loaded(KPPulledTableView* table) { return testsupport::waitUntil([table] { return !table->reloading(); }, 8000); }
    // As the footer does when dragged past: the table is marked reloading, then the
    // owner hears of it.
    static void pullUp(KPPulledTableView* table) { table->lumoRefreshTableDidTriggerRefresh(1); }
    // A status view can exist without being on screen, so its superview is checked too; an empty
    // string means no such message is showing.
    static QString statusText(KPMyMoviesViewController* page)
    {
        return page->statusView() && page->statusView()->superview() ? page->statusView()->labTitle()->text() : QString();
    }
};

TEST_F(KPMyMoviesViewControllerTest, SignedOutListsSayWhatLogInBrings)
{
    KPMyMoviesViewController* page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("我的片单"));
    EXPECT_EQ(statusText(page), QStringLiteral("当前无播放记录，登录后进行同步"));
    const char* texts[3] = {"当前无播放记录，登录后进行同步", "当前无关注记录，登录后进行同步", "当前无购买记录，登录后进行同步"};
    // List 0 is already showing, so starting with 1 makes every step a real change, and the last
    // one returns to the first list.
    for (int tab : {1, 2, 0}) {
        ASSERT_TRUE(platform::TestDriver::tap(tab == 1 ? page->segmentView()->attentionBtn()
                                                       : tab == 2 ? page->segmentView()->purchasedBtn()
                                                                  : page->segmentView()->watchingRecordBtn()));
        EXPECT_EQ(statusText(page), QString::fromUtf8(texts[tab]));
        // Exactly one table may be visible, the one of the chosen tab.
        for (int list = 0; list < 3; ++list)
            EXPECT_EQ(page->tableForList(list)->isHidden(), list != tab);
    }
    // Signed out, neither list address is asked, although all three tabs were visited.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/myrecords")), 0);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/my")), 0);
    // The tab's name outside the review stage; ReviewStageLoadsTheDevicesBoughtFilmsSignedOut
    // expects the other one.
    EXPECT_EQ(page->segmentView()->purchasedBtn()->nameLabel()->text(), QStringLiteral("计时单片"));
}

TEST_F(KPMyMoviesViewControllerTest, WatchRecordsComeInPagesOfTwenty)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // One full page of 20 and a rest of 5, so the second page is also the last.
    setRecords(1, 25);
    KPMyMoviesViewController* page = openPage();
    ASSERT_TRUE(page);
    KPPulledTableView* table = page->watchingRecordTableView();
    // The request is awaited first, then the end of the reload, so that the rows counted come from
    // a reply.
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/film/myrecords")));
    ASSERT_TRUE(loaded(table));
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
    // The footer stays on while there is more to load; pulling it brings the next page.
    EXPECT_TRUE(table->bFooter());
    const QJsonObject query = standIn().lastRequest(QStringLiteral("/api/film/myrecords")).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(query.value(QStringLiteral("page_size")).toString(), QStringLiteral("20"));
    EXPECT_EQ(query.value(QStringLiteral("catalog")).toString(), QStringLiteral("1"));

    // The cast also checks which class of cell the watch records use.
    auto* cell = qobject_cast<KPMyRecordsFollowCell*>(table->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->posterView()->title()->text(), QStringLiteral("影片0"));
    EXPECT_EQ(cell->posterView()->subTitle()->text(), QStringLiteral("IMDb 7.5分"));
    // 754 seconds are 12 minutes 34, and 6000 seconds are 1 hour 40 minutes.
    EXPECT_EQ(cell->posterView()->subTwoTitle()->text(), QStringLiteral("已观看至12:34/1:40:00"));
    EXPECT_TRUE(cell->posterView()->topImageView()->isHidden());

    // The pull marks the table as reloading before it returns, so waiting with loaded straight
    // after it is enough.
    pullUp(table);
    ASSERT_TRUE(loaded(table));
    // The second page is added to the first, 20 + 5; with nothing left to fetch the footer goes.
    EXPECT_EQ(table->numberOfRowsInSection(0), 25);
    EXPECT_FALSE(table->bFooter());
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/film/myrecords")).value(QStringLiteral("params")).toObject()
                  .value(QStringLiteral("page")).toString(),
              QStringLiteral("2"));

    // Each row opens its album.
    KPRouter::clearTrace();
    ASSERT_TRUE(tapRow(table, 0, 1));
    // The trace was cleared before the tap, so its first entry belongs to this tap: row 1 is the
    // film with aid 1001 + 1.
    ASSERT_FALSE(KPRouter::trace().isEmpty());
    EXPECT_EQ(KPRouter::trace().first().route, QStringLiteral("album"));
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("album_id")).toString(), QStringLiteral("1002"));
}

TEST_F(KPMyMoviesViewControllerTest, AWatchRecordTellsThePositionAndTheLengthAsTimes)
{
    // Position and length may each come as a number or as a string. Times below an hour show as
    // 00:07, longer ones with the hour in front: 3725 is 1:02:05. A fraction is dropped, so 754.6
    // reads 12:34, and an empty or null length leaves out the slash as well.
    struct Case {
        QJsonValue position;
        QJsonValue length;  // seconds, as the service sends it
        const char* line;
    } const cases[] = {
        {7, 5820, "已观看至00:07/1:37:00"},
        {QStringLiteral("2460"), QStringLiteral("2460"), "已观看至41:00/41:00"},
        {754.6, QStringLiteral("6000"), "已观看至12:34/1:40:00"},
        {0, 59, "已观看至00:00/00:59"},
        {3725, QStringLiteral("1:37:00"), "已观看至1:02:05/1:37:00"},  // a length already a time
        {30, QStringLiteral(""), "已观看至00:30"},
        {30, QJsonValue(), "已观看至00:30"},
    };
    // The same cell takes every record, so a line without a length must fully replace the one
    // before it.
    KPWatchingRecordCell cell;
    for (const Case& c : cases) {
        const KPHistoryModel record(QJsonObject{{QStringLiteral("name"), QStringLiteral("长河落日")},
                                                {QStringLiteral("episode_time_position"), c.position},
                                                {QStringLiteral("episode_time_length"), c.length}});
        cell.updateViewWithModel(QVariant::fromValue(record));
        EXPECT_EQ(cell.posterView()->subTwoTitle()->text(), QString::fromUtf8(c.line)) << c.line;
    }
}

TEST_F(KPMyMoviesViewControllerTest, SwipedFollowsAreCancelledUntilNoneIsLeft)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // Catalog 2, the follows, with just enough rows to empty the list in two deletes.
    setRecords(2, 2);
    KPMyMoviesViewController* page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(platform::TestDriver::tap(page->segmentView()->attentionBtn()));
    KPPulledTableView* table = page->attentionTableView();
    // Both lists use this address, and opening the page may already have asked it for the watch
    // records; the wait on the follows table itself comes next.
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/film/myrecords")));
    ASSERT_TRUE(loaded(table));
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    ASSERT_TRUE(table->showDeleteConfirmationForRow(platform::IndexPath::forRow(0, 0)));
    // The button names what happens to a follow, which is cancelled rather than deleted.
    EXPECT_EQ(page->control()->titleForDeleteConfirmationButtonForRowAtIndexPath(table, platform::IndexPath::forRow(0, 0)),
              QStringLiteral("取消关注"));

    // The first row is deleted each time, as the next one moves up into its place. Waiting for the
    // count to drop keeps the second delete from starting before the first is answered.
    for (int left : {1, 0}) {
        table->commitDeleteForRow(platform::IndexPath::forRow(0, 0));
        ASSERT_TRUE(testsupport::waitUntil([&] { return table->numberOfRowsInSection(0) == left; }, 8000));
        EXPECT_FALSE(isLoading(page));
    }
    // One request for each delete, none of them repeated or merged.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/follow/cancel")), 2);
    // The wording for a signed-in user, without the part about logging in.
    EXPECT_EQ(statusText(page), QStringLiteral("当前无关注记录"));
    // Bought films cannot be swiped away, even while another tab is showing.
    EXPECT_FALSE(page->canEditRowAtIndexPath(page->purchedTableView(), platform::IndexPath::forRow(0, 0)));
}

TEST_F(KPMyMoviesViewControllerTest, DeletedWatchRecordLeavesTheServiceToo)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    setRecords(1, 3);
    KPMyMoviesViewController* page = openPage();
    ASSERT_TRUE(page);
    KPPulledTableView* table = page->watchingRecordTableView();
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/film/myrecords")));
    ASSERT_TRUE(loaded(table));
    // Row 1 is record(1); taking the middle of three rows shows whether the right one goes.
    page->commitEditingStyle(table, platform::TableViewCell::EditingStyle::Delete, platform::IndexPath::forRow(1, 0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return table->numberOfRowsInSection(0) == 2; }, 8000));
    // The film is named by vid, then aid, with a bar between: 100100 + 1 and 1001 + 1.
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/film/history/delete")).value(QStringLiteral("params")).toObject()
                  .value(QStringLiteral("vs")).toString(),
              QStringLiteral("100101|1002"));
    // The third film has moved up to index 1, so the model lost the same row as the table.
    EXPECT_EQ(page->control()->watchedModel()->videos.at(1).aid, QStringLiteral("1003"));

    // A refused delete keeps the row and says why.
    fault(QStringLiteral("film/history/delete"), 500, QStringLiteral("删除失败了"));
    page->commitEditingStyle(table, platform::TableViewCell::EditingStyle::Delete, platform::IndexPath::forRow(0, 0));
    // The tip tells that the refusal has arrived; only then does an unchanged row count mean that
    // the row was kept.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tipOf(page).isEmpty(); }, 8000));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(isLoading(page));
}

TEST_F(KPMyMoviesViewControllerTest, ADeleteAnsweredAfterALogOutLeavesTheEmptiedListAlone)
{
    // The two lists that allow deletes, each with its catalog and the address its delete goes to.
    struct Case {
        int list;
        int catalog;
        const char* request;
    } const cases[] = {
        {KPMyMoviesControl::Watched, 1, "/api/film/history/delete"},
        {KPMyMoviesControl::Followed, 2, "/api/film/follow/cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Each round signs in anew, because the one before ended signed out and with the service
        // reset.
        ASSERT_NO_FATAL_FAILURE(signInBuyer());
        setRecords(c.catalog, 3);
        KPMyMoviesViewController* page = openPage();
        ASSERT_TRUE(page);
        // Chosen through the control, so the same line serves either list.
        page->control()->segmentViewSelected(c.list);
        KPPulledTableView* table = page->tableForList(c.list);
        ASSERT_TRUE(loaded(table));
        ASSERT_EQ(table->numberOfRowsInSection(0), 3);
        // The service acts at once and answers late.
        const QJsonObject hold{{QStringLiteral("path"), QLatin1String(c.request)}, {QStringLiteral("after"), 600}};
        (void)standIn().control("POST", QStringLiteral("/_control/hold?json=")
                                            + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(
                                                QJsonDocument(hold).toJson(QJsonDocument::Compact)))));
        page->commitEditingStyle(table, platform::TableViewCell::EditingStyle::Delete, platform::IndexPath::forRow(1, 0));
        // The delete must have reached the service before the log-out, or there would be no late
        // answer to test.
        ASSERT_TRUE(waitForRequests(QLatin1String(c.request)));

        // Signed out meanwhile, and the tab chosen again: its list is emptied.
        KPUser::shareInstance().logout();
        page->control()->segmentViewSelected(c.list);
        ASSERT_EQ(table->numberOfRowsInSection(0), 0);
        // Longer than the 600 the reply is held for, so the answer has come by the time the list
        // is checked. It must not act on rows that are gone.
        testsupport::spin(900);
        EXPECT_EQ(table->numberOfRowsInSection(0), 0);
        EXPECT_FALSE(isLoading(page));
        // The status view keeps the text for a signed-out user; the late answer does not replace
        // it.
        EXPECT_EQ(statusText(page), KPMyMoviesViewController::emptyText(c.list, false));
        // The page goes and the service is reset, so the next round opens its own page and counts
        // its own requests.
        screen()->navigationController()->popToRootViewController(false);
        ASSERT_TRUE(standIn().reset());
    }
}

// A delete answered once another user has signed in is about the one who asked: the
// new user's rows of the same films stay.
TEST_F(KPMyMoviesViewControllerTest, ADeleteAnsweredAfterAnotherUserSignedInLeavesTheirListAlone)
{
    // The account that signs in while the first user's delete is still waiting for its answer.
    const QString next = QStringLiteral("next@varn.example");
    struct Case {
        int list;
        int catalog;
        const char* request;
    } const cases[] = {
        {KPMyMoviesControl::Watched, 1, "/api/film/history/delete"},
        {KPMyMoviesControl::Followed, 2, "/api/film/follow/cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        ASSERT_NO_FATAL_FAILURE(signInBuyer());
        setRecords(c.catalog, 3);
        createAccount(next, storetest::kPassword);
        // Both accounts get the same three films with the same ids, so an answer matched by film
        // alone would take a row from the new user.
        setRecords(c.catalog, 3, next);
        KPMyMoviesViewController* page = openPage();
        ASSERT_TRUE(page);
        page->control()->segmentViewSelected(c.list);
        KPPulledTableView* table = page->tableForList(c.list);
        ASSERT_TRUE(loaded(table));
        ASSERT_EQ(table->numberOfRowsInSection(0), 3);
        const QJsonObject hold{{QStringLiteral("path"), QLatin1String(c.request)}, {QStringLiteral("after"), 600}};
        (void)standIn().control("POST", QStringLiteral("/_control/hold?json=")
                                            + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(
                                                QJsonDocument(hold).toJson(QJsonDocument::Compact)))));
        page->commitEditingStyle(table, platform::TableViewCell::EditingStyle::Delete,
                                 platform::IndexPath::forRow(1, 0));
        // Sent as the first user; only after this may the other one sign in.
        ASSERT_TRUE(waitForRequests(QLatin1String(c.request)));

        ASSERT_TRUE(signIn(next, storetest::kPassword));
        page->control()->segmentViewSelected(c.list);
        // The first load was for the old user. Waiting for a second one makes sure that the three
        // rows counted next are the new user's.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return standIn().requestCount(QStringLiteral("/api/film/myrecords")) >= 2; }));
        ASSERT_TRUE(loaded(table));
        ASSERT_EQ(table->numberOfRowsInSection(0), 3);
        testsupport::spin(900);
        // The held answer has arrived by now, and the new list still has all three rows.
        EXPECT_EQ(table->numberOfRowsInSection(0), 3);
        EXPECT_FALSE(isLoading(page));
        screen()->navigationController()->popToRootViewController(false);
        ASSERT_TRUE(standIn().reset());
    }
}

TEST_F(KPMyMoviesViewControllerTest, FailuresShowWithARetryAndKeepTheRows)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    setRecords(1, 25);
    // A fault answers one request: the retry further down works without its being lifted, and it
    // is set again for the next failure. It has to be in place before the page opens, as opening
    // sends the request.
    fault(QStringLiteral("film/myrecords"), 500, QStringLiteral("服务暂不可用"));
    KPMyMoviesViewController* page = openPage();
    ASSERT_TRUE(page);
    KPPulledTableView* table = page->watchingRecordTableView();
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/film/myrecords")));
    ASSERT_TRUE(loaded(table));
    // With no rows to keep, the service's message takes the status view.
    EXPECT_EQ(statusText(page), QStringLiteral("服务暂不可用"));

    // The retry loads again; this time it works and the view goes.
    page->statusView()->reloadButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // Waits for the second request in all, which is the retry.
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/film/myrecords"), 2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return table->numberOfRowsInSection(0) == 20; }, 8000));
    EXPECT_EQ(statusText(page), QString());

    // A later failure keeps the rows and shows its message over them.
    fault(QStringLiteral("film/myrecords"), 500, QStringLiteral("服务暂不可用"));
    // Asks for page 2, which is refused; the 20 rows of page 1 must outlast it.
    pullUp(table);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tipOf(page).isEmpty(); }, 8000));
    EXPECT_EQ(tipOf(page), QStringLiteral("服务暂不可用"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
    // The status view stays away, since there are rows to show and the tip carries the message.
    EXPECT_EQ(statusText(page), QString());
}

TEST_F(KPMyMoviesViewControllerTest, BoughtFilmsByOffsetAndDecidedByTheirContent)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // The cursor is the offset of a page's first film, (page - 1) * 20: page 1 starts at 0 and
    // page 3 at 40.
    EXPECT_EQ(KPMyMoviesControl::cursorForPage(1), QStringLiteral("0"));
    EXPECT_EQ(KPMyMoviesControl::cursorForPage(3), QStringLiteral("40"));

    // A fixed service time in milliseconds. The expiry lies 90 hours after it, and both are sent
    // in the reply, so the result does not hang on the machine's date.
    const qint64 now = 1700000000000;
    QJsonArray films;
    for (int i = 0; i < 2; ++i)
        films.append(QJsonObject{{QStringLiteral("aid"), 1001 + i},
                                 {QStringLiteral("album_name"), QStringLiteral("单片%1").arg(i)},
                                 {QStringLiteral("expire_time"), now + 90 * 3600 * 1000LL},
                                 {QStringLiteral("system_time"), now}});
    // The service says no page though it sends films: the films count.
    fault(QStringLiteral("film/my"), 200, QString(),
          QJsonObject{{QStringLiteral("total_page"), 0}, {QStringLiteral("total"), 2}, {QStringLiteral("content"), films}});
    KPMyMoviesViewController* page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(platform::TestDriver::tap(page->segmentView()->purchasedBtn()));
    KPPulledTableView* table = page->purchedTableView();
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/film/my")));
    // Waits for the rows themselves, which must appear although total_page is 0.
    ASSERT_TRUE(testsupport::waitUntil([&] { return table->numberOfRowsInSection(0) == 2; }, 8000));
    const QJsonObject query = standIn().lastRequest(QStringLiteral("/api/film/my")).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(query.value(QStringLiteral("cursor")).toString(), QStringLiteral("0"));
    EXPECT_EQ(query.value(QStringLiteral("page_size")).toString(), QStringLiteral("20"));
    auto* cell = qobject_cast<KPPurchasedTableViewCell*>(table->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    // The expiry less the service's time, in whole hours.
    EXPECT_EQ(cell->timeLable()->text(), QStringLiteral("剩余90小时到期"));
    EXPECT_EQ(statusText(page), QString());

    KPRouter::clearTrace();
    ASSERT_TRUE(tapRow(table, 0, 1));
    ASSERT_FALSE(KPRouter::trace().isEmpty());
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("album_id")).toString(), QStringLiteral("1002"));
}

TEST_F(KPMyMoviesViewControllerTest, ReviewStageLoadsTheDevicesBoughtFilmsSignedOut)
{
    // Set before the page is opened, since the tab's name already depends on the stage.
    KPUser::shareInstance().setIsReviewStage(true);
    KPMyMoviesViewController* page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->segmentView()->purchasedBtn()->nameLabel()->text(), QStringLiteral("已购买"));
    page->control()->segmentViewSelected(2);
    // In the review stage the bought films come from the sandbox address, and no sign-in is needed
    // for it.
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/film/sandbox/my")));
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/film/my")), 0);
}

TEST_F(KPMyMoviesViewControllerTest, LateReplyOfAnotherTabChangesNothingOnScreen)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    setRecords(1, 3);
    KPMyMoviesViewController* page = openPage();
    ASSERT_TRUE(page);
    // The follows tab is chosen before the watch records come.
    page->control()->segmentViewSelected(1);
    // Watch records and follows share one address, so two requests mean that both loads are under
    // way.
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/film/myrecords"), 2));
    ASSERT_TRUE(loaded(page->watchingRecordTableView()));
    ASSERT_TRUE(loaded(page->attentionTableView()));
    // The reply for the watch records may fill its own table but not bring it to the front, nor
    // replace the text about the empty follows.
    EXPECT_TRUE(page->watchingRecordTableView()->isHidden());
    EXPECT_FALSE(page->attentionTableView()->isHidden());
    EXPECT_EQ(statusText(page), QStringLiteral("当前无关注记录"));
    // Its rows are there when the tab comes back.
    EXPECT_EQ(page->control()->watchedModel()->videos.size(), 3);
}

TEST_F(KPMyMoviesViewControllerTest, EmptyViewStandsHigherOnTheShortScreen)
{
    // The device profile is shared by the whole process, so the original is kept and put back at
    // the end for the tests that follow.
    const platform::DeviceProfile original = platform::DeviceProfile::current();
    for (const QSizeF screenSize : {QSizeF(320, 480), QSizeF(320, 568)}) {
        platform::DeviceProfile device = original;
        device.screenSize = screenSize;
        platform::DeviceProfile::setCurrent(device);
        // Built after the profile is set, so that it is laid out for that screen, and new in each
        // round. Its view is asked for first, so that there is one to hold the empty view.
        KPMyMoviesViewController page;
        (void)page.view();
        page.showEmptyViewStyle(0);
        ASSERT_TRUE(page.statusView());
        // Only the screen 480 high moves the view up, by 35; at 568 it starts at the top.
        EXPECT_DOUBLE_EQ(page.statusView()->frame().top(), screenSize.height() == 480 ? -35 : 0);
    }
    platform::DeviceProfile::setCurrent(original);
}

}  // namespace
