#pragma once
// What a scroll view tells its delegate. Every message has an empty default, which is
// what happens when a delegate does not answer it. During a drag the order is:
// scrollViewWillBeginDragging, scrollViewDidScroll (each move),
// scrollViewWillEndDragging (may change the target), scrollViewDidEndDragging
// (willDecelerate), then when decelerating scrollViewWillBeginDecelerating,
// scrollViewDidScroll (each step) and scrollViewDidEndDecelerating.

#include <QPointF>

namespace platform {

class ScrollView;
class View;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;

    virtual void scrollViewDidScroll(ScrollView* scrollView);
    virtual void scrollViewWillBeginDragging(ScrollView* scrollView);
    // velocity in points per millisecond, as the phone reports it; targetContentOffset
    // may be changed to where the deceleration should stop.
    virtual void scrollViewWillEndDragging(ScrollView* scrollView, QPointF velocity, QPointF* targetContentOffset);
    virtual void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate);
    virtual void scrollViewWillBeginDecelerating(ScrollView* scrollView);
    virtual void scrollViewDidEndDecelerating(ScrollView* scrollView);
    // After an animated setContentOffset or scrollRectToVisible.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView* scrollView);
    // Default: null, the scroll view does not zoom.
    virtual View* viewForZoomingInScrollView(ScrollView* scrollView);
    virtual void scrollViewWillBeginZooming(ScrollView* scrollView, View* view);
    virtual void scrollViewDidZoom(ScrollView* scrollView);
    virtual void scrollViewDidEndZooming(ScrollView* scrollView, View* view, double scale);
    // Default: yes.
    virtual bool scrollViewShouldScrollToTop(ScrollView* scrollView);
    virtual void scrollViewDidScrollToTop(ScrollView* scrollView);
};

}  // namespace platform
