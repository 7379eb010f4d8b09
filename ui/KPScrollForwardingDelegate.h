#pragma once
// What the pulled views' private delegate proxies share: every scroll view message goes
// on to the owner's delegate unchanged (or gets the platform's answer when there is
// none), and a scroll or the end of a drag first reaches the pull views of the view
// that scrolled. Base is the platform delegate interface the proxy stands in for (the
// scroll view's or the table's).

#include "ui/KPWeakDelegate.h"

#include "platform/ui/lists/ScrollViewDelegate.h"
#include "platform/ui/lists/TableViewDelegate.h"

template <class Base>
class KPScrollForwardingDelegate : public Base {
public:
    [[nodiscard]] platform::ScrollViewDelegate* userDelegate() const { return m_userDelegate.get(); }
    void setUserDelegate(platform::ScrollViewDelegate* delegate) { m_userDelegate.reset(delegate); }

    void scrollViewDidScroll(platform::ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(platform::ScrollView* scrollView) override;
    void scrollViewWillEndDragging(platform::ScrollView* scrollView, QPointF velocity,
                                   QPointF* targetContentOffset) override;
    void scrollViewDidEndDragging(platform::ScrollView* scrollView, bool willDecelerate) override;
    void scrollViewWillBeginDecelerating(platform::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView* scrollView) override;
    void scrollViewDidEndScrollingAnimation(platform::ScrollView* scrollView) override;
    platform::View* viewForZoomingInScrollView(platform::ScrollView* scrollView) override;
    void scrollViewWillBeginZooming(platform::ScrollView* scrollView, platform::View* view) override;
    void scrollViewDidZoom(platform::ScrollView* scrollView) override;
    void scrollViewDidEndZooming(platform::ScrollView* scrollView, platform::View* view, double scale) override;
    bool scrollViewShouldScrollToTop(platform::ScrollView* scrollView) override;
    void scrollViewDidScrollToTop(platform::ScrollView* scrollView) override;

private:
    KPWeakDelegate<platform::ScrollViewDelegate> m_userDelegate;
};

extern template class KPScrollForwardingDelegate<platform::ScrollViewDelegate>;
extern template class KPScrollForwardingDelegate<platform::TableViewDelegate>;
