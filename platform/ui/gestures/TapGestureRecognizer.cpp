/*
 * Counts taps while staying Possible, and ends once enough lifts have come. One timer, restarted
 * at each accepted touch down and at each lift that leaves taps to go, fails the sequence when it
 * runs out after the first tap. Moving too far in a tap fails it as well, and reset() starts the
 * count again.
 */
#include "platform/ui/gestures/TapGestureRecognizer.h"

#include "platform/ui/views/Touch.h"

#include <QLineF>

namespace platform {

TapGestureRecognizer::TapGestureRecognizer(Action action, QObject* parent)
    : GestureRecognizer(std::move(action), parent)
{
}

TapGestureRecognizer::~TapGestureRecognizer()
{
    if (m_timeout)
        Clock::cancel(m_timeout);
}

void TapGestureRecognizer::armTimeout()
{
    if (m_timeout)
        Clock::cancel(m_timeout);
    m_timeout = Clock::schedule(qint64(kMaximumTapInterval * 1000), this, [this] {
        m_timeout = 0;
        if (state() == State::Possible && m_taps > 0)
            setState(State::Failed);
    });
}

void TapGestureRecognizer::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    // A later tap may start up to 40 points from the previous one's start, wider than the 10 a tap
    // may move.
    if (m_taps > 0 && QLineF(m_start, touch.windowLocation()).length() > kAllowableMovement * 4) {
        setState(State::Failed);
        return;
    }
    m_start = touch.windowLocation();
    armTimeout();
}

void TapGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    if (state() == State::Possible && QLineF(m_start, touch.windowLocation()).length() > kAllowableMovement)
        setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    if (state() != State::Possible)
        return;
    ++m_taps;
    if (m_taps >= m_tapsRequired) {
        // If Ended has to wait for another recognizer, the state stays Possible and a running
        // timer would fail it.
        if (m_timeout) {
            Clock::cancel(m_timeout);
            m_timeout = 0;
        }
        setState(State::Ended);
    } else {
        armTimeout();
    }
}

void TapGestureRecognizer::touchesCancelled(const Touch& touch)
{
    GestureRecognizer::touchesCancelled(touch);
}

void TapGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_taps = 0;
    if (m_timeout) {
        Clock::cancel(m_timeout);
        m_timeout = 0;
    }
}

}  // namespace platform

#include "moc_TapGestureRecognizer.cpp"
