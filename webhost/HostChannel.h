#pragma once
// The host's two ends of its protocol with the client (platform/ui/web/WebHostProtocol.h):
// the events it writes to its standard output and the commands it reads from its standard
// input. One of each for the program's run: takeOutput() once at the start, while the
// program has one thread; send() on the main thread; the input started once, each of its
// methods saying from where it is called.

#include "platform/ui/web/WebHostProtocol.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace webhost {

// Keeps fd 1 as the client's end of the protocol: anything else that writes to standard
// output (the engine's own processes among them) writes to standard error instead.
void takeOutput();

// Writes event to the client; ends the program at once when the client is gone.
void send(const platform::webhost::Event& event);

// Reads the client's commands on a thread of its own: the answers to navigation asks
// reach the main thread while it waits in the engine's call; everything else is queued
// to the main thread in order. Pings are answered by the main thread, from its event
// loop or while it waits for an answer, so that the client hears whether it still turns.
class Input {
public:
    void start();
    // The client's answer to ask `id`; false once the client is gone.
    bool waitForAnswer(qint64 id);
    // Main thread.
    void answerPing();

    // Main thread: each command of the client's but answers and pings, in order.
    std::function<void(const platform::webhost::Command&)> handle;

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<qint64, bool> m_answers;
    qint64 m_ping = 0;  // the last ping not yet answered
    bool m_closed = false;
};

// The program's input.
Input& input();

}  // namespace webhost
