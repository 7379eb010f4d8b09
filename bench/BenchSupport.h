#pragma once
// What the benchmarks share: one application object for the whole run (offscreen), a
// private device root, and the service stand-in on loopback.

#include "tests/support/StandIn.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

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

}  // namespace bench
