#pragma once
// The host's two ends of its protocol with the client (platform/ui/web/WebHostProtocol.h):
// the events it writes to its standard output and the commands it reads from its standard
// input. One of each for the program's run: takeOutput() once at the start, while the
// program has one thread; send() on the main thread; the input started once, each of its
// methods saying from where it is called.
//
// What the client sends waits in its pipe rather than in the host: the input holds at
// most kMaxQueued commands (kMaxQueuedBytes of their frames, or one larger frame alone)
// for the main thread, keeps the answer to the one ask or dialog the main thread waits
// for and drops any other, and keeps the last ping only. A client that fills the queue
// while the host waits for its answer is not read on: the host then answers no ping, and
// the client ends it as any host that stops answering.

#include "platform/ui/web/WebHostProtocol.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace webhost {

// Keeps fd 1 as the client's end of the protocol: anything else that writes to standard
// output (the engine's own processes among them) writes to standard error instead.
void takeOutput();

// Writes event to the client; ends the program when the client is gone, as the input
// closing does.
void send(const platform::webhost::Event& event);

// Reads the client's commands on a thread of its own: the answers to navigation asks
// reach the main thread while it waits in the engine's call; everything else is queued
// to the main thread in order. Pings are answered by the main thread, from its event
// loop or while it waits for an answer, so that the client hears whether it still turns.
// The input closing (the client ends the host so, or is gone) ends the program at once,
// whatever it was doing or had queued: atClose runs first, on another thread.
class Input {
public:
    static constexpr qsizetype kMaxQueued = 1024;
    static constexpr qsizetype kMaxQueuedBytes = 8 * 1024 * 1024;

    void start(std::function<void()> atClose);
    // Main thread: the number of a new ask, whose answer is kept until waitForAnswer.
    qint64 newAsk();
    // Main thread: the client's answer to ask `id` (newAsk's); false once the client is gone.
    bool waitForAnswer(qint64 id);
    // Main thread.
    void answerPing();

    struct DialogAnswer {
        bool accept = false;
        QString text;
    };
    // Main thread: the number of a new dialog of page, whose answer is kept until
    // waitForDialog; 0 when the page may not ask now: the client has closed, loaded,
    // reloaded or moved it in its history since (the main thread has that command still
    // to take), or the input has closed.
    qint64 newDialog(int page);
    // Main thread: the person's answer to dialog `id` (newDialog's), or nothing once the
    // client has changed the page as newDialog says, or the input has closed. Meanwhile
    // pings are answered, and snapshots asked for are answered as none (the main thread
    // draws nothing while it waits).
    std::optional<DialogAnswer> waitForDialog(qint64 id);
    // Whether the input has closed: the program ends.
    bool closed();
    // The client is gone though the input is open (its end of the output closed): the
    // program ends as when the input closes. Main thread.
    void clientGone() { close(0); }

    // Main thread: each command of the client's but answers and pings, in order.
    std::function<void(const platform::webhost::Command&)> handle;

private:
    void read();
    void watch();
    // Input thread: waits for room; false once closed.
    bool queue(platform::webhost::Command command, qsizetype bytes);
    // With the lock held: the snapshots asked for that wait in the queue, taken out of it.
    std::vector<platform::webhost::TakeSnapshot> takeSnapshots();
    void drain();
    // Once, from whichever thread sees the end first: the program ends with status.
    void close(int status);

    std::function<void()> m_atClose;
    std::mutex m_mutex;
    std::condition_variable m_changed;  // an answer, a ping, the end
    std::condition_variable m_room;     // room in the queue, the end
    // Each command with its frame's bytes.
    std::deque<std::pair<platform::webhost::Command, qsizetype>> m_queue;
    qsizetype m_queuedBytes = 0;
    bool m_drainPosted = false;
    qint64 m_lastAsk = 0;
    qint64 m_awaited = 0;  // the ask the main thread waits for
    std::optional<bool> m_answer;
    qint64 m_lastDialog = 0;
    qint64 m_dialog = 0;  // the dialog the main thread waits for
    int m_dialogPage = 0;
    std::optional<DialogAnswer> m_dialogAnswer;
    bool m_dialogOver = false;  // its page changed
    qint64 m_ping = 0;          // the last ping not yet answered
    bool m_closed = false;
};

// The program's input.
Input& input();

}  // namespace webhost
