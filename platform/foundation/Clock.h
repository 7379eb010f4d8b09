#pragma once
// Time for the whole process: the wall clock and the scheduler behind delayed calls
// and timers. Tests switch it to virtual time and drive it with advance(); then no
// delayed call runs until the test moves the clock past it. Main thread only,
// except now() and currentDateTime().

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>

namespace platform {

class Clock final {
public:
    // Milliseconds on a monotonic scale (virtual time in virtual mode).
    [[nodiscard]] static qint64 now();
    // The wall-clock date; in virtual mode it moves with advance().
    [[nodiscard]] static QDateTime currentDateTime();

    [[nodiscard]] static bool isVirtual();
    // Switching to virtual time drops nothing: pending real timers keep running.
    // Leaving it drops the virtual calls still pending.
    static void setVirtual(bool on);
    // Runs every virtual call due within the next ms milliseconds, in due order,
    // moving now() to each call's time; calls scheduled meanwhile run too if due.
    static void advance(qint64 ms);
    // Runs the virtual calls that are due now (a delay of zero), without moving time.
    static void runDue();
    // Number of pending virtual calls.
    [[nodiscard]] static int pendingCount();

    using Handle = quint64;
    // Calls fn after delayMs on the main thread, unless context is destroyed or the
    // handle cancelled first. Never calls fn before returning.
    static Handle schedule(qint64 delayMs, QObject* context, std::function<void()> fn);
    static void cancel(Handle handle);
};

// A repeating or one-shot timer on the clock; it holds no reference to its owner.
class Timer final : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    ~Timer() override;

    // Interval in seconds.
    void start(double intervalSeconds, bool repeats);
    void stop();
    [[nodiscard]] bool isActive() const { return m_handle != 0; }
    [[nodiscard]] double interval() const { return m_intervalMs / 1000.0; }

signals:
    void fired();

private:
    void arm();

    Clock::Handle m_handle = 0;
    qint64 m_intervalMs = 0;
    bool m_repeats = false;
};

}  // namespace platform
