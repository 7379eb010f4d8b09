#pragma once
// Drives the application object's life cycle from the real application: a window
// activated, deactivated or hidden, the session ending. Coming back from the
// background posts "ApplicationWillEnterForeground" before the application becomes
// active, as the phone does. Stateless apart from the application object; main thread.

namespace platform {

inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForeground";

class ApplicationLifecycle final {
public:
    ApplicationLifecycle() = delete;

    // Follows the real application's state changes and its quitting.
    static void followSystem();

    // The changes themselves, for the real application and tests.
    static void resignActive();
    static void enterBackground();
    // From the background: "ApplicationWillEnterForeground", then active.
    static void becomeActive();
    static void terminate();
};

}  // namespace platform
