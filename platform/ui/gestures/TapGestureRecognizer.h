#pragma once
// Recognizes taps: numberOfTapsRequired taps, each lifted within 10 points of where
// it began and within 0.35 s of the previous one (process clock).

#include "platform/foundation/Clock.h"
#include "platform/ui/gestures/GestureRecognizer.h"

namespace platform {

class TapGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    explicit TapGestureRecognizer(Action action = {}, QObject* parent = nullptr);
    ~TapGestureRecognizer() override;

    [[nodiscard]] int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps < 1 ? 1 : taps; }
    [[nodiscard]] int numberOfTouchesRequired() const { return 1; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void reset() override;

    static constexpr double kMaximumTapInterval = 0.35;  // seconds
    static constexpr double kAllowableMovement = 10;  // points

private:
    void armTimeout();
    int m_tapsRequired = 1;
    int m_taps = 0;
    QPointF m_start;
    Clock::Handle m_timeout = 0;
};

}  // namespace platform
