/*
 * Runs the state machine that concrete recognizers drive from their touch handlers. The handlers
 * record the window position and call setState(), which for a first recognition asks the delegate,
 * the failure requirements and the window in that order, then runs the targets. A recognizer held
 * back by a requirement stays Possible with its intended state stored; the shared registry lets
 * the failing requirement find it and replay that state. Ended, Cancelled and Failed lead back to
 * Possible through reset(), unless the window still tracks the recognizer in an active touch.
 */
#include "platform/ui/gestures/GestureRecognizer.h"

#include "platform/ui/Window.h"
#include "platform/ui/views/Touch.h"
#include "platform/ui/views/View.h"

namespace platform {

namespace {

// Every live recognizer, so that a failure can release the ones waiting for it.
QList<GestureRecognizer*>& registry()
{
    static QList<GestureRecognizer*> all;
    return all;
}

bool isTerminal(GestureRecognizer::State s)
{
    return s == GestureRecognizer::State::Ended || s == GestureRecognizer::State::Cancelled ||
           s == GestureRecognizer::State::Failed;
}

}  // namespace

bool GestureRecognizerDelegate::gestureRecognizerShouldBegin(GestureRecognizer*)
{
    return true;
}

bool GestureRecognizerDelegate::gestureRecognizerShouldReceiveTouch(GestureRecognizer*, const Touch&)
{
    return true;
}

bool GestureRecognizerDelegate::gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer*,
                                                                               GestureRecognizer*)
{
    return false;
}

GestureRecognizer::GestureRecognizer(Action action, QObject* parent) : QObject(parent)
{
    if (action)
        addTarget(std::move(action));
    registry().append(this);
}

GestureRecognizer::~GestureRecognizer()
{
    registry().removeAll(this);
    // A QPointer, so it already reads null when the dying view deletes its recognizers as QObject
    // children.
    if (m_view)
        m_view->removeGestureRecognizer(this);
}

int GestureRecognizer::addTarget(Action action, QObject* context)
{
    const int id = m_nextId++;
    // A null context pointer alone could mean that none was given or that it was destroyed, so
    // hadContext records which.
    m_targets.append(Target{id, context, context != nullptr, std::move(action)});
    return id;
}

void GestureRecognizer::removeTarget(int id)
{
    for (int i = 0; i < m_targets.size(); ++i) {
        if (m_targets[i].id == id) {
            m_targets.removeAt(i);
            return;
        }
    }
}

void GestureRecognizer::removeAllTargets()
{
    m_targets.clear();
}

View* GestureRecognizer::view() const
{
    return m_view;
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        if (m_state == State::Began || m_state == State::Changed)
            setState(State::Cancelled);
        else if (m_state == State::Possible && m_tracking)
            setState(State::Failed);
        // Needed even after setState(), which leaves a terminal state in place while the window
        // tracks the touch.
        reset();
    }
}

void GestureRecognizer::requireGestureRecognizerToFail(GestureRecognizer* other)
{
    // Waiting for itself would hold an attached recognizer back for good, because its own state is
    // still Possible when asked.
    if (other && other != this)
        m_mustFail.append(other);
}

QPointF GestureRecognizer::locationInView(const View* view) const
{
    if (!view)
        return m_location;
    return view->convertPointFromView(m_location, nullptr);
}

// Subclasses call this first, so actions run by their state changes read the new position.
void GestureRecognizer::touchesBegan(const Touch& touch)
{
    m_location = touch.windowLocation();
    m_tracking = true;
}

void GestureRecognizer::touchesMoved(const Touch& touch)
{
    m_location = touch.windowLocation();
}

void GestureRecognizer::touchesEnded(const Touch& touch)
{
    m_location = touch.windowLocation();
    m_tracking = false;
}

void GestureRecognizer::touchesCancelled(const Touch& touch)
{
    m_location = touch.windowLocation();
    m_tracking = false;
    if (m_state == State::Began || m_state == State::Changed)
        setState(State::Cancelled);
    else if (m_state == State::Possible)
        setState(State::Failed);
}

void GestureRecognizer::reset()
{
    // Written directly, so no signal or action reports the return to Possible.
    m_state = State::Possible;
    m_pendingRecognition = false;
    m_pendingState = State::Possible;
    m_tracking = false;
}

void GestureRecognizer::attachToView(View* view)
{
    m_view = view;
    if (!view)
        reset();
}

// Only a live, enabled, attached requirement that is still Possible holds this one back.
bool GestureRecognizer::canRecognizeNow() const
{
    for (const auto& other : m_mustFail)
        if (other && other->isEnabled() && other->view() && other->state() == State::Possible)
            return false;
    return true;
}

void GestureRecognizer::setState(State state)
{
    // A repeated Changed passes through, so successive moves reach the targets.
    if (state == m_state && state != State::Changed)
        return;
    const bool recognizing = m_state == State::Possible && (state == State::Began || state == State::Ended);
    if (recognizing) {
        if (!m_enabled || (m_delegate && !m_delegate->gestureRecognizerShouldBegin(this))) {
            setState(State::Failed);
            return;
        }
        // A requirement that has recognized settles the matter; canRecognizeNow() would not hold
        // this one back for it, as it looks for Possible only.
        for (const auto& other : m_mustFail) {
            if (other && (other->state() == State::Began || other->state() == State::Changed ||
                          other->state() == State::Ended)) {
                setState(State::Failed);
                return;
            }
        }
        if (!canRecognizeNow()) {
            m_pendingRecognition = true;
            m_pendingState = state;
            return;
        }
        Window* window = m_view ? m_view->window() : nullptr;
        if (window && !window->recognizerWillRecognize(this)) {
            m_state = State::Failed;
            emit stateChanged(m_state);
            // Otherwise Failed stays, so later moves of the same touch do not try again.
            if (!window->isTrackingRecognizer(this) || !window->isTouchActive())
                reset();
            return;
        }
    }
    m_state = state;
    m_pendingRecognition = false;
    emit stateChanged(state);
    QPointer<GestureRecognizer> self(this);
    if (state == State::Began || state == State::Changed || state == State::Ended || state == State::Cancelled) {
        // A copy, because an action may add or remove targets; a removal takes effect with the
        // next change.
        const QList<Target> targets = m_targets;
        for (const Target& t : targets) {
            if (t.hadContext && t.context.isNull())
                continue;
            if (t.action)
                t.action(this);
            // The action may have deleted this recognizer.
            if (!self)
                return;
        }
    }
    if (!self)
        return;
    // Release or fail the recognizers waiting for this one.
    if (state == State::Failed || state == State::Began || state == State::Ended) {
        for (GestureRecognizer* other : QList<GestureRecognizer*>(registry())) {
            if (other == this || !other->m_pendingRecognition || !registry().contains(other))
                continue;
            bool waits = false;
            for (const auto& r : other->m_mustFail)
                waits = waits || r == this;
            if (!waits)
                continue;
            if (state == State::Failed) {
                // With two requirements, the first failure leaves the other still Possible and the
                // wait goes on.
                if (other->canRecognizeNow()) {
                    const State pending = other->m_pendingState;
                    other->m_pendingRecognition = false;
                    other->m_state = State::Possible;
                    // Replayed from Possible, so the delegate and the window get their say on it
                    // now.
                    other->setState(pending);
                }
            } else {
                other->m_pendingRecognition = false;
                other->m_state = State::Failed;
                emit other->stateChanged(State::Failed);
            }
            Window* w = other->m_view ? other->m_view->window() : nullptr;
            if (isTerminal(other->m_state) && !(w && w->isTouchActive() && w->isTrackingRecognizer(other)))
                other->reset();
        }
    }
    if (!self)
        return;
    Window* window = m_view ? m_view->window() : nullptr;
    // Comes after the loop above: a requirement already back at Possible would count as undecided
    // and block its waiters.
    if (isTerminal(m_state) && !(window && window->isTouchActive() && window->isTrackingRecognizer(this)))
        reset();
}

}  // namespace platform

#include "moc_GestureRecognizer.cpp"
