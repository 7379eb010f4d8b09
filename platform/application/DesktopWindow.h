#pragma once
// Fits a phone window to the desktop it shows on: the window is scaled to fit the
// screen's available height (at most 2x, never below 0.5x), the mouse acts as the
// finger (the window's own touch path), the wheel scrolls the scroll view under the
// pointer, and the title carries the icon badge's number. Offscreen it does nothing.
// Lives with the window it adapts; main thread.

#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {

class Window;

class DesktopWindow final : public QObject {
    Q_OBJECT
public:
    // window must be key and visible already; title is the title without a badge.
    DesktopWindow(Window* window, const QString& title);
    ~DesktopWindow() override;

    [[nodiscard]] double scale() const { return m_scale; }
    // The factor a window of logical height fits an available height with.
    [[nodiscard]] static double fittingScale(double logicalHeight, double availableHeight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTitle();

    QPointer<Window> m_window;
    QString m_title;
    double m_scale = 1.0;
};

}  // namespace platform
