#pragma once
// A loopback HTTP server for the replies the stand-in never sends: each request (its
// header block, and a body of the length it declares) is answered with the next
// scripted reply, written as it is, in timed pieces, or never. Records every request
// and counts connections. Lives on the main thread; tests spin the event loop
// (waitUntil) while it works.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace testsupport {

class HostileServer final : public QObject {
public:
    struct Reply {
        QByteArray bytes;
        // The connection is closed after the last byte (else kept for the next request).
        bool close = true;
        // When above 0: the bytes after the first `atOnce` go out this many at a time,
        // pieceMs apart.
        int pieceBytes = 0;
        int pieceMs = 0;
        qsizetype atOnce = 0;
        // Nothing is ever written; the connection stays open.
        bool silent = false;
    };

    HostileServer();
    ~HostileServer() override;

    [[nodiscard]] int port() const { return m_server.serverPort(); }
    // http://127.0.0.1:port followed by path ("/x").
    [[nodiscard]] QString url(const QString& path) const;

    // Replies given in order; an exhausted script answers 404 and closes.
    QList<Reply> replies;
    // Every request received: the request line and header fields, without the body.
    QList<QByteArray> requests;
    int connections = 0;

    // The value of a header field of a recorded request (names without regard to case).
    [[nodiscard]] static QByteArray field(const QByteArray& request, const QByteArray& name);
    // A complete reply: status line, Content-Type (when type is not empty), the extra
    // fields (each "Name: value"), Content-Length of the body, the body.
    [[nodiscard]] static QByteArray reply(int status, const QByteArray& body,
                                          const QByteArray& type = "application/json",
                                          const QList<QByteArray>& fields = {});

private:
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply);

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace testsupport
