#pragma once
// The application object's stand-in for what screens ask of it: the life-cycle
// notifications, the idle timer, and the status bar (hidden, style, orientation).
// Turning the status bar to a landscape orientation turns the key window to the
// screen's landscape size (568 x 320 points), as the phone does for a landscape-only
// screen; portrait turns it back. One per process (a service of platform::Services);
// main thread.
//
// Differences from the phone: the status bar is not drawn, only its state is kept;
// the life cycle is posted when the real application changes state
// (followSystemApplicationState()) or when tests call the four entry points; turning a
// window leaves its root controller's view as it was (it is covered meanwhile).

#include "platform/ui/controllers/ViewController.h"

#include <QObject>

namespace platform {

inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActive";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackground";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminate";

class Window;

class Application : public QObject {
    Q_OBJECT
public:
    enum class State { Active, Inactive, Background };

    Application() = default;
    [[nodiscard]] static Application& shared();

    [[nodiscard]] State applicationState() const { return m_state; }
    // Post the notifications, as the system does on these changes.
    void resignActive();
    void becomeActive();
    void enterBackground();
    void terminate();
    // Maps the real application's state changes and its quitting to the above.
    void followSystemApplicationState();

    [[nodiscard]] bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled);

    [[nodiscard]] bool isStatusBarHidden() const { return m_statusBarHidden; }
    // animated: the bar fades.
    void setStatusBarHidden(bool hidden, bool animated = false);
    [[nodiscard]] StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(StatusBarStyle style);
    [[nodiscard]] int statusBarOrientation() const { return m_orientation; }
    void setStatusBarOrientation(int orientation);

    // A window turned to the orientation's size: portrait is the screen's size,
    // landscape the same with its sides swapped.
    static void turnWindow(Window* window, int orientation);

signals:
    void statusBarChanged();

private:
    State m_state = State::Active;
    bool m_idleTimerDisabled = false;
    bool m_statusBarHidden = false;
    StatusBarStyle m_statusBarStyle = StatusBarStyle::Default;
    int m_orientation = InterfaceOrientationPortrait;
};

}  // namespace platform
