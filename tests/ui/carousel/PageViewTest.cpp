// The wrap-around picture carousel and its page dots.

#include "ui/KPPageControl.h"
#include "ui/KPPageView.h"

#include "platform/application/DesktopWindow.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/views/ImageView.h"
#include "tests/ui/carousel/CarouselTestSupport.h"

#include <QHash>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using platform::ImageView;
using platform::ScrollView;
using platform::TestDriver;

// Tests a carousel that lays out N pictures, from two up, on N + 2 content pages: page 0 copies
// the last picture, pages 1 to N hold the pictures and page N + 1 copies the first. Three image
// views are moved to the pages around the current one, and a drag that ends on a copy jumps to the
// real page of the same picture. RecordingDelegate supplies a coloured picture for each request
// and notes view and index, which the tests compare with frames, offset and dots. The fixture sets
// the count, goes to the first page, then fills it.
class RecordingDelegate : public KPPageViewDelegate {
public:
    struct Load {
        ImageView* view;
        int index;
    };
    // Kept in the order of the requests, since the tests also check which view is asked for first.
    QList<Load> loads;
    // Holds the last index each view was given and survives the clearing of loads, so shownIndex()
    // can still name the picture of a view filled earlier.
    QHash<ImageView*, int> shows;
    QList<std::pair<ImageView*, int>> taps;
    int pictures = 0;

    void pageView_loadImageForImageView_index(KPPageView*, ImageView* imageView, int index) override
    {
        loads.append({imageView, index});
        shows[imageView] = index;
        // Gives the view a real picture, so a test can tell whether an old one was replaced by the
        // placeholder.
        imageView->setImage(carouseltest::pictureOfIndex(index));
    }
    void pageView_didTapInImageView_index(KPPageView*, ImageView* imageView, int index) override
    {
        taps.append({imageView, index});
    }
    QList<int> indices() const
    {
        QList<int> out;
        for (const Load& load : loads)
            out.append(load.index);
        return out;
    }
};

class PageViewTest : public carouseltest::WindowTest {
protected:
    // Built and fed as the home page does it.
    KPPageView* makeCarousel(int pictures, const QRectF& frame = QRectF(0, 0, 320, 180))
    {
        auto* carousel = new KPPageView(frame, window.get());
        // Set before the count, so that requests following from the new count already have someone
        // to answer them.
        carousel->setDelegate(&delegate);
        carousel->setPageControlPosition(2);
        carousel->setPageCount(pictures);
        // Placed again because the row grows with the count, from 48 points for three dots to 84
        // for five, and a place worked out for the old width would be off.
        carousel->setPageControlPosition(2);
        carousel->initVisiblePositon();
        carousel->loadPageViewWithIndex(1);
        // Drops the requests made while building, so a test sees only those it causes itself.
        delegate.loads.clear();
        return carousel;
    }
    // The data index of the picture in view.
    int shownIndex(KPPageView* carousel)
    {
        const double x = carousel->scrollView()->contentOffset().x();
        // qFuzzyCompare is relative to the size of its values and is of no use near 0, so 1 is
        // added on both sides for views on page 0. Two views can share page N + 1, but both show
        // picture 0 then, so the first match will do.
        for (ImageView* view : carousel->imageViewArray())
            if (qFuzzyCompare(view->frame().x() + 1, x + 1))
                return delegate.shows.value(view, -1);
        // The same answer as for a view never filled: no known picture is in view.
        return -1;
    }
    // A drag by finger points, let go at a speed (points per second), run out.
    static void flick(ScrollView* scrollView, double finger, double speed)
    {
        scrollView->beginDrag();
        // A positive distance moves the finger right, towards the previous page.
        scrollView->dragBy(QPointF(finger, 0));
        scrollView->endDrag(QPointF(speed, 0));
        TestDriver::settle();
    }

    // A member of the fixture, so it still exists when TearDown() destroys the window.
    RecordingDelegate delegate;
};

TEST_F(PageViewTest, ANewCarouselHasThreeViewsOnePageAndAHiddenDot)
{
    KPPageView carousel(QRectF(0, 0, 320, 180));
    ScrollView* scroll = carousel.scrollView();
    EXPECT_EQ(scroll->frame(), QRectF(0, 0, 320, 180));
    // Three pages of 320 before a count is set, one for each image view, with the offset on the
    // middle one.
    EXPECT_EQ(scroll->contentSize(), QSizeF(960, 180));
    EXPECT_EQ(scroll->contentOffset(), QPointF(320, 0));
    EXPECT_TRUE(scroll->isPagingEnabled());
    EXPECT_FALSE(scroll->bounces());
    EXPECT_FALSE(scroll->scrollsToTop());
    EXPECT_EQ(scroll->delegate(), &carousel);
    ASSERT_EQ(carousel.imageViewArray().size(), 3);
    EXPECT_EQ(carousel.currentImageView(), carousel.imageViewArray().at(1));
    for (ImageView* view : carousel.imageViewArray()) {
        EXPECT_EQ(view->superview(), scroll);
        EXPECT_EQ(view->contentMode(), platform::ContentMode::ScaleAspectFill);
        EXPECT_TRUE(view->clipsToBounds());
        EXPECT_TRUE(view->isUserInteractionEnabled());
        EXPECT_EQ(view->gestureRecognizers().size(), 1);
    }
    EXPECT_EQ(carousel.pageCount(), 1);
    // In seconds: the auto-scroll tests see the step after 3000 ms.
    EXPECT_EQ(carousel.scrollInterval(), 3u);
    EXPECT_EQ(carousel.currentPageIndex(), 0);
    EXPECT_FALSE(carousel.isAutoScrollTimerValid());

    // The dots lie above the pictures, one hidden dot drawn from the two bundle pictures.
    KPPageControl* dots = carousel.pageControl();
    EXPECT_EQ(carousel.subviews().last(), dots);
    EXPECT_EQ(dots->numberOfPages(), 1);
    EXPECT_TRUE(dots->isHidden());
    EXPECT_FLOAT_EQ(dots->spacingBetweenDot(), 6);
    ASSERT_FALSE(dots->currentDotImage().isNull());
    EXPECT_EQ(platform::imageSizeInPoints(dots->currentDotImage()), QSizeF(12, 6));
    EXPECT_EQ(platform::imageSizeInPoints(dots->dotImage()), QSizeF(12, 6));
}

TEST_F(PageViewTest, FillingPlacesTheNeighboursAndAsksLeftRightThenCurrent)
{
    struct Case {
        int pictures;
        int page;
        int leftPage, leftIndex, rightPage, rightIndex, currentIndex;
    };
    const Case cases[] = {
        {4, 1, 0, 3, 2, 1, 0},  // the home page's first fill
        {3, 0, 2, 1, 1, 0, 2},  // on the copy of the last picture the left view goes to page N - 1
        {3, 4, 3, 2, 4, 0, 0},  // on the copy of the first the right view shares its page
        {3, 2, 1, 0, 3, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pictures << " pictures, page " << c.page);
        // Starts each case with empty records, before the carousel that will write to them exists.
        delegate = RecordingDelegate();
        KPPageView carousel(QRectF(0, 0, 320, 180));
        carousel.setDelegate(&delegate);
        carousel.setPageCount(c.pictures);
        // Setting the count may ask for pictures too; only the requests of the call below are
        // counted.
        delegate.loads.clear();
        carousel.loadPageViewWithIndex(c.page);
        const auto& views = carousel.imageViewArray();
        ASSERT_EQ(delegate.loads.size(), 3);
        EXPECT_EQ(delegate.loads[0].view, views[0]);
        EXPECT_EQ(delegate.loads[1].view, views[2]);
        EXPECT_EQ(delegate.loads[2].view, views[1]);
        // Page p shows index p - 1, wrapped at the ends. For four pictures on page 1, the left
        // page 0 gives 3, the right page 2 gives 1 and the page itself gives 0.
        EXPECT_EQ(delegate.indices(), (QList<int>{c.leftIndex, c.rightIndex, c.currentIndex}));
        // Views are placed by content page, not by index, at 320 points a page.
        EXPECT_EQ(views[0]->frame(), QRectF(c.leftPage * 320, 0, 320, 180));
        EXPECT_EQ(views[2]->frame(), QRectF(c.rightPage * 320, 0, 320, 180));
        EXPECT_EQ(views[1]->frame(), QRectF(c.page * 320, 0, 320, 180));
        EXPECT_EQ(carousel.currentImageIndex(), c.currentIndex);
    }
}

TEST_F(PageViewTest, DragsPastEitherEndWrapToTheRealPageOfTheSamePicture)
{
    KPPageView* carousel = makeCarousel(3);
    ScrollView* scroll = carousel->scrollView();
    // Three pictures and two copies make five pages of 320.
    EXPECT_EQ(scroll->contentSize(), QSizeF(1600, 180));
    EXPECT_EQ(carousel->currentPageIndex(), 1);
    EXPECT_EQ(shownIndex(carousel), 0);

    // Leftwards from picture 0 shows picture 2 on page 0, then jumps to its real page 3.
    flick(scroll, 200, 1000);
    // The drag ended on page 0, the copy of picture 2. The jump to 3 * 320 = 960 shows the same
    // picture but leaves room to go on leftwards.
    EXPECT_EQ(scroll->contentOffset(), QPointF(960, 0));
    EXPECT_EQ(carousel->currentPageIndex(), 3);
    EXPECT_EQ(carousel->currentImageIndex(), 2);
    EXPECT_EQ(shownIndex(carousel), 2);
    // The dot follows the data index, which is one less than the real page.
    EXPECT_EQ(carousel->pageControl()->currentPage(), 2);

    // Rightwards from there lands on page 4 (picture 0 again) and jumps to page 1.
    flick(scroll, -200, -1000);
    EXPECT_EQ(scroll->contentOffset(), QPointF(320, 0));
    EXPECT_EQ(carousel->currentPageIndex(), 1);
    EXPECT_EQ(shownIndex(carousel), 0);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 0);

    // Every picture asked for was one of the three.
    for (int index : delegate.indices()) {
        // The copies on pages 0 and 4 must be turned into real indices before the delegate is
        // asked, never into -1 or 3.
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 3);
    }
}

TEST_F(PageViewTest, AnOrdinaryDragMovesOnePageAndLightsItsDot)
{
    KPPageView* carousel = makeCarousel(3);
    // From offset 320 the finger leads to 520, past the middle between two pages, and the speed
    // points the same way, so the drag ends on 640.
    flick(carousel->scrollView(), -200, -1000);
    EXPECT_EQ(carousel->scrollView()->contentOffset(), QPointF(640, 0));
    EXPECT_EQ(carousel->currentImageIndex(), 1);
    EXPECT_EQ(shownIndex(carousel), 1);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 1);
}

TEST_F(PageViewTest, RealFingerDragsPageAndWrap)
{
    KPPageView* carousel = makeCarousel(3, QRectF(0, 100, 320, 180));
    // y 190 lies inside the carousel, which covers 100 to 280 in the window.
    TestDriver::drag(window.get(), QPointF(300, 190), QPointF(60, 190), 10, 0.2);
    TestDriver::settle();
    EXPECT_EQ(carousel->scrollView()->contentOffset(), QPointF(640, 0));
    EXPECT_EQ(carousel->pageControl()->currentPage(), 1);

    // The first drag goes back from page 2 to page 1, the second from page 1 to the copy on page
    // 0.
    TestDriver::drag(window.get(), QPointF(20, 190), QPointF(260, 190), 10, 0.2);
    TestDriver::settle();
    TestDriver::drag(window.get(), QPointF(20, 190), QPointF(260, 190), 10, 0.2);
    TestDriver::settle();
    // Back through picture 0 to the copy of picture 2, then onto its real page.
    EXPECT_EQ(carousel->scrollView()->contentOffset(), QPointF(960, 0));
    EXPECT_EQ(shownIndex(carousel), 2);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 2);
}

TEST_F(PageViewTest, TwoPicturesWrapBothWays)
{
    KPPageView* carousel = makeCarousel(2);
    ScrollView* scroll = carousel->scrollView();
    // Two pictures and two copies: four pages, with picture 1 on both sides of picture 0.
    EXPECT_EQ(scroll->contentSize(), QSizeF(1280, 180));
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 2);
    EXPECT_FALSE(carousel->pageControl()->isHidden());

    flick(scroll, 200, 1000);
    // Page 0 copies picture 1, whose real page is 2, hence 2 * 320.
    EXPECT_EQ(scroll->contentOffset(), QPointF(640, 0));
    EXPECT_EQ(shownIndex(carousel), 1);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 1);

    flick(scroll, -200, -1000);
    EXPECT_EQ(scroll->contentOffset(), QPointF(320, 0));
    EXPECT_EQ(shownIndex(carousel), 0);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 0);
}

TEST_F(PageViewTest, OnePictureGivesOnePageAndNoDot)
{
    KPPageView carousel(QRectF(0, 0, 320, 180));
    carousel.setDelegate(&delegate);
    carousel.setPageCount(1);
    // A single picture gets no copies, so there is nothing to scroll to.
    EXPECT_EQ(carousel.scrollView()->contentSize(), QSizeF(320, 180));
    EXPECT_EQ(carousel.pageCount(), 1);
    EXPECT_TRUE(carousel.pageControl()->isHidden());
    delegate.loads.clear();
    carousel.loadPageViewWithIndex(1);
    // Both neighbours wrap round to the only index there is.
    EXPECT_EQ(delegate.indices(), (QList<int>{0, 0, 0}));
}

TEST_F(PageViewTest, EachRefreshBindsEveryViewOnce)
{
    // The home page's order for every arrival of banners, then a layout pass.
    auto refresh = [this](KPPageView* carousel, int pictures) {
        delegate.loads.clear();
        carousel->setPageCount(pictures);
        carousel->setPageControlPosition(2);
        carousel->initVisiblePositon();
        carousel->loadPageViewWithIndex(1);
        // Runs after the explicit fill, so a fill still waiting for layout would show up as three
        // more requests.
        TestDriver::layoutAll();
        return delegate.indices();
    };
    auto* carousel = new KPPageView(QRectF(0, 0, 320, 180), window.get());
    carousel->setDelegate(&delegate);
    carousel->setPageControlPosition(2);
    EXPECT_EQ(refresh(carousel, 4), (QList<int>{3, 1, 0}));
    // The same count must still ask again, because new banners may have come in the same number.
    EXPECT_EQ(refresh(carousel, 4), (QList<int>{3, 1, 0}));
    // Leaves the first page, so the next refresh also has to bring the carousel back to it.
    flick(carousel->scrollView(), -200, -1000);
    EXPECT_EQ(refresh(carousel, 3), (QList<int>{2, 1, 0}));
    EXPECT_EQ(refresh(carousel, 1), (QList<int>{0, 0, 0}));
    EXPECT_EQ(refresh(carousel, 0), QList<int>{});
    // With two pictures the left and the right neighbour of picture 0 are both picture 1.
    EXPECT_EQ(refresh(carousel, 2), (QList<int>{1, 1, 0}));
    EXPECT_EQ(carousel->pageControl()->currentPage(), 0);

    // An owner that only shows the first page still gets its views filled, once.
    delegate.loads.clear();
    carousel->setPageCount(3);
    carousel->initVisiblePositon();
    // Without loadPageViewWithIndex() the fill waits for the next layout pass.
    EXPECT_TRUE(delegate.loads.isEmpty());
    TestDriver::layoutAll();
    EXPECT_EQ(delegate.indices(), (QList<int>{2, 1, 0}));
    // The first pass used up the waiting fill, so another one must not ask again.
    TestDriver::layoutAll();
    EXPECT_EQ(delegate.loads.size(), 3);
}

TEST_F(PageViewTest, ShrinkingLeavesNoStalePictureAndAsksNothingBeyondTheList)
{
    // At 4 by 4 pixels it can't equal one of the delegate's pictures, which are 32 by 18.
    QImage placeholder(QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::darkGray);

    // Four banners, then one: every view shows picture 0 at once.
    KPPageView* carousel = makeCarousel(4);
    carousel->setDefaultImageForImageViews(placeholder);
    // Moves to page 2, which will not exist once a single picture is left.
    flick(carousel->scrollView(), -200, -1000);
    delegate.loads.clear();
    carousel->setPageCount(1);
    // Carries out the fill that setPageCount() left waiting, as the owner has not called for one.
    carousel->layoutIfNeeded();
    EXPECT_EQ(carousel->pageCount(), 1);
    EXPECT_EQ(delegate.indices(), (QList<int>{0, 0, 0}));
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 1);
    EXPECT_TRUE(carousel->pageControl()->isHidden());
    EXPECT_EQ(carousel->scrollView()->contentSize(), QSizeF(320, 180));

    // No banner at all (the home page passes 0): nobody is asked, the placeholder shows
    // everywhere, and a tap reports nothing.
    delegate.loads.clear();
    carousel->setPageCount(0);
    carousel->setPageControlPosition(2);
    carousel->initVisiblePositon();
    carousel->loadPageViewWithIndex(1);
    EXPECT_TRUE(delegate.loads.isEmpty());
    // A count of 0 is kept as one page, so the count alone doesn't tell an empty carousel from one
    // with a single picture.
    EXPECT_EQ(carousel->pageCount(), 1);
    // The views still held picture 0 from the step before, so each one has to be overwritten.
    for (ImageView* view : carousel->imageViewArray())
        EXPECT_EQ(view->image(), placeholder);
    EXPECT_TRUE(carousel->pageControl()->isHidden());
    TestDriver::tap(carousel->currentImageView());
    EXPECT_TRUE(delegate.taps.isEmpty());

    // And back to three pictures.
    carousel->setPageCount(3);
    carousel->initVisiblePositon();
    carousel->loadPageViewWithIndex(1);
    EXPECT_EQ(delegate.indices(), (QList<int>{2, 1, 0}));
    EXPECT_FALSE(carousel->pageControl()->isHidden());
}

TEST_F(PageViewTest, TapsReportTheDataIndexNotTheContentPage)
{
    KPPageView* carousel = makeCarousel(3, QRectF(0, 64, 320, 180));
    ASSERT_TRUE(TestDriver::tap(carousel->currentImageView()));
    ASSERT_EQ(delegate.taps.size(), 1);
    // The view lies on content page 1, yet the index reported is 0.
    EXPECT_EQ(delegate.taps[0], std::make_pair(carousel->currentImageView(), 0));

    flick(carousel->scrollView(), 200, 1000);  // wraps to page 3, picture 2
    // Taps by window position, inside the carousel's 64 to 244, so the view that wrapped into
    // place has to be the one hit.
    TestDriver::tapWindow(window.get(), QPointF(160, 150));
    ASSERT_EQ(delegate.taps.size(), 2);
    EXPECT_EQ(delegate.taps[1].second, 2);
    EXPECT_EQ(delegate.taps[1].first, carousel->currentImageView());
}

TEST_F(PageViewTest, AutoScrollStepsOnTheClockAndWrapsOneTickAfterTheCopy)
{
    KPPageView* carousel = makeCarousel(3);
    ScrollView* scroll = carousel->scrollView();
    carousel->setAutoScroll(true);
    EXPECT_TRUE(carousel->isAutoScrollTimerValid());

    // One millisecond short of the interval, so the next advance shows that the step comes exactly
    // at 3000 ms.
    platform::Clock::advance(2999);
    EXPECT_EQ(carousel->currentPageIndex(), 1);
    platform::Clock::advance(1);
    EXPECT_EQ(scroll->contentOffset(), QPointF(640, 0));
    EXPECT_EQ(carousel->pageControl()->currentPage(), 1);

    // Pages 3, then 4 (the copy of picture 0), then picture 0 on its real page.
    const int pages[] = {3, 4, 1, 2};
    // Page 4 and page 1 both light dot 0. Unlike a drag, a timed step stays on the copy for one
    // interval, so picture 0 is in view for two ticks before page 2 follows.
    const int dots[] = {2, 0, 0, 1};
    for (int step = 0; step < 4; ++step) {
        platform::Clock::advance(3000);
        EXPECT_EQ(carousel->currentPageIndex(), pages[step]) << "step " << step;
        EXPECT_EQ(scroll->contentOffset(), QPointF(pages[step] * 320.0, 0)) << "step " << step;
        EXPECT_EQ(carousel->pageControl()->currentPage(), dots[step]) << "step " << step;
    }
}

TEST_F(PageViewTest, ADragPausesAutoScrollUntilItsDecelerationEnds)
{
    KPPageView* carousel = makeCarousel(3);
    ScrollView* scroll = carousel->scrollView();
    carousel->setAutoScroll(true);
    scroll->beginDrag();
    EXPECT_FALSE(carousel->isAutoScrollTimerValid());
    // More than three intervals pass while the finger is down, without a step.
    platform::Clock::advance(10000);
    EXPECT_EQ(carousel->currentPageIndex(), 1);
    scroll->dragBy(QPointF(-200, 0));
    scroll->endDrag(QPointF(-1000, 0));
    TestDriver::settle(1);
    EXPECT_EQ(carousel->currentPageIndex(), 2);
    // The timer is started again by the end of the deceleration, not by the finger lifting.
    EXPECT_TRUE(carousel->isAutoScrollTimerValid());

    // A drag let go exactly on a page does not decelerate; the timer still comes back.
    scroll->beginDrag();
    // 960 is exactly page 3, so the release leaves no distance to run, and the restart can't rely
    // on a deceleration ending.
    scroll->dragTo(QPointF(960, 0));
    scroll->endDrag();
    EXPECT_EQ(carousel->currentPageIndex(), 3);
    EXPECT_TRUE(carousel->isAutoScrollTimerValid());
}

TEST_F(PageViewTest, TheTimerRunsOnlyWhileAutoScrollIsOn)
{
    KPPageView* carousel = makeCarousel(3);
    // Setting the interval alone must not start a timer while auto-scroll is off.
    carousel->setScrollInterval(5);
    EXPECT_FALSE(carousel->isAutoScrollTimerValid());
    platform::Clock::advance(20000);
    EXPECT_EQ(carousel->currentPageIndex(), 1);

    carousel->setAutoScroll(true);
    platform::Clock::advance(4999);
    EXPECT_EQ(carousel->currentPageIndex(), 1);
    platform::Clock::advance(1);
    EXPECT_EQ(carousel->currentPageIndex(), 2);

    // A new interval restarts the running timer.
    platform::Clock::advance(2000);
    // Two of the five seconds have gone by. The new four seconds count from here, so the step
    // comes six seconds after the last one.
    carousel->setScrollInterval(4);
    platform::Clock::advance(3999);
    // The old timer would have fired 3000 ms after the change, so standing still at 3999 shows
    // that it was replaced.
    EXPECT_EQ(carousel->currentPageIndex(), 2);
    platform::Clock::advance(1);
    EXPECT_EQ(carousel->currentPageIndex(), 3);

    carousel->setAutoScroll(false);
    EXPECT_FALSE(carousel->isAutoScrollTimerValid());
    platform::Clock::advance(20000);
    EXPECT_EQ(carousel->currentPageIndex(), 3);
}

TEST_F(PageViewTest, DestroyingTheCarouselStopsItsTimer)
{
    // Taken before the carousel exists, so the later comparison covers whatever the carousel
    // itself has scheduled.
    const int before = platform::Clock::pendingCount();
    KPPageView* carousel = makeCarousel(3);
    carousel->setAutoScroll(true);
    EXPECT_GT(platform::Clock::pendingCount(), before);
    QPointer<KPPageView> watch(carousel);
    delete carousel;
    EXPECT_TRUE(watch.isNull());
    // Back to the earlier number: no callback is left that could reach the deleted carousel.
    EXPECT_EQ(platform::Clock::pendingCount(), before);
    platform::Clock::advance(10000);
    // makeCarousel() cleared the list, so a single late step would be seen here.
    EXPECT_TRUE(delegate.loads.isEmpty());
}

TEST_F(PageViewTest, AutoScrollRestsWhileItsWindowIsOffTheScreen)
{
    KPPageView* carousel = makeCarousel(3);
    carousel->setAutoScroll(true);
    // Posts the notification with the window as its sender; the carousel has to compare that with
    // its own window.
    const auto tell = [](QObject* window, bool shown) {
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(platform::kWindowShownOnScreenChangedNotification), window,
            {{QStringLiteral("shown"), shown}});
    };
    // Another window leaving the screen changes nothing.
    platform::Window other;
    // The sender is a different window, so the timer goes on.
    tell(&other, false);
    EXPECT_TRUE(carousel->isAutoScrollTimerValid());

    // Its own window minimised: no step, however long.
    tell(window.get(), false);
    EXPECT_FALSE(carousel->isAutoScrollTimerValid());
    platform::Clock::advance(20000);
    EXPECT_EQ(carousel->currentPageIndex(), 1);
    EXPECT_TRUE(delegate.loads.isEmpty());
    // A drag ending meanwhile starts no timer.
    flick(carousel->scrollView(), -200, -1000);
    // Dragging still turns the page while the window is away; only the restart of the timer is
    // held back.
    EXPECT_EQ(carousel->currentPageIndex(), 2);
    EXPECT_FALSE(carousel->isAutoScrollTimerValid());

    // Back on the screen: a full interval, then the next page.
    tell(window.get(), true);
    EXPECT_TRUE(carousel->isAutoScrollTimerValid());
    // The time spent off the screen doesn't count towards the interval, so a whole 3000 ms is
    // needed.
    platform::Clock::advance(2999);
    EXPECT_EQ(carousel->currentPageIndex(), 2);
    platform::Clock::advance(1);
    EXPECT_EQ(carousel->currentPageIndex(), 3);

    // A carousel whose auto-scroll is off stays still when its window comes back.
    carousel->setAutoScroll(false);
    tell(window.get(), false);
    tell(window.get(), true);
    // Coming back resumes the timer only when auto-scroll is on.
    EXPECT_FALSE(carousel->isAutoScrollTimerValid());
}

TEST_F(PageViewTest, DotsArePlacedByPosition)
{
    struct Case {
        double width;
        int position;
        QPointF origin;
    };
    // Five dots of 12 points, 6 apart: 84 x 6.
    const Case cases[] = {
        {320, 0, {12, 165}},
        {321, 1, {119, 165}},  // (321 - 84) / 2 = 118.5, rounded up
        {320, 2, {226, 165}},
        {320, 3, {9, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        KPPageView carousel(QRectF(0, 0, c.width, 180));
        carousel.setPageCount(5);
        // Set after the count, because the centred and right-hand places depend on the width of
        // 84.
        carousel.setPageControlPosition(c.position);
        // At y 165 the dots leave 180 - 165 - 6 = 9 points beneath them. Position 2 leaves 320 -
        // 226 - 84 = 10 points on the right.
        EXPECT_EQ(carousel.pageControl()->frame(), QRectF(c.origin, QSizeF(84, 6)));
        EXPECT_EQ(carousel.pageControlPosition(), c.position);
    }
    KPPageView carousel(QRectF(0, 0, 320, 180));
    carousel.setPageCount(5);
    carousel.setPageControlPosition(2);
    // 9 is no known place: the dots stay where position 2 put them, though the value itself is
    // kept.
    carousel.setPageControlPosition(9);
    EXPECT_EQ(carousel.pageControl()->frame(), QRectF(226, 165, 84, 6));
    EXPECT_EQ(carousel.pageControlPosition(), 9);
}

TEST_F(PageViewTest, HiddenDotsStayHiddenWhenThePicturesChange)
{
    KPPageView carousel(QRectF(0, 0, 320, 180));
    carousel.setHidePageControl(true);
    // Four pictures would normally bring the dots into view, but the owner's wish to hide them
    // takes precedence.
    carousel.setPageCount(4);
    EXPECT_TRUE(carousel.pageControl()->isHidden());
    carousel.setHidePageControl(false);
    EXPECT_FALSE(carousel.pageControl()->isHidden());
}

TEST_F(PageViewTest, PageControlKeepsItsValuesInRange)
{
    KPPageControl dots;
    dots.setCurrentDotImage(carouseltest::pictureOfIndex(0));  // 32 x 18 pixels at scale 1
    dots.setHidesForSinglePage(true);
    dots.setNumberOfPages(5);
    EXPECT_FALSE(dots.isHidden());
    // Pages count from 0 here, so the highest of five is 4 and a 7 is pulled back to it.
    dots.setCurrentPage(7);
    EXPECT_EQ(dots.currentPage(), 4);
    dots.setCurrentPage(-2);
    EXPECT_EQ(dots.currentPage(), 0);
    // Lights the last dot before the count shrinks to 2, so the current page has to be drawn back
    // to 1.
    dots.setCurrentPage(4);
    dots.setNumberOfPages(2);
    EXPECT_EQ(dots.currentPage(), 1);
    EXPECT_EQ(dots.frame(), QRectF(0, 0, 2 * 32, 18));  // spacing still 0

    dots.setSpacingBetweenDot(6);
    EXPECT_EQ(dots.bounds().size(), QSizeF(6, 20));

    // A negative count is taken as 0, and the current page then stays 0 instead of becoming -1.
    dots.setNumberOfPages(-3);
    EXPECT_EQ(dots.numberOfPages(), 0);
    EXPECT_EQ(dots.currentPage(), 0);
    EXPECT_TRUE(dots.isHidden());
    EXPECT_EQ(dots.frame().width(), 0);
    // Turning the option off does not show a hidden bar.
    dots.setHidesForSinglePage(false);
    EXPECT_TRUE(dots.isHidden());
}

TEST_F(PageViewTest, TheLitDotIsDrawnInItsSlot)
{
    setScale(2);
    KPPageView carousel(QRectF(0, 0, 320, 180));
    KPPageControl* dots = carousel.pageControl();
    carousel.setPageCount(3);
    carousel.setPageControlCurrentPage(2);  // content page 2 is picture 1
    EXPECT_EQ(dots->currentPage(), 1);
    // Three dots of 12 points and two gaps of 6.
    ASSERT_EQ(dots->frame().size(), QSizeF(48, 6));

    const QImage picture = dots->renderToImage(2);
    ASSERT_EQ(picture.size(), QSize(96, 12));
    // Slots of 12 points every 18: the second one is gold across, the first holds a small
    // pale dot in its middle only, and the gap between them is empty.
    EXPECT_TRUE(uitest::sameColour(picture.pixel(2 * 21, 6), QColor(195, 160, 96), 6)) << std::hex
                                                                                        << picture.pixel(42, 6);
    // Sampled near the right end of the second slot, which covers 18 to 30, because the lit dot
    // fills its slot while an unlit one leaves the ends empty. Positions are doubled, as the
    // picture has two pixels to a point.
    EXPECT_TRUE(uitest::sameColour(picture.pixel(2 * 29, 6), QColor(195, 160, 96), 6));
    EXPECT_GT(qAlpha(picture.pixel(2 * 6, 6)), 60);
    // One point in from the left of the first slot: its unlit dot covers the middle only.
    EXPECT_EQ(qAlpha(picture.pixel(2 * 1, 6)), 0);
    // 15 lies in the gap from 12 to 18.
    EXPECT_EQ(qAlpha(picture.pixel(2 * 15, 6)), 0);
    // 42 is the middle of the third slot, 36 to 48, so the last dot is drawn as well.
    EXPECT_GT(qAlpha(picture.pixel(2 * 42, 6)), 60);
}

}  // namespace
