#pragma once
// A phone-like link in front of loopback servers, for measurements: the bytes of every
// connection forwarded through it cross one shared link per direction, with a fixed
// delay each way and a limited bandwidth, in segments of at most kSegmentPayload bytes
// that each carry kSegmentFraming bytes of TCP/IP framing. A new connection's first
// bytes leave one round trip after it was made (the TCP handshake). It counts the
// bytes each direction carried, framing included: the bytes on the wire.
//
// Plain C++ over POSIX sockets, with threads of its own; forward() and the counters
// may be called from any thread. Stopping (or destroying) ends every connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace linkshaper {

struct Link {
    // One way, in milliseconds.
    int delayMs = 50;
    // Each direction, in bits per second.
    double bitsPerSecond = 4e6;
};

class LinkShaper final {
public:
    static constexpr int kSegmentPayload = 1448;
    static constexpr int kSegmentFraming = 52;  // IPv4, TCP and its timestamps

    struct Counters {
        // Bytes on the wire, towards the servers and towards the clients.
        std::int64_t up = 0;
        std::int64_t down = 0;
        int connections = 0;
    };

    explicit LinkShaper(Link link);
    ~LinkShaper();
    LinkShaper(const LinkShaper&) = delete;
    LinkShaper& operator=(const LinkShaper&) = delete;

    // Listens on a free loopback port and forwards what arrives there to the loopback
    // upstream port, through the link; the port listened on, or 0 when that failed.
    int forward(int upstreamPort);
    [[nodiscard]] Counters counters() const;
    void resetCounters();
    [[nodiscard]] const Link& link() const { return m_link; }
    // The least time the link allows for an exchange of these many bytes on the wire:
    // one round trip and the bytes at its bandwidth, in milliseconds.
    [[nodiscard]] double floorMs(std::int64_t wireBytes) const;
    void stop();

private:
    struct Connection;
    struct Segment {
        std::shared_ptr<Connection> connection;
        bool towardsServer = true;
        std::vector<char> bytes;  // empty: the sender finished
        std::chrono::steady_clock::time_point due;
    };
    // One direction of the link: segments in the order they are due.
    struct Direction {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Segment> queue;
        std::chrono::steady_clock::time_point free{};
        std::atomic<std::int64_t> bytes{0};
        std::thread deliverer;
    };

    void accept(int listener, int upstreamPort);
    void pump(std::shared_ptr<Connection> connection, bool towardsServer);
    void send(Direction& direction, const std::shared_ptr<Connection>& connection, bool towardsServer,
              std::vector<char> bytes);
    void deliver(Direction& direction);
    void spawn(std::thread thread);

    const Link m_link;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    Direction m_up;
    Direction m_down;
    std::mutex m_threadsMutex;
    std::vector<std::thread> m_threads;
    std::vector<int> m_listeners;
    std::vector<std::weak_ptr<Connection>> m_open;
};

}  // namespace linkshaper
