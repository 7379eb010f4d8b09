/*
 * Relays scroll messages from a platform scroll view or table to the owner's delegate. Two of
 * them, a scroll and the end of a drag, go first to the pull views of the view that scrolled, so
 * these have reacted before the owner hears of it. The owner's delegate is looked up anew for each
 * message; without one, notifications end here and questions get Base's answer.
 */
#include "ui/KPScrollForwardingDelegate.h"

#include "ui/KPPullViews.h"

#include "platform/ui/lists/ScrollView.h"

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewDidScroll(platform::ScrollView* scrollView)
{
    // KPPullViews is mixed in beside the platform view, as in KPPulledTableView, so the cast
    // crosses from one base to the other. It gives null for a view without pull views, and the
    // message then just goes on to the owner.
    if (auto* pull = dynamic_cast<KPPullViews*>(scrollView))
        pull->_scrollViewDidScroll();
    if (auto* user = userDelegate())
        user->scrollViewDidScroll(scrollView);
}

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewWillBeginDragging(platform::ScrollView* scrollView)
{
    if (auto* user = userDelegate())
        user->scrollViewWillBeginDragging(scrollView);
}

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewWillEndDragging(platform::ScrollView* scrollView, QPointF velocity,
                                                                 QPointF* targetContentOffset)
{
    // The pointer is passed on as received, so an offset the owner's delegate writes through it
    // reaches the caller.
    if (auto* user = userDelegate())
        user->scrollViewWillEndDragging(scrollView, velocity, targetContentOffset);
}

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewDidEndDragging(platform::ScrollView* scrollView, bool willDecelerate)
{
    // The pull views learn only that the drag ended; willDecelerate goes to the owner's delegate
    // alone.
    if (auto* pull = dynamic_cast<KPPullViews*>(scrollView))
        pull->_scrollViewDidEndDragging();
    if (auto* user = userDelegate())
        user->scrollViewDidEndDragging(scrollView, willDecelerate);
}

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewWillBeginDecelerating(platform::ScrollView* scrollView)
{
    if (auto* user = userDelegate())
        user->scrollViewWillBeginDecelerating(scrollView);
}

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewDidEndDecelerating(platform::ScrollView* scrollView)
{
    if (auto* user = userDelegate())
        user->scrollViewDidEndDecelerating(scrollView);
}

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewDidEndScrollingAnimation(platform::ScrollView* scrollView)
{
    if (auto* user = userDelegate())
        user->scrollViewDidEndScrollingAnimation(scrollView);
}

template <class Base>
platform::View* KPScrollForwardingDelegate<Base>::viewForZoomingInScrollView(platform::ScrollView* scrollView)
{
    auto* user = userDelegate();
    // The qualified Base:: call runs the platform interface's own default; an unqualified one
    // would dispatch back to this override without end.
    return user ? user->viewForZoomingInScrollView(scrollView) : Base::viewForZoomingInScrollView(scrollView);
}

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewWillBeginZooming(platform::ScrollView* scrollView,
                                                                  platform::View* view)
{
    if (auto* user = userDelegate())
        user->scrollViewWillBeginZooming(scrollView, view);
}

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewDidZoom(platform::ScrollView* scrollView)
{
    if (auto* user = userDelegate())
        user->scrollViewDidZoom(scrollView);
}

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewDidEndZooming(platform::ScrollView* scrollView, platform::View* view,
                                                               double scale)
{
    if (auto* user = userDelegate())
        user->scrollViewDidEndZooming(scrollView, view, scale);
}

template <class Base>
bool KPScrollForwardingDelegate<Base>::scrollViewShouldScrollToTop(platform::ScrollView* scrollView)
{
    auto* user = userDelegate();
    return user ? user->scrollViewShouldScrollToTop(scrollView) : Base::scrollViewShouldScrollToTop(scrollView);
}

template <class Base>
void KPScrollForwardingDelegate<Base>::scrollViewDidScrollToTop(platform::ScrollView* scrollView)
{
    if (auto* user = userDelegate())
        user->scrollViewDidScrollToTop(scrollView);
}

// The member bodies live in this file and the header declares both instantiations extern, so a
// proxy over another Base needs its own line here to link.
template class KPScrollForwardingDelegate<platform::ScrollViewDelegate>;
template class KPScrollForwardingDelegate<platform::TableViewDelegate>;
