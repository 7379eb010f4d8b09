// The header and footer on their own, fed by a plain scroll view as their owner would:
// the inset a loading header keeps as it is scrolled, the start without a drag, the
// last-refresh line when a date is given, the layout of the lines, the texts and the
// look of each state, and a view without a delegate.

#include "tests/ui/pull/PullTestSupport.h"

#include "service/KPPreferences.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ActivityIndicatorView.h"
#include "platform/ui/views/ImageView.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <numbers>

using namespace pulltest;

namespace {

// Passes scrolls and ends of drags to one pull view and answers its questions.
class Harness : public platform::ScrollViewDelegate, public LumoRefreshTableDelegate {
public:
    // Must be set before the scroll view first reports to this harness, because the forwarding
    // methods use it without a null check.
    LumoRefreshView* view = nullptr;
    // Set by a trigger and not cleared here: a test sets it back to false itself when its load is
    // over.
    bool loading = false;
    // Invalid until a test assigns a date, which the views take as having no last-refresh line to
    // show.
    QDateTime lastUpdated;
    // Positions in the order asked: 0 from a header, 1 from a footer.
    QList<int> triggers;

    void scrollViewDidScroll(platform::ScrollView* sv) override { view->lumoRefreshScrollViewDidScroll(sv); }
    void scrollViewDidEndDragging(platform::ScrollView* sv, bool) override
    {
        view->lumoRefreshScrollViewDidEndDragging(sv);
    }
    void lumoRefreshTableDidTriggerRefresh(int position) override
    {
        triggers << position;
        // The load counts as running from the moment it is asked for, so the view's next question
        // is answered with true and it does not ask twice.
        loading = true;
    }
    bool lumoRefreshTableDataSourceIsLoading(LumoRefreshView*) override { return loading; }
    QDateTime lumoRefreshTableDataSourceLastUpdated(LumoRefreshView*) override { return lastUpdated; }
};

class PullViewsTest : public PullTest {
protected:
    void SetUp() override
    {
        PullTest::SetUp();
        scroll = new platform::ScrollView(QRectF(0, 0, 320, 480));
        // Content of 1000 in a view of 480 leaves real scrolling room; the footer test shortens it
        // to get the opposite case.
        scroll->setContentSize(QSizeF(320, 1000));
        scroll->setAlwaysBounceVertical(true);
        window->addSubview(scroll);
    }
    // Puts a header directly above the content and brings the scroll view to rest at -top. The
    // same top inset goes to the header and to the scroll view, since the header adds its own room
    // to that base. The harness gets its view before it becomes the scroll delegate, and the inset
    // and offset change last, so any scroll they cause finds the new header.
    LumoRefreshTableHeaderView* addHeader(double top)
    {
        auto* header = new LumoRefreshTableHeaderView(QRectF(0, -480, 320, 480));
        header->setDelegate(&harness);
        header->setInsets(platform::EdgeInsets(top, 0, 0, 0));
        scroll->addSubview(header);
        harness.view = header;
        scroll->setDelegate(&harness);
        scroll->setContentInset(platform::EdgeInsets(top, 0, 0, 0));
        scroll->setContentOffset(QPointF(0, -top));
        return header;
    }

    platform::ScrollView* scroll = nullptr;
    Harness harness;
};

TEST_F(PullViewsTest, ALoadingHeaderKeepsAsMuchRoomAsIsPulledBetweenItsRestAndSixtyMore)
{
    struct Case {
        double top;
        double y;
        double inset;
    };
    // The expected inset is top plus the pulled distance -y, held between 0 and 60. With top 64, y
    // -30 gives 64 + 30 = 94, y -100 is capped at 64 + 60 = 124, and y 10 leaves 64.
    const Case cases[] = {{0, -100, 60}, {0, -60, 60}, {0, -30, 30}, {0, 0, 0},  {0, 25, 0},
                          {64, -100, 124}, {64, -30, 94}, {64, 10, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("T %1, y %2").arg(c.top).arg(c.y).toStdString());
        LumoRefreshTableHeaderView* header = addHeader(c.top);
        // Loading is set directly, with no drag or trigger, so the inset checked below comes from
        // the scroll alone.
        header->setState(LumoRefreshView::kStateLoading);
        scroll->setContentOffset(QPointF(0, c.y));
        EXPECT_DOUBLE_EQ(scroll->contentInset().top, c.inset);
        // The scroll view is shared by the cases, so the old header is taken out before
        // addHeader() builds the next one and points the harness to it.
        header->removeFromSuperview();
        delete header;
    }
}

TEST_F(PullViewsTest, AHeaderReleasedBeyondTheThresholdAsksOnceAndStartsWithoutADragOnlyWhenIdle)
{
    LumoRefreshTableHeaderView* header = addHeader(0);
    pullAndRelease(scroll, -70);
    EXPECT_EQ(harness.triggers, QList<int>{0});
    EXPECT_EQ(header->state(), LumoRefreshView::kStateLoading);
    // The delegate reports the load, so a second release asks nothing.
    platform::TestDriver::settle();
    pullAndRelease(scroll, -90);
    EXPECT_EQ(harness.triggers, QList<int>{0});
    // This call starts a refresh without a drag. The harness still reports a load, so it adds no
    // trigger.
    header->finishPullToRefresh(scroll);
    EXPECT_EQ(harness.triggers, QList<int>{0});

    header->lumoRefreshScrollViewDataSourceDidFinishedLoading(scroll);
    // The header asks its delegate whether a load is running, so the flag has to be cleared before
    // the next start can be accepted.
    harness.loading = false;
    EXPECT_EQ(header->state(), LumoRefreshView::kStateNormal);
    header->finishPullToRefresh(scroll);
    EXPECT_EQ(harness.triggers, (QList<int>{0, 0}));
    EXPECT_EQ(header->state(), LumoRefreshView::kStateLoading);
    // The start without a drag opens the same 60 points as a loading header that was pulled down.
    EXPECT_DOUBLE_EQ(scroll->contentInset().top, 60);
}

TEST_F(PullViewsTest, AViewWithoutADelegateCountsAsNotLoadingAndShowsNoDate)
{
    LumoRefreshTableHeaderView* header = addHeader(0);
    // Only the refresh delegate is removed. The harness is still the scroll view's delegate and
    // goes on feeding drags to the header.
    header->setDelegate(nullptr);
    // Exactly 60 points is already enough for the pulling state.
    dragTo(scroll, -60);
    EXPECT_EQ(header->state(), LumoRefreshView::kStatePulling);
    scroll->endDrag();
    // The release moves the header to loading even with nobody to tell, because a missing delegate
    // counts as no load running.
    EXPECT_EQ(header->state(), LumoRefreshView::kStateLoading);
    EXPECT_TRUE(harness.triggers.isEmpty());
    EXPECT_TRUE(header->lastUpdatedLabel()->isHidden());
}

TEST_F(PullViewsTest, AGivenDateShowsTheLastRefreshLineAndKeepsItInTheDefaults)
{
    const QDateTime when(QDate(2015, 3, 14), QTime(9, 26));
    harness.lastUpdated = when;
    // Formatted with the system locale, so the expected text follows the machine the test runs on.
    const QString shown = QLocale::system().toString(when, QLocale::ShortFormat);
    const QString key = KPPreferences::kLastRefresh.key();

    LumoRefreshTableHeaderView* header = addHeader(0);
    header->refreshLastUpdatedDate();
    EXPECT_FALSE(header->lastUpdatedLabel()->isHidden());
    EXPECT_EQ(header->lastUpdatedLabel()->text(), QStringLiteral("上次刷新时间: ") + shown);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(key), QStringLiteral("上次刷新时间: ") + shown);

    auto* footer = new LumoRefreshTableFooterView(QRectF(0, 1000, 320, 480), scroll);
    footer->setDelegate(&harness);
    footer->refreshLastUpdatedDate();
    EXPECT_EQ(footer->lastUpdatedLabel()->text(), QStringLiteral("上次加载时间: ") + shown);
    // Header and footer write to one key, so the footer's line has replaced the one the header
    // stored above.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(key), QStringLiteral("上次加载时间: ") + shown);

    // No date again: the line is emptied and hidden.
    harness.lastUpdated = QDateTime();
    header->refreshLastUpdatedDate();
    EXPECT_TRUE(header->lastUpdatedLabel()->isHidden());
    EXPECT_TRUE(header->lastUpdatedLabel()->text().isEmpty());
}

TEST_F(PullViewsTest, TheStatusLineMovesUpWhenTheLastRefreshLineShows)
{
    const double h = 480;
    // The last-refresh line starts one line of the bold 12-point font below the top of the status
    // line.
    const double boldLine = platform::Font::lineHeight(platform::Font::boldSystemFont(12));
    LumoRefreshTableHeaderView* header = addHeader(0);
    auto* footer = new LumoRefreshTableFooterView(QRectF(0, 1000, 320, h), scroll);
    footer->setDelegate(&harness);
    // Both views are laid out while the harness has no date, which gives the positions without a
    // last-refresh line.
    header->layoutIfNeeded();
    footer->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(header->statusLabel()->frame().y(), h - 37);
    EXPECT_DOUBLE_EQ(footer->statusLabel()->frame().y(), 15);

    harness.lastUpdated = QDateTime(QDate(2015, 3, 14), QTime(9, 26));
    header->refreshLastUpdatedDate();
    footer->refreshLastUpdatedDate();
    header->layoutIfNeeded();
    footer->layoutIfNeeded();
    // The header measures from its bottom edge, so its status line goes from 443 up to 428. The
    // footer measures from its top, where the line goes from 15 to 20.
    EXPECT_DOUBLE_EQ(header->statusLabel()->frame().y(), h - 52);
    EXPECT_DOUBLE_EQ(footer->statusLabel()->frame().y(), 20);
    EXPECT_DOUBLE_EQ(footer->lastUpdatedLabel()->frame().y(), 20 + boldLine);
}

TEST_F(PullViewsTest, EachStateShowsItsTextArrowAndSpinner)
{
    struct Case {
        bool footer;
        qint64 state;
        QString text;
        bool arrowShown;
        double arrowTurn;
        bool spinning;
    };
    const double pi = std::numbers::pi;
    // The footer's arrow is turned the opposite way to the header's: pi at rest and 0 when pulled.
    // Loading hides the arrow and leaves it at its resting angle, 0 for the header and pi for the
    // footer.
    const Case cases[] = {
        {false, LumoRefreshView::kStateNormal, kHeaderNormal, true, 0, false},
        {false, LumoRefreshView::kStatePulling, kHeaderPulling, true, pi, false},
        {false, LumoRefreshView::kStateLoading, kLoading, false, 0, true},
        {true, LumoRefreshView::kStateNormal, kFooterNormal, true, pi, false},
        {true, LumoRefreshView::kStatePulling, kFooterPulling, true, 0, false},
        {true, LumoRefreshView::kStateLoading, kLoading, false, pi, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(((c.footer ? QStringLiteral("footer ") : QStringLiteral("header ")) + c.text).toStdString());
        // The cast gives both branches of the conditional a common type; pointers to two different
        // derived classes do not convert to each other.
        LumoRefreshView* view = c.footer ? static_cast<LumoRefreshView*>(new LumoRefreshTableFooterView(
                                               QRectF(0, 1000, 320, 480), scroll))
                                         : new LumoRefreshTableHeaderView(QRectF(0, -480, 320, 480), scroll);
        // A new view is built for each case, so the look is reached straight from the initial
        // state and does not depend on the case before.
        view->setState(c.state);
        EXPECT_EQ(view->state(), c.state);
        EXPECT_EQ(view->statusLabel()->text(), c.text);
        EXPECT_EQ(view->arrowImage()->isHidden(), !c.arrowShown);
        EXPECT_NEAR(view->arrowRotation(), c.arrowTurn, 1e-9);
        EXPECT_EQ(view->activityView()->isAnimating(), c.spinning);
        delete view;
    }
}

TEST_F(PullViewsTest, TheViewsAreBuiltWithTheirColoursFramesAndArrowPicture)
{
    auto* header = new LumoRefreshTableHeaderView(QRectF(0, -480, 320, 480), scroll);
    auto* footer = new LumoRefreshTableFooterView(QRectF(0, 1000, 320, 480), scroll);
    EXPECT_EQ(header->backgroundColor(), QColor(226, 231, 237));
    EXPECT_EQ(header->statusLabel()->textColor(), QColor(102, 102, 102));
    EXPECT_EQ(footer->statusLabel()->textColor(), QColor(255, 255, 255));
    // The header places its arrow from the bottom, at 480 - 42 = 438, the edge next to the
    // content; the footer places it 10 below its top.
    EXPECT_EQ(header->arrowImage()->frame(), QRectF(90, 480 - 42, 16, 17));
    EXPECT_EQ(footer->arrowImage()->frame(), QRectF(90, 10, 16, 17));
    // The spinner has the same left and top as the arrow, which is hidden while the spinner turns.
    EXPECT_EQ(footer->activityView()->frame(), QRectF(90, 10, 20, 20));
    EXPECT_EQ(header->activityView()->color().redF(), header->activityView()->color().blueF());
    // The tolerance leaves room for a colour channel stored in whole steps: 209 / 255 is about
    // 0.8196.
    EXPECT_NEAR(header->activityView()->color().redF(), 0.82, 0.005);
    // The arrow is drawn for the application; it is found under its bundle name.
    EXPECT_FALSE(header->arrowImage()->image().isNull());
    EXPECT_FALSE(footer->arrowImage()->image().isNull());
}

TEST_F(PullViewsTest, AFooterUnderShortContentAsksAtTheFirstScrollAndHoldsAStripOpen)
{
    scroll->setContentSize(QSizeF(320, 200));
    auto* footer = new LumoRefreshTableFooterView(QRectF(0, 480, 320, 480), scroll);
    footer->setDelegate(&harness);
    harness.view = footer;
    scroll->setDelegate(&harness);
    // One point of scrolling with no drag or release is enough, since content of 200 ends well
    // inside the view of 480.
    scroll->setContentOffset(QPointF(0, 1));
    EXPECT_EQ(harness.triggers, QList<int>{1});
    EXPECT_EQ(footer->state(), LumoRefreshView::kStateLoading);
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, 42);
    // The harness now reports a load, so this further scroll must not ask for another page.
    scroll->setContentOffset(QPointF(0, 2));
    EXPECT_EQ(harness.triggers, QList<int>{1});
    footer->lumoRefreshScrollViewDataSourceDidFinishedLoading(scroll);
    // Finishing closes the 42-point strip again and leaves no inset on any side.
    EXPECT_TRUE(scroll->contentInset().isZero());
    EXPECT_EQ(footer->state(), LumoRefreshView::kStateNormal);
}

}  // namespace
