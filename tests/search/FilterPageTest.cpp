// The filter page against the stand-in: the no-connection state and its retry, the
// first page from the cache and then the network, paging, new selections (only the
// latest answers), the empty state, failed replies, the panel's collapse and expansion
// (also when an animation is cut short), the rebuild after a memory warning, the album
// page of a poster and the ways the home page opens it.

#include "search/KPRetrievalController.h"
#include "search/KPRetrievalGroupView.h"
#include "search/KPRetrievalLabel.h"
#include "search/KPRetrievalManager.h"
#include "search/KPRetrievalView.h"
#include "search/KPRetrievalViewController.h"
#include "tests/search/SearchTestSupport.h"
#include "ui/KPNavigationController.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPRouter.h"
#include "ui/KPStatusView.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/net/ResponseCache.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/Button.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using platform::TestDriver;

namespace {

class FilterPageTest : public searchtest::HomeStackTest {
protected:
    // Has to run before open() in every test that expects the panel at once: a page opened while
    // the manager has no conditions shows the no-connection state and has no panel.
    void fetchConditions()
    {
        KPRetrievalManager::shareInstance().requestRetrievalCondition();
        ASSERT_TRUE(testsupport::waitUntil([] { return KPRetrievalManager::shareInstance().hasConditions(); }));
    }
    // The home page's filter button (or a section's more, with presets).
    void open(const QList<KPRouter::FilterPreset>& presets = {}, bool waitForNetwork = true)
    {
        KPRouter::openFilter(home, presets);
        TestDriver::layoutAll();
        // The cast gives null if the router put some other screen on top, so the assertion below
        // stops the test before page is used.
        page = qobject_cast<KPRetrievalViewController*>(navigation->topViewController());
        ASSERT_NE(page, nullptr);
        // Tests pass false when they look at the page before its list has answered, or when no
        // list can load because the conditions are missing.
        if (waitForNetwork) {
            ASSERT_NO_FATAL_FAILURE(waitForList());
        }
    }
    // Until the list has its answer (rows, the empty state or a status view).
    void waitForList()
    {
        // All three parts are needed: the table does not exist until the panel is built,
        // reloading() covers the table's own refresh state and isLoading() the request. If nothing
        // has been started yet the condition holds at once, so the action under test must come
        // first.
        ASSERT_TRUE(testsupport::waitUntil([this] {
            KPPulledTableView* table = page->retrievalTableView();
            return table && !table->reloading() && !logic()->isLoading();
        }));
        // One more round for events already queued when the condition came true, so that the
        // checks see their effect.
        QCoreApplication::processEvents();
    }
    KPRetrievalController* logic() const { return page->retrievalController(); }
    int rows() const { return page->retrievalTableView()->numberOfRowsInSection(0); }
    // The value label of a group by its name.
    KPRetrievalLabel* value(const QString& name) const
    {
        // Tags count up from 1 without a gap, and the first missing tag ends the search. Of
        // several labels with the same text, the one with the lowest tag is returned.
        for (qint64 tag = 1; page->retrievalView()->labelWithTag(tag); ++tag) {
            if (page->retrievalView()->labelWithTag(tag)->text() == name)
                return page->retrievalView()->labelWithTag(tag);
        }
        // Null for an unknown name; tapLabel() turns that into false, so a misspelt value fails
        // the test instead of crashing it.
        return nullptr;
    }
    QStringList selection() const
    {
        // One entry per group, in the order of the query's parameters: order_by, top_category,
        // category, area, year. Index 3 is therefore the area.
        QStringList out;
        for (const KPRetrievalSelModel& slot : KPRetrievalManager::shareInstance().retrievalLableArray())
            out << slot.text;
        return out;
    }
    QString lastListQuery() const { return lists().last().toObject().value(QStringLiteral("query")).toString(); }
    // Back to the home page.
    void pop()
    {
        // The guarded pointer turns null when the page is destroyed, while page itself would
        // dangle and is cleared. Waiting for the destruction makes sure that the next open()
        // starts from a new page with nothing left over from this one.
        QPointer<KPRetrievalViewController> popped(page);
        navigation->popToRootViewController(false);
        TestDriver::layoutAll();
        page = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // A plain processEvents() does not in general carry out deferred deletes, so they are
            // sent by hand on each turn of the wait.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return popped.isNull();
        }));
    }
    // A tap on a value, its row scrolled to show it first.
    bool tapValue(const QString& name) const { return tapLabel(value(name)); }
    static bool tapLabel(KPRetrievalLabel* label)
    {
        if (!label)
            return false;
        // A group's values can be wider than the screen, and a label scrolled out of sight cannot
        // be hit by a tap. A label that is not directly inside a scroll view is tapped where it
        // is.
        if (auto* row = qobject_cast<platform::ScrollView*>(label->superview()))
            row->scrollRectToVisible(label->frame(), false);
        return TestDriver::tap(label);
    }
    void pullUp()
    {
        KPPulledTableView* table = page->retrievalTableView();
        TestDriver::layoutAll();
        // The offset at which the last row touches the bottom edge. With content 1000 high in a
        // table 292 high it is 708, and the drag goes on to 748, 40 past the end, as a finger
        // asking for the next page does.
        const double end = table->contentSize().height() - table->bounds().height();
        table->beginDrag();
        table->dragTo(QPointF(0, end + 40));
        table->endDrag();
        TestDriver::settle();
        QCoreApplication::processEvents();
    }
    // A finger flicking the list upwards.
    void swipeUp()
    {
        // Taken from the current frame, so the flick starts inside the list whether the panel is
        // open or collapsed. With the list's bottom at 568 the finger goes from y 528 up to 408.
        const QRectF list = page->retrievalTableView()->frame();
        TestDriver::drag(window, QPointF(160, list.bottom() - 40), QPointF(160, list.bottom() - 160), 6, 0.15);
        TestDriver::layoutAll();
    }

    // Set by open() and cleared by pop(). The navigation stack decides how long it lives; the
    // fixture never deletes it.
    KPRetrievalViewController* page = nullptr;
};

TEST_F(FilterPageTest, WithoutConditionsItShowsNoConnectionUntilARetryFetchesThem)
{
    // The conditions were not fetched beforehand, and with this reply the page's own retry cannot
    // get them either.
    overrideReply(QStringLiteral("search_condition"), "down", 503);
    ASSERT_NO_FATAL_FAILURE(open({}, false));
    ASSERT_NE(page->statusView(), nullptr);
    // Code 0 is the look for missing conditions; a list that fails to load uses 4 or 6, as the
    // failure test below checks.
    EXPECT_EQ(page->statusView()->errorCode(), 0);
    EXPECT_EQ(page->retrievalView(), nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("筛选"));

    // A failed retry leaves the status view for another.
    ASSERT_TRUE(TestDriver::tap(page->statusView()->reloadButton()));
    ASSERT_TRUE(testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/v3/search_condition/")) == 1; }));
    testsupport::spin(100);
    EXPECT_TRUE(TestDriver::isShown(page->statusView()));
    EXPECT_EQ(page->retrievalView(), nullptr);

    // Drops the scripted 503, so the same button now succeeds.
    ASSERT_TRUE(standIn().reset());
    ASSERT_TRUE(TestDriver::tap(page->statusView()->reloadButton()));
    ASSERT_TRUE(testsupport::waitUntil([this] { return page->retrievalView() != nullptr; }));
    // Holds both when the status view is gone and when it still exists but has been taken off the
    // page.
    EXPECT_FALSE(page->statusView() && page->statusView()->superview());
    ASSERT_NO_FATAL_FAILURE(waitForList());
    // One panel row for each of the five groups, which are also the five parameters of the query
    // below. With nothing chosen each is sent as 0, and the first page carries no page number.
    EXPECT_EQ(page->retrievalView()->rows().size(), 5);
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(lastListQuery(), QStringLiteral("order_by=0&top_category=0&category=0&area=0&year=0&"));
}

TEST_F(FilterPageTest, FirstPageComesFromTheCacheBeforeTheNetworkAndPagesByNext)
{
    ASSERT_NO_FATAL_FAILURE(fetchConditions());
    ASSERT_NO_FATAL_FAILURE(open());
    // Nothing has been stored for this query yet, so these rows can only come from the network.
    EXPECT_FALSE(logic()->isHaveCacheDate());
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(lists().size(), 1);
    EXPECT_DOUBLE_EQ(page->marginTop(), 64);
    // The panel starts at the top margin of 64 and is 212 high, so the list begins at 64 + 212 =
    // 276 and takes the remaining 292 of the 568.
    EXPECT_EQ(page->retrievalView()->frame(), QRectF(0, 64, 320, 212));
    EXPECT_EQ(page->retrievalTableView()->frame(), QRectF(0, 276, 320, 568 - 276));
    ASSERT_TRUE(page->retrievalTableView()->bFooter());

    pullUp();
    ASSERT_NO_FATAL_FAILURE(waitForList());
    // The second page is added below the first: 5 + 5 rows.
    EXPECT_EQ(rows(), 10);
    EXPECT_TRUE(lastListQuery().endsWith(QLatin1String("&page=2")));
    const QString firstPoster = logic()->tableModel()->retrievalCellArray.first().leftModel.name;
    pop();
    // Leaving the page empties the shared selection, so the next opening does not inherit it.
    EXPECT_TRUE(KPRetrievalManager::shareInstance().retrievalLableArray().isEmpty());

    // Again: the stored first page shows while the network's is still on its way.
    delayFilter(QStringLiteral("order_by"), QStringLiteral("0"), 600);
    ASSERT_NO_FATAL_FAILURE(open({}, false));
    ASSERT_TRUE(testsupport::waitUntil([this] { return logic()->isHaveCacheDate(); }));
    // Five and not ten: what is shown from the store is the first page alone, without the second
    // one loaded before.
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(logic()->tableModel()->retrievalCellArray.first().leftModel.name, firstPoster);
    ASSERT_TRUE(testsupport::waitUntil([this] { return page->retrievalTableView()->reloading(); }));
    ASSERT_NO_FATAL_FAILURE(waitForList());
    EXPECT_EQ(rows(), 5);
    // The first page, the second page and the first page again. Showing the stored page does not
    // save the request.
    EXPECT_EQ(lists().size(), 3);
}

TEST_F(FilterPageTest, ANewSelectionReplacesTheRowsAndOnlyTheLatestAnswers)
{
    ASSERT_NO_FATAL_FAILURE(fetchConditions());
    ASSERT_NO_FATAL_FAILURE(open());
    // The first of two quick taps answers slowly; its rows never show.
    delayFilter(QStringLiteral("area"), QStringLiteral("1"), 600);
    ASSERT_TRUE(tapValue(QStringLiteral("中国大陆")));
    // The opening's request and the slow one. The second tap must wait until the slow request has
    // really gone out, or there would be no late answer to ignore.
    ASSERT_TRUE(testsupport::waitUntil([this] { return lists().size() == 2; }));
    ASSERT_TRUE(tapValue(QStringLiteral("香港")));
    ASSERT_NO_FATAL_FAILURE(waitForList());
    EXPECT_TRUE(lastListQuery().contains(QLatin1String("area=2&")));
    EXPECT_EQ(rows(), 3);  // five albums from Hong Kong
    // Longer than the delay of 600, so the answer for the first tap has had time to arrive and
    // would have replaced the three rows if it were still accepted.
    testsupport::spin(800);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(selection().at(3), QStringLiteral("香港"));
    EXPECT_TRUE(value(QStringLiteral("香港"))->selectState());
    EXPECT_FALSE(value(QStringLiteral("中国大陆"))->selectState());

    // The selected value again asks for nothing.
    const int before = int(lists().size());
    ASSERT_TRUE(tapValue(QStringLiteral("香港")));
    // Gives a wrongly sent request time to be recorded before the count is compared.
    testsupport::spin(100);
    EXPECT_EQ(lists().size(), before);
}

TEST_F(FilterPageTest, ASelectionWithoutRowsShowsTheEmptyState)
{
    ASSERT_NO_FATAL_FAILURE(fetchConditions());
    // The preset is part of the very first request, so the list opens already narrowed. Two albums
    // share a row: four make two rows.
    ASSERT_NO_FATAL_FAILURE(open({{QStringLiteral("top_category"), QStringLiteral("16")}}));
    EXPECT_EQ(rows(), 2);  // four cartoons
    EXPECT_EQ(page->emptyView(), nullptr);
    ASSERT_TRUE(tapValue(QStringLiteral("更早")));
    ASSERT_NO_FATAL_FAILURE(waitForList());
    EXPECT_EQ(rows(), 0);
    // An empty result leaves no model at all rather than a model without rows, so code that reads
    // tableModel() has to check it first.
    EXPECT_FALSE(logic()->tableModel().has_value());
    ASSERT_NE(page->emptyView(), nullptr);
    EXPECT_TRUE(TestDriver::isShown(page->emptyView()));
    EXPECT_FALSE(page->retrievalTableView()->bFooter());

    // Found by its tag, as the neighbour just before the tapped value. value() would return the
    // lowest-tagged label with this text, which may belong to another group; the assertion below
    // confirms the neighbour.
    KPRetrievalLabel* all = page->retrievalView()->labelWithTag(value(QStringLiteral("更早"))->tag() - 1);
    ASSERT_EQ(all->text(), QStringLiteral("全部"));
    ASSERT_TRUE(tapLabel(all));
    ASSERT_NO_FATAL_FAILURE(waitForList());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(page->emptyView(), nullptr);
}

// Whatever failed (the transport, a refusal, a reply that cannot be read), the failure
// is told alike: a tip beside the rows shown, which stay; with no rows, a status view
// in their place whose retry repeats the request exactly.
TEST_F(FilterPageTest, FailedRepliesKeepTheRowsShownAndAreToldAlike)
{
    ASSERT_NO_FATAL_FAILURE(fetchConditions());
    struct Case {
        const char* name;
        QByteArray body;
        int httpStatus;
        int look;  // the status view's error code
    };
    // Only the transport failure has a look of its own. A refusal inside a good HTTP reply and a
    // reply that cannot be read share code 6.
    const Case cases[] = {
        {"a transport failure", "<html>", 502, 4},
        {"a refusal", R"({"status": 500, "statusText": "x"})", 200, 6},
        {"a reply that cannot be read", R"({"status": 200, "data": {"results": [{}]}})", 200, 6},
    };
    // Each round empties the response cache first. Without that, the page stored by the previous
    // round's successful retry would show, and the case with no rows would never arise.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing shown: the status view over the list, and a tip.
        platform::ResponseCache::shared().removeAllCachedResponses();
        overrideReply(QStringLiteral("category/search"), c.body, c.httpStatus);
        ASSERT_NO_FATAL_FAILURE(open());
        EXPECT_EQ(rows(), 0);
        ASSERT_TRUE(page->statusView() && TestDriver::isShown(page->statusView()));
        EXPECT_EQ(page->statusView()->errorCode(), c.look);
        // The status view starts at the list's corner and not the page's, so it stands in the
        // list's place below the panel.
        EXPECT_EQ(page->statusView()->frame().topLeft(), page->retrievalTableView()->frame().topLeft());
        ASSERT_NE(page->alertMessageHUD(), nullptr);
        // Kept for the second half of the round, where the failure beside shown rows must be told
        // in the same words.
        const QString told = page->alertMessageHUD()->detailsLabelText();
        EXPECT_FALSE(told.isEmpty());

        // The retry asks for the very same page.
        const QString failed = lastListQuery();
        ASSERT_TRUE(standIn().reset());
        ASSERT_TRUE(TestDriver::tap(page->statusView()->reloadButton()));
        ASSERT_NO_FATAL_FAILURE(waitForList());
        EXPECT_EQ(lastListQuery(), failed);
        EXPECT_EQ(rows(), 5);
        EXPECT_FALSE(page->statusView() && page->statusView()->superview());

        // Rows shown: a new selection that fails keeps them and says so the same way.
        overrideReply(QStringLiteral("category/search"), c.body, c.httpStatus);
        page->alertMessageHUD()->hide(false);
        ASSERT_TRUE(tapValue(QStringLiteral("电影")));
        ASSERT_NO_FATAL_FAILURE(waitForList());
        // These are still the rows of the earlier selection, although another value has been
        // tapped. The footer stays too, so the list can still be paged.
        EXPECT_EQ(rows(), 5);
        EXPECT_TRUE(page->retrievalTableView()->bFooter());
        EXPECT_FALSE(page->statusView() && page->statusView()->superview());
        ASSERT_NE(page->alertMessageHUD(), nullptr);
        EXPECT_EQ(page->alertMessageHUD()->detailsLabelText(), told);
        pop();
        ASSERT_TRUE(standIn().reset());
    }
}

// A list reply whose page the list cannot show is one without data: the list shows
// nothing of it and keeps the stored page it shows, which the next opening shows first.
TEST_F(FilterPageTest, AListReplyThatCannotBeReadIsNoDataAndLeavesTheStoredPage)
{
    ASSERT_NO_FATAL_FAILURE(fetchConditions());
    // This good answer fills the store; every round below depends on it.
    ASSERT_NO_FATAL_FAILURE(open());
    const QString firstPoster = logic()->tableModel()->retrievalCellArray.first().leftModel.name;
    pop();
    // None of these holds an album that can be shown: numbers where texts belong, an album without
    // fields, a number in place of an album, and a name given as a list.
    const char* replies[] = {
        R"({"status": 200, "statusText": 12, "data": {"count": 2, "next": 12, "results": [{"album_id": 12,
            "name": 12, "imdb_score": 12, "vert_image_240x330": 12}, {"album_id": 12, "name": 12,
            "vert_image_240x330": 12}]}})",
        R"({"status": 200, "data": {"count": 1, "results": [{}]}})",
        R"({"status": 200, "data": {"count": 1, "results": [7]}})",
        R"({"status": 200, "data": {"count": 1, "results": [{"album_id": 1001, "name": ["一"]}]}})",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        overrideReply(QStringLiteral("category/search"), reply);
        ASSERT_NO_FATAL_FAILURE(open());
        // The stored page is shown first, and the bad reply then neither clears it nor puts a
        // status view over it.
        EXPECT_EQ(rows(), 5);
        EXPECT_EQ(logic()->tableModel()->retrievalCellArray.first().leftModel.name, firstPoster);
        EXPECT_FALSE(page->statusView() && page->statusView()->superview());
        ASSERT_NE(page->alertMessageHUD(), nullptr);
        EXPECT_EQ(page->alertMessageHUD()->detailsLabelText(), QStringLiteral("服务器没有返回数据"));
        pop();

        ASSERT_TRUE(standIn().reset());
        // With the good answer held back, the rows checked next can only come from the store. They
        // prove that the bad reply did not overwrite it.
        delayFilter(QStringLiteral("order_by"), QStringLiteral("0"), 600);
        ASSERT_NO_FATAL_FAILURE(open({}, false));
        ASSERT_TRUE(testsupport::waitUntil([this] { return logic()->isHaveCacheDate(); }));
        EXPECT_EQ(rows(), 5);
        EXPECT_EQ(logic()->tableModel()->retrievalCellArray.first().leftModel.name, firstPoster);
        // Lets the delayed answer finish in this round, before the page is left.
        ASSERT_NO_FATAL_FAILURE(waitForList());
        pop();
    }
}

// An album the list cannot show is left out of its rows; the others fill them.
TEST_F(FilterPageTest, AnAlbumTheListCannotShowIsLeftOutAndTheRestShown)
{
    ASSERT_NO_FATAL_FAILURE(fetchConditions());
    overrideReply(QStringLiteral("category/search"), R"({"status": 200, "data": {"count": 4, "results": [
        {"album_id": 1001, "name": "一"}, {"name": "无编号"}, {"album_id": 1002, "name": "二"},
        {"album_id": 1003, "name": "三", "vert_image_240x330": "ftp://p.example/3.jpg"}, {"album_id": 1004,
        "name": "四"}]}})");
    ASSERT_NO_FATAL_FAILURE(open());
    // Two of the five are dropped, the one without an id and the one with an ftp picture. Pairing
    // happens after that, so the three left make two rows: 一 with 二, then 四 alone.
    ASSERT_EQ(rows(), 2);
    EXPECT_FALSE(page->statusView() && page->statusView()->superview());
    const QList<KPRetrievalCellModel>& cells = logic()->tableModel()->retrievalCellArray;
    EXPECT_EQ(cells.at(0).leftModel.name, QStringLiteral("一"));
    EXPECT_EQ(cells.at(0).rightModel->name, QStringLiteral("二"));
    EXPECT_EQ(cells.at(1).leftModel.name, QStringLiteral("四"));
    // An odd number of albums leaves the last row's right side unset, so it has to be checked
    // before use.
    EXPECT_FALSE(cells.at(1).rightModel.has_value());
}

TEST_F(FilterPageTest, APagingFailureAfterAStoredFirstPageOnlyTells)
{
    ASSERT_NO_FATAL_FAILURE(fetchConditions());
    ASSERT_NO_FATAL_FAILURE(open());
    pop();
    // The first opening only filled the store. This one shows the stored page and then gets the
    // network's answer, and isHaveCacheDate() is still true afterwards.
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(logic()->isHaveCacheDate());
    // Scripted only now, so the first page loads normally and just the request for the next page
    // fails.
    overrideReply(QStringLiteral("category/search"), "<html>", 502);
    pullUp();
    ASSERT_NO_FATAL_FAILURE(waitForList());
    EXPECT_EQ(rows(), 5);
    EXPECT_FALSE(page->statusView() && page->statusView()->superview());
    ASSERT_NE(page->alertMessageHUD(), nullptr);
}

TEST_F(FilterPageTest, ThePanelCollapsesAndExpandsAndNoTransitionIsLeftHanging)
{
    ASSERT_NO_FATAL_FAILURE(fetchConditions());
    // A preset other than the default gives the collapsed bar something to name: below, its only
    // text is the chosen order, and the four groups left at their defaults add none.
    ASSERT_NO_FATAL_FAILURE(open({{QStringLiteral("order_by"), QStringLiteral("2")}}));
    swipeUp();
    ASSERT_TRUE(logic()->isHidingRetrievalView());
    // Animations finish at once here, so the end state can be checked right after the gesture.
    // That changes further down.
    EXPECT_FALSE(logic()->isAnimating());
    EXPECT_EQ(page->retrievalView()->frame(), QRectF(0, 64, 320, 0));
    EXPECT_DOUBLE_EQ(page->retrievalView()->alpha(), 0);
    EXPECT_DOUBLE_EQ(page->retrievalGroupView()->alpha(), 0.5);
    // The collapsed bar takes 40 below the margin: 64 + 40 = 104, which leaves 464 of the 568 to
    // the list.
    EXPECT_EQ(page->retrievalTableView()->frame(), QRectF(0, 104, 320, 464));
    // The list has its refresh header only while the panel is open; collapsed, a pull below the
    // top brings the panel back instead.
    EXPECT_FALSE(page->retrievalTableView()->bHeader());
    EXPECT_EQ(TestDriver::visibleTexts(page->retrievalGroupView()), QStringList{QStringLiteral("评分")});

    ASSERT_TRUE(TestDriver::tap(page->retrievalGroupView()));
    EXPECT_FALSE(logic()->isHidingRetrievalView());
    EXPECT_EQ(page->retrievalView()->frame(), QRectF(0, 64, 320, 212));
    EXPECT_DOUBLE_EQ(page->retrievalView()->alpha(), 1);
    EXPECT_DOUBLE_EQ(page->retrievalGroupView()->alpha(), 0);
    EXPECT_EQ(page->retrievalTableView()->frame(), QRectF(0, 276, 320, 292));
    EXPECT_TRUE(page->retrievalTableView()->bHeader());

    // In real time: gestures wait while a transition runs, and one cut short still ends.
    platform::Testing::setInstantAnimations(false);
    swipeUp();
    ASSERT_TRUE(logic()->isAnimating());
    // This swipe and the tap after it come in the middle of the transition and must change
    // nothing. A tap that was obeyed would start to expand the panel.
    swipeUp();
    ASSERT_TRUE(TestDriver::tap(page->retrievalGroupView()));
    EXPECT_TRUE(logic()->isHidingRetrievalView());
    // Takes the running animations off all three views that the transition moves. The casts give
    // the list one element type, which the loop needs.
    for (platform::View* part : {static_cast<platform::View*>(page->retrievalView()),
                                 static_cast<platform::View*>(page->retrievalGroupView()),
                                 static_cast<platform::View*>(page->retrievalTableView())})
        part->removeAllAnimations();
    // Runs what is due after the cut. The animating flag must fall even though nothing ran to its
    // end, because while it is set further gestures are ignored.
    platform::Clock::runDue();
    EXPECT_FALSE(logic()->isAnimating());
    EXPECT_EQ(page->retrievalTableView()->frame(), QRectF(0, 104, 320, 464));

    // Letting go of the collapsed list pulled below its top brings the panel back; the
    // list takes its place 1.5 s later.
    TestDriver::settle();
    // At the very top, a downward drag pulls the list past its edge instead of scrolling it back.
    page->retrievalTableView()->setContentOffset(QPointF(0, 0));
    TestDriver::drag(window, QPointF(160, 200), QPointF(160, 260), 6, 0.3);
    ASSERT_TRUE(logic()->isAnimating());
    // The bar is already hidden while the list still waits to move.
    EXPECT_DOUBLE_EQ(page->retrievalGroupView()->alpha(), 0);
    // 1400 ms is just short of the 1.5 s, and the 200 more make 1600, just past it. Until then the
    // panel still counts as hidden: on the way back the flag changes at the end, whereas on
    // collapsing it is set while the transition still runs.
    platform::Clock::advance(1400);
    EXPECT_TRUE(logic()->isHidingRetrievalView());
    platform::Clock::advance(200);
    EXPECT_FALSE(logic()->isAnimating());
    EXPECT_FALSE(logic()->isHidingRetrievalView());
    EXPECT_EQ(page->retrievalTableView()->frame(), QRectF(0, 276, 320, 292));
    EXPECT_TRUE(page->retrievalTableView()->bHeader());
}

TEST_F(FilterPageTest, AMemoryWarningRebuildsTheSamePageWithoutARequest)
{
    ASSERT_NO_FATAL_FAILURE(fetchConditions());
    ASSERT_NO_FATAL_FAILURE(open());
    // A value other than the default and a collapsed panel, so that a rebuild falling back to the
    // opening state would be noticed.
    ASSERT_TRUE(tapValue(QStringLiteral("美国")));
    ASSERT_NO_FATAL_FAILURE(waitForList());
    swipeUp();
    ASSERT_TRUE(logic()->isHidingRetrievalView());
    const int shownRows = rows();
    const QStringList chosen = selection();
    const int requests = int(lists().size());

    // Covers the page with another screen, since the warning is meant to unload a view that is not
    // showing. The page object stays on the stack and keeps its state.
    navigation->pushViewController(new KPViewController(), false);
    TestDriver::layoutAll();
    platform::ViewController::simulateMemoryWarning();
    // Destroys the old views for good before the page returns, so that nothing checked below can
    // be left over from them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->isViewLoaded());
    navigation->popViewController(false);
    TestDriver::layoutAll();

    ASSERT_NE(page->retrievalView(), nullptr);
    // The rows, the selection and the collapsed layout all come back from what the page and the
    // manager kept, not from the service.
    EXPECT_EQ(rows(), shownRows);
    EXPECT_EQ(selection(), chosen);
    EXPECT_TRUE(value(QStringLiteral("美国"))->selectState());
    EXPECT_EQ(page->retrievalTableView()->frame(), QRectF(0, 104, 320, 464));
    EXPECT_DOUBLE_EQ(page->retrievalGroupView()->alpha(), 0.5);
    // Time for a request to show up if the rebuild had sent one.
    testsupport::spin(100);
    EXPECT_EQ(lists().size(), requests);
}

TEST_F(FilterPageTest, APosterOpensItsAlbumAndTheEmbeddedPageNamesItself)
{
    ASSERT_NO_FATAL_FAILURE(fetchConditions());
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageBegin).contains(QStringLiteral("RetrevalView")));
    // The cast is unchecked and relies on the list's rows being KPRetrievalCell. The right poster
    // is tapped, so the id below is compared with the row's right model.
    auto* cell = static_cast<KPRetrievalCell*>(page->retrievalTableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0)));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(TestDriver::tap(cell->rightView()));
    ASSERT_FALSE(KPRouter::trace().isEmpty());
    EXPECT_EQ(KPRouter::trace().last().route, QStringLiteral("album"));
    EXPECT_EQ(KPRouter::trace().last().args.value(QStringLiteral("album_id")).toString(),
              logic()->tableModel()->retrievalCellArray.first().rightModel->album_id);
    // Goes back to the root, so anything opened above the filter page leaves with it.
    pop();

    // Inside the home page: below the bar in any case, its own page name, no title.
    auto* embedded = qobject_cast<KPRetrievalViewController*>(KPRouter::makeEmbeddedFilter());
    ASSERT_NE(embedded, nullptr);
    EXPECT_TRUE(embedded->isPresent());
    // The usual steps for a child screen, in order: register the child, size and add its view,
    // then tell it that the move is complete.
    home->addChildViewController(embedded);
    embedded->view()->setFrame(home->view()->bounds());
    home->view()->addSubview(embedded->view());
    embedded->didMoveToParentViewController(home);
    TestDriver::layoutAll();
    EXPECT_DOUBLE_EQ(embedded->marginTop(), 64);
    EXPECT_TRUE(embedded->title().isEmpty());
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageBegin).contains(QStringLiteral("MoreRetrevalView")));
    // waitForList() cannot serve here, because it looks at page, which pop() has cleared. The wait
    // shows that the embedded page loads its list unasked.
    ASSERT_TRUE(testsupport::waitUntil([embedded] { return embedded->retrievalController()->tableModel().has_value(); }));
}

}  // namespace
