#include "platform/foundation/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Pending {
    qint64 due;
    Clock::Handle handle;
    QPointer<QObject> context;
    bool hadContext;
    std::function<void()> fn;
    QTimer* realTimer;
};

struct ClockState {
    std::mutex mutex;
    std::atomic<bool> virtualMode{false};
    qint64 virtualNow = 0;
    qint64 virtualOffsetMs = 0;  // wall-clock shift accumulated by advance()
    qint64 virtualWallBase = 0;  // wall clock (ms since epoch) when virtual time began
    qint64 virtualStart = 0;
    Clock::Handle nextHandle = 1;
    std::map<Clock::Handle, Pending> pending;
    QElapsedTimer elapsed;
    bool endWithApplication = false;  // dropApplicationTimers() is among the application's post routines
};

ClockState& state()
{
    static ClockState s;
    static std::once_flag once;
    std::call_once(once, [] { s.elapsed.start(); });
    return s;
}

// The application's end takes the timers of its thread that never fired (a repeating
// timer of an object that lives as long as the process): nothing could run them any more.
void dropApplicationTimers()
{
    ClockState& s = state();
    std::vector<Pending> dropped;
    {
        std::lock_guard lock(s.mutex);
        s.endWithApplication = false;
        for (auto it = s.pending.begin(); it != s.pending.end();) {
            if (it->second.realTimer && it->second.realTimer->thread() == QThread::currentThread()) {
                dropped.push_back(std::move(it->second));
                it = s.pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: a closure's captures may cancel other timers as they go.
    for (Pending& entry : dropped)
        delete entry.realTimer;
}

bool runOne(Pending entry)
{
    if (entry.hadContext && entry.context.isNull())
        return false;
    entry.fn();
    return true;
}

}  // namespace

qint64 Clock::now()
{
    ClockState& s = state();
    if (s.virtualMode)
        return s.virtualNow;
    return s.elapsed.elapsed();
}

QDateTime Clock::currentDateTime()
{
    ClockState& s = state();
    std::lock_guard lock(s.mutex);
    // Virtual time stands still between advances, so two readings in a test agree.
    if (s.virtualMode)
        return QDateTime::fromMSecsSinceEpoch(s.virtualWallBase + (s.virtualNow - s.virtualStart));
    return QDateTime::currentDateTime().addMSecs(s.virtualOffsetMs);
}

bool Clock::isVirtual()
{
    return state().virtualMode;
}

void Clock::setVirtual(bool on)
{
    ClockState& s = state();
    std::vector<Pending> dropped;
    {
        std::lock_guard lock(s.mutex);
        if (on && !s.virtualMode) {
            s.virtualNow = s.elapsed.elapsed();
            s.virtualStart = s.virtualNow;
            s.virtualWallBase = QDateTime::currentMSecsSinceEpoch() + s.virtualOffsetMs;
        }
        if (!on && s.virtualMode) {
            // Virtual calls can only run on virtual time, and the next run starts its
            // own time line: left pending, they would fire at random in that run.
            for (auto it = s.pending.begin(); it != s.pending.end();) {
                if (it->second.realTimer) {
                    ++it;
                    continue;
                }
                dropped.push_back(std::move(it->second));
                it = s.pending.erase(it);
            }
        }
        s.virtualMode = on;
    }
    // Released unlocked: what the calls hold may cancel other calls as it goes.
    dropped.clear();
}

void Clock::advance(qint64 ms)
{
    ClockState& s = state();
    const qint64 target = s.virtualNow + std::max<qint64>(ms, 0);
    for (;;) {
        Pending next;
        {
            std::lock_guard lock(s.mutex);
            auto found = s.pending.end();
            for (auto it = s.pending.begin(); it != s.pending.end(); ++it) {
                if (it->second.realTimer || it->second.due > target)
                    continue;
                if (found == s.pending.end() || it->second.due < found->second.due)
                    found = it;
            }
            if (found == s.pending.end())
                break;
            next = std::move(found->second);
            s.pending.erase(found);
            if (next.due > s.virtualNow) {
                s.virtualOffsetMs += next.due - s.virtualNow;
                s.virtualNow = next.due;
            }
        }
        runOne(std::move(next));
    }
    std::lock_guard lock(s.mutex);
    s.virtualOffsetMs += target - s.virtualNow;
    s.virtualNow = target;
}

void Clock::runDue()
{
    advance(0);
}

int Clock::pendingCount()
{
    ClockState& s = state();
    std::lock_guard lock(s.mutex);
    return int(std::count_if(s.pending.begin(), s.pending.end(),
                             [](const auto& p) { return p.second.realTimer == nullptr; }));
}

Clock::Handle Clock::schedule(qint64 delayMs, QObject* context, std::function<void()> fn)
{
    ClockState& s = state();
    std::unique_lock lock(s.mutex);
    const Handle handle = s.nextHandle++;
    Pending entry{s.virtualNow + std::max<qint64>(delayMs, 0), handle, context, context != nullptr,
                  std::move(fn), nullptr};
    if (!s.virtualMode) {
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        entry.realTimer = timer;
        s.pending.emplace(handle, std::move(entry));
        const QCoreApplication* application = QCoreApplication::instance();
        const bool endWith = application && application->thread() == QThread::currentThread()
            && !std::exchange(s.endWithApplication, true);
        lock.unlock();
        if (endWith)
            qAddPostRoutine(dropApplicationTimers);
        QObject::connect(timer, &QTimer::timeout, timer, [handle, timer] {
            ClockState& st = state();
            Pending fired;
            {
                std::lock_guard l(st.mutex);
                auto it = st.pending.find(handle);
                if (it == st.pending.end())
                    return;
                fired = std::move(it->second);
                st.pending.erase(it);
            }
            timer->deleteLater();
            runOne(std::move(fired));
        });
        timer->start(int(std::clamp<qint64>(delayMs, 0, INT_MAX)));
        return handle;
    }
    s.pending.emplace(handle, std::move(entry));
    return handle;
}

void Clock::cancel(Handle handle)
{
    ClockState& s = state();
    QTimer* timer = nullptr;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.pending.find(handle);
        if (it == s.pending.end())
            return;
        timer = it->second.realTimer;
        s.pending.erase(it);
    }
    if (!timer)
        return;
    timer->stop();
    // At once where it lives: a deferred delete asked for after the event loop ended
    // (a timer stopped while the process tears down) never runs.
    if (timer->thread() == QThread::currentThread())
        delete timer;
    else
        timer->deleteLater();
}

Timer::Timer(QObject* parent) : QObject(parent) {}

Timer::~Timer()
{
    stop();
}

void Timer::start(double intervalSeconds, bool repeats)
{
    stop();
    m_intervalMs = std::max<qint64>(qint64(intervalSeconds * 1000.0 + 0.5), 1);
    m_repeats = repeats;
    arm();
}

void Timer::stop()
{
    if (m_handle != 0) {
        Clock::cancel(m_handle);
        m_handle = 0;
    }
}

void Timer::arm()
{
    m_handle = Clock::schedule(m_intervalMs, this, [this] {
        m_handle = 0;
        if (m_repeats)
            arm();
        emit fired();
    });
}

}  // namespace platform

#include "moc_Clock.cpp"
