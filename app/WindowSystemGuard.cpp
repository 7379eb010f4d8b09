#include "app/WindowSystemGuard.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

// The armed guard's state, which holds anything only while the application object is
// being made (the services container is not there yet) and is empty again once the
// guard is released.
struct Guarding {
    QMutex mutex;
    bool armed = false;
    // Off where Qt's own switches make a warning or a critical message fatal: Qt would
    // abort on it before anything held were shown.
    bool holding = true;
    QtMessageHandler passOn = nullptr;
    std::thread::id mainThread;
    WindowSystemGuard::Answer answer;
    QList<HeldMessage> held;
};

Guarding& guarding()
{
    static Guarding state;
    return state;
}

const char* orNull(const QByteArray& text)
{
    return text.isNull() ? nullptr : text.constData();
}

void send(QtMessageHandler to, const HeldMessage& message)
{
    const QMessageLogContext context(orNull(message.file), message.line, orNull(message.function),
                                     orNull(message.category));
    to(message.type, context, message.text);
}

void hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    Guarding& state = guarding();
    QMutexLocker lock(&state.mutex);
    const QtMessageHandler to = state.passOn;
    const bool fatalOnMain = type == QtFatalMsg && std::this_thread::get_id() == state.mainThread;
    if (!state.armed || (!fatalOnMain && (!state.holding || type == QtFatalMsg))) {
        lock.unlock();
        to(type, context, text);
        return;
    }
    if (!fatalOnMain) {
        state.held.append({type, QByteArray(context.file), context.line, QByteArray(context.function),
                           QByteArray(context.category), text});
        return;
    }
    // The window system did not start: Qt 6.4 says so in a fatal message on the main
    // thread, through this handler, and aborts when it returns. Listed in
    // docs/ARCHITECTURE.md ("What the code knows of Qt").
    const QList<HeldMessage> held = std::exchange(state.held, {});
    const WindowSystemGuard::Answer answer = state.answer;
    lock.unlock();
    if (qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") > 0) {
        for (const HeldMessage& message : held)
            send(to, message);
        to(QtCriticalMsg, context, text);
    }
    const int status = answer();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace

WindowSystemGuard::WindowSystemGuard(Answer answer)
{
    Guarding& state = guarding();
    QMutexLocker lock(&state.mutex);
    state.answer = std::move(answer);
    state.mainThread = std::this_thread::get_id();
    state.held.clear();
    state.holding =
        qEnvironmentVariableIsEmpty("QT_FATAL_WARNINGS") && qEnvironmentVariableIsEmpty("QT_FATAL_CRITICALS");
    state.armed = true;
    state.passOn = qInstallMessageHandler(hold);
}

WindowSystemGuard::~WindowSystemGuard()
{
    release();
}

void WindowSystemGuard::release()
{
    Guarding& state = guarding();
    QMutexLocker lock(&state.mutex);
    if (!state.armed)
        return;
    state.armed = false;
    qInstallMessageHandler(state.passOn);
    const QList<HeldMessage> held = std::exchange(state.held, {});
    const QtMessageHandler to = state.passOn;
    state.answer = nullptr;
    lock.unlock();
    for (const HeldMessage& message : held)
        send(to, message);
}
