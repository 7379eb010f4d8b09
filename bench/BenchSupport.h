#pragma once
// What the benchmarks share: one application object for the whole run (offscreen), a
// private device root, and the service stand-in on loopback.

#include "tests/support/StandIn.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

// The run's application; made on first use, kept until exit.
inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "cinema-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A fresh device root with a fresh services container, removed afterwards.
class DeviceRoot {
public:
    DeviceRoot()
    {
        application();
        platform::Paths::setRoot(m_dir.path());
        platform::Services::reset();
    }
    ~DeviceRoot()
    {
        platform::Services::reset();
        platform::Paths::setRoot(QString());
    }
    DeviceRoot(const DeviceRoot&) = delete;
    DeviceRoot& operator=(const DeviceRoot&) = delete;

private:
    QTemporaryDir m_dir;
};

// The stand-in, started once for the run; null when it did not come up.
inline testsupport::StandIn* standIn()
{
    static std::unique_ptr<testsupport::StandIn> running = [] {
        application();
        auto standIn = std::make_unique<testsupport::StandIn>();
        if (!standIn->start())
            standIn.reset();
        return standIn;
    }();
    return running.get();
}

// Runs the event loop until start(done) has called done().
inline void runUntilDone(const std::function<void(const std::function<void()>& done)>& start)
{
    QEventLoop loop;
    bool finished = false;
    start([&] {
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
}

// Runs the event loop, in slices of at most sliceMs, until done() holds; false after
// timeoutMs.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000, int sliceMs = 5)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

// Lets work of other threads land through the event loop for ms (picture loads, say).
inline void drain(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Runs the event loop for ms without spinning (nothing of its own on the main thread).
inline void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The calling thread's CPU time so far, in milliseconds.
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The scales the desktop window shows the phone's screen at (platform::DesktopWindow:
// the screen's height less its panels, in quarter steps): 1.5 on a 1024-pixel screen,
// 1.75 on a 1080-pixel one, 2 from 1200 pixels. Benchmarks take them as arguments in
// hundredths.
inline void atWindowScales(benchmark::internal::Benchmark* b)
{
    b->ArgName("scale%");
    for (const int scale : {150, 175, 200})
        b->Arg(scale);
}

// A graphics view painting scene as the desktop window shows the phone's screen of
// bounds (320 x 568 points) at scale: every point scale pixels, the window's render hints.
inline void showScaled(QGraphicsView& view, const QRectF& bounds, double scale)
{
    platform::Window::prepareGraphicsView(&view);
    view.setSceneRect(bounds);
    view.setTransform(QTransform::fromScale(scale, scale));
    view.setFixedSize((bounds.size() * scale).toSize());
    view.show();
}

// The main thread's work of each frame (its CPU time, so that other processes on the
// machine do not count), reported as its 95th percentile ("p95_ms") and the worst
// frame ("worst_ms") of each repetition; the "max" statistic gives the worst of the run.
class FrameTimes {
public:
    void add(double ms) { m_ms.push_back(ms); }
    void report(benchmark::State& state) const
    {
        if (m_ms.empty())
            return;
        std::vector<double> sorted = m_ms;
        std::sort(sorted.begin(), sorted.end());
        state.counters["p95_ms"] = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
        state.counters["worst_ms"] = sorted.back();
        state.counters["frames_over_4ms"] =
            double(std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 4; }));
    }

private:
    std::vector<double> m_ms;
};

inline double maxOf(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace bench
