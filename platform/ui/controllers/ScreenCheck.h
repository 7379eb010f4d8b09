#pragma once
// Whether the screen agrees with the stacks and presentations, for tests: once a report is
// set, every navigation stack that comes to rest, every presentation and dismissal that
// ends and every settle of the test driver tells it what disagrees. Without a report
// nothing is checked. Main thread only.

#include <QString>

#include <functional>

namespace platform {

class Window;

namespace ScreenCheck {

void setReport(std::function<void(const QString& disagreement)> report);
[[nodiscard]] bool isOn();
void report(const QString& disagreement);

// What of the window's screens disagrees, empty when they agree or something still moves:
// each stack shown agrees with its screen (NavigationController::screenDisagreement), a
// screen covered by a full-screen presentation is out of the window, and a tap at the
// middle of the front page reaches it or something laid over every page (an alert, a
// progress view), never another page.
[[nodiscard]] QString windowDisagreement(Window* window);
// Reports the window's disagreement when on.
void check(Window* window);

}  // namespace ScreenCheck

}  // namespace platform
