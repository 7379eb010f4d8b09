#pragma once
// Turns a remote-notification payload into a screen: an album page (type 101), the VIP
// page (102), or the log-in screen after the service ended the session (103). While the
// application is active the user is asked first with an alert; otherwise the screen
// opens at once, on the navigation stack presented over the root one when there is one,
// and after the profile page when the notification launched the application. Class
// operations only; main thread.

#include <QVariantMap>

#include <functional>

namespace platform {
class NavigationController;
}

class KPAPNSManager final {
public:
    KPAPNSManager() = delete;

    // The state a notification arrived in.
    static constexpr int kStateActive = 1;
    static constexpr int kStateInactive = 2;
    static constexpr int kStateLaunch = 4;

    static constexpr int kTypeAlbum = 101;
    static constexpr int kTypeVip = 102;
    static constexpr int kTypeLoggedOut = 103;

    // While active (state 1) only with the push preference on; a forced log-out is
    // applied whatever the preference.
    static void remoteNotification(const QVariantMap& payload, int state);
    static void actionNotification(const QVariantMap& payload, int state);

    // Opens what a notification's screen maker makes (it takes the stack and whether to
    // animate) on the right navigation stack.
    using ScreenPush = std::function<void(platform::NavigationController* target, bool animated)>;
    static void remoteNotificationWithPushViewController(ScreenPush screen, int state);

    // The root stack notifications open on; by default the key window's root.
    static void setRootNavigationController(platform::NavigationController* navigation);
    [[nodiscard]] static platform::NavigationController* rootNavigationController();
};
