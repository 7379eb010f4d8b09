// The endless three-page pager.

#include "ui/KPCycleView.h"
#include "ui/KPPageControl.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/ScrollView.h"
#include "tests/ui/carousel/CarouselTestSupport.h"

#include <QHash>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using platform::ScrollView;
using platform::TestDriver;
using platform::View;

// Drives a pager that shows any number of pages with three views, and checks that after each drag
// the middle view is the current page again. PagerDelegate answers the page count and records the
// views made, the fills and the ended drags, and the tests compare those records with the frames
// in the scroll view. The fixture reads the shown indices by position and runs a drag until it
// rests. Page numbers run from 1 to the count, while the indices handed out for filling run from
// 0, so page 3 is index 2.
class PagerDelegate : public KPCycleViewDelegate {
public:
    explicit PagerDelegate(int count) : count(count) {}

    int count;
    QList<View*> made;
    QList<QRectF> madeFrames;
    QList<std::pair<View*, int>> updates;
    // Keeps just the latest index of each view, so a test can clear updates between two drags and
    // still ask what a view shows.
    QHash<View*, int> shows;
    QList<int> ended;

    // Read afresh at each call, so a test can change count while the pager lives.
    int numberOfCycleView() override { return count; }
    View* cycleViewOfInitializationWithFrame(const QRectF& frame) override
    {
        auto* view = new View(frame);
        made.append(view);
        madeFrames.append(frame);
        return view;
    }
    void updateCycleView(View* view, int index) override
    {
        updates.append({view, index});
        shows[view] = index;
    }
    // The value is a page number counted from 1, not an index as in updateCycleView().
    void didScrollEndedAthIndex(int page, KPCycleView*) override { ended.append(page); }
};

// Makes pages but never fills them: it keeps the default updateCycleView.
class NonFillingDelegate : public KPCycleViewDelegate {
public:
    QList<View*> made;
    QList<QRectF> madeFrames;
    int numberOfCycleView() override { return 3; }
    View* cycleViewOfInitializationWithFrame(const QRectF& frame) override
    {
        made.append(new View(frame));
        madeFrames.append(frame);
        return made.last();
    }
};

class CycleViewTest : public carouseltest::WindowTest {
protected:
    // The indices shown from left to right.
    static QList<int> leftToRight(KPCycleView* pager, const PagerDelegate& delegate)
    {
        // Once views have rotated, neither their order of creation nor the order of subviews tells
        // the place on screen, so they are sorted by x. A view that was never filled gives -1,
        // which can't be mistaken for index 0.
        QList<View*> views = pager->cycleScrollView()->subviews();
        std::sort(views.begin(), views.end(), [](View* a, View* b) { return a->frame().x() < b->frame().x(); });
        QList<int> out;
        for (View* view : views)
            out.append(delegate.shows.value(view, -1));
        return out;
    }
    static void flick(ScrollView* scrollView, double finger, double speed)
    {
        scrollView->beginDrag();
        // A positive distance moves the finger right and brings in the page on the left. From
        // offset 320, a finger distance of 200 leads towards offset 120.
        scrollView->dragBy(QPointF(finger, 0));
        scrollView->endDrag(QPointF(speed, 0));
        TestDriver::settle();
    }
};

TEST_F(CycleViewTest, ThreePagesAroundPageOneWithTheDotsBottomLeft)
{
    PagerDelegate delegate(3);
    auto* pager = new KPCycleView(QRectF(0, 100, 320, 200), &delegate, window.get());
    ScrollView* scroll = pager->cycleScrollView();
    // The scroll view fills the pager wherever the pager stands.
    EXPECT_EQ(scroll->frame(), QRectF(0, 0, 320, 200));
    EXPECT_EQ(delegate.madeFrames, (QList<QRectF>{{0, 0, 320, 200}, {320, 0, 320, 200}, {640, 0, 320, 200}}));
    EXPECT_EQ(scroll->contentSize(), QSizeF(960, 200));
    EXPECT_EQ(scroll->contentOffset(), QPointF(320, 0));
    EXPECT_TRUE(scroll->isPagingEnabled());
    EXPECT_EQ(scroll->backgroundColor().rgb(), QColor::fromRgbF(0.13f, 0.13f, 0.16f).rgb());
    // Page 1 shows index 0 in the middle. Its left neighbour wraps to the last index, 2, and its
    // right one is index 1.
    EXPECT_EQ(leftToRight(pager, delegate), (QList<int>{2, 0, 1}));
    EXPECT_EQ(pager->currentView(), delegate.made[1]);
    EXPECT_EQ(pager->scrollViewWithcurrentView(), delegate.made[1]);
    EXPECT_EQ(pager->currentIndexArray(), (QList<int>{2, 0, 1}));

    KPPageControl* dots = pager->pageControl();
    EXPECT_EQ(dots->numberOfPages(), 3);
    EXPECT_FALSE(dots->isHidden());
    // The row stands 9 points above the bottom edge, at y 185. Its width of 48 equals three dots
    // of 12 points with two gaps of 6.
    EXPECT_EQ(dots->frame(), QRectF(12, 200 - 6 - 9, 48, 6));
}

TEST_F(CycleViewTest, PageNumbersWrapIntoOneToCount)
{
    PagerDelegate delegate(3);
    KPCycleView pager(QRectF(0, 0, 320, 200), &delegate);
    // The neighbours of a page are found by adding or taking 1, so 0 and count + 1 are the values
    // that must wrap.
    const std::pair<int, int> cases[] = {{0, 3}, {1, 1}, {3, 3}, {4, 1}};
    for (auto [value, page] : cases)
        EXPECT_EQ(pager.validPageValue(value), page) << value;
    EXPECT_EQ(pager.getDisplayIndexsWithCurpage(3), (QList<int>{1, 2, 0}));
    // The count drops after the pager was built, so both calls below must ask the delegate again.
    // With no pages there is no valid number to wrap to.
    delegate.count = 0;
    EXPECT_EQ(pager.validPageValue(2), -1);
    EXPECT_FALSE(pager.getDisplayIndexsWithCurpage(1).has_value());
}

TEST_F(CycleViewTest, PagingRotatesTheViewsAndRefillsOnlyTheOneThatLeft)
{
    PagerDelegate delegate(3);
    auto* pager = new KPCycleView(QRectF(0, 0, 320, 200), &delegate, window.get());
    ScrollView* scroll = pager->cycleScrollView();

    // Back from page 1 to page 3: the right view comes round to the left with index 1.
    View* right = delegate.made[2];
    delegate.updates.clear();
    flick(scroll, 200, 1000);
    EXPECT_EQ(pager->currentPage(), 3);
    EXPECT_EQ(scroll->contentOffset(), QPointF(320, 0));
    EXPECT_EQ(leftToRight(pager, delegate), (QList<int>{1, 2, 0}));
    // The views of indices 2 and 0 keep their contents and only change places, from 2, 0, 1 to 1,
    // 2, 0.
    EXPECT_EQ(delegate.updates, (QList<std::pair<View*, int>>{{right, 1}}));
    EXPECT_EQ(pager->pageControl()->currentPage(), 2);
    EXPECT_EQ(delegate.ended, (QList<int>{3}));

    // Forward from page 3: the page number wraps to 1 and only the left view is refilled.
    View* left = nullptr;
    // After the first drag the left view is no longer made[0], so it is looked up by its place.
    for (View* view : scroll->subviews())
        if (view->frame().x() == 0)
            left = view;
    delegate.updates.clear();
    flick(scroll, -200, -1000);
    EXPECT_EQ(pager->currentPage(), 1);
    EXPECT_EQ(scroll->contentOffset(), QPointF(320, 0));
    EXPECT_EQ(leftToRight(pager, delegate), (QList<int>{2, 0, 1}));
    // The row goes from 1, 2, 0 to 2, 0, 1, so the view leaving on the left comes back on the
    // right with index 1.
    EXPECT_EQ(delegate.updates, (QList<std::pair<View*, int>>{{left, 1}}));
    EXPECT_EQ(left->frame(), QRectF(640, 0, 320, 200));
    EXPECT_EQ(pager->pageControl()->currentPage(), 0);
    EXPECT_EQ(pager->currentView(), pager->scrollViewWithcurrentView());
    EXPECT_EQ(delegate.shows.value(pager->currentView()), 0);
    // Told once per drag, with the page number.
    EXPECT_EQ(delegate.ended, (QList<int>{3, 1}));
}

TEST_F(CycleViewTest, ADragBackToItsStartingPageTellsNothing)
{
    PagerDelegate delegate(3);
    auto* pager = new KPCycleView(QRectF(0, 0, 320, 200), &delegate, window.get());
    flick(pager->cycleScrollView(), -60, 0);  // not far enough: snaps back
    EXPECT_EQ(pager->currentPage(), 1);
    EXPECT_EQ(pager->cycleScrollView()->contentOffset(), QPointF(320, 0));
    EXPECT_TRUE(delegate.ended.isEmpty());
}

TEST_F(CycleViewTest, RealFingerDragsPageForever)
{
    PagerDelegate delegate(4);
    auto* pager = new KPCycleView(QRectF(0, 100, 320, 200), &delegate, window.get());
    // Five drags over four pages cross the wrap from 4 to 1 and go one page beyond it.
    for (int expected : {2, 3, 4, 1, 2}) {
        TestDriver::drag(window.get(), QPointF(300, 200), QPointF(60, 200), 10, 0.2);
        TestDriver::settle();
        EXPECT_EQ(pager->currentPage(), expected);
        // Being back on the middle page leaves a neighbour on both sides for the next drag.
        EXPECT_EQ(pager->cycleScrollView()->contentOffset(), QPointF(320, 0));
        EXPECT_EQ(delegate.shows.value(pager->currentView()), expected - 1);
    }
    EXPECT_EQ(delegate.ended, (QList<int>{2, 3, 4, 1, 2}));
}

TEST_F(CycleViewTest, OnePageShowsIndexZeroEverywhereAndNoDots)
{
    PagerDelegate delegate(1);
    KPCycleView pager(QRectF(0, 0, 320, 200), &delegate);
    // A content size of one page leaves the scroll view nowhere to go, though three views exist.
    EXPECT_EQ(pager.cycleScrollView()->contentSize(), QSizeF(320, 200));
    EXPECT_EQ(leftToRight(&pager, delegate), (QList<int>{0, 0, 0}));
    EXPECT_TRUE(pager.pageControl()->isHidden());
}

TEST_F(CycleViewTest, NoPagesCreatesTheViewsButNeverFillsThem)
{
    PagerDelegate delegate(0);
    KPCycleView pager(QRectF(0, 0, 320, 200), &delegate);
    EXPECT_EQ(delegate.made.size(), 3);
    EXPECT_TRUE(delegate.updates.isEmpty());
    EXPECT_EQ(pager.cycleScrollView()->contentSize(), QSizeF(320, 200));
    EXPECT_TRUE(pager.pageControl()->isHidden());
}

TEST_F(CycleViewTest, ADelegateThatFillsNothingKeepsTheViewsWhereItMadeThem)
{
    NonFillingDelegate delegate;
    auto* pager = new KPCycleView(QRectF(0, 0, 320, 200), &delegate, window.get());
    flick(pager->cycleScrollView(), -200, -1000);
    EXPECT_EQ(pager->currentPage(), 2);
    // The page number and the dots move on, but views that nobody fills must not be rotated.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(delegate.made[k]->frame(), delegate.madeFrames[k]);
    EXPECT_EQ(pager->pageControl()->currentPage(), 1);
}

}  // namespace
