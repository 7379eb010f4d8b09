#pragma once
// Recognizes a press held for minimumPressDuration (on the process clock) without
// moving more than allowableMovement: Began once, Changed on moves, Ended on the lift.

#include "platform/foundation/Clock.h"
#include "platform/ui/gestures/GestureRecognizer.h"

namespace platform {

class LongPressGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    explicit LongPressGestureRecognizer(Action action = {}, QObject* parent = nullptr);
    ~LongPressGestureRecognizer() override;

    [[nodiscard]] double minimumPressDuration() const { return m_duration; }
    void setMinimumPressDuration(double seconds) { m_duration = seconds; }
    [[nodiscard]] double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void reset() override;

private:
    double m_duration = 0.5;
    double m_allowableMovement = 10;
    QPointF m_start;
    Clock::Handle m_timer = 0;
};

}  // namespace platform
