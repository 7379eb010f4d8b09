#pragma once
// Main-queue posting, delayed calls and background work.

#include "platform/foundation/Clock.h"

#include <QObject>

#include <functional>

namespace platform {

class Dispatch final {
public:
    // Runs fn later on the main thread; dropped when context dies first. Callable
    // from any thread. Never runs fn before returning.
    static void mainAsync(QObject* context, std::function<void()> fn);
    // Runs fn on the main thread after the delay (on the process clock; virtual in
    // tests). Cancellable through the handle.
    static Clock::Handle after(double seconds, QObject* context, std::function<void()> fn);
    static void cancel(Clock::Handle handle) { Clock::cancel(handle); }
    // Runs fn on a worker thread of the global pool.
    static void globalAsync(std::function<void()> fn);
    // Whether the caller runs on the main thread.
    [[nodiscard]] static bool isMainThread();
};

// Switches the tests flip: animations complete at once (finished = true).
class Testing final {
public:
    [[nodiscard]] static bool instantAnimations();
    static void setInstantAnimations(bool on);
};

}  // namespace platform
