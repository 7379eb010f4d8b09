#pragma once
// One finger on the screen, made from the mouse by the window's scene. The mouse gives
// one touch at a time, so the kit never has more than one.

#include <QPointF>
#include <QPointer>

namespace platform {

class View;
class Window;

class Touch final {
public:
    enum class Phase { Began, Moved, Stationary, Ended, Cancelled };

    Touch() = default;

    // Location in the coordinates of a view (its bounds), or of the window when null.
    [[nodiscard]] QPointF locationInView(const View* view) const;
    [[nodiscard]] QPointF previousLocationInView(const View* view) const;
    // The view the touch began on (the hit-test view) and its window.
    [[nodiscard]] View* view() const;
    [[nodiscard]] Window* window() const;
    [[nodiscard]] Phase phase() const { return m_phase; }
    // 1 for a single tap, 2 for the second tap of a double tap, and so on.
    [[nodiscard]] int tapCount() const { return m_tapCount; }
    // Seconds on the process clock.
    [[nodiscard]] double timestamp() const { return m_timestamp; }

    // Used by the window's event routing.
    void setView(View* view);
    void setWindow(Window* window);
    void setPhase(Phase phase) { m_phase = phase; }
    void setTapCount(int count) { m_tapCount = count; }
    void setTimestamp(double seconds) { m_timestamp = seconds; }
    // Positions in window coordinates.
    void setLocation(const QPointF& windowPoint);
    [[nodiscard]] QPointF windowLocation() const { return m_location; }

private:
    QPointer<View> m_view;
    QPointer<Window> m_window;
    QPointF m_location;
    QPointF m_previous;
    Phase m_phase = Phase::Began;
    int m_tapCount = 1;
    double m_timestamp = 0;
};

}  // namespace platform
