// The column, ranking and topic lists against the stand-in: the first page and paging
// by "next" until it ends (only on the catalogue's own host), the ranking header, the
// topic header and its share button, two-poster rows and their taps, the list opened by
// a section id, a failed page, the memory-warning rebuild, and a list that goes away.

#include "tests/catalogue/CatalogueTestSupport.h"

#include "catalogue/KPColumnControl.h"
#include "catalogue/KPColumnListViewController.h"
#include "catalogue/KPCommonColumnTableViewCell.h"
#include "catalogue/KPSectionModel.h"
#include "catalogue/KPSpecialTopicModel.h"
#include "catalogue/KPTopHeaderPosterView.h"
#include "common/KPAlbumModel.h"
#include "common/KPCommonPosterView.h"
#include "common/KPSpecialTopicDetailsModel.h"
#include "common/KPTopColumnTableViewCell.h"
#include "common/KPTopPosterView.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUtility.h"
#include "service/KPVariantList.h"
#include "ui/KPTableViewDataSource.h"

#include "platform/net/NetworkActivityIndicator.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace cataloguetest;

namespace {

// Passed to requests() and lastRequest() to pick out the calls for a list's contents; the home
// channel and topic calls go to other paths and do not count here.
const QString kContents = QStringLiteral("/v3/section/contents/");

class ColumnTest : public CatalogueTest {
protected:
    // A section of the stand-in's home channel, as the home page holds it.
    static KPSectionModel section(const QString& name)
    {
        // Asks for the home channel over the network and blocks until either callback has set
        // done, so the model handed back is built from a real reply. After a failed call reply
        // stays empty and the search below finds nothing.
        QJsonObject reply;
        KPAFDataSource client;
        bool done = false;
        client.GET(
            KPProxyProtocol::recommendChannelUrlWithId(QStringLiteral("104")),
            [&](platform::RequestOperation*, const QJsonValue& value) {
                reply = value.toObject();
                done = true;
            },
            [&](platform::RequestOperation*, const platform::Error&) { done = true; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        for (const KPSectionModel& s : KPRecommendModel(reply).sectionArray.value_or(QList<KPSectionModel>())) {
            if (s.name == name)
                return s;
        }
        // The helper returns a value, so an ASSERT macro cannot be used here: the failure is
        // recorded and the caller goes on with an empty section.
        ADD_FAILURE() << "no section " << name.toStdString();
        return {};
    }

    // Puts a plain root page under the list, so that a test can pop the list again. The source is
    // a wrapped section or topic model, or the bare id of a section as a string. The other helpers
    // read page, so this has to run before them.
    KPColumnListViewController* open(const QVariant& source)
    {
        showRoot(new KPViewController());
        page = new KPColumnListViewController(source);
        navigation()->pushViewController(page, false);
        platform::TestDriver::layoutAll();
        return page;
    }
    [[nodiscard]] KPColumnControl* control() const { return page->control(); }
    [[nodiscard]] int rows() const { return page->tableView()->numberOfRowsInSection(0); }
    // Waits for the table to stop reloading. It is true at once if no reload has begun, which is
    // why the tests wait for the request count first.
    bool loaded() { return pump([&] { return !page->tableView()->reloading(); }); }
    // A pull beyond the end of the list, as a finger makes it.
    void pullUp()
    {
        KPPulledTableView* table = page->tableView();
        // The offset at which the last row meets the bottom edge: content 2000 high in a frame of
        // 500 gives 1500, and the drag then ends at 1590. A list shorter than its frame would give
        // a negative number, so it is held at 0.
        const double end = std::max(0.0, table->contentSize().height() - table->frame().height());
        table->setContentOffset(QPointF(0, end));
        table->beginDrag();
        table->dragTo(QPointF(0, end + 90));
        table->endDrag();
    }
    QString headerTitle() const
    {
        // The cast gives null both for a missing header and for one of another type, so a list
        // without a ranking header reads as an empty title.
        auto* header = qobject_cast<KPTopHeaderPosterView*>(page->tableView()->tableHeaderView());
        return header ? header->title()->text() : QString();
    }

    KPColumnListViewController* page = nullptr;
};

TEST_F(ColumnTest, APostersListPagesByNextUntilItEnds)
{
    // The model already carries albums, so the first row count is checked before any reply has
    // been waited for.
    open(KPVariantList::item(section(QStringLiteral("热播推荐"))));
    // The section's ten albums show at once, in pairs.
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(page->title(), QStringLiteral("热播推荐"));
    ASSERT_TRUE(pump([&] { return requests(kContents) == 1; }));
    ASSERT_TRUE(loaded());
    // The first page replaces the ten albums from the home page: 20 albums in pairs make 10 rows,
    // where appending them would have made 15.
    EXPECT_EQ(rows(), 10);
    EXPECT_TRUE(page->tableView()->bFooter());
    EXPECT_EQ(standIn().lastRequest(kContents)[QStringLiteral("query")].toString(),
              QStringLiteral("gid=201&plat=200&page=1&pagesize=20"));

    // The row totals after each pull: 40 albums make 20 rows, then the last 4 bring it to 44
    // albums and 22 rows. Each round waits for the reload to end, so that the next pull starts
    // from a table at rest.
    for (const int expected : {20, 22}) {
        pullUp();
        ASSERT_TRUE(pump([&] { return rows() == expected; })) << expected;
        ASSERT_TRUE(loaded());
    }
    // 44 albums: the last page ends the list and its footer.
    EXPECT_FALSE(control()->isNext());
    EXPECT_FALSE(page->tableView()->bFooter());
    // One request for the first page and one for each of the two pulls.
    EXPECT_EQ(requests(kContents), 3);
    // A row's item is itself a list of albums. The last one holds two because 44 is even, and its
    // second entry is the end of the whole list.
    const QVariantList last = control()->dataSource()->items().last().toList();
    ASSERT_EQ(last.size(), 2);
    EXPECT_EQ(KPVariantList::as<KPAlbumModel>(last.at(1))->album_id, QStringLiteral("1044"));

    // A pull-down starts again from the first page.
    page->tableView()->startPullToRefreshWithAnimated(false);
    // The count is the fourth overall. Going back from 22 rows to 10 shows that the first page
    // took the place of the old rows.
    ASSERT_TRUE(pump([&] { return requests(kContents) == 4; }));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(rows(), 10);
    EXPECT_TRUE(page->tableView()->bFooter());
}

TEST_F(ColumnTest, ANextPageIsFollowedOnlyOnTheCataloguesOwnHost)
{
    struct Case {
        const char* mode;
        bool followed;
    };
    // The normal case is the control: it shows that a usable next link does turn on paging and the
    // footer, so the two refusals are not just a list that never pages.
    for (const Case& c : {Case{"normal", true}, Case{"foreignNext", false}, Case{"badNext", false}}) {
        SCOPED_TRACE(c.mode);
        // Set before the page is opened, because opening it sends the request that the fault has
        // to change.
        fault(QStringLiteral("section/contents"), QString::fromLatin1(c.mode));
        open(KPVariantList::item(section(QStringLiteral("热播推荐"))));
        ASSERT_TRUE(pump([&] { return requests(kContents) >= 1 && !page->tableView()->reloading(); }));
        EXPECT_EQ(control()->isNext(), c.followed);
        EXPECT_EQ(page->tableView()->bFooter(), c.followed);
        closeWindow();
        // Clears the request count as well, so that the wait at the top of the next round cannot
        // be met by this round's request.
        ASSERT_TRUE(standIn().reset());
    }
}

TEST_F(ColumnTest, TheRankingHeaderIsTheFirstPlaceTheListShows)
{
    // The home page's copy of the ranking starts with another album than the service's.
    KPSectionModel ranking = section(QStringLiteral("本周排行"));
    // Swaps the first two places, so the header's title tells which data is on show: the home
    // page's copy before the reply, the service's own order after it.
    ranking.contents.move(1, 0);
    const QString homeFirst = KPVariantList::as<KPAlbumModel>(ranking.contents.first())->name;
    open(KPVariantList::item(ranking));
    EXPECT_EQ(headerTitle(), homeFirst);
    // The first place is in the header and not in a row, so ten places leave 9 rows; in the same
    // way 20 leave 19 and 30 leave 29.
    EXPECT_EQ(rows(), 9);
    EXPECT_DOUBLE_EQ(page->tableView()->tableHeaderView()->frame().height(), 180);

    ASSERT_TRUE(pump([&] { return requests(kContents) == 1; }));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(headerTitle(), QStringLiteral("青春派"));
    EXPECT_EQ(rows(), 19);
    // The next page keeps the reply's first place as the header.
    pullUp();
    ASSERT_TRUE(pump([&] { return rows() == 29; }));
    EXPECT_EQ(headerTitle(), QStringLiteral("青春派"));
    EXPECT_FALSE(control()->isNext());

    // Row 7 shows place 9; the header opens its own album.
    page->tableView()->scrollToRowAtIndexPath(platform::IndexPath::forRow(7, 0),
                                              platform::TableView::ScrollPosition::Middle, false);
    platform::TestDriver::layoutAll();
    auto* row = qobject_cast<KPTopColumnTableViewCell*>(
        page->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(7, 0)));
    ASSERT_NE(row, nullptr);
    // Rows count from 0 and place 1 is in the header, so the place is the row plus 2: row 7
    // carries the badge for 9.
    EXPECT_EQ(row->posterView()->topImageView()->image(), KPUtility::imageWithName(QStringLiteral("top_9@2x")));
    EXPECT_TRUE(row->posterView()->subTitle()->text().startsWith(QStringLiteral("IMDb ")));
    // The scroll to row 7 may have moved the header out of view, and it has to be on screen to be
    // tapped.
    page->tableView()->setContentOffset(QPointF(0, -64));
    ASSERT_TRUE(platform::TestDriver::tap(page->tableView()->tableHeaderView()));
    ASSERT_EQ(routes(), QStringList{QStringLiteral("album")});
    EXPECT_EQ(KPRouter::trace().at(0).args.value(QStringLiteral("album_id")).toString(), QStringLiteral("1034"));
}

TEST_F(ColumnTest, ATopicPageHasItsPictureHeaderAndShares)
{
    KPSpecialTopicModel topic;
    topic.topic_id = QStringLiteral("301");
    topic.topic_name = QStringLiteral("暑期档必看佳片");
    topic.type = 3;
    open(KPVariantList::item(topic));
    ASSERT_NE(page->shareItem(), nullptr);
    // The button is there from the start but stays disabled until the topic's reply has arrived.
    EXPECT_FALSE(page->shareItem()->isEnabled());
    ASSERT_TRUE(pump([&] { return requests(QStringLiteral("/v3/topic/301/")) == 1; }));
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(page->shareItem()->isEnabled());
    EXPECT_DOUBLE_EQ(page->tableView()->tableHeaderView()->frame().height(), 180);
    // Nine albums in pairs.
    EXPECT_EQ(rows(), 5);
    EXPECT_DOUBLE_EQ(page->tableView()->rowHeight(), 236);
    EXPECT_FALSE(control()->isNext());

    ASSERT_TRUE(platform::TestDriver::tap(page->shareItem()->customView()));
    ASSERT_EQ(routes(), QStringList{QStringLiteral("share")});
    EXPECT_EQ(KPRouter::trace().at(0).args.value(QStringLiteral("kind")).toString(), QStringLiteral("topic"));

    // In the review stage a topic page has no share button at all.
    closeWindow();
    // Set while no list is open, so the check covers a page made in this stage and not a change to
    // one already on screen.
    KPUser::shareInstance().setIsReviewStage(true);
    open(KPVariantList::item(topic));
    EXPECT_EQ(page->shareItem(), nullptr);
    EXPECT_EQ(page->navigationItem()->rightBarButtonItem(), nullptr);
}

TEST_F(ColumnTest, TwoPosterRowsOpenTheTappedHalf)
{
    open(KPVariantList::item(section(QStringLiteral("动画乐园"))));
    ASSERT_TRUE(pump([&] { return requests(kContents) == 1; }));
    ASSERT_TRUE(loaded());
    // Five albums: two, two and one.
    ASSERT_EQ(rows(), 3);
    KPPulledTableView* table = page->tableView();
    // Scrolls the row into view and lays it out before asking for its cell. The result is null if
    // the row has no cell or one of another type, hence the check of both rows before their views
    // are used.
    const auto rowCell = [table](int row) {
        table->scrollToRowAtIndexPath(platform::IndexPath::forRow(row, 0), platform::TableView::ScrollPosition::Middle,
                                      false);
        platform::TestDriver::layoutAll();
        return qobject_cast<KPCommonColumnTableViewCell*>(table->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0)));
    };
    ASSERT_TRUE(rowCell(0) && rowCell(2));
    EXPECT_TRUE(platform::TestDriver::isShown(rowCell(0)->rightView()));
    // The fifth album is alone in the last row, so the right half is hidden there.
    EXPECT_FALSE(platform::TestDriver::isShown(rowCell(2)->rightView()));

    struct Case {
        int row;
        double x;
        const char* album;  // "" when nothing opens
    };
    // An x of 80 is in the left half and 240 in the right. The point between them, 160, still
    // belongs to the left album. In the last row a tap on the right must open nothing.
    const Case cases[] = {
        {0, 80, "1041"}, {0, 240, "1042"}, {0, 160, "1041"}, {2, 80, "1019"}, {2, 240, ""},
    };
    for (const Case& c : cases) {
        // Each tap is judged by its own route, so those of the round before are dropped first.
        KPRouter::clearTrace();
        ASSERT_TRUE(platform::TestDriver::tapAt(rowCell(c.row), QPointF(c.x, 120))) << c.x;
        const QStringList expected = *c.album ? QStringList{QStringLiteral("album")} : QStringList();
        ASSERT_EQ(routes(), expected) << c.x;
        if (*c.album) {
            EXPECT_EQ(KPRouter::trace().at(0).args.value(QStringLiteral("album_id")).toString(),
                      QString::fromLatin1(c.album));
            // The album page covers the list: back to it for the next tap.
            navigation()->popToViewController(page, false);
        }
        // Back from the album page.
        navigation()->popToViewController(page, false);
        platform::TestDriver::layoutAll();
    }
}

TEST_F(ColumnTest, AListOpenedByIdShowsTheRowsItsReplyHolds)
{
    struct Case {
        const char* gid;
        double rowHeight;
        int rows;
    };
    // Topics (eight, one per row) and albums (five, in pairs).
    for (const Case& c : {Case{"202", 181.5, 8}, Case{"206", 236, 3}}) {
        SCOPED_TRACE(c.gid);
        // The delay leaves time to see the page while it is still waiting for its reply.
        fault(QStringLiteral("section/contents"), QStringLiteral("slow"), {{QStringLiteral("ms"), 300}});
        open(QString::fromLatin1(c.gid));
        EXPECT_EQ(page->title(), QString());
        EXPECT_TRUE(page->loadingProgressHUD() && page->loadingProgressHUD()->isShown());
        // With an id alone there are no rows to show yet, so the wait is shown by the progress HUD
        // and not by the table's own reload.
        EXPECT_FALSE(page->tableView()->reloading());
        ASSERT_TRUE(pump([&] { return rows() == c.rows; }));
        // The id does not say what the section holds, so the height is checked after the rows are
        // in: topics and album pairs need different ones.
        EXPECT_DOUBLE_EQ(page->tableView()->rowHeight(), c.rowHeight);
        EXPECT_FALSE(page->loadingProgressHUD() && page->loadingProgressHUD()->isShown());
        // A pull-down afterwards loads like any other list.
        page->tableView()->startPullToRefreshWithAnimated(false);
        ASSERT_TRUE(pump([&] { return requests(kContents) == 2; }));
        ASSERT_TRUE(loaded());
        EXPECT_EQ(rows(), c.rows);
        closeWindow();
        ASSERT_TRUE(standIn().reset());
    }
}

TEST_F(ColumnTest, AFailedPageKeepsTheRowsAndSaysWhy)
{
    fault(QStringLiteral("section/contents"), QStringLiteral("error"),
          {{QStringLiteral("statusText"), QStringLiteral("栏目暂不可用")}});
    open(KPVariantList::item(section(QStringLiteral("热播推荐"))));
    // The HUD may not exist until the failure is reported, so the pointer is tested before it is
    // used.
    ASSERT_TRUE(pump([&] { return page->alertMessageHUD() && page->alertMessageHUD()->isShown(); }));
    EXPECT_EQ(page->alertMessageHUD()->detailsLabelText(), QStringLiteral("栏目暂不可用"));
    // The five rows are the home page's ten albums, which stay although the first page never came.
    EXPECT_EQ(rows(), 5);
    EXPECT_FALSE(page->tableView()->reloading());
    EXPECT_EQ(page->statusView(), nullptr);
}

TEST_F(ColumnTest, AMemoryWarningRebuildsThePageWithoutARequest)
{
    open(KPVariantList::item(section(QStringLiteral("本周排行"))));
    ASSERT_TRUE(pump([&] { return requests(kContents) == 1; }));
    ASSERT_TRUE(loaded());
    // Covers the list with another page, so that the warning finds it off screen and its views can
    // be let go.
    navigation()->pushViewController(new KPViewController(), false);
    platform::TestDriver::layoutAll();
    platform::ViewController::simulateMemoryWarning();
    // Runs the pending deleteLater calls now, so the check for a missing table does not depend on
    // when the event loop gets to them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->tableView(), nullptr);
    EXPECT_TRUE(page->isMemoryWarning());

    navigation()->popViewController(false);
    platform::TestDriver::layoutAll();
    ASSERT_NE(page->tableView(), nullptr);
    EXPECT_TRUE(platform::TestDriver::isShown(page->tableView()));
    // The rows and header are those of the reply, 20 places less the one in the header, so the
    // data outlived the views.
    EXPECT_EQ(rows(), 19);
    EXPECT_EQ(headerTitle(), QStringLiteral("青春派"));
    // Gives a late request time to go out; without this the count could be read too early.
    settle();
    EXPECT_EQ(requests(kContents), 1);
}

TEST_F(ColumnTest, AListThatGoesAwayEndsItsRequests)
{
    fault(QStringLiteral("section/contents"), QStringLiteral("slow"), {{QStringLiteral("ms"), 2000}});
    open(KPVariantList::item(section(QStringLiteral("热播推荐"))));
    ASSERT_TRUE(pump([&] { return requests(kContents) == 1; }));
    // Taken while the request is still held back by the server. The later check is for one less
    // than this and not for zero, so other activity does not upset it.
    const int running = platform::NetworkActivityIndicator::sharedManager().activityCount();
    EXPECT_GE(running, 1);
    navigation()->popViewController(false);
    // The limit of 1000 ms is shorter than the reply's delay of 2000 ms, so the count has to fall
    // because the request was ended and not because it was answered.
    EXPECT_TRUE(pump([&] { return platform::NetworkActivityIndicator::sharedManager().activityCount() == running - 1; },
                     1000));
}

}  // namespace
