#include "tests/support/HostileServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace testsupport {

HostileServer::HostileServer()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++connections;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

HostileServer::~HostileServer() = default;

QString HostileServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

QByteArray HostileServer::field(const QByteArray& request, const QByteArray& name)
{
    const QList<QByteArray> lines = request.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray HostileServer::reply(int status, const QByteArray& body, const QByteArray& type,
                                const QList<QByteArray>& fields)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    if (!type.isEmpty())
        bytes += "Content-Type: " + type + "\r\n";
    for (const QByteArray& extra : fields)
        bytes += extra + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return bytes;
}

void HostileServer::read(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        const qsizetype length = field(head, "Content-Length").toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        requests.append(head);
        buffer.remove(0, end + 4 + length);
        answer(socket, replies.isEmpty() ? Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}
                                         : replies.takeFirst());
    }
}

void HostileServer::answer(QTcpSocket* socket, const Reply& reply)
{
    if (reply.silent)
        return;
    if (reply.pieceBytes <= 0) {
        socket->write(reply.bytes);
        if (reply.close)
            socket->disconnectFromHost();
        return;
    }
    // The pieces go out on a timer of the socket's own, which dies with it.
    socket->write(reply.bytes.left(reply.atOnce));
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(qMin(reply.atOnce, reply.bytes.size()));
    QPointer<QTcpSocket> guard(socket);
    connect(timer, &QTimer::timeout, socket, [guard, timer, sent, reply] {
        if (!guard)
            return;
        guard->write(reply.bytes.mid(*sent, reply.pieceBytes));
        *sent += reply.pieceBytes;
        if (*sent < reply.bytes.size())
            return;
        timer->stop();
        if (reply.close)
            guard->disconnectFromHost();
    });
    timer->start(reply.pieceMs);
}

}  // namespace testsupport
