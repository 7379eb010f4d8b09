/*
 * Relays TCP connections over loopback as if they crossed a slow link of a given bit rate and
 * delay. A forwarded port has an accepting thread, which pairs each client with an upstream socket
 * and starts two pumps. A pump reads bytes and queues them with a due time; one delivering thread
 * per direction writes them out when due. All connections share the two queues, and so compete for
 * the bandwidth. Sockets live as long as a pump or a queued segment refers to them.
 */
#include "LinkShaper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace linkshaper {

namespace {

using Clock = std::chrono::steady_clock;

// Nagle's algorithm is switched off so that the kernel does not hold back small writes and add
// waits of its own to the simulated ones.
int loopbackSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0) {
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    return fd;
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

}  // namespace

// Shared by both pumps and by the queued segments; the last one to let go closes both sockets, so
// a late segment never writes to a descriptor number already reused.
struct LinkShaper::Connection {
    int client = -1;
    int server = -1;
    Clock::time_point made = Clock::now();
    ~Connection()
    {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

LinkShaper::LinkShaper(Link link) : m_link(link)
{
    // Started in the body, when all members are initialised, because the threads use them at once.
    m_up.deliverer = std::thread([this] { deliver(m_up); });
    m_down.deliverer = std::thread([this] { deliver(m_down); });
}

LinkShaper::~LinkShaper()
{
    stop();
}

// Returns the port to connect to, or 0 on failure.
int LinkShaper::forward(int upstreamPort)
{
    const int listener = loopbackSocket();
    if (listener < 0)
        return 0;
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system pick a free port; getsockname then writes it into address
    // for the return below.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return 0;
    }
    {
        std::lock_guard lock(m_threadsMutex);
        m_listeners.push_back(listener);
    }
    spawn(std::thread([this, listener, upstreamPort] { accept(listener, upstreamPort); }));
    return ntohs(address.sin_port);
}

void LinkShaper::accept(int listener, int upstreamPort)
{
    while (!m_stopping) {
        // The 50 ms limit lets the loop notice a stop even if no client comes.
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0)
            continue;
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        auto connection = std::make_shared<Connection>();
        connection->client = client;
        int yes = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        connection->server = loopbackSocket();
        const sockaddr_in upstream = loopback(upstreamPort);
        if (connection->server < 0 ||
            ::connect(connection->server, reinterpret_cast<const sockaddr*>(&upstream), sizeof upstream) != 0)
            continue;  // the client sees its connection closed
        ++m_connections;
        {
            std::lock_guard lock(m_threadsMutex);
            // Drops entries of finished connections, so the list does not grow with each client.
            m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [](const auto& c) { return c.expired(); }),
                         m_open.end());
            m_open.push_back(connection);
        }
        spawn(std::thread([this, connection] { pump(connection, true); }));
        spawn(std::thread([this, connection] { pump(connection, false); }));
    }
}

void LinkShaper::pump(std::shared_ptr<Connection> connection, bool towardsServer)
{
    Direction& direction = towardsServer ? m_up : m_down;
    if (towardsServer) {
        // The handshake: the client's first bytes leave one round trip after connecting.
        const Clock::time_point open = connection->made + std::chrono::milliseconds(2 * m_link.delayMs);
        // Sleeps in steps of at most 5 ms to notice a stop. With a delay of 30 ms, open is 60 ms
        // after the accept.
        while (!m_stopping && Clock::now() < open)
            std::this_thread::sleep_for(std::min<Clock::duration>(open - Clock::now(), std::chrono::milliseconds(5)));
    }
    const int from = towardsServer ? connection->client : connection->server;
    std::vector<char> buffer(kSegmentPayload);
    while (!m_stopping) {
        const ssize_t got = ::recv(from, buffer.data(), buffer.size(), 0);
        if (got <= 0)
            break;
        send(direction, connection, towardsServer, std::vector<char>(buffer.begin(), buffer.begin() + got));
    }
    // An empty segment marks the end of the stream; queued like data, it cannot overtake the last
    // bytes.
    send(direction, connection, towardsServer, {});
}

// Books time on the link. A segment starts when the link is free, or now if it is idle, so idle
// time is not saved up. At 1,000,000 bits/s and 20 ms delay, two segments of 1250 wire bytes sent
// at 0 leave by 10 and 20 ms and are due at 30 and 40 ms. Due times thus rise along the queue.
void LinkShaper::send(Direction& direction, const std::shared_ptr<Connection>& connection, bool towardsServer,
                      std::vector<char> bytes)
{
    const std::int64_t wire = bytes.empty() ? 0 : std::int64_t(bytes.size()) + kSegmentFraming;
    std::lock_guard lock(direction.mutex);
    const Clock::time_point start = std::max(Clock::now(), direction.free);
    direction.free = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(double(wire) * 8.0 / m_link.bitsPerSecond));
    direction.bytes += wire;
    direction.queue.push_back(
        Segment{connection, towardsServer, std::move(bytes), direction.free + std::chrono::milliseconds(m_link.delayMs)});
    direction.wake.notify_one();
}

void LinkShaper::deliver(Direction& direction)
{
    std::unique_lock lock(direction.mutex);
    while (!m_stopping) {
        if (direction.queue.empty()) {
            direction.wake.wait(lock);
            continue;
        }
        const Clock::time_point due = direction.queue.front().due;
        if (Clock::now() < due) {
            direction.wake.wait_until(lock, due);
            continue;
        }
        Segment segment = std::move(direction.queue.front());
        direction.queue.pop_front();
        // Writing happens without the lock, so a slow receiver does not keep the pumps from
        // queueing.
        lock.unlock();
        const int to = segment.towardsServer ? segment.connection->server : segment.connection->client;
        // Closes only the sending half; the other direction can still carry data.
        if (segment.bytes.empty())
            ::shutdown(to, SHUT_WR);
        else
            writeAll(to, segment.bytes.data(), segment.bytes.size());
        // Lets go of the connection before locking again, as this may be the last reference and
        // close its sockets.
        segment = {};
        lock.lock();
    }
    direction.queue.clear();
}

void LinkShaper::spawn(std::thread thread)
{
    std::lock_guard lock(m_threadsMutex);
    m_threads.push_back(std::move(thread));
}

LinkShaper::Counters LinkShaper::counters() const
{
    return Counters{m_up.bytes.load(), m_down.bytes.load(), m_connections.load()};
}

void LinkShaper::resetCounters()
{
    // Bytes count when queued, not when delivered, so segments still waiting are not counted again
    // after a reset.
    m_up.bytes = 0;
    m_down.bytes = 0;
    m_connections = 0;
}

// One round trip plus the sending time: 12500 bytes at 1,000,000 bits/s with 20 ms delay give 40 +
// 100 = 140 ms.
double LinkShaper::floorMs(std::int64_t wireBytes) const
{
    return 2.0 * m_link.delayMs + double(wireBytes) * 8.0 / m_link.bitsPerSecond * 1000.0;
}

void LinkShaper::stop()
{
    // A second call returns at once, so calling stop before the destructor does is fine.
    if (m_stopping.exchange(true))
        return;
    for (Direction* direction : {&m_up, &m_down}) {
        {
            // The deliverer tests m_stopping under this mutex, so holding it here means the
            // wake-up cannot fall between its test and its wait.
            std::lock_guard lock(direction->mutex);
            direction->wake.notify_all();
        }
        direction->deliverer.join();
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_threadsMutex);
        // Shutting the sockets down wakes pumps blocked in recv.
        for (const std::weak_ptr<Connection>& open : m_open) {
            if (const std::shared_ptr<Connection> connection = open.lock()) {
                ::shutdown(connection->client, SHUT_RDWR);
                ::shutdown(connection->server, SHUT_RDWR);
            }
        }
        threads = std::move(m_threads);
    }
    // Joined without the mutex, which an accepting thread may still need.
    for (std::thread& thread : threads)
        thread.join();
    // Closed after the joins, so those threads no longer poll them.
    for (int listener : m_listeners)
        ::close(listener);
}

}  // namespace linkshaper
