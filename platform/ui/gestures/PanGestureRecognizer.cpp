/*
 * Follows one finger and derives translation and velocity from window points. Touching down sets
 * the start and the first sample, moves add samples and begin the pan after kHysteresis points,
 * and the lift adds a last sample before Ended. Points are converted to a view only when asked
 * for, so one gesture can be read in several coordinate systems. Samples and start outlive
 * reset(), until the next touch.
 */
#include "platform/ui/gestures/PanGestureRecognizer.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/views/Touch.h"
#include "platform/ui/views/View.h"

#include <QLineF>

namespace platform {

PanGestureRecognizer::PanGestureRecognizer(Action action, QObject* parent)
    : GestureRecognizer(std::move(action), parent)
{
}

QPointF PanGestureRecognizer::translationInView(const View* view) const
{
    const QPointF now = windowLocation();
    if (!view)
        return now - m_start + m_translationBase;
    const QPointF a = view->convertPointFromView(m_start, nullptr);
    const QPointF b = view->convertPointFromView(now, nullptr);
    return b - a + m_translationBase;
}

void PanGestureRecognizer::setTranslation(const QPointF& translation, const View* view)
{
    Q_UNUSED(view);
    // Rebasing at the current point makes translationInView() return the given value until the
    // finger moves; setting zero after each change yields steps.
    m_start = windowLocation();
    m_translationBase = translation;
}

QPointF PanGestureRecognizer::velocityInView(const View* view) const
{
    if (m_samples.size() < 2)
        return QPointF();
    const Sample& last = m_samples.last();
    // Use the moves of the last 100 ms.
    int first = int(m_samples.size()) - 2;
    // Samples at 0, 0.05, 0.10 and 0.14 s: the walk starts at 0.10, takes 0.05 (0.09 s back) and
    // stops before 0, so 18 points over 0.09 s give 200 points per second.
    while (first > 0 && last.time - m_samples[first - 1].time <= 0.1)
        --first;
    const Sample& from = m_samples[first];
    const double dt = last.time - from.time;
    // Two events in one clock tick would divide by zero.
    if (dt <= 0)
        return QPointF();
    QPointF a = from.point;
    QPointF b = last.point;
    if (view) {
        a = view->convertPointFromView(a, nullptr);
        b = view->convertPointFromView(b, nullptr);
    }
    return (b - a) / dt;
}

void PanGestureRecognizer::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    m_start = touch.windowLocation();
    m_translationBase = QPointF();
    m_samples.clear();
    m_samples.append(Sample{touch.windowLocation(), Clock::now() / 1000.0});
    m_ignored = false;
    if (m_edgeWidth > 0 && view()) {
        const QPointF local = view()->convertPointFromView(touch.windowLocation(), nullptr);
        // With a width of 20 and bounds starting at 0, a touch at 20 may pan and one at 25 fails.
        if (local.x() - view()->bounds().left() > m_edgeWidth) {
            m_ignored = true;
            setState(State::Failed);
        }
    }
}

void PanGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    if (m_ignored)
        return;
    m_samples.append(Sample{touch.windowLocation(), Clock::now() / 1000.0});
    if (m_samples.size() > 32)
        m_samples.removeFirst();
    if (state() == State::Possible) {
        if (QLineF(m_start, touch.windowLocation()).length() >= kHysteresis)
            setState(State::Began);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    if (m_ignored)
        return;
    // A finger that rested before lifting adds the same point again later, which pulls the
    // velocity down.
    m_samples.append(Sample{touch.windowLocation(), Clock::now() / 1000.0});
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible)
        setState(State::Failed);
}

void PanGestureRecognizer::touchesCancelled(const Touch& touch)
{
    GestureRecognizer::touchesCancelled(touch);
}

void PanGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_ignored = false;
}

}  // namespace platform

#include "moc_PanGestureRecognizer.cpp"
