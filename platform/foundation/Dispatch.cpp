#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace platform {

void Dispatch::mainAsync(QObject* context, std::function<void()> fn)
{
    QObject* target = context ? context : QCoreApplication::instance();
    if (!target)
        return;
    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        target,
        [guarded, guard, fn = std::move(fn)] {
            if (guarded && guard.isNull())
                return;
            fn();
        },
        Qt::QueuedConnection);
}

Clock::Handle Dispatch::after(double seconds, QObject* context, std::function<void()> fn)
{
    return Clock::schedule(qint64(seconds * 1000.0 + 0.5), context, std::move(fn));
}

void Dispatch::globalAsync(std::function<void()> fn)
{
    QThreadPool::globalInstance()->start(std::move(fn));
}

bool Dispatch::isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {
std::atomic<bool> g_instantAnimations{false};
}

bool Testing::instantAnimations()
{
    return g_instantAnimations;
}

void Testing::setInstantAnimations(bool on)
{
    g_instantAnimations = on;
}

}  // namespace platform
