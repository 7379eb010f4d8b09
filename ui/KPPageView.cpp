/*
 * Shows any number of pictures as an endless loop with only three image views. The scroll view
 * holds pageCount + 2 pages: page 0 repeats the last picture and page pageCount + 1 the first, so
 * a jump between twins goes unseen. Each change of offset runs through followOffset, which finds
 * the nearest page, has loadPageViewWithIndex move the three views around it and moves the lit
 * dot; the delegate supplies the pictures. Owners call setPageCount first, then
 * initVisiblePositon. A timer turns the pages and pauses during drags and while the window is off
 * the screen.
 */
#include "ui/KPPageView.h"

#include "ui/KPPageControl.h"

#include "platform/application/DesktopWindow.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/views/ImageView.h"

#include <algorithm>
#include <cmath>

void KPPageViewDelegate::pageView_didTapInImageView_index(KPPageView*, platform::ImageView*, int) {}

KPPageView::KPPageView(const QRectF& frame, platform::View* superview) : platform::View(frame, superview)
{
    const double width = frame.width();
    const double height = frame.height();

    m_scrollView = new platform::ScrollView(QRectF(0, 0, width, height));
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setBounces(false);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setDirectionalLockEnabled(true);
    m_scrollView->setScrollsToTop(false);
    m_scrollView->setDelegate(this);
    m_scrollView->setContentSize(QSizeF(3 * width, height));
    addSubview(m_scrollView);

    m_imageViewArray.reserve(3);
    for (int i = 0; i < 3; ++i) {
        auto* imageView = new platform::ImageView(QRectF(0, 0, bounds().width(), bounds().height()));
        imageView->setContentMode(platform::ContentMode::ScaleAspectFill);
        imageView->setClipsToBounds(true);
        imageView->setUserInteractionEnabled(true);
        auto* tap = new platform::TapGestureRecognizer(
            [this](platform::GestureRecognizer* recognizer) { handleTapGesture(recognizer); });
        imageView->addGestureRecognizer(tap);
        m_imageViewArray.append(imageView);
        m_scrollView->addSubview(imageView);
    }
    // The middle view shows the current page for good; loadPageViewWithIndex moves the views
    // rather than exchanging their roles.
    m_currentImageView = m_imageViewArray.at(1);

    m_scrollView->setContentOffset(QPointF(width, 0), false);

    m_pageControl = KPPageControl::carouselDots();
    addSubview(m_pageControl);

    m_autoScrollTimer = new platform::Timer(this);
    connect(m_autoScrollTimer, &platform::Timer::fired, this, [this] { handleScrollTimer(); });
    // Nobody sees the pictures move while the window is off the screen: the timer rests
    // and picks up again when the window comes back.
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(platform::kWindowShownOnScreenChangedNotification), this,
        [this](const QVariantMap& userInfo, QObject* sender) {
            platform::Window* own = window();
            // The notification comes for other windows too. The null test keeps a carousel without
            // a window from matching a notification without a sender.
            if (!sender || sender != own)
                return;
            if (!userInfo.value(QStringLiteral("shown")).toBool()) {
                m_windowOffScreen = own;
                stopTimer();
                return;
            }
            // Cleared before startTimer, which refuses to run while its window is noted here.
            m_windowOffScreen = nullptr;
            if (m_autoScroll && !isAutoScrollTimerValid())
                startTimer();
        });
}

KPPageView::~KPPageView()
{
    // The scroll view goes with the subviews; it must not call back into a half-destroyed carousel.
    m_scrollView->setDelegate(nullptr);
    stopTimer();
}

// Maps a page of the scroll view to a picture. With 4 pictures, page 1 gives 0, page 5 wraps to 0,
// and page 0 gives 3. The added pageCount is needed because % keeps the sign of a negative left
// side: -1 % 4 is -1.
int KPPageView::dataIndexForPage(int page, int pageCount)
{
    if (pageCount <= 0)
        return 0;
    return ((page - 1) % pageCount + pageCount) % pageCount;
}

void KPPageView::layoutSubviews()
{
    platform::View::layoutSubviews();
    m_scrollView->setFrame(bounds());
    // A fill asked for earlier happens here, once the bounds are known.
    if (m_fillPending)
        loadPageViewWithIndex(m_currentPageIndex);
}

// Sizes the content and the dots. With two or more pictures nothing is filled here, so
// initVisiblePositon has to follow. The dots also return to the origin, so setPageControlPosition
// has to be called again.
void KPPageView::setPageCount(int pageCount)
{
    const double width = bounds().width();
    const double height = bounds().height();
    // Two counts are kept: the true one tells an empty carousel apart, while m_pageCount is at
    // least 1 so that the page arithmetic has a valid divisor.
    m_pictureCount = std::max(pageCount, 0);
    m_pageCount = std::max(pageCount, 1);
    if (pageCount >= 2) {
        m_scrollView->setContentSize(QSizeF((pageCount + 2) * width, height));
        m_pageControl->setNumberOfPages(pageCount);
    } else {
        m_scrollView->setContentSize(QSizeF(width, height));
        m_pageControl->setNumberOfPages(1);
    }
    // setNumberOfPages has just decided the visibility by itself, so the owner's wish is applied
    // again.
    if (m_hidePageControl)
        m_pageControl->setHidden(true);
    if (pageCount < 2) {
        // Whatever the carousel showed before must not stay on screen.
        m_currentPageIndex = 1;
        setPageControlCurrentPage(1);
        // With one picture, pages 0, 1 and 2 all map to index 0, so the three views show the same
        // picture.
        fillAtNextLayout();
    }
}

void KPPageView::initVisiblePositon()
{
    // Page 1 becomes current before the offset moves there, so the move itself fills
    // nothing: the owner fills the views next (the home page does), or the next layout
    // pass does. Each picture is bound once per refresh.
    m_currentPageIndex = 1;
    m_scrollView->setContentOffset(QPointF(frame().width(), 0), false);
    // If the offset did not end up on page 1, this takes over the page it is really on.
    followOffset();
    setPageControlCurrentPage(m_currentPageIndex);
    fillAtNextLayout();
}

void KPPageView::fillAtNextLayout()
{
    m_fillPending = true;
    setNeedsLayout();
}

void KPPageView::placeImageView(platform::ImageView* imageView, int page)
{
    const double width = bounds().width();
    imageView->setFrame(QRectF(page * width, 0, width, bounds().height()));
    // An empty carousel shows the default picture and does not ask the delegate, since no index
    // would be valid.
    if (m_pictureCount == 0) {
        imageView->setImage(m_defaultImage);
        return;
    }
    if (KPPageViewDelegate* delegate = m_delegate.get())
        delegate->pageView_loadImageForImageView_index(this, imageView, dataIndexForPage(page, m_pageCount));
}

// Places the neighbours first and the current page last. With 4 pictures, page 1 puts the views on
// pages 0, 2 and 1, showing pictures 3, 1 and 0. On page 0 the left view goes to page 3 instead,
// which is the left neighbour of the twin page 4. The delegate may destroy the carousel while
// supplying a picture, hence the check after each of the first two calls.
void KPPageView::loadPageViewWithIndex(qint32 page)
{
    // A fill made directly by the owner or by scrolling settles a pending one, so the next layout
    // does not bind the pictures twice.
    m_fillPending = false;
    const int count = m_pageCount;
    const QPointer<KPPageView> self(this);
    placeImageView(m_imageViewArray.at(0), page >= 1 ? page - 1 : count - 1);
    if (!self)
        return;
    placeImageView(m_imageViewArray.at(2), page <= count ? page + 1 : count + 1);
    if (!self)
        return;
    // Set before the current view is filled, so that a tap reports the picture of this page.
    m_currentImageIndex = m_pictureCount == 0 ? 0 : dataIndexForPage(page, count);
    placeImageView(m_currentImageView, page);
}

void KPPageView::setPageControlCurrentPage(qint32 page)
{
    m_pageControl->setCurrentPage(dataIndexForPage(page, m_pageCount));
}

// Moves the dots to the lower left (0), centre (1) or right (2) with 9 points beneath them, or to
// the left and 150 points up (3). Any other value leaves them in place. It uses the present size
// of the dots, so it belongs after setPageCount.
void KPPageView::setPageControlPosition(int position)
{
    const double W = bounds().width();
    const double H = bounds().height();
    const QSizeF bar = m_pageControl->frame().size();
    const double w = bar.width();
    const double h = bar.height();
    switch (position) {
    case 0:
        m_pageControl->setFrame(QRectF(12, H - h - 9, w, h));
        break;
    // Rounded up to a whole point: 45 wide in 320 gives 137.5, so 138.
    case 1:
        m_pageControl->setFrame(QRectF(std::ceil(float((W - w) / 2)), H - h - 9, w, h));
        break;
    case 2:
        m_pageControl->setFrame(QRectF(W - w - 10, H - h - 9, w, h));
        break;
    case 3:
        m_pageControl->setFrame(QRectF(9, H - h - 150, w, h));
        break;
    default:
        break;
    }
    m_pageControlPosition = position;
}

void KPPageView::setHidePageControl(bool hide)
{
    m_hidePageControl = hide;
    m_pageControl->setHidden(hide);
}

void KPPageView::setPageIndicatorImage(const QImage& dotImage, const QImage& currentDotImage)
{
    m_pageControl->setDotImage(dotImage);
    m_pageControl->setCurrentDotImage(currentDotImage);
}

// Replaces what the three views show at once, loaded pictures included, so it belongs before the
// fill.
void KPPageView::setDefaultImageForImageViews(const QImage& image)
{
    m_defaultImage = image;
    for (platform::ImageView* imageView : m_imageViewArray)
        imageView->setImage(image);
}

// --- Auto-scroll ---

bool KPPageView::isAutoScrollTimerValid() const
{
    return m_autoScrollTimer->isActive();
}

void KPPageView::startTimer()
{
    platform::Window* own = window();
    // The window itself is remembered, not just a flag, so a carousel moved to another window is
    // not held back by the old one. A refused start is made good by the notification handler when
    // the window returns.
    if ((m_windowOffScreen && m_windowOffScreen == own) || !platform::DesktopWindow::isShownOnScreen(own))
        return;
    m_autoScrollTimer->start(double(m_scrollInterval), true);
}

void KPPageView::stopTimer()
{
    if (m_autoScrollTimer)
        m_autoScrollTimer->stop();
}

void KPPageView::setAutoScroll(bool autoScroll)
{
    m_autoScroll = autoScroll;
    if (autoScroll) {
        // A running timer is left alone, so a repeated call does not delay the next turn.
        if (!isAutoScrollTimerValid())
            startTimer();
    } else {
        stopTimer();
    }
}

void KPPageView::setScrollInterval(unsigned seconds)
{
    m_scrollInterval = seconds;
    // Stopped first, so that the new interval takes effect at once instead of after the old one.
    stopTimer();
    // Auto-scroll the owner did not ask for would move the pictures under the user.
    if (m_autoScroll)
        startTimer();
}

void KPPageView::handleScrollTimer()
{
    // Page and count are read before any move, because moving the offset can come back through
    // scrollViewDidScroll and change m_currentPageIndex. The tests at the end concern the page the
    // tick started on.
    const int page = m_currentPageIndex;
    const int count = m_pageCount;
    const float width = float(m_scrollView->bounds().width());
    const QPointer<KPPageView> self(this);
    if (page < count + 1)
        m_scrollView->setContentOffset(QPointF(double((page + 1) * width), 0), true);
    else
        m_scrollView->setContentOffset(QPointF(0, 0), true);
    if (!self)
        return;
    // Page 0 and page count show the same picture, as do count + 1 and 1; these jumps without
    // animation bring the loop back among the real pages.
    if (page == 0)
        m_scrollView->setContentOffset(QPointF(double(count * width), 0), false);
    if (page == count + 1)
        m_scrollView->setContentOffset(QPointF(double(width), 0), false);
}

// --- Scrolling ---

void KPPageView::followOffset()
{
    if (m_pageCount < 2)
        return;
    const float width = float(m_scrollView->frame().width());
    // Before the first layout the width may be 0, which could not be divided by.
    if (width <= 0)
        return;
    const float x = float(m_scrollView->contentOffset().x());
    // The page changes at the halfway point. At a width of 320, offset 479 is still page 1 and 480
    // is page 2; offset 0 gives page 0.
    const int page = int(std::floor((x - 0.5f * width) / width)) + 1;
    if (page == m_currentPageIndex)
        return;
    // Stored before the fill, so a scroll callback arriving during it finds the page unchanged and
    // returns.
    m_currentPageIndex = page;
    const QPointer<KPPageView> self(this);
    loadPageViewWithIndex(page);
    if (self)
        setPageControlCurrentPage(page);
}

void KPPageView::scrollViewDidScroll(platform::ScrollView*)
{
    followOffset();
}

void KPPageView::scrollViewWillBeginDragging(platform::ScrollView*)
{
    // The timer must not turn the page under the user's finger; one of the two "end" callbacks
    // starts it again.
    stopTimer();
}

void KPPageView::scrollViewDidEndDragging(platform::ScrollView*, bool willDecelerate)
{
    // A drag that stops dead on a page gets no deceleration, and so no end of it: the
    // paused timer must come back here, or auto-scroll would stay off for good.
    if (!willDecelerate && m_pageCount >= 2 && m_autoScroll && !isAutoScrollTimerValid())
        startTimer();
}

void KPPageView::scrollViewDidEndDecelerating(platform::ScrollView*)
{
    if (m_pageCount < 2)
        return;
    const float width = float(m_scrollView->frame().width());
    const QPointer<KPPageView> self(this);
    // At rest on a repeated page, the offset jumps to its twin: with 4 pictures, from page 0 to
    // page 4, or from page 5 to page 1. Without this the next swipe in the same direction would
    // meet the end of the content.
    if (m_currentPageIndex == 0)
        m_scrollView->setContentOffset(QPointF(double(width * m_pageCount), 0), false);
    if (!self)
        return;
    if (m_currentPageIndex == m_pageCount + 1)
        m_scrollView->setContentOffset(QPointF(double(width), 0), false);
    if (!self)
        return;
    if (m_autoScroll && !isAutoScrollTimerValid())
        startTimer();
}

// Takes a page of the scroll view, not a picture index: the first picture is on page 1.
void KPPageView::scrollViewToVisible(qint32 page, bool animated)
{
    const QSizeF size = m_scrollView->frame().size();
    m_scrollView->scrollRectToVisible(QRectF(page * size.width(), 0, size.width(), size.height()), animated);
}

void KPPageView::handleTapGesture(platform::GestureRecognizer* recognizer)
{
    // The default picture of an empty carousel has no index to report.
    if (m_pictureCount == 0)
        return;
    KPPageViewDelegate* delegate = m_delegate.get();
    if (!delegate)
        return;
    delegate->pageView_didTapInImageView_index(this, qobject_cast<platform::ImageView*>(recognizer->view()),
                                               m_currentImageIndex);
}

#include "moc_KPPageView.cpp"
