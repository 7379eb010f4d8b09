// The bottom popup base: geometry in both orientations, showing, hiding and touches.

#include "ui/KPPopupMenuBaseView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/views/Button.h"
#include "tests/ui/carousel/CarouselTestSupport.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using platform::TestDriver;
using platform::View;

// A sheet that is its own data source, as the system's sheets are.
class SamplePopup : public KPPopupMenuBaseView, public KPPopupMenuBaseDataSource {
public:
    // The data source is set first because initWithSuperView already needs it: after construction,
    // before any show, the container has its height and contentCalls is 1. Virtual calls made from
    // this constructor body reach the overrides here, and m_height is ready by then because the
    // initialiser list has run. Overrides in a class derived further would not be reached from
    // here.
    SamplePopup(View* covered, int orientation, int height) : m_height(height)
    {
        setPopupMenuDataSource(this);
        initWithSuperView(covered, orientation);
    }
    int caluOverlayHeight() override { return m_height; }
    // The button fills the whole container, so a touch inside the sheet lands on it rather than on
    // the dimming layer behind. The container must already exist here, since its width is read.
    void createPopupMenuContent() override
    {
        ++contentCalls;
        containerAtContent = popupMenuOverlay();
        button = new platform::Button(QRectF(0, 0, popupMenuOverlay()->frame().width(), m_height));
        button->setBackgroundColor(QColor(40, 40, 40));
        button->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { ++buttonTaps; });
        popupMenuOverlay()->addSubview(button);
    }
    int contentCalls = 0;
    View* containerAtContent = nullptr;
    platform::Button* button = nullptr;
    int buttonTaps = 0;

protected:
    // The base call must come first: it makes the container that the tag is then put on.
    void createPopupMenuOverlay() override
    {
        KPPopupMenuBaseView::createPopupMenuOverlay();
        popupMenuOverlay()->setTag(77);
    }

private:
    int m_height;
};

// Notes, at the moment of the callback, whether both views have left the covered view. covered
// must be set before a hide can finish, since it is dereferenced. A pointer that was not set, or
// whose view was freed, reads as null and so counts as gone.
class RemovalWatcher : public KPPopupMenuBaseDelegate {
public:
    View* covered = nullptr;
    QPointer<View> popup;
    QPointer<View> container;
    int calls = 0;
    bool bothGoneWhenTold = false;
    void hidePopupMenu() override
    {
        ++calls;
        bothGoneWhenTold = !covered->subviews().contains(popup.data()) && !covered->subviews().contains(container.data());
    }
};

class PopupMenuTest : public carouseltest::WindowTest {
protected:
    // The 320 by 568 size is what the expected frames in these tests are worked out from.
    View* coverWindow()
    {
        auto* covered = new View(QRectF(0, 0, 320, 568), window.get());
        covered->setBackgroundColor(QColor(17, 17, 17));
        return covered;
    }
    // Qt's processEvents does not by itself deliver a deleteLater posted at the same loop level,
    // so the deferred deletions are sent explicitly first.
    static void turnEventLoop()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// The container waits just below the bottom edge at y 568, and showing lifts it by its own height:
// 568 - 177 = 391.
TEST_F(PopupMenuTest, PortraitSlidesTheContainerUpFromTheBottomEdge)
{
    View* covered = coverWindow();
    auto* popup = new SamplePopup(covered, 1, 177);
    EXPECT_EQ(popup->superview(), covered);
    EXPECT_EQ(popup->frame(), QRectF(0, 0, 320, 568));
    EXPECT_EQ(popup->backgroundColor(), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(popup->alpha(), 0);
    EXPECT_EQ(popup->popupMenuOverlayHeight(), 177);
    View* container = popup->popupMenuOverlay();
    ASSERT_NE(container, nullptr);
    // Made before the content, above the dimming layer, decorated by the subclass.
    EXPECT_EQ(popup->containerAtContent, container);
    EXPECT_EQ(popup->contentCalls, 1);
    EXPECT_EQ(container->tag(), 77);
    EXPECT_EQ(covered->subviews(), (QList<View*>{popup, container}));
    EXPECT_EQ(container->frame(), QRectF(0, 568, 320, 177));

    popup->show();
    EXPECT_EQ(container->frame(), QRectF(0, 391, 320, 177));
    EXPECT_DOUBLE_EQ(popup->alpha(), 0.3);
}

// For a value other than 1 the sides are swapped, so the sheet is 568 wide and starts at y 320.
// Shown, its top is at 320 - 120 = 200.
TEST_F(PopupMenuTest, AnyOtherOrientationLaysTheSheetOutLandscape)
{
    for (int orientation : {3, 4, 0}) {
        SCOPED_TRACE(orientation);
        View covered(QRectF(0, 0, 320, 568));
        auto* popup = new SamplePopup(&covered, orientation, 120);
        QPointer<View> container = popup->popupMenuOverlay();
        EXPECT_EQ(popup->frame(), QRectF(0, 0, 568, 320));
        EXPECT_EQ(container->frame(), QRectF(0, 320, 568, 120));
        popup->show();
        EXPECT_EQ(container->frame(), QRectF(0, 200, 568, 120));
        popup->hide();
        // The container can still be read after hiding because no event loop has turned to free
        // it.
        EXPECT_EQ(container->frame(), QRectF(0, 320, 568, 120));
    }
}

TEST_F(PopupMenuTest, ATapOnTheDimmedAreaHidesRemovesThenTells)
{
    View* covered = coverWindow();
    RemovalWatcher watcher;
    auto* popup = new SamplePopup(covered, 1, 177);
    popup->setPopupMenuDelegate(&watcher);
    watcher.covered = covered;
    watcher.popup = popup;
    watcher.container = popup->popupMenuOverlay();
    popup->show();

    // The content takes its own taps.
    ASSERT_TRUE(TestDriver::tap(popup->button));
    EXPECT_EQ(popup->buttonTaps, 1);
    EXPECT_EQ(watcher.calls, 0);
    EXPECT_EQ(popup->superview(), covered);

    // y 200 lies above the container's top edge at 391, so the dimming layer receives this tap.
    TestDriver::tapWindow(window.get(), QPointF(160, 200));
    EXPECT_EQ(watcher.calls, 1);
    EXPECT_TRUE(watcher.bothGoneWhenTold);
    EXPECT_TRUE(covered->subviews().isEmpty());
    // Once removed, both are freed when the event loop turns.
    turnEventLoop();
    EXPECT_TRUE(watcher.popup.isNull());
    EXPECT_TRUE(watcher.container.isNull());
}

TEST_F(PopupMenuTest, ATouchOnTheLayerInsideTheContainerHitsNothing)
{
    View* covered = coverWindow();
    auto* popup = new SamplePopup(covered, 1, 177);
    popup->show();
    // With the content not taking touches the layer would get them; the rule drops them.
    popup->popupMenuOverlay()->setUserInteractionEnabled(false);
    // The container spans y 391 to 568. 400 falls inside it and hits nothing, while 390, one point
    // above, still hits the layer.
    EXPECT_EQ(popup->hitTest(QPointF(160, 400)), nullptr);
    EXPECT_EQ(popup->hitTest(QPointF(160, 390)), popup);
    TestDriver::tapWindow(window.get(), QPointF(160, 450));
    EXPECT_EQ(popup->superview(), covered);
    // Above the container the layer still hides.
    TestDriver::tapWindow(window.get(), QPointF(160, 100));
    EXPECT_TRUE(covered->subviews().isEmpty());
}

// Real durations are switched on so that the hide can be caught 100 ms into its 250 ms. The next
// advance of 1000 ms goes well past the time it would have ended, so a removal still pending would
// show up in the watcher's count.
TEST_F(PopupMenuTest, AnInterruptedHideRemovesNothing)
{
    platform::Testing::setInstantAnimations(false);
    View* covered = coverWindow();
    RemovalWatcher watcher;
    auto* popup = new SamplePopup(covered, 1, 177);
    QPointer<SamplePopup> watch(popup);
    popup->setPopupMenuDelegate(&watcher);
    watcher.covered = covered;
    popup->show();
    platform::Clock::advance(300);
    popup->hide();
    platform::Clock::advance(100);
    popup->show();  // takes over the slide: the hide is cut short
    platform::Clock::advance(1000);
    EXPECT_EQ(watcher.calls, 0);
    // The guarded pointer stops the test here if the popup was freed, before popup is used again.
    ASSERT_FALSE(watch.isNull());
    EXPECT_EQ(popup->superview(), covered);
    EXPECT_EQ(covered->subviews().size(), 2);
    EXPECT_EQ(popup->popupMenuOverlay()->frame(), QRectF(0, 391, 320, 177));

    // A hide left to finish removes both after its 0.25 s.
    popup->hide();
    // 200 ms is short of the 250 ms slide, so both views remain; the further 100 ms carries it
    // past the end.
    platform::Clock::advance(200);
    EXPECT_EQ(covered->subviews().size(), 2);
    platform::Clock::advance(100);
    EXPECT_TRUE(covered->subviews().isEmpty());
    EXPECT_EQ(watcher.calls, 1);
}

}  // namespace
