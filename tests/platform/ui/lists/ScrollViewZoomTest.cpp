// Scroll view zoom: a two-finger pinch through the test driver zooms about the point
// between the fingers in the platform's order of delegate calls, rubber-bands past
// the limits and springs back on the clock; animated and direct zooms; no pinch where
// nothing zooms.

#include "platform/foundation/Dispatch.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/ScrollViewDelegate.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Pinches and zooms a scroll view by code, then compares the resulting scale, offset and delegate
// calls. The recorder is the delegate: it supplies the view to zoom and notes what it is told. The
// fixture gives it that view, starts with content exactly as large as the scroll view, and allows
// scales from 1 to 3. Tests that zoom more than once return to scale 1 and clear the log before
// each round, since the return itself may be reported.
class ZoomRecorder : public ScrollViewDelegate {
public:
    View* zoomView = nullptr;
    QStringList log;
    QList<double> scales;  // at every didZoom
    double endScale = 0;
    bool zoomingDuringZoom = false;

    View* viewForZoomingInScrollView(ScrollView*) override { return zoomView; }
    void scrollViewWillBeginZooming(ScrollView*, View* view) override
    {
        // A view other than the one supplied is logged with a question mark, so comparing the log
        // also checks the argument.
        log << (view == zoomView ? QStringLiteral("willBeginZooming") : QStringLiteral("willBeginZooming?"));
    }
    void scrollViewDidZoom(ScrollView* scroll) override
    {
        // Repeated calls in a row collapse into one entry, so the expected log does not depend on
        // how many steps a pinch or animation takes. The scales list still keeps each step.
        if (log.isEmpty() || log.last() != QLatin1String("didZoom"))
            log << QStringLiteral("didZoom");
        scales << scroll->zoomScale();
        // Once true it stays true: a single report made while zooming is enough.
        zoomingDuringZoom = zoomingDuringZoom || scroll->isZooming();
    }
    void scrollViewDidEndZooming(ScrollView*, View*, double scale) override
    {
        log << QStringLiteral("didEndZooming");
        endScale = scale;
    }
};

class ScrollViewZoomTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        window = std::make_unique<Window>(QRectF(0, 0, 320, 568));
        // The window is the parent and takes the scroll view and its zoom view with it, so this
        // plain pointer is dead after the window is reset.
        scroll = new ScrollView(QRectF(0, 0, 320, 568), window.get());
        recorder.zoomView = new View(QRectF(0, 0, 320, 568), scroll);
        scroll->setContentSize(QSizeF(320, 568));
        scroll->setDelegate(&recorder);
        scroll->setMinimumZoomScale(1);
        scroll->setMaximumZoomScale(3);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // One test turns instant animations off. Restoring them here also covers a failed ASSERT,
        // which leaves the test body early but still reaches TearDown.
        Testing::setInstantAnimations(true);
        // The window goes while the recorder, a member of the fixture, still exists, so the scroll
        // view's delegate outlives it.
        window.reset();
        testsupport::Test::TearDown();
    }

    std::unique_ptr<Window> window;
    ScrollView* scroll = nullptr;
    ZoomRecorder recorder;
};

TEST_F(ScrollViewZoomTest, APinchZoomsAboutThePointBetweenTheFingersEvenWithScrollingOff)
{
    scroll->setScrollEnabled(false);
    // The fingers spread from 100 to 200 points apart, which gives a scale of 200 / 100 = 2.
    ASSERT_TRUE(TestDriver::pinch(scroll, QPointF(80, 142), 100, 200));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    // The point that lay between the fingers is still there: (80, 142) of the content
    // at scale 1 is (160, 284) at scale 2, shown at (80, 142) of the view.
    EXPECT_EQ(scroll->contentOffset(), QPointF(80, 142));
    EXPECT_EQ(scroll->contentSize(), QSizeF(640, 1136));
    EXPECT_EQ(recorder.zoomView->frame(), QRectF(0, 0, 640, 1136));
    EXPECT_EQ(recorder.log, (QStringList{"willBeginZooming", "didZoom", "didEndZooming"}));
    EXPECT_TRUE(recorder.zoomingDuringZoom);
    EXPECT_FALSE(scroll->isZooming());
    EXPECT_DOUBLE_EQ(recorder.endScale, 2);
}

TEST_F(ScrollViewZoomTest, PastALimitThePinchGivesWayAndSpringsBackOnTheClock)
{
    // With instant animations the spring back could be over before the bounce is looked at.
    Testing::setInstantAnimations(false);
    const struct {
        double toSpan;
        double limit;
    } cases[] = {{500, 3}, {20, 1}};
    for (const auto& c : cases) {
        scroll->setZoomScale(1);
        recorder.log.clear();
        recorder.scales.clear();
        ASSERT_TRUE(TestDriver::pinch(scroll, QPointF(160, 284), 100, c.toSpan));
        // Half the overshoot while the fingers are down, then the way back.
        const double furthest = c.limit > 1 ? *std::max_element(recorder.scales.begin(), recorder.scales.end())
                                            : *std::min_element(recorder.scales.begin(), recorder.scales.end());
        const double raw = c.toSpan / 100;
        // Spreading to 500 asks for 5 against a limit of 3: 3 * (1 + (5/3 - 1) * 0.5) = 4. Closing
        // to 20 asks for 0.2 against 1 and gives 0.6.
        EXPECT_NEAR(furthest, c.limit * (1 + (raw / c.limit - 1) * 0.5), 1e-9) << c.toSpan;
        EXPECT_TRUE(scroll->isZoomBouncing()) << c.toSpan;
        // The fingers are already up, but the end is held back until the spring has finished, so
        // the delegate hears the limit as the final scale and not the overshoot.
        EXPECT_NE(recorder.log.last(), QStringLiteral("didEndZooming")) << c.toSpan;
        TestDriver::settle();
        EXPECT_FALSE(scroll->isZoomBouncing());
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), c.limit) << c.toSpan;
        EXPECT_EQ(recorder.log.last(), QStringLiteral("didEndZooming"));
        EXPECT_EQ(recorder.log.count(QStringLiteral("didEndZooming")), 1);
        EXPECT_DOUBLE_EQ(recorder.endScale, c.limit);
        // The content rests inside its range.
        EXPECT_GE(scroll->contentOffset().x(), 0);
        // At scale 3 the content is 960 wide and the range ends at 640; at scale 1 it shrinks to
        // the single offset 0.
        EXPECT_LE(scroll->contentOffset().x(), scroll->maximumContentOffset().x());
    }
}

TEST_F(ScrollViewZoomTest, AnimatedZoomsTellTheirStartAndEndAndDirectOnesOnlyTheChange)
{
    const struct {
        bool rect;
        bool animated;
        QStringList log;
    } cases[] = {
        {true, true, {"willBeginZooming", "didZoom", "didEndZooming"}},
        {false, true, {"willBeginZooming", "didZoom", "didEndZooming"}},
        {true, false, {"didZoom"}},
        {false, false, {"didZoom"}},
    };
    for (const auto& c : cases) {
        scroll->setZoomScale(1);
        scroll->setContentOffset(QPointF(0, 0));
        recorder.log.clear();
        // Both branches aim at scale 2, since a rect of 160 by 284 fills the 320 by 568 view when
        // doubled.
        if (c.rect)
            scroll->zoomToRect(QRectF(80, 142, 160, 284), c.animated);  // half the view, centred
        else
            scroll->setZoomScale(2, c.animated);
        EXPECT_EQ(recorder.log, c.log) << c.rect << c.animated;
        // The middle (160, 284) lies at (320, 568) once doubled; less half the view, that gives
        // the offset (160, 284).
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
        // Both keep the middle of the view where it was.
        EXPECT_EQ(scroll->contentOffset(), QPointF(160, 284)) << c.rect << c.animated;
    }
    // Beyond the maximum the zoom stops at it.
    scroll->zoomToRect(QRectF(0, 0, 10, 10), false);
    // Filling the width with 10 points would take a scale of 32.
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);
}

TEST_F(ScrollViewZoomTest, NothingPinchesWithoutARangeOrAZoomView)
{
    // Minimum and maximum are now both 1, which leaves no range to pinch through.
    scroll->setMaximumZoomScale(1);
    EXPECT_FALSE(TestDriver::pinch(scroll, QPointF(160, 284), 100, 300));
    scroll->setMaximumZoomScale(3);
    // The range is back, so here the missing view alone prevents the pinch.
    recorder.zoomView = nullptr;
    EXPECT_FALSE(TestDriver::pinch(scroll, QPointF(160, 284), 100, 300));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
    EXPECT_TRUE(recorder.log.isEmpty());
}

}  // namespace
