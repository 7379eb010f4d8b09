#pragma once
// A horizontally paging carousel of pictures that wraps around: for N pictures the
// content is N + 2 pages wide, page 0 showing the last picture and page N + 1 the
// first, and a drag that ends on either copy jumps to the real page. Three image views
// are reused whatever N is; the delegate fills them. Page dots sit over the pictures.
// Owned by its superview; the delegate is held weakly; the auto-scroll timer is the
// carousel's child and never keeps it alive, and it rests while the carousel's window
// is off the screen (minimised or hidden). Main thread only.

#include "platform/ui/lists/ScrollViewDelegate.h"
#include "platform/ui/views/View.h"

#include "ui/KPWeakDelegate.h"

#include <QImage>
#include <QList>
#include <QPointer>

namespace platform {
class GestureRecognizer;
class ImageView;
class ScrollView;
class Timer;
class Window;
}  // namespace platform

class KPPageControl;
class KPPageView;

class KPPageViewDelegate {
public:
    virtual ~KPPageViewDelegate() = default;
    // Put picture index (0 .. N - 1) into imageView (and any caption the delegate keeps).
    virtual void pageView_loadImageForImageView_index(KPPageView* pageView, platform::ImageView* imageView,
                                                      int index) = 0;
    // The user tapped the current picture, of data index index. The default does nothing.
    virtual void pageView_didTapInImageView_index(KPPageView* pageView, platform::ImageView* imageView, int index);
};

class KPPageView : public platform::View, public platform::ScrollViewDelegate {
    Q_OBJECT
public:
    explicit KPPageView(const QRectF& frame, platform::View* superview = nullptr);
    ~KPPageView() override;

    [[nodiscard]] KPPageViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPPageViewDelegate* delegate) { m_delegate.reset(delegate); }

    // The number of pictures. Two or more make the carousel scroll (content N + 2 pages
    // wide, N dots). Fewer give one page of content, a page count of 1 and one hidden
    // dot, and the three views are filled again (with one picture each shows picture
    // 0, with none the delegate is not asked and the views show the default picture)
    // at the next layout pass, unless the owner fills them first.
    [[nodiscard]] int pageCount() const { return m_pageCount; }
    void setPageCount(int pageCount);
    // Shows content page 1 (picture 0) without animation and lights its dot. The views
    // are filled by the owner's loadPageViewWithIndex(1) that follows (the home page's
    // order), or else at the next layout pass: never twice for one refresh.
    void initVisiblePositon();
    // Moves the three views to content page page and its neighbours and asks the
    // delegate to fill them: left, right, then the current one.
    void loadPageViewWithIndex(qint32 page);
    // Lights the dot of content page page.
    void setPageControlCurrentPage(qint32 page);
    // 0 bottom left, 1 bottom centre, 2 bottom right, 3 high on the left; other values
    // leave the dots where they are. Call again after the number of dots changed.
    [[nodiscard]] int pageControlPosition() const { return m_pageControlPosition; }
    void setPageControlPosition(int position);
    [[nodiscard]] bool hidePageControl() const { return m_hidePageControl; }
    void setHidePageControl(bool hide);
    void setPageIndicatorImage(const QImage& dotImage, const QImage& currentDotImage);
    // The picture the three views show before the delegate fills them.
    void setDefaultImageForImageViews(const QImage& image);

    // Whether the auto-scroll timer runs; it runs only while this is on and the
    // carousel's window is on the screen.
    [[nodiscard]] bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool autoScroll);
    // Seconds between two auto-scroll steps (3 at first); restarts a running timer.
    [[nodiscard]] unsigned scrollInterval() const { return m_scrollInterval; }
    void setScrollInterval(unsigned seconds);
    // Whether the auto-scroll timer is running now.
    [[nodiscard]] bool isAutoScrollTimerValid() const;

    // Scrolls the rectangle of content page page into view.
    void scrollViewToVisible(qint32 page, bool animated);
    // The tap on a picture: the delegate hears the current data index.
    void handleTapGesture(platform::GestureRecognizer* recognizer);
    // One auto-scroll step.
    void handleScrollTimer();

    // The data index of content page page for N pictures: the last for page 0, the
    // first for page N + 1, page - 1 in between (pages further out wrap on).
    [[nodiscard]] static int dataIndexForPage(int page, int pageCount);

    [[nodiscard]] KPPageControl* pageControl() const { return m_pageControl; }
    [[nodiscard]] platform::ScrollView* scrollView() const { return m_scrollView; }
    [[nodiscard]] int currentPageIndex() const { return m_currentPageIndex; }
    [[nodiscard]] int currentImageIndex() const { return m_currentImageIndex; }
    [[nodiscard]] platform::ImageView* currentImageView() const { return m_currentImageView; }
    [[nodiscard]] const QList<platform::ImageView*>& imageViewArray() const { return m_imageViewArray; }

    void layoutSubviews() override;
    void scrollViewDidScroll(platform::ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(platform::ScrollView* scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView* scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(platform::ScrollView* scrollView) override;

private:
    void startTimer();
    void stopTimer();
    void followOffset();
    void fillAtNextLayout();
    void placeImageView(platform::ImageView* imageView, int page);

    KPWeakDelegate<KPPageViewDelegate> m_delegate;
    KPPageControl* m_pageControl = nullptr;
    platform::ScrollView* m_scrollView = nullptr;
    platform::ImageView* m_currentImageView = nullptr;
    QList<platform::ImageView*> m_imageViewArray;
    platform::Timer* m_autoScrollTimer = nullptr;
    QImage m_defaultImage;
    int m_pageCount = 1;
    // How many pictures the delegate has: pageCount, or 0 for an empty carousel.
    int m_pictureCount = 1;
    bool m_autoScroll = false;
    unsigned m_scrollInterval = 3;
    int m_pageControlPosition = 0;
    bool m_hidePageControl = false;
    int m_currentPageIndex = 0;
    int m_currentImageIndex = 0;
    bool m_fillPending = false;
    // The window last told to be off the screen, while it is.
    QPointer<platform::Window> m_windowOffScreen;
};
