#pragma once
// A loopback server that answers every request with a reply that never ends, written
// as fast as the client takes it in, on a thread of its own: it keeps sending while
// the test's main thread is busy. Over plain HTTP/1.1, over TLS, or over TLS offering
// HTTP/2 first (ALPN), where it speaks HTTP/2 when the client takes it and keeps to the
// flow-control windows the client grants. A reply ends only when the client goes (or
// after 4 GiB). Made and destroyed on the main thread; its counters may be read at
// any time from any thread.

#include <QString>

#include <memory>

namespace testsupport {

class EndlessServer final {
public:
    enum class Transport { Http, Https, Http2 };
    enum class Coding { Identity, Gzip };

    // TLS uses the certificate and key of identityFile (the stand-in's leaf file), so
    // the client trusts it as it trusts the stand-in.
    EndlessServer(Transport transport, Coding coding, const QString& identityFile = {});
    ~EndlessServer();
    EndlessServer(const EndlessServer&) = delete;
    EndlessServer& operator=(const EndlessServer&) = delete;

    // Empty once it listens; else why not.
    [[nodiscard]] QString error() const;
    // http(s)://127.0.0.1:port followed by path ("/x").
    [[nodiscard]] QString url(const QString& path) const;

    // Replies' bodies wait for this: a test can make its main thread busy first.
    void release();

    // Requests answered so far.
    [[nodiscard]] int requests() const;
    // Bytes of reply bodies handed to the connections so far (as coded on the wire).
    [[nodiscard]] qint64 sentBytes() const;
    // Whether a connection spoke HTTP/2.
    [[nodiscard]] bool spokeHttp2() const;

    // Its listener and connections, on their thread.
    class Worker;

private:
    std::unique_ptr<Worker> m_worker;
};

}  // namespace testsupport
