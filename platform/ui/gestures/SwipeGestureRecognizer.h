#pragma once
// Recognizes a swipe: a move of at least 30 points along one of the allowed directions
// within 0.5 s, drifting less than its travel across it. Discrete: the action runs
// once, when recognized.

#include "platform/ui/gestures/GestureRecognizer.h"

namespace platform {

class SwipeGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    enum Direction : unsigned { Right = 1u << 0, Left = 1u << 1, Up = 1u << 2, Down = 1u << 3 };

    explicit SwipeGestureRecognizer(Action action = {}, QObject* parent = nullptr);

    [[nodiscard]] unsigned direction() const { return m_direction; }
    void setDirection(unsigned direction) { m_direction = direction; }
    [[nodiscard]] int numberOfTouchesRequired() const { return 1; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

    static constexpr double kMinimumDistance = 30;  // points
    static constexpr double kMaximumDuration = 0.5;  // seconds

private:
    unsigned m_direction = Right;
    QPointF m_start;
    double m_startTime = 0;
};

}  // namespace platform
