#pragma once
// An endless horizontal pager of views the delegate makes: the scroll view is always
// three pages wide, and paging past a neighbour rotates the three views (the one that
// left is moved to the other side and refilled) and recentres on the middle page.
// Pages count from 1 to the delegate's count; data indices from 0. Owned by its
// superview; the delegate is held weakly. Main thread only.

#include "platform/ui/lists/ScrollViewDelegate.h"
#include "platform/ui/views/View.h"

#include "ui/KPWeakDelegate.h"

#include <QList>

#include <optional>

namespace platform {
class ScrollView;
}

class KPCycleView;
class KPPageControl;

class KPCycleViewDelegate {
public:
    virtual ~KPCycleViewDelegate() = default;
    // The number of pages. The default, 0, is a pager with nothing to show.
    [[nodiscard]] virtual int numberOfCycleView();
    // One page view, asked for three times when the pager is built; null adds nothing.
    virtual platform::View* cycleViewOfInitializationWithFrame(const QRectF& frame) = 0;
    // Fill view for data index index. A delegate that fills pages overrides this (the
    // override need not call it); one that does not leaves the default, and the pager
    // then leaves the views where they are.
    virtual void updateCycleView(platform::View* view, int index);
    // A drag ended on another page than it started: page is the page number (1 to
    // count), not the data index. The default does nothing.
    virtual void didScrollEndedAthIndex(int page, KPCycleView* cycleView);

private:
    friend class KPCycleView;
    // Cleared by the default updateCycleView, so the pager learns whether it is overridden.
    bool m_updateAnswered = true;
};

class KPCycleView : public platform::View, public platform::ScrollViewDelegate {
    Q_OBJECT
public:
    // Builds the pager filling frame's size and shows page 1.
    KPCycleView(const QRectF& frame, KPCycleViewDelegate* delegate, platform::View* superview = nullptr);
    ~KPCycleView() override;

    [[nodiscard]] KPCycleViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPCycleViewDelegate* delegate) { m_delegate.reset(delegate); }

    enum RefreshType : unsigned { RefreshReset = 0, RefreshMovedBack = 1, RefreshMovedForward = 2 };
    // Places and refills the three views; ignored while a scroll is under way.
    void refreshScrollView(unsigned type);
    // A page number wrapped into 1 .. count (0 is the last page, count + 1 the first);
    // -1 when there are no pages.
    [[nodiscard]] qint32 validPageValue(int value) const;
    // The data indices of the left, middle and right views around page; nothing when
    // there are no pages.
    std::optional<QList<int>> getDisplayIndexsWithCurpage(qint32 page);
    void setPageControlCurrentPage(qint32 page);
    // The page view standing in the middle of the scroll view, or null.
    [[nodiscard]] platform::View* scrollViewWithcurrentView() const;

    [[nodiscard]] platform::ScrollView* cycleScrollView() const { return m_cycleScrollView; }
    [[nodiscard]] KPPageControl* pageControl() const { return m_pageControl; }
    [[nodiscard]] platform::View* currentView() const { return m_currentView; }
    [[nodiscard]] const QList<int>& currentIndexArray() const { return m_currentIndexArray; }
    [[nodiscard]] qint32 currentPage() const { return m_currentPage; }

    void scrollViewDidScroll(platform::ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(platform::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView* scrollView) override;

private:
    [[nodiscard]] int pageCount() const;
    void recentre();

    KPWeakDelegate<KPCycleViewDelegate> m_delegate;
    platform::ScrollView* m_cycleScrollView = nullptr;
    KPPageControl* m_pageControl = nullptr;
    QPointer<platform::View> m_currentView;
    QList<int> m_currentIndexArray;
    bool m_canFresh = true;
    qint32 m_currentPage = 1;
    qint32 m_slidePage = 1;
    float m_displayWidth = 0;
};
