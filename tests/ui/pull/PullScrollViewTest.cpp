// The pull scroll view: content never shorter than the view, the start without a drag
// (at the end of its animation, once, not while loading), an owner that does not load,
// the footer's next page, and the proxy passing every message to the owner's delegate.

#include "tests/ui/pull/PullTestSupport.h"

#include "ui/KPPullScrollView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

using namespace pulltest;

namespace {

// Drives a pull scroll view through programmatic starts, numeric drags and content changes, and
// checks which load requests reach its owner. The fixture adds a 320 by 480 view to the window and
// registers a loader that records the direction of each request: 0 from the header, 1 from the
// footer. Requests arrive through the event loop, so a test calls turn() before reading the
// record. The loading state, by contrast, is set at once and lasts until finishReloading().
class Loader : public LumoPulledScrollViewDelegate {
public:
    QList<int> begins;
    void beginToLoadData(int direction) override { begins << direction; }
};

class Watcher : public platform::ScrollViewDelegate {
public:
    QStringList log;
    void scrollViewDidScroll(platform::ScrollView*) override
    {
        // A run of scroll messages counts as one entry, so the log shows the order of events and
        // not how many steps an animation took.
        if (log.isEmpty() || log.last() != QLatin1String("didScroll"))
            log << QStringLiteral("didScroll");
    }
    void scrollViewWillBeginDragging(platform::ScrollView*) override { log << QStringLiteral("willBeginDragging"); }
    void scrollViewDidEndDragging(platform::ScrollView*, bool) override { log << QStringLiteral("didEndDragging"); }
    void scrollViewDidEndDecelerating(platform::ScrollView*) override { log << QStringLiteral("didEndDecelerating"); }
    bool scrollViewShouldScrollToTop(platform::ScrollView*) override { return false; }
};

class PullScrollViewTest : public PullTest {
protected:
    void SetUp() override
    {
        PullTest::SetUp();
        pull = new KPPullScrollView(QRectF(0, 0, 320, 480));
        pull->setFreshViewDelegate(&loader);
        window->addSubview(pull);
    }
    KPPullScrollView* pull = nullptr;
    // A fixture member, so it is still alive when TearDown deletes the window.
    Loader loader;
};

TEST_F(PullScrollViewTest, ContentIsNeverShorterThanTheView)
{
    struct Case {
        double given;
        double kept;
    };
    // Only the height is raised to the view's 480: 100 and 0 become 480, 900 stays. The width of
    // 250 is kept although the view is 320 wide.
    for (const Case c : {Case{100, 480}, Case{480, 480}, Case{900, 900}, Case{0, 480}}) {
        pull->setContentSize(QSizeF(250, c.given));
        EXPECT_DOUBLE_EQ(pull->contentSize().height(), c.kept) << c.given;
        EXPECT_DOUBLE_EQ(pull->contentSize().width(), 250);
    }
}

TEST_F(PullScrollViewTest, AnimatedStartAsksOnceWhenTheAnimationStopsAndNotWhileLoading)
{
    pull->setContentSize(QSizeF(320, 900));
    pull->setFooterView();
    // With instant animations the state between the start and the end could not be observed; the
    // clock now decides when the animation stops.
    platform::Testing::setInstantAnimations(false);
    pull->startPullToRefreshWithAnimated(true);
    // The offset reads as its target at once, while the loading state waits for the end of the
    // animation.
    EXPECT_DOUBLE_EQ(pull->contentOffset().y(), -52);
    EXPECT_FALSE(pull->reloading());
    platform::Clock::advance(260);
    EXPECT_TRUE(pull->reloading());
    EXPECT_EQ(pull->refreshHeaderView()->state(), LumoRefreshView::kStateLoading);
    EXPECT_DOUBLE_EQ(pull->contentInset().top, 60);
    EXPECT_TRUE(loader.begins.isEmpty());
    turn();
    EXPECT_EQ(loader.begins, QList<int>{0});

    // Neither an animated nor a plain start may add a request while the first load is unfinished.
    pull->startPullToRefreshWithAnimated(true);
    platform::Clock::advance(260);
    pull->startPullToRefreshWithAnimated(false);
    turn();
    EXPECT_EQ(loader.begins, QList<int>{0});
    platform::Testing::setInstantAnimations(true);

    pull->finishReloading();
    platform::TestDriver::settle();
    EXPECT_FALSE(pull->reloading());
    EXPECT_TRUE(pull->contentInset().isZero());
    EXPECT_DOUBLE_EQ(pull->contentOffset().y(), 0);
    // Finishing makes the view ready again, so the same call that was ignored above now adds a
    // second 0.
    pull->startPullToRefreshWithAnimated(false);
    turn();
    EXPECT_EQ(loader.begins, (QList<int>{0, 0}));
}

TEST_F(PullScrollViewTest, AnOwnerThatDoesNotLoadLeavesTheLoadingStateUntilFinished)
{
    pull->setContentSize(QSizeF(320, 900));
    pull->setFreshViewDelegate(nullptr);
    pull->setFreshViewDelegate(pull);  // as made: the view itself, which loads nothing
    pullAndRelease(pull, -60);
    turn();
    EXPECT_TRUE(pull->reloading());
    EXPECT_EQ(pull->refreshHeaderView()->statusLabel()->text(), kLoading);
    platform::TestDriver::settle();
    // A further pull past the threshold must not put the header back to its pulling or normal
    // text.
    pullAndRelease(pull, -80);
    turn();
    EXPECT_EQ(pull->refreshHeaderView()->statusLabel()->text(), kLoading);
    pull->finishReloading();
    EXPECT_EQ(pull->refreshHeaderView()->statusLabel()->text(), kHeaderNormal);
    EXPECT_TRUE(loader.begins.isEmpty());
}

TEST_F(PullScrollViewTest, TheFooterAsksForTheNextPageAndMovesBelowTheNewContent)
{
    pull->setContentSize(QSizeF(320, 900));
    pull->setFooterView();
    ASSERT_NE(pull->refreshFooterView(), nullptr);
    EXPECT_EQ(pull->refreshFooterView()->frame(), QRectF(0, 900, 320, 480));
    EXPECT_TRUE(pull->refreshFooterView()->insets().isZero());
    // The last resting offset is 900 - 480 = 420, so 425 shows 5 points beyond the content.
    dragTo(pull, 900 - 480 + 5);
    pull->endDrag();
    EXPECT_TRUE(loader.begins.isEmpty());
    turn();
    EXPECT_EQ(loader.begins, QList<int>{1});
    EXPECT_DOUBLE_EQ(pull->contentInset().bottom, 42);

    // The content grows before the load is finished, as when a page is appended; the footer must
    // then sit at 1500.
    pull->setContentSize(QSizeF(320, 1500));
    pull->finishReloading();
    EXPECT_DOUBLE_EQ(pull->refreshFooterView()->frame().y(), 1500);
    EXPECT_TRUE(pull->contentInset().isZero());

    pull->setBFooter(false);
    EXPECT_EQ(pull->refreshFooterView(), nullptr);
    // 1030 is 10 points past the end, which would ask for a page if the footer were still there.
    pull->setContentOffset(QPointF(0, 1500 - 480 + 10));
    turn();
    EXPECT_EQ(loader.begins, QList<int>{1});
}

TEST_F(PullScrollViewTest, TheOwnersDelegateHearsEveryScrollMessage)
{
    pull->setContentSize(QSizeF(320, 900));
    Watcher watcher;
    pull->setDelegate(&watcher);
    EXPECT_EQ(pull->delegate(), &watcher);
    EXPECT_FALSE(pull->myDelegate()->scrollViewShouldScrollToTop(pull));
    pull->beginDrag();
    pull->dragBy(QPointF(0, 150));  // pulled down past the threshold (rubber-banded to about 70)
    pull->endDrag();
    platform::TestDriver::settle();
    // The second didScroll is the spring back after release, which settle() runs to its end.
    const QStringList expected{"willBeginDragging", "didScroll", "didEndDragging", "didScroll",
                               "didEndDecelerating"};
    EXPECT_EQ(watcher.log, expected);
    turn();
    EXPECT_EQ(loader.begins, QList<int>{0});

    // The watcher is local to this test, so it is detached before it goes out of scope; the view
    // lives until TearDown.
    pull->setDelegate(nullptr);
    EXPECT_EQ(pull->delegate(), nullptr);
    // With no owner's delegate to ask, the proxy answers true by itself.
    EXPECT_TRUE(pull->myDelegate()->scrollViewShouldScrollToTop(pull));
}

}  // namespace
