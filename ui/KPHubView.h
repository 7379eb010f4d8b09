#pragma once
// The loading overlay and the tip for code with no base screen at hand: class
// operations only, putting the overlay on any view, by default the application's last
// window. A tip replaces a loading overlay on the same view and the other way round.
// Main thread only.

#include <QString>

namespace platform {
class View;
}

class KPHubView final {
public:
    KPHubView() = delete;

    static void showLoadingView();
    static void showLoadingView(const QString& text);
    // Nothing when view is null.
    static void showLoadingToView(platform::View* view, const QString& text);
    static void showTipMessage(const QString& text);
    // A text-only overlay that hides itself after seconds.
    static void showTipToView(platform::View* view, const QString& text, double seconds = 2.0);
    // The topmost overlay of view hides and goes; nothing when it holds none.
    static void hideLoadingView(platform::View* view);
    static void hideLoadingView(platform::View* view, bool animated);
};
