/*
 * Moves content by shifting the bounds origin, and drives it from drags, timers and pinches.
 * Offset changes made here end in setBounds, which runs the subclass hooks, then the signal, then
 * the delegate. A drag goes through beginDrag, dragBy and endDrag; endDrag picks a target and
 * startDeceleration lets tick ease towards it. Animated offsets share that ticker and its start
 * and target fields, so only one of the two runs at a time. Zooms have their own ticker and meet
 * in applyZoom. Delegate calls can re-enter or delete the view, hence the flags set beforehand and
 * the QPointer checks.
 */
#include "platform/ui/lists/ScrollView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/gestures/PanGestureRecognizer.h"
#include "platform/ui/lists/ScrollViewDelegate.h"
#include "platform/ui/views/Touch.h"

#include <QEasingCurve>
#include <QLineF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

void ScrollViewDelegate::scrollViewDidScroll(ScrollView*) {}
void ScrollViewDelegate::scrollViewWillBeginDragging(ScrollView*) {}
// Leaving the last argument untouched keeps the target that endDrag worked out.
void ScrollViewDelegate::scrollViewWillEndDragging(ScrollView*, QPointF, QPointF*) {}
void ScrollViewDelegate::scrollViewDidEndDragging(ScrollView*, bool) {}
void ScrollViewDelegate::scrollViewWillBeginDecelerating(ScrollView*) {}
void ScrollViewDelegate::scrollViewDidEndDecelerating(ScrollView*) {}
void ScrollViewDelegate::scrollViewDidEndScrollingAnimation(ScrollView*) {}
// Null means there is nothing to zoom: pinches and zoomToRect then do nothing, and setZoomScale
// only stores the number.
View* ScrollViewDelegate::viewForZoomingInScrollView(ScrollView*)
{
    return nullptr;
}
void ScrollViewDelegate::scrollViewWillBeginZooming(ScrollView*, View*) {}
void ScrollViewDelegate::scrollViewDidZoom(ScrollView*) {}
void ScrollViewDelegate::scrollViewDidEndZooming(ScrollView*, View*, double) {}
bool ScrollViewDelegate::scrollViewShouldScrollToTop(ScrollView*)
{
    return true;
}
void ScrollViewDelegate::scrollViewDidScrollToTop(ScrollView*) {}

namespace {

// Sets only how often the tickers fire. Positions come from the clock, so a late tick makes a
// bigger step and not a longer animation.
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kRubberBand = 0.55;
constexpr qint64 kBounceMs = 400;
constexpr qint64 kScrollAnimationMs = 300;
constexpr qint64 kPageSnapMs = 300;
constexpr double kPagingVelocity = 0.2;  // points per millisecond that turn a page
constexpr qint64 kZoomAnimationMs = 300;
constexpr qint64 kZoomBounceMs = 250;

// How far content goes past an edge for a finger overshoot of x over a view of size d.
double rubberBand(double x, double d)
{
    // A view without size would divide by zero below, so the pull is simply scaled.
    if (d <= 0)
        return x * kRubberBand;
    // The result grows ever more slowly and stays below d. With x = 100 and d = 500 it is (1 - 1 /
    // 1.11) * 500, about 49.5 points.
    return (1.0 - 1.0 / (x * kRubberBand / d + 1.0)) * d;
}

// The scroll view's own pan: it tells the scroll view when a finger lands, so that a
// deceleration stops under it.
class ScrollPan final : public PanGestureRecognizer {
public:
    ScrollPan(ScrollView* owner, Action action) : PanGestureRecognizer(std::move(action), owner), m_owner(owner) {}
    void touchesBegan(const Touch& touch) override
    {
        // Only a deceleration is caught here; an animated setContentOffset runs on under the
        // finger until a drag begins.
        if (m_owner->isDecelerating()) {
            m_owner->stopScrolling();
            m_stoppedScrolling = true;
        }
        PanGestureRecognizer::touchesBegan(touch);
    }
    // The touch is over: one that only stopped the scrolling lets it come to rest.
    void reset() override
    {
        PanGestureRecognizer::reset();
        // The flag is cleared before the call, so a second reset does nothing. If the touch became
        // a drag that now decelerates, comeToRest sees that and returns.
        if (std::exchange(m_stoppedScrolling, false))
            m_owner->comeToRest();
    }

private:
    ScrollView* m_owner;
    bool m_stoppedScrolling = false;
};

// Lets the pan begin only along an axis the scroll view can move.
class PanGate final : public QObject, public GestureRecognizerDelegate {
public:
    explicit PanGate(ScrollView* owner) : QObject(owner), m_owner(owner) {}
    bool gestureRecognizerShouldBegin(GestureRecognizer* r) override
    {
        if (!m_owner->isScrollEnabled())
            return false;
        // The cast holds because this gate is set only on the scroll view's own pan.
        auto* pan = static_cast<PanGestureRecognizer*>(r);
        const QPointF t = pan->translationInView(nullptr);
        // The larger part of the movement decides, and a tie counts as vertical: (12, 5) is
        // horizontal, (5, 5) is not.
        const bool horizontal = std::abs(t.x()) > std::abs(t.y());
        const double eps = 0.01;
        const QPointF min = m_owner->minimumContentOffset();
        const QPointF max = m_owner->maximumContentOffset();
        // The same test as the private canScrollHorizontally and canScrollVertically; keep them in
        // step, or a pan could begin that dragBy then ignores. The small tolerance discounts
        // rounding in the range.
        const bool canH = max.x() - min.x() > eps || m_owner->alwaysBounceHorizontal();
        const bool canV = max.y() - min.y() > eps || m_owner->alwaysBounceVertical();
        return horizontal ? canH : canV;
    }

private:
    ScrollView* m_owner;
};

// Every scroll view alive: the constructor adds it and the destructor removes it, so anyScrolling
// meets no dead pointer.
QList<ScrollView*>& liveScrollViews()
{
    static QList<ScrollView*> all;
    return all;
}

}  // namespace

// A running zoom animation or zoom bounce counts too; a finger drag or a pinch does not.
bool ScrollView::anyScrolling()
{
    for (ScrollView* sv : liveScrollViews())
        if (sv->m_decelerating || sv->m_offsetAnimating || sv->m_zoomAnimating)
            return true;
    return false;
}

ScrollView::ScrollView(const QRectF& frame, View* superview) : View(frame, superview)
{
    setClipsToBounds(true);
    m_pan = new ScrollPan(this, [this](GestureRecognizer*) { handlePan(); });
    m_pan->setDelegate(new PanGate(this));
    addGestureRecognizer(m_pan);
    // Offset and zoom have separate tickers, so that stopping one leaves the other running.
    m_ticker = new Timer(this);
    connect(m_ticker, &Timer::fired, this, [this] { tick(); });
    m_zoomTicker = new Timer(this);
    connect(m_zoomTicker, &Timer::fired, this, [this] { zoomTick(); });
    liveScrollViews().append(this);
}

ScrollView::~ScrollView()
{
    liveScrollViews().removeAll(this);
}

void ScrollView::setDelegate(ScrollViewDelegate* delegate)
{
    m_delegate = delegate;
}

void ScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    // Only a drag is cut short; a deceleration already under way runs to its end.
    if (!enabled && m_dragging)
        cancelDrag();
}

QPointF ScrollView::minimumContentOffset() const
{
    return QPointF(-m_contentInset.left, -m_contentInset.top);
}

QPointF ScrollView::maximumContentOffset() const
{
    const QSizeF size = bounds().size();
    // Raising the maximum to the minimum keeps the range valid for std::clamp when the content is
    // smaller than the view. With insets of 64 above and 49 below and a height of 600, content of
    // 1000 gives 1000 + 49 - 600 = 449, while content of 300 gives -251, raised to -64.
    return QPointF(std::max(m_contentSize.width() + m_contentInset.right - size.width(), -m_contentInset.left),
                   std::max(m_contentSize.height() + m_contentInset.bottom - size.height(), -m_contentInset.top));
}

QPointF ScrollView::clampedOffset(const QPointF& offset) const
{
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    return QPointF(std::clamp(offset.x(), min.x(), max.x()), std::clamp(offset.y(), min.y(), max.y()));
}

bool ScrollView::canScrollHorizontally() const
{
    return maximumContentOffset().x() - minimumContentOffset().x() > 0.01 || m_alwaysBounceHorizontal;
}

bool ScrollView::canScrollVertically() const
{
    return maximumContentOffset().y() - minimumContentOffset().y() > 0.01 || m_alwaysBounceVertical;
}

void ScrollView::setBounds(const QRectF& bounds)
{
    // Kept to tell a resize from a scroll. The size is dealt with first because it changes the
    // allowed range and may itself move the offset; the origin is then read afresh.
    const QRectF old = this->bounds();
    View::setBounds(bounds);
    if (old.size() != this->bounds().size())
        adjustOffsetIfNeeded();
    if (old.topLeft() != this->bounds().topLeft()) {
        // The hooks, the signal and the delegate may delete this view, so the guard is tested
        // before the signal and again before the delegate.
        QPointer<ScrollView> self(this);
        // Subclasses react first, so listeners to the signal and the delegate find their layout
        // already brought up to the new offset.
        contentOffsetChanged();
        scrollViewDidScrollInternal();
        if (!self)
            return;
        emit didScroll();
        if (self && m_delegate)
            m_delegate->scrollViewDidScroll(this);
    }
}

void ScrollView::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
    adjustOffsetIfNeeded();
}

void ScrollView::setOffsetInternal(const QPointF& offset)
{
    // An unchanged offset must not reach the delegate as a scroll.
    if (offset == contentOffset())
        return;
    setBounds(QRectF(offset, bounds().size()));
}

void ScrollView::setContentOffset(const QPointF& offset)
{
    // A direct change takes over from a running movement, or the next tick would overwrite it. The
    // flags drop before the delegate is called, so a delegate that sets the offset from there does
    // not come through this branch again. The new offset is not clamped.
    if (m_offsetAnimating || (m_decelerating && !m_dragging)) {
        m_ticker->stop();
        const bool wasDecelerating = m_decelerating;
        m_offsetAnimating = false;
        m_decelerating = false;
        if (wasDecelerating && m_delegate)
            m_delegate->scrollViewDidEndDecelerating(this);
    }
    setOffsetInternal(offset);
}

void ScrollView::setContentOffset(const QPointF& offset, bool animated)
{
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    // Nothing to animate, so the delegate gets no end-of-animation call either.
    if (offset == contentOffset())
        return;
    // The jump still ends with the call that a real animation makes, so code waiting for it goes
    // on in tests.
    if (Testing::instantAnimations()) {
        setContentOffset(offset);
        if (m_delegate)
            m_delegate->scrollViewDidEndScrollingAnimation(this);
        return;
    }
    // Has to come before the flag is set, since stopScrolling clears it.
    stopScrolling();
    m_offsetAnimating = true;
    // These fields also serve decelerations; tick tells the two apart by m_offsetAnimating.
    m_snapFrom = contentOffset();
    m_decelTarget = offset;
    m_snapStart = Clock::now();
    m_snapDuration = kScrollAnimationMs;
    m_ticker->start(kFrameSeconds, true);
}

void ScrollView::setContentSize(const QSizeF& size)
{
    m_contentSize = QSizeF(std::max(0.0, size.width()), std::max(0.0, size.height()));
    adjustOffsetIfNeeded();
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    m_contentInset = inset;
    adjustOffsetIfNeeded();
}

void ScrollView::adjustOffsetIfNeeded()
{
    // While one of these is under way the offset may rightly lie past an edge, as in a rubber-band
    // pull. A finished deceleration, and a drag that ends without one, call this again.
    if (m_dragging || m_tracking || m_decelerating || m_offsetAnimating)
        return;
    const QPointF clamped = clampedOffset(contentOffset());
    if (clamped != contentOffset())
        setOffsetInternal(clamped);
}

void ScrollView::scrollRectToVisible(const QRectF& rect, bool animated)
{
    const QRectF visible(contentOffset(), bounds().size());
    QPointF offset = contentOffset();
    // A rect at least as large as the view is aligned by its leading edge. Otherwise the nearer
    // edge decides: with 0 to 400 visible, a rect from 380 to 440 gives 440 - 400 = 40.
    if (rect.width() >= visible.width() || rect.left() < visible.left())
        offset.setX(rect.left());
    else if (rect.right() > visible.right())
        offset.setX(rect.right() - visible.width());
    if (rect.height() >= visible.height() || rect.top() < visible.top())
        offset.setY(rect.top());
    else if (rect.bottom() > visible.bottom())
        offset.setY(rect.bottom() - visible.height());
    offset = clampedOffset(offset);
    setContentOffset(offset, animated);
}

// Leaves the offset where it is, even past an edge or between pages, and tells the delegate
// nothing. comeToRest brings the content to a proper place afterwards.
void ScrollView::stopScrolling()
{
    m_ticker->stop();
    m_offsetAnimating = false;
    m_decelerating = false;
    m_bouncing = false;
}

void ScrollView::comeToRest()
{
    // Whoever moves the content now will also settle it.
    if (m_dragging || m_decelerating || m_offsetAnimating)
        return;
    QPointF target = clampedOffset(contentOffset());
    const QSizeF page = bounds().size();
    if (m_pagingEnabled && page.width() > 0 && page.height() > 0) {
        if (canScrollHorizontally())
            target.setX(std::round(target.x() / page.width()) * page.width());
        if (canScrollVertically())
            target.setY(std::round(target.y() / page.height()) * page.height());
        // Rounding to a page can leave the range again: with pages of 320 and a maximum of 500, an
        // offset of 500 rounds to page 2, or 640, and is brought back to 500.
        target = clampedOffset(target);
    }
    if (QLineF(target, contentOffset()).length() < 0.01)
        return;
    if (m_delegate)
        m_delegate->scrollViewWillBeginDecelerating(this);
    // The delegate may have started a drag or another deceleration in the call above, which then
    // wins.
    if (!m_dragging && !m_decelerating)
        startDeceleration(target, QPointF());
}

// --- Dragging ---

void ScrollView::handlePan()
{
    switch (m_pan->state()) {
    case GestureRecognizer::State::Began:
        // beginDrag stops the ticker first, which frees m_snapFrom to hold the finger position
        // until startDeceleration reuses it.
        beginDrag();
        m_snapFrom = m_pan->locationInView(nullptr);  // last finger position (window)
        break;
    case GestureRecognizer::State::Changed: {
        const QPointF now = m_pan->locationInView(nullptr);
        // The finger is tracked in window coordinates because the view's own coordinates shift as
        // it scrolls. Converting both points now makes the current offset cancel out, leaving just
        // the finger's movement.
        const QPointF delta = convertPointFromView(now, nullptr) - convertPointFromView(m_snapFrom, nullptr);
        m_snapFrom = now;
        dragBy(delta);
        break;
    }
    case GestureRecognizer::State::Ended: {
        const QPointF now = m_pan->locationInView(nullptr);
        const QPointF delta = convertPointFromView(now, nullptr) - convertPointFromView(m_snapFrom, nullptr);
        // The finger may have moved since the last Changed, and that part must count before the
        // target is chosen.
        if (!delta.isNull())
            dragBy(delta);
        endDrag(m_pan->velocityInView(nullptr));
        break;
    }
    case GestureRecognizer::State::Cancelled:
    case GestureRecognizer::State::Failed:
        // A pan can fail without ever having begun a drag.
        if (m_dragging)
            cancelDrag();
        break;
    default:
        break;
    }
}

void ScrollView::beginDrag()
{
    if (m_dragging)
        return;
    // Catches moving content where it is, so the start offset below is the one on screen.
    stopScrolling();
    m_tracking = true;
    m_dragging = true;
    m_dragStartOffset = contentOffset();
    m_fingerTotal = QPointF();
    m_lockedAxis = 0;
    if (m_keyboardDismiss == KeyboardDismissMode::OnDrag)
        endEditing(true);
    // Told last, when isDragging and the start offset already hold for the new drag.
    if (m_delegate)
        m_delegate->scrollViewWillBeginDragging(this);
}

void ScrollView::dragBy(const QPointF& fingerDelta)
{
    if (!m_dragging)
        return;
    // The offset is worked out from the whole finger path and not step by step, so rubber-banding
    // does not build up and a finger moving back retraces its way.
    m_fingerTotal += fingerDelta;
    // The first real movement locks the axis until the next beginDrag; a tie goes to horizontal.
    if (m_directionalLock && m_lockedAxis == 0 && !m_fingerTotal.isNull())
        m_lockedAxis = std::abs(m_fingerTotal.x()) >= std::abs(m_fingerTotal.y()) ? 1 : 2;
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    const QSizeF size = bounds().size();
    auto axis = [&](double start, double finger, double lo, double hi, double dimension, bool can) {
        if (!can)
            return start;
        // Content moves against the finger: from 100, a finger moved by -30 gives 130. Below a
        // minimum of 0, a raw -100 in a 500 point view shows as about -49.5, or as 0 with bounces
        // off.
        const double raw = start - finger;
        if (raw < lo)
            return m_bounces ? lo - rubberBand(lo - raw, dimension) : lo;
        if (raw > hi)
            return m_bounces ? hi + rubberBand(raw - hi, dimension) : hi;
        return raw;
    };
    const bool canH = canScrollHorizontally() && m_lockedAxis != 2;
    const bool canV = canScrollVertically() && m_lockedAxis != 1;
    const QPointF start = m_dragStartOffset;
    const QPointF offset(axis(start.x(), m_fingerTotal.x(), min.x(), max.x(), size.width(), canH),
                         axis(start.y(), m_fingerTotal.y(), min.y(), max.y(), size.height(), canV));
    setOffsetInternal(offset);
}

// dragBy takes the start offset minus the finger total, so the start is moved to fit. To stand at
// 200 after a total of -50 the start becomes 150, and 150 + 50 gives 200 again.
void ScrollView::dragTo(const QPointF& offset)
{
    if (!m_dragging)
        return;
    // Later finger moves continue from here.
    m_dragStartOffset = offset + m_fingerTotal;
    setOffsetInternal(offset);
}

// Picks the page to settle on. An axis that cannot scroll keeps its current offset.
QPointF ScrollView::pagedTarget(const QPointF& v) const
{
    QPointF target = contentOffset();
    const QSizeF page = bounds().size();
    auto axis = [](double offset, double start, double velocity, double pageSize, double contentSize) {
        if (pageSize <= 0)
            return offset;
        // The slack keeps a rounding excess from adding a page: 640.1 / 320 is 2.0003, which still
        // counts as two. Empty content has one page.
        const int pages = std::max(1, int(std::ceil(contentSize / pageSize - 0.001)));
        const double startPage = std::round(start / pageSize);
        double p = offset / pageSize;
        double chosen;
        // A quick flick goes on to the next page in its direction, a slow release to the nearest.
        // With pages of 320, offset 350 is page 1.09: a velocity of 0.5 gives page 2, or 640, and
        // none gives page 1, or 320.
        if (velocity > kPagingVelocity)
            chosen = std::ceil(p);
        else if (velocity < -kPagingVelocity)
            chosen = std::floor(p);
        else
            chosen = std::round(p);
        // One drag turns at most one page from where it began, however far the finger went.
        chosen = std::clamp(chosen, startPage - 1, startPage + 1);
        chosen = std::clamp(chosen, 0.0, double(pages - 1));
        return chosen * pageSize;
    };
    if (canScrollHorizontally())
        target.setX(axis(target.x(), m_dragStartOffset.x() - 0, v.x(), page.width(), m_contentSize.width()));
    if (canScrollVertically())
        target.setY(axis(target.y(), m_dragStartOffset.y(), v.y(), page.height(), m_contentSize.height()));
    return target;
}

void ScrollView::endDrag(const QPointF& fingerVelocity)
{
    if (!m_dragging)
        return;
    // Content moves against the finger; points per millisecond as the delegate hears it.
    QPointF v(-fingerVelocity.x() / 1000.0, -fingerVelocity.y() / 1000.0);
    // An axis that did not follow the finger must not coast either.
    if (!canScrollHorizontally() || m_lockedAxis == 2)
        v.setX(0);
    if (!canScrollVertically() || m_lockedAxis == 1)
        v.setY(0);
    const QPointF current = contentOffset();
    const EdgeInsets insetAtRelease = m_contentInset;
    QPointF target;
    if (m_pagingEnabled) {
        target = pagedTarget(v);
    } else {
        const QPointF clamped = clampedOffset(current);
        // Past an edge the velocity is dropped and the content only returns to the edge.
        if (clamped != current) {
            target = clamped;
        } else {
            // The sum of a speed that shrinks by the rate every millisecond. At 0.998 the factor
            // is 0.998 / 0.002 = 499, so 1 point per millisecond coasts 499 points; at 0.99 it
            // coasts 99.
            const double factor = m_decelerationRate / (1.0 - m_decelerationRate);
            target = clampedOffset(current + v * factor);
        }
    }
    QPointer<ScrollView> self(this);
    // The delegate may write its own target, and still sees isDragging true. Without paging, tick
    // pulls a target outside the range back in.
    if (m_delegate)
        m_delegate->scrollViewWillEndDragging(this, v, &target);
    if (!self)
        return;
    // Cleared before the next call, so that the delegate sees the drag as over there.
    m_tracking = false;
    m_dragging = false;
    // Judged from the offset at release but with the present inset, which the delegate may just
    // have changed.
    const bool outOfRange = clampedOffset(current) != current;
    const bool willDecelerate = outOfRange || QLineF(target, current).length() > 0.5;
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(this, willDecelerate);
    if (!self)
        return;
    // A delegate that changed the inset on release (a pull view holding the list open)
    // moves the bounce's end with it, as the phone bounces to the rest the new inset gives.
    if (outOfRange && !m_pagingEnabled && !(m_contentInset == insetAtRelease))
        target = clampedOffset(contentOffset());
    if (!willDecelerate) {
        // A tiny remaining move is made at once.
        if (!m_dragging && !m_decelerating && target != contentOffset() && !outOfRange)
            setOffsetInternal(target);
        // Size or inset changes during the drag were left alone, so the offset is checked now that
        // the flags are down.
        adjustOffsetIfNeeded();
        return;
    }
    if (m_delegate)
        m_delegate->scrollViewWillBeginDecelerating(this);
    // The delegate may have begun a new drag, which must not be overrun.
    if (!self || m_dragging)
        return;
    startDeceleration(target, v);
}

// Unlike endDrag it skips scrollViewWillEndDragging and has no momentum: content inside the range
// stays put, and only an overshoot springs back.
void ScrollView::cancelDrag()
{
    if (!m_dragging)
        return;
    m_tracking = false;
    m_dragging = false;
    QPointer<ScrollView> self(this);
    const QPointF current = contentOffset();
    const bool outOfRange = clampedOffset(current) != current;
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(this, outOfRange);
    if (!self)
        return;
    if (outOfRange) {
        if (m_delegate)
            m_delegate->scrollViewWillBeginDecelerating(this);
        if (self && !m_dragging)
            startDeceleration(clampedOffset(current), QPointF());
    }
}

void ScrollView::startDeceleration(const QPointF& target, const QPointF& velocityPerMs)
{
    m_decelerating = true;
    m_offsetAnimating = false;
    m_velocity = velocityPerMs;
    m_decelTarget = target;
    m_snapFrom = contentOffset();
    m_snapStart = Clock::now();
    const QPointF clamped = clampedOffset(contentOffset());
    const bool outOfRange = clamped != contentOffset();
    const double distance = QLineF(m_snapFrom, target).length();
    const double speed = std::hypot(velocityPerMs.x(), velocityPerMs.y());
    // The 3 is the starting slope of the OutCubic curve that tick uses, so the content leaves at
    // the finger's speed. 499 points at 1 point per millisecond take 1497 ms. The limits keep
    // short moves visible and long ones brief, and a move without speed gets the bounce time.
    if (outOfRange)
        m_snapDuration = kBounceMs;
    else if (m_pagingEnabled)
        m_snapDuration = kPageSnapMs;
    else
        m_snapDuration = speed > 0 ? std::clamp(3.0 * distance / speed, 200.0, 2500.0) : double(kBounceMs);
    m_bouncing = outOfRange;
    m_ticker->start(kFrameSeconds, true);
    // Already there: the delegate hears the end within this call, without waiting for a tick.
    if (distance < 0.01)
        finishDeceleration();
}

void ScrollView::startBounceBack()
{
    startDeceleration(clampedOffset(contentOffset()), QPointF());
}

void ScrollView::tick()
{
    if (!m_decelerating && !m_offsetAnimating) {
        m_ticker->stop();
        return;
    }
    if (m_decelerating && !m_pagingEnabled) {
        // The inset may change while decelerating (a pull view holding the list open).
        const QPointF clamped = clampedOffset(m_decelTarget);
        if (clamped != m_decelTarget)
            m_decelTarget = clamped;
    }
    // Progress by the clock; a duration of zero counts as finished.
    const double t = m_snapDuration > 0 ? double(Clock::now() - m_snapStart) / m_snapDuration : 1.0;
    if (t >= 1.0) {
        if (m_offsetAnimating) {
            // Cleared before the offset and delegate calls, so an animation started from the
            // delegate is not switched off here.
            m_offsetAnimating = false;
            m_ticker->stop();
            setOffsetInternal(m_decelTarget);
            if (m_delegate)
                m_delegate->scrollViewDidEndScrollingAnimation(this);
            return;
        }
        finishDeceleration();
        return;
    }
    // An animated offset starts from rest, so it speeds up and slows down; a deceleration only
    // slows. Halfway through, OutCubic is at 0.875, which from 0 to 800 gives 700.
    const QEasingCurve curve(m_offsetAnimating ? QEasingCurve::InOutQuad : QEasingCurve::OutCubic);
    const double p = curve.valueForProgress(t);
    setOffsetInternal(m_snapFrom + (m_decelTarget - m_snapFrom) * p);
}

void ScrollView::finishDeceleration()
{
    m_ticker->stop();
    QPointer<ScrollView> self(this);
    // The last step is made while still decelerating, so scroll listeners see it as part of the
    // movement. The flag drops before the delegate hears the end and may start something new.
    setOffsetInternal(m_decelTarget);
    if (!self)
        return;
    m_decelerating = false;
    m_bouncing = false;
    if (m_delegate)
        m_delegate->scrollViewDidEndDecelerating(this);
    // Changes held back during the deceleration take effect here, unless the delegate has set off
    // another movement.
    if (self)
        adjustOffsetIfNeeded();
}

// --- Zoom ---

View* ScrollView::zoomView() const
{
    // Asked anew each time, so the delegate may change its view between steps; callers must handle
    // null.
    return m_delegate ? m_delegate->viewForZoomingInScrollView(const_cast<ScrollView*>(this)) : nullptr;
}

double ScrollView::clampedScale(double scale) const
{
    // std::clamp needs ordered limits; a maximum below the minimum is treated as equal to it.
    return std::clamp(scale, m_minZoom, std::max(m_minZoom, m_maxZoom));
}

QPointF ScrollView::clampedOffsetAtScale(const QPointF& offset, double scale, View* view) const
{
    // Works from the view's unscaled size, so the range of a scale not yet applied can be asked
    // for. A 200 point view at scale 3 in 320 points without insets reaches 600 - 320 = 280.
    const QSizeF base = view->bounds().size();
    const QSizeF size = bounds().size();
    const QPointF min = minimumContentOffset();
    const QPointF max(std::max(base.width() * scale + m_contentInset.right - size.width(), min.x()),
                      std::max(base.height() * scale + m_contentInset.bottom - size.height(), min.y()));
    return QPointF(std::clamp(offset.x(), min.x(), max.x()), std::clamp(offset.y(), min.y(), max.y()));
}

void ScrollView::applyZoom(View* view, double scale, const QPointF& offset)
{
    m_zoomScale = scale;
    const QSizeF base = view->bounds().size();
    view->setTransform(QTransform::fromScale(scale, scale));
    // Half the scaled size as centre puts the top left corner at the content's origin: 200 by 100
    // at scale 2 is centred on (200, 100) and covers 400 by 200.
    view->setCenter(QPointF(base.width() * scale / 2, base.height() * scale / 2));
    // The offset is set right after, so the size must not pull it back first.
    m_contentSize = QSizeF(base.width() * scale, base.height() * scale);
    QPointer<ScrollView> self(this);
    // If the offset moves, the delegate hears the scroll first and the zoom after it.
    setOffsetInternal(offset);
    if (self && m_delegate)
        m_delegate->scrollViewDidZoom(this);
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    scale = clampedScale(scale);
    View* view = zoomView();
    // A scale of zero (a page waiting for its picture) has nothing to show.
    if (!view || scale <= 0) {
        m_zoomScale = scale;
        return;
    }
    // The new zoom replaces a running one, whose ticks would otherwise overwrite it.
    if (m_zoomAnimating) {
        m_zoomTicker->stop();
        m_zoomAnimating = false;
    }
    const QSizeF size = bounds().size();
    const QPointF middle(size.width() / 2, size.height() / 2);
    // Avoids dividing by a scale of zero left from before there was anything to show.
    const double current = m_zoomScale > 0 ? m_zoomScale : 1;
    // The point of the zoom view now in the middle of the bounds. In a 320 point view at offset 0
    // and scale 1 it is 160; at scale 2 the offset becomes 160 * 2 - 160 = 160, which keeps it in
    // the middle unless the range forbids it.
    const QPointF anchor = (contentOffset() + middle - view->frame().topLeft()) / current;
    const QPointF offset = clampedOffsetAtScale(anchor * scale - middle, scale, view);
    if (animated)
        animateZoom(view, scale, offset, false);
    else
        applyZoom(view, scale, offset);
}

void ScrollView::zoomToRect(const QRectF& rect, bool animated)
{
    View* view = zoomView();
    // An empty rect would divide by zero below.
    if (!view || rect.isEmpty())
        return;
    if (m_zoomAnimating) {
        m_zoomTicker->stop();
        m_zoomAnimating = false;
    }
    const QSizeF size = bounds().size();
    // The smaller ratio shows the whole rect: 100 by 100 in 320 by 480 gives 3.2, not 4.8.
    const double scale = clampedScale(std::min(size.width() / rect.width(), size.height() / rect.height()));
    if (scale <= 0)
        return;
    const QPointF offset = clampedOffsetAtScale(
        QPointF(rect.center().x() * scale - size.width() / 2, rect.center().y() * scale - size.height() / 2), scale,
        view);
    if (animated)
        animateZoom(view, scale, offset, false);
    else
        applyZoom(view, scale, offset);
}

void ScrollView::animateZoom(View* view, double scale, const QPointF& offset, bool bounce)
{
    QPointer<ScrollView> self(this);
    // A bounce belongs to a pinch, and beginPinch has already announced that zoom.
    if (!bounce && m_delegate)
        m_delegate->scrollViewWillBeginZooming(this, view);
    if (!self)
        return;
    m_zoomTo = scale;
    m_zoomOffsetTo = offset;
    if (Testing::instantAnimations()) {
        applyZoom(view, scale, offset);
        if (self && m_delegate)
            m_delegate->scrollViewDidEndZooming(this, view, scale);
        return;
    }
    m_zoomAnimating = true;
    m_zoomBounce = bounce;
    // With no usable starting scale the zoom holds the final scale throughout and moves only the
    // offset.
    m_zoomFrom = m_zoomScale > 0 ? m_zoomScale : scale;
    m_zoomOffsetFrom = contentOffset();
    m_zoomStart = Clock::now();
    m_zoomTicker->start(kFrameSeconds, true);
}

void ScrollView::zoomTick()
{
    if (!m_zoomAnimating) {
        m_zoomTicker->stop();
        return;
    }
    View* view = zoomView();
    // If the delegate no longer names a view, the animation ends here without a closing call.
    if (!view) {
        m_zoomTicker->stop();
        m_zoomAnimating = false;
        return;
    }
    const double duration = m_zoomBounce ? kZoomBounceMs : kZoomAnimationMs;
    const double t = double(Clock::now() - m_zoomStart) / duration;
    if (t >= 1.0) {
        finishZoomAnimation();
        return;
    }
    const double p = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    // Scale and offset share one progress value, so they arrive together.
    applyZoom(view, m_zoomFrom + (m_zoomTo - m_zoomFrom) * p, m_zoomOffsetFrom + (m_zoomOffsetTo - m_zoomOffsetFrom) * p);
}

void ScrollView::finishZoomAnimation()
{
    m_zoomTicker->stop();
    // Cleared first, so the delegate may start another zoom from the calls below.
    m_zoomAnimating = false;
    View* view = zoomView();
    if (!view)
        return;
    QPointer<ScrollView> self(this);
    applyZoom(view, m_zoomTo, m_zoomOffsetTo);
    if (self && m_delegate)
        m_delegate->scrollViewDidEndZooming(this, view, m_zoomTo);
}

void ScrollView::beginPinch(const QPointF& finger1, const QPointF& finger2)
{
    View* view = zoomView();
    // A scale of zero would divide by zero below, and equal limits leave no zoom to make.
    if (m_zooming || !view || m_maxZoom <= m_minZoom || m_zoomScale <= 0)
        return;
    if (m_zoomAnimating) {
        m_zoomTicker->stop();
        m_zoomAnimating = false;
    }
    // The order matters: cancelDrag may start a bounce, and stopScrolling then ends it before the
    // pinch takes hold of the offset.
    if (m_dragging)
        cancelDrag();
    stopScrolling();
    m_zooming = true;
    m_pinchStartScale = m_zoomScale;
    // At least one point, since movePinch divides by it.
    m_pinchStartSpan = std::max(1.0, QLineF(finger1, finger2).length());
    // Taking off the offset gives the place within the visible area, which scrolling does not
    // change.
    m_pinchCentre = convertPointFromView((finger1 + finger2) / 2, nullptr) - contentOffset();
    // With the centre at 160, offset 100, scale 2 and the view at the origin, the anchor is 260 /
    // 2 = 130.
    m_pinchAnchor = (m_pinchCentre + contentOffset() - view->frame().topLeft()) / m_zoomScale;
    if (m_delegate)
        m_delegate->scrollViewWillBeginZooming(this, view);
}

void ScrollView::movePinch(const QPointF& finger1, const QPointF& finger2)
{
    View* view = m_zooming ? zoomView() : nullptr;
    if (!view)
        return;
    // Measured from the start of the pinch, so errors do not add up: scale 1 with the fingers
    // going from 100 to 250 apart gives 2.5.
    const double raw = m_pinchStartScale * std::max(1.0, QLineF(finger1, finger2).length()) / m_pinchStartSpan;
    // With a maximum of 2, a raw 2.5 shows as 2 * (1 + 0.25 * 0.5) = 2.25; with a minimum of 1, a
    // raw 0.5 shows as 0.75. With bouncesZoom off the scale stops at the limit.
    double scale = clampedScale(raw);
    // Past the range the content follows the fingers at half the rate.
    if (m_bouncesZoom && raw > scale)
        scale *= 1.0 + (raw / scale - 1.0) * 0.5;
    else if (m_bouncesZoom && raw < scale)
        scale *= 1.0 - (1.0 - raw / scale) * 0.5;
    m_pinchCentre = convertPointFromView((finger1 + finger2) / 2, nullptr) - contentOffset();
    // Puts the anchor under the present centre, so moving both fingers together also pans: 130 *
    // 2.25 - 160 = 132.5, then held within the range.
    applyZoom(view, scale, clampedOffsetAtScale(m_pinchAnchor * scale - m_pinchCentre, scale, view));
}

void ScrollView::endPinch()
{
    if (!m_zooming)
        return;
    m_zooming = false;
    View* view = zoomView();
    if (!view)
        return;
    const double target = clampedScale(m_zoomScale);
    // Springs back around the last point between the fingers. The delegate hears the end of the
    // zoom from that animation, not from here.
    if (target != m_zoomScale) {
        animateZoom(view, target, clampedOffsetAtScale(m_pinchAnchor * target - m_pinchCentre, target, view), true);
        return;
    }
    QPointer<ScrollView> self(this);
    const QPointF rest = clampedOffsetAtScale(contentOffset(), m_zoomScale, view);
    if (rest != contentOffset())
        setOffsetInternal(rest);
    if (self && m_delegate)
        m_delegate->scrollViewDidEndZooming(this, view, m_zoomScale);
}

// Scrolling needs no layout here, since moving the bounds origin carries the subviews along.
void ScrollView::layoutSubviews()
{
    View::layoutSubviews();
}

View* ScrollView::hitTest(const QPointF& point)
{
    return View::hitTest(point);
}

}  // namespace platform

#include "moc_ScrollView.cpp"
