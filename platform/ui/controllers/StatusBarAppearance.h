#pragma once
// The status bar as screens state it: a screen whose preference changed asks for an
// update, and the application's bar takes the preference of the screen that decides
// for that screen's window: the last controller presented from the window's root,
// and within a navigation stack its top screen. Main thread.
// Difference from the phone: nothing else asks (a presentation or a pop does not
// re-read the preference); screens that change it ask themselves.

namespace platform {

class ViewController;

class StatusBarAppearance final {
public:
    StatusBarAppearance() = delete;

    // Hides or shows the bar as the deciding screen prefers; animated, it slides.
    static void setNeedsStatusBarAppearanceUpdate(ViewController* controller, bool animated = false);
    // The screen whose preference counts for controller's window (the key window's
    // when controller has none), or null without a window or root.
    [[nodiscard]] static ViewController* decidingController(ViewController* controller);
};

}  // namespace platform
