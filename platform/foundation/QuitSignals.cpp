#include "platform/foundation/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe from the handler to the main thread. Process state outside the services
// container: a signal handler reaches nothing else, and the handlers stay installed.
int g_pipe[2] = {-1, -1};

void setHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int which : kSignals)
        sigaction(which, &action, nullptr);
}

void onQuitSignal(int which)
{
    const int saved = errno;
    const char byte = char(which);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

const char* nameOf(int which)
{
    switch (which) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

// Only a running event loop can be quit; one asked before it runs is asked again.
void quitWhenRunning()
{
    if (QThread::currentThread()->loopLevel() == 0) {
        QTimer::singleShot(10, QCoreApplication::instance(), quitWhenRunning);
        return;
    }
    QCoreApplication::quit();
}

}  // namespace

bool QuitSignals::install()
{
    if (g_pipe[0] >= 0)
        return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("the client cannot follow SIGTERM, SIGINT and SIGHUP (%s); they end it at once", std::strerror(errno));
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [notifier] {
        char which = 0;
        char later = 0;
        if (::read(g_pipe[0], &which, 1) != 1)
            return;
        while (::read(g_pipe[0], &later, 1) == 1) {
        }
        // One quit is enough: the signals that follow it (a closing terminal and the
        // desktop may each send one) only wait for its end.
        notifier->setEnabled(false);
        qInfo("%s: the client ends as when its window is closed", nameOf(which));
        quitWhenRunning();
    });
    setHandler(onQuitSignal);
    return true;
}

}  // namespace platform
