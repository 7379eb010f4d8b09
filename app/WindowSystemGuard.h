#pragma once
// Watches the application object being made, whose window system may not start: no
// display, a display that cannot be opened, a platform plugin that is missing or fails.
// Qt ends the process there with an abort and a core dump. While a guard is armed, Qt's
// messages are held; a fatal one on the main thread calls the guard's answer, which says
// in a line why and what to do instead and returns the exit status, and the process
// exits with it at once (Qt's held lines are shown before it only with
// QT_DEBUG_PLUGINS=1, Qt's switch for telling why a plugin fails). Released once the
// object is made, the guard passes the held messages on in their order. Main thread;
// one guard at a time.

#include <functional>

class WindowSystemGuard final {
public:
    using Answer = std::function<int()>;

    explicit WindowSystemGuard(Answer answer);
    // Releases the guard if release() was not called.
    ~WindowSystemGuard();
    WindowSystemGuard(const WindowSystemGuard&) = delete;
    WindowSystemGuard& operator=(const WindowSystemGuard&) = delete;

    // Passes the held messages on and lets Qt's messages through again.
    void release();
};
