// The pulled table: pull-down thresholds and loading insets by system version and open
// insets, the load asked for on a later turn, the footer's next page, where the footer
// goes after a load, the start without a drag, one load at a time when a reload is
// asked for during a next-page load, rebuilt pull views, and the delegate proxy.

#include "tests/ui/pull/PullTestSupport.h"

#include "service/KPPreferences.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/views/ActivityIndicatorView.h"
#include "platform/ui/views/ImageView.h"

#include <gtest/gtest.h>

#include <numbers>
#include <ostream>

using namespace pulltest;

namespace {

// Drives a pulled table through simulated drags and checks its insets, offset, header and footer
// states, and the requests its owner recorded. A drag past a threshold puts the header or footer
// into the loading state and widens the inset at once. The request reaches the owner only when
// turn() runs the event loop, and finishLoad() then undoes the loading state. So the tests call
// turn() before reading owner.begins, and settle() before reading where the content comes to rest.
// In that list 0 stands for a reload and 1 for the next page. The later tests swap in delegates of
// their own to see what the table passes on.
struct ThresholdCase {
    const char* system;
    bool openInsets;
    double release;     // offset where the finger lets go
    bool reloads;
    double restingTop;  // the inset the list rests with
    // Sixty points more than restingTop in the rows that reload. The other rows never read it.
    double loadingTop;  // the inset while the reload runs
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ThresholdCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ThresholdCase& c, std::ostream* out)
{
    *out << "system " << c.system << (c.openInsets ? ", open insets" : "") << ", release at " << c.release;
}

// The parameter comes in as an interface beside PullTest, so these cases share the fixture that
// the TEST_F tests use.
class PulledTableThresholdTest : public PullTest, public ::testing::WithParamInterface<ThresholdCase> {};

// Example, 8.0 with open insets released at -116: the threshold is 64 + 52 = 116, so it reloads.
// The inset grows from 64 to 124, the content stays at -116 while loading, and goes back to -64
// once the load is finished.
TEST_P(PulledTableThresholdTest, ReleasePastTheThresholdReloadsAndHoldsTheHeaderOpen)
{
    const ThresholdCase c = GetParam();
    // Set before the table is made, so that its construction and setOpenInsets both run under the
    // version of the case.
    setSystemVersion(QString::fromLatin1(c.system));
    // For 6.1 makeTable is told of no open insets. The setting is made by the separate call below,
    // and the row expects the resting inset to stay 0.
    makeTable(c.openInsets && QString::fromLatin1(c.system) != QLatin1String("6.1"));
    if (c.openInsets)
        table->setOpenInsets(true);  // before 7.0 this changes nothing
    LumoRefreshTableHeaderView* header = table->refreshHeaderView();
    ASSERT_NE(header, nullptr);
    EXPECT_DOUBLE_EQ(header->insets().top, c.restingTop);
    // At rest the header would lie under the see-through bar: it shows only once pulled.
    EXPECT_TRUE(header->isHidden());

    // The finger stays down until endDrag(), so the checks between the two see the header in
    // mid-pull.
    dragTo(table, c.release);
    EXPECT_FALSE(header->isHidden());
    // The arrow flips only strictly beyond the threshold.
    const bool beyond = c.release < -(c.restingTop + 52);
    // The label and the reload disagree at the threshold itself: released at -52 with no inset,
    // the header still reads as normal, yet the release reloads.
    EXPECT_EQ(header->statusLabel()->text(), beyond ? kHeaderPulling : kHeaderNormal);
    table->endDrag();

    // True as soon as the finger lifts, before the owner has heard anything. The request itself
    // comes with the turn below.
    EXPECT_EQ(table->reloading(), c.reloads);
    EXPECT_EQ(header->state(), c.reloads ? LumoRefreshView::kStateLoading : LumoRefreshView::kStateNormal);
    EXPECT_DOUBLE_EQ(table->contentInset().top, c.reloads ? c.loadingTop : c.restingTop);
    turn();
    // QList<int>{0} is a list with the one element 0, not an empty list or a size.
    EXPECT_EQ(owner.begins, c.reloads ? QList<int>{0} : QList<int>{});

    // The content comes to rest with the header in view while loading, at the top otherwise.
    platform::TestDriver::settle();
    // A release beyond the loading inset slides back to it, one short of it stays put: with an
    // inset of 60, -90 gives max(-90, -60) = -60 and -52 gives max(-52, -60) = -52.
    EXPECT_DOUBLE_EQ(table->contentOffset().y(),
                     c.reloads ? std::max(c.release, -c.loadingTop) : -c.restingTop);
    // These rows asked for nothing, so there is no load to finish.
    if (!c.reloads)
        return;
    EXPECT_EQ(header->statusLabel()->text(), kLoading);
    EXPECT_TRUE(header->activityView()->isAnimating());
    EXPECT_TRUE(header->arrowImage()->isHidden());

    owner.finishLoad(0);
    platform::TestDriver::settle();
    EXPECT_FALSE(table->reloading());
    EXPECT_DOUBLE_EQ(table->contentInset().top, c.restingTop);
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), -c.restingTop);
    EXPECT_EQ(header->statusLabel()->text(), kHeaderNormal);
    EXPECT_FALSE(header->arrowImage()->isHidden());
    EXPECT_TRUE(header->isHidden());
}

// The rows sit in pairs on both sides of the threshold: -51 and -52 for a resting inset of 0, -115
// and -116 for 64. The rows at -90 and -150 go past the loading inset as well, so the content has
// to slide back.
INSTANTIATE_TEST_SUITE_P(Cases, PulledTableThresholdTest,
                         ::testing::Values(ThresholdCase{"8.0", false, -51, false, 0, 0},
                                           ThresholdCase{"8.0", false, -52, true, 0, 60},
                                           ThresholdCase{"8.0", false, -90, true, 0, 60},
                                           ThresholdCase{"8.0", true, -115, false, 64, 124},
                                           ThresholdCase{"8.0", true, -116, true, 64, 124},
                                           ThresholdCase{"7.0", true, -116, true, 64, 124},
                                           ThresholdCase{"7.1", true, -150, true, 64, 124},
                                           ThresholdCase{"6.1", true, -51, false, 0, 0},
                                           ThresholdCase{"6.1", true, -52, true, 0, 60}));

// The whole test is one drag that is not released beyond the threshold, so a pull that is taken
// back must leave no request behind.
TEST_F(PullTest, PullingHeaderTurnsItsArrowAndTurnsBackWhenDraggedWithinTheThreshold)
{
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open insets" : "no insets");
        makeTable(open);
        LumoRefreshTableHeaderView* header = table->refreshHeaderView();
        // The resting top inset. The threshold lies 52 points further, so 53 is one point beyond
        // it and 51 one point within: -117 and -115 with open insets.
        const double t = open ? 64 : 0;
        EXPECT_DOUBLE_EQ(header->arrowRotation(), 0);
        dragTo(table, -(t + 53));
        EXPECT_EQ(header->state(), LumoRefreshView::kStatePulling);
        EXPECT_EQ(header->statusLabel()->text(), kHeaderPulling);
        EXPECT_NEAR(header->arrowRotation(), std::numbers::pi, 1e-9);
        dragTo(table, -(t + 51));
        EXPECT_EQ(header->state(), LumoRefreshView::kStateNormal);
        EXPECT_EQ(header->statusLabel()->text(), kHeaderNormal);
        EXPECT_NEAR(header->arrowRotation(), 0, 1e-9);
        table->endDrag();
        platform::TestDriver::settle();
        turn();
        EXPECT_TRUE(owner.begins.isEmpty());
        // Each pass makes a table of its own, so this one leaves the window and is deleted before
        // the next is made.
        table->removeFromSuperview();
        delete table;
    }
}

TEST_F(PullTest, TheOwnerHearsOfTheLoadOnALaterTurnOnceAndNotAgainUntilFinished)
{
    makeTable();
    pullAndRelease(table, -60);
    // Not from inside the end-of-drag callback...
    EXPECT_EQ(owner.beginsSeenInEndOfDrag, 0);
    EXPECT_TRUE(owner.begins.isEmpty());
    // The table already counts as reloading here, which is what turns away further pulls before
    // the owner has been told.
    EXPECT_TRUE(table->reloading());
    // ...but once the event loop has turned.
    turn();
    EXPECT_EQ(owner.begins, QList<int>{0});

    // Further pulls while it runs ask for nothing.
    platform::TestDriver::settle();
    // Beyond the threshold even when measured from the loading inset, 60 + 52 = 112, so what holds
    // the request back is the running load and not a pull that was too short.
    pullAndRelease(table, -120);
    platform::TestDriver::settle();
    turn();
    EXPECT_EQ(owner.begins, QList<int>{0});

    owner.finishLoad(0);
    platform::TestDriver::settle();
    pullAndRelease(table, -60);
    turn();
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(owner.begins, (QList<int>{0, 0}));
}

// The footer's limit is offset 880 - 568 = 312, where the last row meets the bottom edge of the
// table. At 312 nothing happens, at 313 the load starts.
TEST_F(PullTest, ScrollingToTheEndAsksForTheNextPageOnceAndTheFooterMovesBelowTheNewRows)
{
    makeTable();  // 20 rows of 44: 880 points
    LumoRefreshTableFooterView* footer = table->refreshFooterView();
    ASSERT_NE(footer, nullptr);
    EXPECT_DOUBLE_EQ(footer->frame().y(), 880);
    EXPECT_EQ(footer->statusLabel()->text(), kFooterNormal);
    // The footer's arrow rests half a turn round, where the header's rests at 0.
    EXPECT_NEAR(footer->arrowRotation(), std::numbers::pi, 1e-9);

    dragTo(table, 880 - 568);  // the end of the content just in view
    turn();
    EXPECT_TRUE(owner.begins.isEmpty());
    // Unlike the header, the footer starts loading while the finger is still down: its state has
    // changed before endDrag() is called.
    dragTo(table, 880 - 568 + 1);
    EXPECT_EQ(footer->state(), LumoRefreshView::kStateLoading);
    EXPECT_EQ(footer->statusLabel()->text(), kLoading);
    EXPECT_DOUBLE_EQ(table->contentInset().bottom, 42);
    // Offset 342 lies within the furthest the loading inset allows, 880 + 42 - 568 = 354, so the
    // release does not pull the content back.
    dragTo(table, 880 - 568 + 30);
    table->endDrag();
    platform::TestDriver::settle();
    turn();
    // Two positions past the end, 313 and 342, and the release made one request between them.
    EXPECT_EQ(owner.begins, QList<int>{1});
    // The strip below the content stays in view while the page loads.
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), 880 - 568 + 30);

    owner.finishLoad(1);
    platform::TestDriver::settle();
    // The page added 20 rows: 40 rows of 44 points are 1760, and the footer has moved to their
    // end.
    EXPECT_DOUBLE_EQ(footer->frame().y(), 1760);
    EXPECT_DOUBLE_EQ(table->contentInset().bottom, 0);
    EXPECT_EQ(footer->state(), LumoRefreshView::kStateNormal);
    // The new rows come in below what is on screen.
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), 880 - 568 + 30);
}

TEST_F(PullTest, AFooterSwitchedOffNeverAsksAndAShortListPutsItAtTheBottomEdge)
{
    makeTable(false, 5);  // 220 points of rows in a 568-point table
    ASSERT_NE(table->refreshFooterView(), nullptr);
    // The footer takes the lower of the two edges: the rows end at 220, the table at 568.
    EXPECT_DOUBLE_EQ(table->refreshFooterView()->frame().y(), 568);

    table->setBFooter(false);
    EXPECT_EQ(table->refreshFooterView(), nullptr);
    // A positive offset scrolls towards the end. With 220 points of rows the end is already in
    // view, so a footer that was on would ask here.
    pullAndRelease(table, 40);
    platform::TestDriver::settle();
    table->setContentOffset(QPointF(0, 30));
    turn();
    EXPECT_TRUE(owner.begins.isEmpty());

    // Switched on under a short list, any scroll asks for the next page.
    table->setBFooter(true);
    // No drag is involved: the footer reacts to the offset changing, not to the finger.
    table->setContentOffset(QPointF(0, 1));
    turn();
    EXPECT_EQ(owner.begins, QList<int>{1});
}

TEST_F(PullTest, OpenInsetsStayWhileTheNextPageLoadsAndComeBackAfterIt)
{
    makeTable(true);
    EXPECT_DOUBLE_EQ(table->refreshFooterView()->insets().top, 64);
    dragTo(table, 880 - 568 + 20);
    table->endDrag();
    turn();
    ASSERT_EQ(owner.begins, QList<int>{1});
    // The footer's 42 points at the bottom must leave the 64 at the top alone, as both sides
    // belong to one inset value that is set as a whole.
    EXPECT_EQ(table->contentInset(), platform::EdgeInsets(64, 0, 42, 0));

    owner.finishLoad(1);
    platform::TestDriver::settle();
    EXPECT_EQ(table->contentInset(), platform::EdgeInsets(64, 0, 0, 0));
}

// After the load ends no settle() or turn() follows: without a window the inset and the header
// must be right when finishLoad() returns.
TEST_F(PullTest, ALoadFinishedOffScreenRestoresTheRestingInset)
{
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open insets" : "no insets");
        makeTable(open);
        const double t = open ? 64 : 0;
        pullAndRelease(table, -(t + 70));
        turn();
        ASSERT_FALSE(owner.begins.isEmpty());
        // The user went to another screen before the reply came.
        table->removeFromSuperview();
        ASSERT_EQ(table->window(), nullptr);
        owner.finishLoad(0);
        EXPECT_DOUBLE_EQ(table->contentInset().top, t);
        EXPECT_EQ(table->refreshHeaderView()->state(), LumoRefreshView::kStateNormal);
        delete table;
        // The owner is shared by both passes. A request left in its list would satisfy the check
        // for the second pass's own.
        owner.begins.clear();
    }
}

TEST_F(PullTest, StartWithoutADragMovesTheContentAndReloadsOnce)
{
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open insets" : "no insets");
        makeTable(open);
        const double t = open ? 64 : 0;
        // The call without animation does everything before it returns: the offset goes to the
        // threshold, -52 or -116 with open insets, and the header is loading. Only the owner's
        // message waits for a turn.
        table->startPullToRefreshWithAnimated(false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y(), -(t + 52));
        EXPECT_EQ(table->refreshHeaderView()->state(), LumoRefreshView::kStateLoading);
        EXPECT_DOUBLE_EQ(table->contentInset().top, t + 60);
        turn();
        EXPECT_EQ(owner.begins, QList<int>{0});

        // While that reload runs, neither kind of start asks again; the offset still moves.
        table->setContentOffset(QPointF(0, 100));
        table->startPullToRefreshWithAnimated(false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y(), -(t + 52));
        table->startPullToRefreshWithAnimated(true);
        platform::TestDriver::settle();
        turn();
        EXPECT_EQ(owner.begins, QList<int>{0});
        owner.finishLoad(0);
        table->removeFromSuperview();
        delete table;
        // The owner outlives the table, so its record is cleared for the next pass.
        owner.begins.clear();
        owner.outstanding = 0;
    }
}

TEST_F(PullTest, AnimatedStartAsksForTheReloadWhenTheAnimationEnds)
{
    makeTable();
    // With instant animations off, an animation lasts until the platform's clock has been moved
    // past its end, which makes the state in between visible.
    platform::Testing::setInstantAnimations(false);
    table->startPullToRefreshWithAnimated(true);
    EXPECT_EQ(table->refreshHeaderView()->state(), LumoRefreshView::kStateNormal);
    turn();
    EXPECT_TRUE(owner.begins.isEmpty());
    // Moves the clock by hand far enough for the animation to end, and its end starts the load.
    // Even then the owner hears of it a turn later.
    platform::Clock::advance(260);
    EXPECT_EQ(table->refreshHeaderView()->state(), LumoRefreshView::kStateLoading);
    turn();
    EXPECT_EQ(owner.begins, QList<int>{0});
    // The setting is not tied to this table, so it is put back for later tests. Only EXPECT checks
    // stand in between, and a failed one does not leave the test early.
    platform::Testing::setInstantAnimations(true);
}

// A reload asked for while the next page loads waits for that page: the owner never has
// two requests at once, and hears of them in the order they ran.
TEST_F(PullTest, AReloadAskedForDuringANextPageLoadWaitsForIt)
{
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        makeTable();
        dragTo(table, 880 - 568 + 10);
        table->endDrag();
        turn();
        ASSERT_EQ(owner.begins, QList<int>{1});

        // Asked for while request 1 is still unanswered. The table notes the reload as pending and
        // the header shows nothing of it yet.
        table->startPullToRefreshWithAnimated(animated);
        platform::TestDriver::settle();
        turn();
        EXPECT_EQ(owner.begins, QList<int>{1});
        EXPECT_TRUE(table->reloadPending());
        EXPECT_EQ(table->refreshHeaderView()->state(), LumoRefreshView::kStateNormal);

        // Ending the page starts the waiting reload within the same call: the header is loading at
        // once, while the owner's list still holds just the page until the next turn.
        owner.finishLoad(1);  // 40 rows now
        EXPECT_EQ(table->refreshHeaderView()->state(), LumoRefreshView::kStateLoading);
        EXPECT_TRUE(owner.begins == QList<int>{1});
        turn();
        EXPECT_EQ(owner.begins, (QList<int>{1, 0}));
        // The highest number of requests open at one time, so a moment with two would show here
        // even after both had ended.
        EXPECT_EQ(owner.mostOutstanding, 1);
        owner.finishLoad(0);
        // The reload starts the list over: from 40 rows back to the first 20.
        EXPECT_EQ(owner.rows, 20);
        EXPECT_FALSE(table->reloading());
        EXPECT_FALSE(table->reloadPending());
        EXPECT_EQ(owner.outstanding, 0);

        table->removeFromSuperview();
        delete table;
        owner.begins.clear();
        owner.mostOutstanding = 0;
    }
}

TEST_F(PullTest, OpenInsetsFollowTheSystemVersionAndSurviveARebuiltHeader)
{
    struct Case {
        const char* system;
        double top;
    };
    // 7.0 is the lowest version here that opens the insets, and 7.0.1 checks that a version of
    // three parts counts as well.
    for (const Case c : {Case{"6.1", 0}, Case{"7.0", 64}, Case{"7.0.1", 64}, Case{"8.0", 64}}) {
        SCOPED_TRACE(c.system);
        setSystemVersion(QString::fromLatin1(c.system));
        auto* t = new KPPulledTableView(QRectF(0, 0, 320, 568));
        EXPECT_TRUE(t->refreshHeaderView()->insets().isZero());
        t->setOpenInsets(true);
        EXPECT_DOUBLE_EQ(t->refreshHeaderView()->insets().top, c.top);
        EXPECT_DOUBLE_EQ(t->refreshFooterView()->insets().top, c.top);
        // Ignored: the insets come from the open-insets setting only.
        t->setInsets(platform::EdgeInsets(10, 10, 10, 10));
        EXPECT_DOUBLE_EQ(t->refreshHeaderView()->insets().top, c.top);
        EXPECT_TRUE(t->contentInset().isZero());

        // Kept to tell a rebuilt header from the old one: switching the header on again must make
        // another view, and that view must take up the open insets set before it existed.
        LumoRefreshTableHeaderView* old = t->refreshHeaderView();
        t->setBHeader(false);
        EXPECT_EQ(t->refreshHeaderView(), nullptr);
        EXPECT_FALSE(old->superview());
        t->setBHeader(true);
        ASSERT_NE(t->refreshHeaderView(), nullptr);
        EXPECT_NE(t->refreshHeaderView(), old);
        EXPECT_DOUBLE_EQ(t->refreshHeaderView()->insets().top, c.top);
        // As tall as the table and ending at y 0, where the rows begin, so it lies wholly above
        // the content.
        EXPECT_EQ(t->refreshHeaderView()->frame(), QRectF(0, -568, 320, 568));

        t->setOpenInsets(false);
        EXPECT_TRUE(t->refreshHeaderView()->insets().isZero());
        EXPECT_TRUE(t->refreshFooterView()->insets().isZero());
        // Rebuilt once more with the setting off, so that a new header does not bring back the 64
        // points of an earlier one.
        t->setBHeader(false);
        t->setBHeader(true);
        EXPECT_TRUE(t->refreshHeaderView()->insets().isZero());
        delete t;
    }
}

TEST_F(PullTest, ThePulledDelegateHearsBothMessagesInOrderAndTheTableAloneLoadsNothing)
{
    class Both : public LumoPulledTableViewDelegate {
    public:
        QStringList log;
        KPPulledTableView* seen = nullptr;
        void beginToLoadData(int d) override { log << QStringLiteral("begin %1").arg(d); }
        void tableView_beginToLoadData(KPPulledTableView* t, int d) override
        {
            seen = t;
            log << QStringLiteral("table %1").arg(d);
        }
    };
    makeTable();
    Both both;
    table->setPulledDelegate(&both);
    pullAndRelease(table, -60);
    turn();
    EXPECT_EQ(both.log, (QStringList{QStringLiteral("begin 0"), QStringLiteral("table 0")}));
    EXPECT_EQ(both.seen, table);
    // This delegate only logs, so nothing else would end the load.
    table->finishReloading();

    // Without an owner the table is its own pulled delegate: the header shows loading
    // until finishReloading, and nothing loads.
    auto* bare = new KPPulledTableView(QRectF(0, 0, 320, 568));
    bare->setBFooter(false);  // no rows, so no next page
    window->addSubview(bare);
    // The cast gives the address of the table's delegate base, which in a class with several bases
    // can differ from the table's own.
    EXPECT_EQ(bare->pulledDelegate(), static_cast<LumoPulledTableViewDelegate*>(bare));
    pullAndRelease(bare, -60);
    turn();
    EXPECT_TRUE(bare->reloading());
    EXPECT_EQ(bare->refreshHeaderView()->statusLabel()->text(), kLoading);
    bare->finishReloading();
    EXPECT_FALSE(bare->reloading());
    EXPECT_EQ(bare->refreshHeaderView()->statusLabel()->text(), kHeaderNormal);
}

// Runs a reload and a next page to their ends, so both kinds of finished load have had the chance
// to show or store a time.
TEST_F(PullTest, TheLastRefreshLineStaysHiddenAndNothingIsStored)
{
    makeTable();
    pullAndRelease(table, -60);
    turn();
    owner.finishLoad(0);
    dragTo(table, 880 - 568 + 10);
    table->endDrag();
    turn();
    owner.finishLoad(1);
    EXPECT_TRUE(table->refreshHeaderView()->lastUpdatedLabel()->isHidden());
    EXPECT_TRUE(table->refreshFooterView()->lastUpdatedLabel()->isHidden());
    EXPECT_FALSE(platform::UserDefaults::standard().contains(KPPreferences::kLastRefresh.key()));
}

// --- The delegate proxy ---

class Selecting : public platform::TableViewDelegate {
public:
    QStringList log;
    // Changeable, so that a test can tell whether the table asks again or keeps an earlier answer.
    double height = 60;
    double heightForRowAtIndexPath(platform::TableView*, const platform::IndexPath&) override { return height; }
    std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView*,
                                                                const platform::IndexPath& ip) override
    {
        // Row 1 refuses to be selected, so a tap on it must not reach didSelectRowAtIndexPath.
        if (ip.row == 1)
            return std::nullopt;
        return ip;
    }
    void didSelectRowAtIndexPath(platform::TableView*, const platform::IndexPath& ip) override
    {
        log << QStringLiteral("select %1").arg(ip.row);
    }
    void scrollViewWillBeginDragging(platform::ScrollView*) override { log << QStringLiteral("willBeginDragging"); }
    void scrollViewDidScroll(platform::ScrollView*) override
    {
        // Scroll messages in a row are logged once, as their number depends on how many steps a
        // movement takes. The order of the other messages stays exact.
        if (log.isEmpty() || log.last() != QLatin1String("didScroll"))
            log << QStringLiteral("didScroll");
    }
    void scrollViewWillEndDragging(platform::ScrollView*, QPointF, QPointF* target) override
    {
        log << QStringLiteral("willEndDragging");
        // The target is passed in and out: what is written here is where the content comes to rest
        // after the release.
        target->setY(300);
    }
    void scrollViewDidEndDragging(platform::ScrollView*, bool) override { log << QStringLiteral("didEndDragging"); }
    void scrollViewWillBeginDecelerating(platform::ScrollView*) override
    {
        log << QStringLiteral("willBeginDecelerating");
    }
    void scrollViewDidEndDecelerating(platform::ScrollView*) override { log << QStringLiteral("didEndDecelerating"); }
};

TEST_F(PullTest, TheOwnersDelegateHearsEveryMessageAsIfItWereTheTablesDelegate)
{
    makeTable();
    Selecting selecting;
    table->setDelegate(&selecting);
    // The table hands back the object it was given, although it keeps a proxy of its own,
    // myDelegate(), which is a different object.
    EXPECT_EQ(table->delegate(), &selecting);
    EXPECT_NE(table->delegate(), static_cast<platform::TableViewDelegate*>(table->myDelegate()));
    // Setting the delegate makes the table ask its questions again.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(platform::IndexPath::forRow(2, 0)).y(), 120);
    // Row 2 starts two rows down, at 2 × 60 = 120. The new height counts once reloadData() has
    // made the table ask again: 2 × 70 = 140.
    selecting.height = 70;
    table->reloadData();
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(platform::IndexPath::forRow(2, 0)).y(), 140);

    // Selection by touch goes through the owner's answers.
    platform::TestDriver::layoutAll();
    // Row 1 is tapped first and refused, so the single entry in the log comes from row 0.
    ASSERT_TRUE(platform::TestDriver::tap(table->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 0))));
    ASSERT_TRUE(platform::TestDriver::tap(table->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0))));
    EXPECT_EQ(selecting.log, QStringList{QStringLiteral("select 0")});

    // The scroll messages come in the platform's order, and the owner may move the target.
    selecting.log.clear();
    table->beginDrag();
    table->dragBy(QPointF(0, -100));
    // Released with a speed, so the content runs on, but to the owner's 300. That is short of the
    // end, 20 × 70 - 568 = 832, so the footer does not come into it.
    table->endDrag(QPointF(0, -800));
    platform::TestDriver::settle();
    // The first didScroll comes from the drag, the second from the run after the release.
    const QStringList expected{"willBeginDragging", "didScroll",           "willEndDragging",
                               "didEndDragging",    "willBeginDecelerating", "didScroll",
                               "didEndDecelerating"};
    EXPECT_EQ(selecting.log, expected);
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), 300);
}

TEST_F(PullTest, MessagesTheOwnersDelegateLeavesOutGetThePlatformsAnswer)
{
    makeTable();
    // Implements the scroll messages alone, to show that the table passes them on to a delegate
    // that cannot answer its row questions.
    class ScrollOnly : public platform::ScrollViewDelegate {
    public:
        int scrolls = 0;
        void scrollViewDidScroll(platform::ScrollView*) override { ++scrolls; }
    };
    ScrollOnly scrollOnly;
    table->setDelegate(&scrollOnly);
    // Not a table delegate: the table gets the defaults, the scroll messages still arrive.
    EXPECT_EQ(table->delegate(), nullptr);
    // userDelegate() gives back whatever was set, while delegate() is null for an object that is
    // not a table delegate.
    EXPECT_EQ(table->userDelegate(), &scrollOnly);
    // Back to the default row height: 2 × 44 = 88.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(platform::IndexPath::forRow(2, 0)).y(), 88);
    // Asked directly, to read the answers given when the owner's delegate has none.
    platform::TableViewDelegate* proxy = table->myDelegate();
    const auto ip = platform::IndexPath::forRow(3, 0);
    EXPECT_EQ(proxy->willSelectRowAtIndexPath(table, ip), std::optional<platform::IndexPath>(ip));
    EXPECT_TRUE(proxy->shouldHighlightRowAtIndexPath(table, ip));
    EXPECT_EQ(proxy->titleForDeleteConfirmationButtonForRowAtIndexPath(table, ip), QStringLiteral("删除"));
    EXPECT_TRUE(proxy->scrollViewShouldScrollToTop(table));
    table->setContentOffset(QPointF(0, 50));
    EXPECT_EQ(scrollOnly.scrolls, 1);

    // A table delegate that answers nothing itself gives the same answers.
    platform::TableViewDelegate silent;
    // Goes through the other path: this object is a table delegate, so its inherited answers are
    // used, and they must match the ones above.
    table->setDelegate(&silent);
    EXPECT_EQ(table->delegate(), &silent);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(platform::IndexPath::forRow(2, 0)).y(), 88);
    EXPECT_EQ(proxy->editingStyleForRowAtIndexPath(table, ip), platform::TableViewCell::EditingStyle::Delete);

    // Pulls keep working whatever the owner's delegate is.
    table->setContentOffset(QPointF(0, 0));
    pullAndRelease(table, -60);
    turn();
    // Just the pull's reload: the earlier scroll to 50 stayed well short of 312, where the footer
    // would begin to ask.
    EXPECT_EQ(owner.begins, QList<int>{0});
}

}  // namespace
