#pragma once
// Two fixed gesture answers every screen gives: it does not recognise together with
// another recogniser, and it lets a swipe begin.

namespace platform {
class ViewController;
}

class Gesture final {
public:
    Gesture() = delete;
    [[nodiscard]] static constexpr bool recognizeSimultaneouslyWithGestureRecognizer(const platform::ViewController*)
    {
        return false;
    }
    [[nodiscard]] static constexpr bool beginSwipeGestureRecognizer(const platform::ViewController*) { return true; }
};
