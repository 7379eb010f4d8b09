/*
 * Carries commands in from fd 0 and events out to the saved fd 1. One detached thread reads and
 * sorts the commands: answers and pings go into fields that a waiting main thread is woken for,
 * the rest into a bounded queue that drain() empties on the main thread. A second thread watches
 * for the client hanging up. One mutex guards the shared state, and it must be free whenever
 * send() or handle runs, since both can lead back to code that locks it. The end of input, a bad
 * frame and a failed write meet in close().
 */
#include "webhost/HostChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "webhost/HostLog.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <type_traits>
#include <utility>

namespace webhost {

namespace wh = platform::webhost;

namespace {

// The client's end of the protocol: fd 1 as the program started.
int g_out = -1;

Input g_input;

// The commands that close a page or change what it shows: they end its dialog.
template <class M>
constexpr bool kChangesPage =
    std::disjunction_v<std::is_same<M, wh::ClosePage>, std::is_same<M, wh::Load>, std::is_same<M, wh::LoadHtml>,
                       std::is_same<M, wh::Reload>, std::is_same<M, wh::GoBack>, std::is_same<M, wh::GoForward>>;

// The page whose dialog a command ends, if any.
std::optional<int> pageChangedBy(const wh::Command& command)
{
    return std::visit(
        [](const auto& m) -> std::optional<int> {
            if constexpr (kChangesPage<std::decay_t<decltype(m)>>)
                return m.page;
            return std::nullopt;
        },
        command);
}

}  // namespace

// The client's pipe must be duplicated before fd 1 is overwritten, or it would be lost. The
// duplicate closes on exec, while the new fd 1 is inherited and leads to standard error.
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
        if (written <= 0) {
            g_input.clientGone();
            return;
        }
        data += written;
        left -= written;
    }
}

Input& input()
{
    return g_input;
}

// atClose is stored before the threads begin, so they read it without the lock. The application
// object must exist by then, as both threads post to it.
void Input::start(std::function<void()> atClose)
{
    m_atClose = std::move(atClose);
    std::thread([this] { read(); }).detach();
    std::thread([this] { watch(); }).detach();
}

// Call it before sending the ask: read() drops an answer whose number is not yet in m_awaited.
// Numbers begin at 1, so 0 means that none is awaited.
qint64 Input::newAsk()
{
    std::lock_guard lock(m_mutex);
    m_awaited = ++m_lastAsk;
    m_answer.reset();
    return m_awaited;
}

bool Input::waitForAnswer(qint64 id)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_closed || m_answer || m_ping != 0; });
        if (m_closed || m_answer)
            break;
        // answerPing() takes the same mutex and may block in a write, so the lock is given up for
        // it; the loop then tests the state again.
        lock.unlock();
        answerPing();
        lock.lock();
    }
    const std::optional<bool> answer = m_awaited == id ? m_answer : std::nullopt;
    m_awaited = 0;
    m_answer.reset();
    return answer.value_or(false);
}

qint64 Input::newDialog(int page)
{
    std::lock_guard lock(m_mutex);
    // A command still in the queue that changes this page would make the dialog outdated before it
    // was shown, so none is begun.
    const bool changed = std::any_of(m_queue.cbegin(), m_queue.cend(),
                                     [page](const auto& queued) { return pageChangedBy(queued.first) == page; });
    if (m_closed || changed)
        return 0;
    m_dialog = ++m_lastDialog;
    m_dialogPage = page;
    m_dialogAnswer.reset();
    m_dialogOver = false;
    return m_dialog;
}

std::vector<wh::TakeSnapshot> Input::takeSnapshots()
{
    std::vector<wh::TakeSnapshot> shots;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (const auto* shot = std::get_if<wh::TakeSnapshot>(&it->first)) {
            shots.push_back(*shot);
            m_queuedBytes -= it->second;
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    // The input thread may be blocked in queue() for want of the room just freed.
    if (!shots.empty())
        m_room.notify_all();
    return shots;
}

std::optional<Input::DialogAnswer> Input::waitForDialog(qint64 id)
{
    std::unique_lock lock(m_mutex);
    const auto snapshotAsked = [this] {
        return std::any_of(m_queue.cbegin(), m_queue.cend(),
                           [](const auto& queued) { return std::holds_alternative<wh::TakeSnapshot>(queued.first); });
    };
    for (;;) {
        m_changed.wait(lock,
                       [&] { return m_closed || m_dialogAnswer || m_dialogOver || m_ping != 0 || snapshotAsked(); });
        if (m_closed || m_dialogAnswer || m_dialogOver)
            break;
        // Snapshots are taken out under the lock and answered after it is released, as 0 by 0
        // pixels; they overtake older commands that stay queued.
        const std::vector<wh::TakeSnapshot> shots = takeSnapshots();
        lock.unlock();
        answerPing();
        for (const wh::TakeSnapshot& shot : shots)
            send(wh::Snapshot{shot.page, shot.id, 0, 0, {}});
        lock.lock();
    }
    std::optional<DialogAnswer> answer = m_dialog == id ? std::move(m_dialogAnswer) : std::nullopt;
    m_dialog = 0;
    m_dialogAnswer.reset();
    m_dialogOver = false;
    return answer;
}

bool Input::closed()
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void Input::answerPing()
{
    qint64 ping = 0;
    {
        std::lock_guard lock(m_mutex);
        // Taking the ping and zeroing it in one step means that a call posted earlier finds 0 and
        // sends nothing when a wait has answered already.
        ping = std::exchange(m_ping, 0);
    }
    if (ping != 0)
        send(wh::Pong{ping});
}

void Input::read()
{
    wh::CommandReader reader;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        reader.append(QByteArrayView(buffer, got));
        while (std::optional<wh::Command> command = reader.next()) {
            if (const auto* answer = std::get_if<wh::Answer>(&*command)) {
                // Answers skip the queue: the main thread is blocked in its wait and would not
                // drain it.
                std::lock_guard lock(m_mutex);
                // An answer to no ask waited for (one never made, or answered) is dropped.
                if (answer->ask == m_awaited && !m_answer) {
                    m_answer = answer->accept;
                    m_changed.notify_all();
                }
                continue;
            }
            if (const auto* answer = std::get_if<wh::AnswerDialog>(&*command)) {
                std::lock_guard lock(m_mutex);
                // As an ask's: only the dialog waited for is answered, once.
                if (answer->dialog == m_dialog && !m_dialogAnswer && !m_dialogOver) {
                    m_dialogAnswer = DialogAnswer{answer->accept, answer->text};
                    m_changed.notify_all();
                }
                continue;
            }
            if (const std::optional<int> page = pageChangedBy(*command)) {
                // Its dialog ends before the command waits for room in the queue.
                std::lock_guard lock(m_mutex);
                // Whichever comes first holds: an answer already given is not undone by the
                // change, and once m_dialogOver is set a later answer is dropped.
                if (m_dialog != 0 && m_dialogPage == *page && !m_dialogAnswer) {
                    m_dialogOver = true;
                    m_changed.notify_all();
                }
            }
            if (const auto* ping = std::get_if<wh::Ping>(&*command)) {
                bool post = false;
                {
                    std::lock_guard lock(m_mutex);
                    // If pings 7 and 8 arrive before the main thread turns, 7 posts the call, 8
                    // replaces it in m_ping, and one Pong with 8 goes out.
                    post = m_ping == 0;
                    m_ping = ping->id;
                    m_changed.notify_all();
                }
                // One answer waits in the event loop at most: it answers every ping before it.
                if (post)
                    QMetaObject::invokeMethod(
                        qApp, [this] { answerPing(); }, Qt::QueuedConnection);
                continue;
            }
            if (!queue(std::move(*command), reader.lastFrameBytes()))
                return;
        }
        if (reader.broken()) {
            writeLine(QStringLiteral("the client sent %1, ending").arg(reader.fault()));
            close(wh::kExitRefused);
            return;
        }
    }
    close(0);
}

void Input::watch()
{
    // The pipe says when the client closed its end, whatever is left unread in it: the
    // reading thread may be waiting for room in the queue, or have much still to read.
    pollfd fd{0, POLLRDHUP, 0};
    for (;;) {
        if (::poll(&fd, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A hang-up or error is reported without being asked for. Readable data is not asked for,
        // so waiting commands do not wake this thread.
        if (fd.revents != 0) {
            close(0);
            return;
        }
    }
}

bool Input::queue(wh::Command command, qsizetype bytes)
{
    bool post = false;
    {
        std::unique_lock lock(m_mutex);
        // A frame larger than the bound is taken alone.
        m_room.wait(lock, [&] {
            // With 5 MiB queued, a frame of 4 MiB waits, as 9 exceeds the 8 allowed; into an empty
            // queue even one of 10 MiB goes.
            return m_closed || m_queue.empty()
                   || (qsizetype(m_queue.size()) < kMaxQueued && m_queuedBytes + bytes <= kMaxQueuedBytes);
        });
        if (m_closed)
            return false;
        m_queue.emplace_back(std::move(command), bytes);
        m_queuedBytes += bytes;
        // A burst of commands posts one drain: the flag stays set until drain() starts.
        post = !std::exchange(m_drainPosted, true);
        // A dialog's wait answers the snapshots asked for.
        if (m_dialog != 0)
            m_changed.notify_all();
    }
    if (post)
        QMetaObject::invokeMethod(
            qApp, [this] { drain(); }, Qt::QueuedConnection);
    return true;
}

void Input::drain()
{
    // The commands queued by now, and the rest in a later turn of the event loop, after
    // the pings that came meanwhile.
    qsizetype count = 0;
    {
        std::lock_guard lock(m_mutex);
        // Cleared under the same lock as the count: a command queued before it is counted, one
        // queued after it posts another drain.
        m_drainPosted = false;
        count = qsizetype(m_queue.size());
    }
    for (; count > 0; --count) {
        std::optional<wh::Command> command;
        {
            std::lock_guard lock(m_mutex);
            // The queue can be shorter than counted, since a handler that waits for a dialog takes
            // snapshots out of it.
            if (m_closed || m_queue.empty())
                return;
            command = std::move(m_queue.front().first);
            m_queuedBytes -= m_queue.front().second;
            m_queue.pop_front();
            m_room.notify_all();
        }
        handle(*command);
    }
}

void Input::close(int status)
{
    {
        std::lock_guard lock(m_mutex);
        // The first caller decides the exit status; later calls do nothing.
        if (std::exchange(m_closed, true))
            return;
        m_queue.clear();
        m_queuedBytes = 0;
        m_changed.notify_all();
        m_room.notify_all();
    }
    if (m_atClose)
        m_atClose();
    QMetaObject::invokeMethod(
        qApp, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
    // However long the engine takes to end.
    std::thread([status] {
        // _Exit runs no destructors or exit handlers, so a stuck shutdown cannot hold it up. The
        // thread captures the status alone and needs nothing of Input.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::_Exit(status);
    }).detach();
}

}  // namespace webhost
