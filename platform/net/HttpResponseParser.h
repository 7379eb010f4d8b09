#pragma once
// Reads one HTTP/1.x reply from the bytes of a connection as they arrive: the status
// line, the header fields (repeated names joined as Qt joins them), and a body framed
// by Content-Length, by chunks or by the end of the connection. Interim 1xx replies
// are skipped. Whatever a server sends, it ends in done() or in failed() with a URL
// error code; nothing it sends makes it keep more than the header limit and the
// body's maximum. Owned by the HTTP client's worker; that thread.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace platform {

class HttpResponseParser final {
public:
    // The status line and header fields together, at most.
    static constexpr qsizetype kMaximumHeaderBytes = 64 * 1024;

    // maximumLength: the longest body accepted (negative for no limit).
    explicit HttpResponseParser(qint64 maximumLength = -1) : m_maximumLength(maximumLength) {}

    // Takes the next bytes; false once the reply is malformed or over the maximum.
    bool feed(const char* data, qsizetype size);
    bool feed(const QByteArray& data) { return feed(data.constData(), data.size()); }
    // The connection closed: ends a body framed by the close, else fails (truncated).
    void closed();

    [[nodiscard]] bool done() const { return m_state == State::Done; }
    [[nodiscard]] bool failed() const { return m_state == State::Failed; }
    // Whether any byte of the reply arrived.
    [[nodiscard]] bool started() const { return m_started; }
    // The URL error code of a failure.
    [[nodiscard]] int errorCode() const { return m_errorCode; }
    // Whether the status line and the header fields were read.
    [[nodiscard]] bool hasHeaders() const { return m_state >= State::Body; }
    [[nodiscard]] int statusCode() const { return m_status; }
    [[nodiscard]] const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    // Each Set-Cookie field on its own (the header list joins them).
    [[nodiscard]] const QList<QByteArray>& setCookies() const { return m_setCookies; }
    [[nodiscard]] const QByteArray& body() const { return m_body; }
    // Whether the connection may carry another request after this reply.
    [[nodiscard]] bool keepAlive() const { return m_keepAlive && !m_bodyUntilClose && m_rest.isEmpty(); }

private:
    enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done, Failed };

    bool fail(int code);
    // The next line (without CR LF) of m_rest from offset; false when incomplete.
    bool takeLine(QByteArray* line);
    bool readStatusLine(const QByteArray& line);
    bool readHeader(const QByteArray& line);
    bool headersEnded();
    bool appendBody(const char* data, qsizetype size);
    void finish();

    qint64 m_maximumLength;
    State m_state = State::StatusLine;
    int m_errorCode = 0;
    bool m_started = false;
    QByteArray m_rest;
    qsizetype m_headerBytes = 0;
    int m_status = 0;
    bool m_http10 = false;
    bool m_keepAlive = true;
    bool m_bodyUntilClose = false;
    qint64 m_remaining = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QList<QByteArray> m_setCookies;
    QByteArray m_body;
};

}  // namespace platform
