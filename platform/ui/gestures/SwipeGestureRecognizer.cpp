/*
 * Judges each move by its offset and time since touching down: too late fails, too short stays
 * open, and the first move long enough decides between Ended and Failed. A lift while still
 * undecided fails it.
 */
#include "platform/ui/gestures/SwipeGestureRecognizer.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/views/Touch.h"

#include <cmath>

namespace platform {

SwipeGestureRecognizer::SwipeGestureRecognizer(Action action, QObject* parent)
    : GestureRecognizer(std::move(action), parent)
{
}

void SwipeGestureRecognizer::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    m_start = touch.windowLocation();
    m_startTime = Clock::now() / 1000.0;
}

void SwipeGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    if (state() != State::Possible)
        return;
    const QPointF d = touch.windowLocation() - m_start;
    if (Clock::now() / 1000.0 - m_startTime > kMaximumDuration) {
        setState(State::Failed);
        return;
    }
    const double ax = std::abs(d.x());
    const double ay = std::abs(d.y());
    unsigned dir = 0;
    double along = 0;
    double across = 0;
    // An offset of (40, -12) is Right with 40 along and 12 across; a tie such as (30, 30) counts
    // as horizontal and then fails the across < along test.
    if (ax >= ay) {
        dir = d.x() > 0 ? Right : Left;
        along = ax;
        across = ay;
    } else {
        dir = d.y() > 0 ? Down : Up;
        along = ay;
        across = ax;
    }
    if (along < kMinimumDistance)
        return;
    // m_direction is a bit mask, so Left | Right accepts both.
    if ((m_direction & dir) && across < along)
        setState(State::Ended);
    else
        setState(State::Failed);
}

void SwipeGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    if (state() == State::Possible)
        setState(State::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const Touch& touch)
{
    GestureRecognizer::touchesCancelled(touch);
}

}  // namespace platform

#include "moc_SwipeGestureRecognizer.cpp"
