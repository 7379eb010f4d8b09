/*
 * Turns a timer into a gesture: touching down records the start point and schedules Began, and
 * moving too far or lifting first fails it. Once begun, moves report Changed whatever the distance
 * and the lift reports Ended. The timer handle goes back to zero when the timer fires or the touch
 * is over, and the handlers test it before cancelling.
 */
#include "platform/ui/gestures/LongPressGestureRecognizer.h"

#include "platform/ui/views/Touch.h"

#include <QLineF>

namespace platform {

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action, QObject* parent)
    : GestureRecognizer(std::move(action), parent)
{
}

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    if (m_timer)
        Clock::cancel(m_timer);
}

void LongPressGestureRecognizer::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    m_start = touch.windowLocation();
    if (m_timer)
        Clock::cancel(m_timer);
    // Adding 0.5 before the cast rounds to whole milliseconds: 0.5 s gives 500.5, cut to 500.
    m_timer = Clock::schedule(qint64(m_duration * 1000 + 0.5), this, [this] {
        m_timer = 0;
        // A move may have failed the press while the timer kept running.
        if (state() == State::Possible)
            setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    if (state() == State::Possible) {
        if (QLineF(m_start, touch.windowLocation()).length() > m_allowableMovement)
            setState(State::Failed);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    if (m_timer) {
        Clock::cancel(m_timer);
        m_timer = 0;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible)
        setState(State::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const Touch& touch)
{
    if (m_timer) {
        Clock::cancel(m_timer);
        m_timer = 0;
    }
    GestureRecognizer::touchesCancelled(touch);
}

void LongPressGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    // With the state back at Possible, a timer left running would begin a press no finger holds.
    if (m_timer) {
        Clock::cancel(m_timer);
        m_timer = 0;
    }
}

}  // namespace platform

#include "moc_LongPressGestureRecognizer.cpp"
