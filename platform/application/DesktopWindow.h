#pragma once
// Fits a phone window to the desktop it shows on: the window is scaled to fit the
// screen's available height (at most 2x, never below 0.5x), the mouse acts as the
// finger (the window's own touch path), the wheel scrolls the scroll view under the
// pointer, and the title carries the icon badge's number. Offscreen it does nothing.
// It tells when the window leaves the screen (minimised, hidden, unmapped) and comes
// back, so that what moves by itself can stop meanwhile. Lives with the window it
// adapts; main thread.

#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {

class Window;

// Posted with the phone window as sender whenever its desktop window leaves the screen
// or comes back; userInfo "shown" says which.
inline constexpr const char* kWindowShownOnScreenChangedNotification = "WindowShownOnScreenChanged";

class DesktopWindow final : public QObject {
    Q_OBJECT
public:
    // window must be key and visible already; title is the title without a badge.
    DesktopWindow(Window* window, const QString& title);
    ~DesktopWindow() override;

    [[nodiscard]] double scale() const { return m_scale; }
    // Whether window is on the screen: false while its desktop window is minimised,
    // hidden or otherwise not exposed; true for a window without one (offscreen).
    [[nodiscard]] static bool isShownOnScreen(const Window* window);
    // The factor a window of logical height fits an available height with.
    [[nodiscard]] static double fittingScale(double logicalHeight, double availableHeight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTitle();
    void updateShown();

    QPointer<Window> m_window;
    QString m_title;
    double m_scale = 1.0;
    bool m_shown = true;
};

}  // namespace platform
