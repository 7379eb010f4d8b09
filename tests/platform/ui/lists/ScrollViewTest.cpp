// Scroll view: the delegate's order through a drag and a deceleration, the offset
// rules for insets and content size, rubber-banding, paging, animated offsets on the
// clock, and the same path driven by touches through the window's scene.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/gestures/LongPressGestureRecognizer.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/ScrollViewDelegate.h"
#include "platform/ui/views/Button.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace platform;

namespace {

class Recorder : public ScrollViewDelegate {
public:
    QStringList log;
    QPointF velocity;
    std::optional<QPointF> newTarget;
    QPointF proposedTarget;
    bool willDecelerate = false;
    QList<bool> draggingDuringScroll;

    void scrollViewDidScroll(ScrollView* sv) override
    {
        if (log.isEmpty() || log.last() != QLatin1String("didScroll"))
            log << QStringLiteral("didScroll");
        draggingDuringScroll << sv->isDragging();
    }
    void scrollViewWillBeginDragging(ScrollView*) override { log << QStringLiteral("willBeginDragging"); }
    void scrollViewWillEndDragging(ScrollView*, QPointF v, QPointF* target) override
    {
        log << QStringLiteral("willEndDragging");
        velocity = v;
        proposedTarget = *target;
        if (newTarget)
            *target = *newTarget;
    }
    void scrollViewDidEndDragging(ScrollView*, bool decelerate) override
    {
        log << QStringLiteral("didEndDragging");
        willDecelerate = decelerate;
    }
    void scrollViewWillBeginDecelerating(ScrollView*) override { log << QStringLiteral("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView*) override { log << QStringLiteral("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView*) override { log << QStringLiteral("didEndScrollingAnimation"); }
};

class ScrollViewTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        scroll = std::make_unique<ScrollView>(QRectF(0, 0, 320, 480));
        scroll->setContentSize(QSizeF(320, 2000));
        scroll->setDelegate(&recorder);
    }
    void TearDown() override
    {
        scroll.reset();
        testsupport::Test::TearDown();
    }

    Recorder recorder;
    std::unique_ptr<ScrollView> scroll;
};

TEST_F(ScrollViewTest, DragThenDecelerationTellsTheDelegateInThePlatformOrder)
{
    scroll->beginDrag();
    EXPECT_TRUE(scroll->isDragging());
    for (int i = 0; i < 3; ++i)
        scroll->dragBy(QPointF(0, -100));  // finger up: content scrolls down
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 300);
    scroll->endDrag(QPointF(0, -1000));  // a flick up at 1000 points per second
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_TRUE(scroll->isDecelerating());
    // The delegate hears points per millisecond, content direction.
    EXPECT_DOUBLE_EQ(recorder.velocity.y(), 1.0);
    EXPECT_TRUE(recorder.willDecelerate);

    TestDriver::settle();
    EXPECT_FALSE(scroll->isDecelerating());
    const QStringList expected{"willBeginDragging", "didScroll",     "willEndDragging",   "didEndDragging",
                               "willBeginDecelerating", "didScroll", "didEndDecelerating"};
    EXPECT_EQ(recorder.log, expected);
    // Momentum carries the content on, and it stops where the delegate was told it would.
    EXPECT_GT(recorder.proposedTarget.y(), 300);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), recorder.proposedTarget.y());
    // Scrolls during the drag report dragging, those of the deceleration do not.
    EXPECT_TRUE(recorder.draggingDuringScroll.first());
    EXPECT_FALSE(recorder.draggingDuringScroll.last());
}

TEST_F(ScrollViewTest, TheDelegateMayMoveTheTargetOfTheDeceleration)
{
    recorder.newTarget = QPointF(0, 1000);
    scroll->beginDrag();
    scroll->dragBy(QPointF(0, -50));
    scroll->endDrag(QPointF(0, -800));
    TestDriver::settle();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 1000);
}

TEST_F(ScrollViewTest, ReleaseWithoutVelocityInsideTheRangeDoesNotDecelerate)
{
    scroll->beginDrag();
    scroll->dragBy(QPointF(0, -120));
    scroll->endDrag(QPointF());
    EXPECT_FALSE(recorder.willDecelerate);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(recorder.log.last(), QStringLiteral("didEndDragging"));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 120);
}

TEST_F(ScrollViewTest, DraggingPastTheTopRubberBandsAndBouncesBack)
{
    scroll->beginDrag();
    scroll->dragBy(QPointF(0, 100));  // finger down 100 points at the top
    const double y = scroll->contentOffset().y();
    // The content follows the finger only part of the way.
    EXPECT_LT(y, 0);
    EXPECT_GT(y, -100);
    scroll->dragBy(QPointF(0, 100));
    EXPECT_LT(scroll->contentOffset().y(), y);  // further, but still less than the finger
    EXPECT_GT(scroll->contentOffset().y(), -200);
    scroll->endDrag(QPointF());
    EXPECT_TRUE(recorder.willDecelerate);
    TestDriver::settle();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 0);
    EXPECT_EQ(recorder.log.last(), QStringLiteral("didEndDecelerating"));
}

TEST_F(ScrollViewTest, WithoutBouncingTheDragStopsAtTheEdges)
{
    scroll->setBounces(false);
    scroll->beginDrag();
    scroll->dragBy(QPointF(0, 100));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 0);
    scroll->dragBy(QPointF(0, -5000));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 2000 - 480);
    scroll->endDrag(QPointF());
}

TEST_F(ScrollViewTest, DragToPlacesTheContentExactlyForPullThresholds)
{
    scroll->beginDrag();
    scroll->dragTo(QPointF(0, -52));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), -52);
    EXPECT_TRUE(scroll->isDragging());
    scroll->endDrag();
    TestDriver::settle();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 0);
}

TEST_F(ScrollViewTest, OffsetRulesForInsetsAndContentSize)
{
    // A direct offset may lie outside the range (a list started as if pulled).
    scroll->setContentOffset(QPointF(0, -52));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), -52);
    // An inset that covers it keeps it.
    scroll->setContentInset(EdgeInsets(60, 0, 0, 0));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), -52);
    EXPECT_DOUBLE_EQ(scroll->minimumContentOffset().y(), -60);
    // Taking the inset back pulls the offset into range.
    scroll->setContentInset(EdgeInsets());
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 0);

    // Shrinking the content pulls a far offset back to the new end.
    scroll->setContentOffset(QPointF(0, 1500));
    scroll->setContentSize(QSizeF(320, 1000));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 1000 - 480);
    // A bottom inset extends the end.
    scroll->setContentInset(EdgeInsets(0, 0, 42, 0));
    EXPECT_DOUBLE_EQ(scroll->maximumContentOffset().y(), 1000 - 480 + 42);
    // Content shorter than the view rests at -inset.top.
    scroll->setContentInset(EdgeInsets(64, 0, 0, 0));
    scroll->setContentSize(QSizeF(320, 100));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), -64);
    EXPECT_DOUBLE_EQ(scroll->maximumContentOffset().y(), -64);
}

TEST_F(ScrollViewTest, AnInsetChangedDuringADragWaitsForTheRelease)
{
    scroll->beginDrag();
    scroll->dragTo(QPointF(0, -70));
    scroll->setContentInset(EdgeInsets(60, 0, 0, 0));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), -70);
    scroll->endDrag();
    TestDriver::settle();
    // It settles at the new top, not at zero.
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), -60);
}

TEST_F(ScrollViewTest, ProgrammaticOffsetsTellTheDelegate)
{
    scroll->setContentOffset(QPointF(0, 10));
    EXPECT_EQ(recorder.log, QStringList{"didScroll"});
    recorder.log.clear();
    scroll->setContentOffset(QPointF(0, 10));
    EXPECT_TRUE(recorder.log.isEmpty());
}

TEST_F(ScrollViewTest, AnimatedOffsetMovesOnTheClock)
{
    Testing::setInstantAnimations(false);
    scroll->setContentOffset(QPointF(0, 300), true);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 0);
    Clock::advance(150);
    const double midway = scroll->contentOffset().y();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 300);
    EXPECT_FALSE(recorder.log.contains(QStringLiteral("didEndScrollingAnimation")));
    Clock::advance(200);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 300);
    EXPECT_EQ(recorder.log.last(), QStringLiteral("didEndScrollingAnimation"));
}

TEST_F(ScrollViewTest, AnimatedOffsetWithInstantAnimationsEndsAtOnce)
{
    scroll->setContentOffset(QPointF(0, 300), true);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 300);
    EXPECT_EQ(recorder.log, (QStringList{"didScroll", "didEndScrollingAnimation"}));
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeast)
{
    scroll->scrollRectToVisible(QRectF(0, 600, 320, 100), false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 700 - 480);
    scroll->scrollRectToVisible(QRectF(0, 300, 320, 50), false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 700 - 480);  // already visible
    scroll->scrollRectToVisible(QRectF(0, 100, 320, 50), false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 100);
}

struct PagingCase {
    double fingerDx;  // finger move from page 1
    double fingerVelocity;  // points per second, finger direction
    double expectedOffset;
};

class PagingTest : public ScrollViewTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(PagingTest, ReleaseSettlesOnAPage)
{
    const PagingCase c = GetParam();
    scroll->setContentSize(QSizeF(320 * 5, 480));
    scroll->setPagingEnabled(true);
    scroll->setContentOffset(QPointF(320, 0));
    scroll->beginDrag();
    scroll->dragBy(QPointF(c.fingerDx, 0));
    scroll->endDrag(QPointF(c.fingerVelocity, 0));
    TestDriver::settle();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x(), c.expectedOffset);
    EXPECT_EQ(recorder.log.last(), QStringLiteral("didEndDecelerating"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PagingTest,
                         ::testing::Values(PagingCase{-100, 0, 320},  // a short slow drag snaps back
                                           PagingCase{-200, 0, 640},  // past half a page goes on
                                           PagingCase{-100, -500, 640},  // a flick turns the page
                                           PagingCase{-100, 500, 320},  // a flick back returns
                                           PagingCase{-600, -3000, 640},  // never more than one page
                                           PagingCase{+400, +3000, 0}));  // and not before the first

TEST_F(ScrollViewTest, TouchesThroughTheSceneDragTheContentAndCancelAButtonTap)
{
    Window window;
    auto* root = new ViewController();
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    auto* sv = new ScrollView(QRectF(0, 0, 320, 568));
    sv->setContentSize(QSizeF(320, 3000));
    sv->setDelegate(&recorder);
    root->view()->addSubview(sv);
    auto* button = new Button(QRectF(0, 300, 320, 100), sv);
    int taps = 0;
    button->addTarget(ControlEventTouchUpInside, [&taps](Control*) { ++taps; });

    TestDriver::drag(&window, QPointF(160, 350), QPointF(160, 150), 10, 0.2);
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(button->isHighlighted());
    // The pan begins at the first 20-point step (past its 10 points); from there the
    // content follows the finger.
    EXPECT_NEAR(sv->contentOffset().y(), 180, 0.5);
    ASSERT_GE(recorder.log.size(), 4);
    EXPECT_EQ(recorder.log[0], QStringLiteral("willBeginDragging"));
    EXPECT_TRUE(recorder.log.contains(QStringLiteral("willEndDragging")));
    EXPECT_GT(recorder.velocity.y(), 0);  // the flick carries the content down
    TestDriver::settle();
    EXPECT_EQ(recorder.log.last(), QStringLiteral("didEndDecelerating"));

    // A plain tap still reaches the button.
    sv->setContentOffset(QPointF(0, 0));
    recorder.log.clear();
    EXPECT_TRUE(TestDriver::tap(button));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(recorder.log.isEmpty());
    sv->setDelegate(nullptr);
}

// A finger that lands while the content still moves stops it; lifted without dragging (a
// tap, or a long press another gesture takes), it lets a paging view go on to the nearest
// page instead of leaving it between two, and a list stay where it stopped.
TEST_F(ScrollViewTest, AFingerThatStopsTheScrollingAndLiftsLetsItRest)
{
    const struct {
        bool paging;
        bool hold;
        double fingerDx;
    } cases[] = {{true, false, -130}, {true, true, -130}, {true, false, -200}, {false, false, -150}};
    for (const auto& c : cases) {
        Window window;
        window.makeKeyAndVisible();
        auto* sv = new ScrollView(QRectF(0, 0, 320, 568), &window);
        sv->setContentSize(QSizeF(c.paging ? 320 * 5 : 3000, 568));
        sv->setPagingEnabled(c.paging);
        int pressed = 0;
        sv->addGestureRecognizer(new LongPressGestureRecognizer([&pressed](GestureRecognizer*) { ++pressed; }));
        if (c.paging)
            sv->setContentOffset(QPointF(320, 0));
        TestDriver::drag(&window, QPointF(250, 300), QPointF(250 + c.fingerDx, 300), 5, 0.1);
        ASSERT_TRUE(sv->isDecelerating()) << c.fingerDx;
        Clock::advance(60);
        TestDriver::press(&window, QPointF(160, 300));
        EXPECT_FALSE(sv->isDecelerating());
        const double stopped = sv->contentOffset().x();
        Clock::advance(c.hold ? 700 : 50);
        TestDriver::release(&window, QPointF(160, 300));
        EXPECT_EQ(pressed > 0, c.hold);
        TestDriver::settle();
        const double offset = sv->contentOffset().x();
        if (c.paging)
            EXPECT_DOUBLE_EQ(offset, 320 * std::round(offset / 320)) << c.fingerDx << (c.hold ? " held" : "");
        else
            EXPECT_DOUBLE_EQ(offset, stopped);
        EXPECT_FALSE(sv->isDecelerating());
    }
}

TEST_F(ScrollViewTest, AHorizontalOnlyScrollViewLeavesVerticalDragsToItsParent)
{
    Window window;
    window.makeKeyAndVisible();
    auto* outer = new ScrollView(QRectF(0, 0, 320, 568), &window);
    outer->setContentSize(QSizeF(320, 3000));
    auto* inner = new ScrollView(QRectF(0, 100, 320, 150), outer);
    inner->setContentSize(QSizeF(1600, 150));
    TestDriver::drag(&window, QPointF(160, 200), QPointF(160, 60), 10, 0.5);
    EXPECT_DOUBLE_EQ(inner->contentOffset().x(), 0);
    EXPECT_GT(outer->contentOffset().y(), 100);
    TestDriver::settle();
    outer->setContentOffset(QPointF(0, 0));
    TestDriver::drag(&window, QPointF(300, 175), QPointF(100, 175), 10, 0.5);
    EXPECT_DOUBLE_EQ(outer->contentOffset().y(), 0);
    EXPECT_GT(inner->contentOffset().x(), 100);
    TestDriver::settle();
}

}  // namespace
