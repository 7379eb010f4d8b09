#include "webhost/HostChannel.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

namespace webhost {

namespace wh = platform::webhost;

namespace {

// The client's end of the protocol: fd 1 as the program started.
int g_out = -1;

Input g_input;

}  // namespace

void takeOutput()
{
    // The engine's own processes get neither end.
    g_out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    ::dup2(2, 1);
}

void send(const wh::Event& event)
{
    const QByteArray bytes = wh::frame(event);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(g_out, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            std::_Exit(0);  // the client is gone
        data += written;
        left -= written;
    }
}

Input& input()
{
    return g_input;
}

void Input::start()
{
    std::thread([this] { run(); }).detach();
}

bool Input::waitForAnswer(qint64 id)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_closed || m_answers.count(id) != 0 || m_ping != 0; });
        if (m_ping == 0 || m_closed || m_answers.count(id) != 0)
            break;
        lock.unlock();
        answerPing();
        lock.lock();
    }
    const auto it = m_answers.find(id);
    if (it == m_answers.end())
        return false;
    const bool accept = it->second;
    m_answers.erase(it);
    return accept;
}

void Input::answerPing()
{
    qint64 ping = 0;
    {
        std::lock_guard lock(m_mutex);
        ping = std::exchange(m_ping, 0);
    }
    if (ping != 0)
        send(wh::Pong{ping});
}

void Input::run()
{
    wh::CommandReader reader;
    char buffer[65536];
    int status = 0;
    for (;;) {
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        reader.append(QByteArrayView(buffer, got));
        while (std::optional<wh::Command> command = reader.next()) {
            if (const auto* answer = std::get_if<wh::Answer>(&*command)) {
                std::lock_guard lock(m_mutex);
                m_answers[answer->ask] = answer->accept;
                m_changed.notify_all();
                continue;
            }
            if (const auto* ping = std::get_if<wh::Ping>(&*command)) {
                {
                    std::lock_guard lock(m_mutex);
                    m_ping = ping->id;
                    m_changed.notify_all();
                }
                QMetaObject::invokeMethod(
                    qApp, [this] { answerPing(); }, Qt::QueuedConnection);
                continue;
            }
            QMetaObject::invokeMethod(
                qApp, [this, c = std::move(*command)] { handle(c); }, Qt::QueuedConnection);
        }
        if (reader.broken()) {
            std::fprintf(stderr, "web host: the client sent %s, ending\n", qPrintable(reader.fault()));
            status = wh::kExitRefused;
            break;
        }
    }
    // The client closed its end, died or broke the protocol: end at once.
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    QMetaObject::invokeMethod(
        qApp, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::_Exit(status);
}

}  // namespace webhost
