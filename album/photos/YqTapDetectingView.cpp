/*
 * Turns the end of a touch into at most one delegate call, for a plain view and an image view that
 * share one template. The touch enters at touchesEnded, the template picks a handler by tap count,
 * the handler passes it to the tap delegate if one is set, and the base class then gets the same
 * touch. Nothing here waits to see whether another tap follows, so telling a single tap from the
 * start of a double one is left to the delegate.
 */
#include "album/photos/YqTapDetectingView.h"

#include "platform/ui/views/Touch.h"

namespace {

// Hands the touch to the view's handler for its tap count; other counts go unreported.
template <class TapView>
void reportTap(TapView* view, const platform::Touch& touch)
{
    switch (touch.tapCount()) {
    case 1:
        view->handleSingleTap(touch);
        break;
    case 2:
        view->handleDoubleTap(touch);
        break;
    case 3:
        view->handleTripleTap(touch);
        break;
    default:
        break;
    }
}

}  // namespace

// The empty bodies let a delegate override just the taps it cares about.
void YqTapDetectingViewDelegate::view_singleTapDetected(platform::View*, const platform::Touch&) {}
void YqTapDetectingViewDelegate::view_doubleTapDetected(platform::View*, const platform::Touch&) {}
void YqTapDetectingViewDelegate::view_tripleTapDetected(platform::View*, const platform::Touch&) {}
void YqTapDetectingImageViewDelegate::imageView_singleTapDetected(platform::ImageView*, const platform::Touch&) {}
void YqTapDetectingImageViewDelegate::imageView_doubleTapDetected(platform::ImageView*, const platform::Touch&) {}
void YqTapDetectingImageViewDelegate::imageView_tripleTapDetected(platform::ImageView*, const platform::Touch&) {}

YqTapDetectingView::YqTapDetectingView(const QRectF& frame, platform::View* superview) : View(frame, superview)
{
    setUserInteractionEnabled(true);
}

void YqTapDetectingView::touchesEnded(const platform::Touch& touch)
{
    // The delegate runs inside this call and the base class still uses the view afterwards, so a
    // tap handler must not delete the view directly.
    reportTap(this, touch);
    View::touchesEnded(touch);
}

void YqTapDetectingView::handleSingleTap(const platform::Touch& touch)
{
    // The pointer is null until setTapDelegate is called; without a delegate the tap is dropped
    // here, but the touch still reaches the base class.
    if (m_tapDelegate)
        m_tapDelegate->view_singleTapDetected(this, touch);
}

void YqTapDetectingView::handleDoubleTap(const platform::Touch& touch)
{
    if (m_tapDelegate)
        m_tapDelegate->view_doubleTapDetected(this, touch);
}

void YqTapDetectingView::handleTripleTap(const platform::Touch& touch)
{
    if (m_tapDelegate)
        m_tapDelegate->view_tripleTapDetected(this, touch);
}

YqTapDetectingImageView::YqTapDetectingImageView(const QRectF& frame, platform::View* superview)
    : ImageView(frame, superview)
{
    setUserInteractionEnabled(true);
}

void YqTapDetectingImageView::touchesEnded(const platform::Touch& touch)
{
    reportTap(this, touch);
    ImageView::touchesEnded(touch);
}

void YqTapDetectingImageView::handleSingleTap(const platform::Touch& touch)
{
    if (m_tapDelegate)
        m_tapDelegate->imageView_singleTapDetected(this, touch);
}

void YqTapDetectingImageView::handleDoubleTap(const platform::Touch& touch)
{
    if (m_tapDelegate)
        m_tapDelegate->imageView_doubleTapDetected(this, touch);
}

void YqTapDetectingImageView::handleTripleTap(const platform::Touch& touch)
{
    if (m_tapDelegate)
        m_tapDelegate->imageView_tripleTapDetected(this, touch);
}

#include "moc_YqTapDetectingView.cpp"
