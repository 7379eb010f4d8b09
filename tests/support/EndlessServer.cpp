#include "tests/support/EndlessServer.h"

#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace testsupport {

namespace {

constexpr qint64 kCap = 4LL * 1024 * 1024 * 1024;
// What is handed to a socket ahead of the peer: the server itself holds little.
constexpr qint64 kAhead = 256 * 1024;
constexpr int kPiece = 16384;

// HTTP/2 frame types and flags used here.
enum : quint8 { kData = 0, kHeaders = 1, kReset = 3, kSettings = 4, kPing = 6, kGoAway = 7, kWindowUpdate = 8 };
constexpr quint8 kAck = 0x1;
constexpr quint8 kEndHeaders = 0x4;
constexpr qint64 kDefaultWindow = 65535;
const QByteArray kPreface = QByteArrayLiteral("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");

QByteArray frame(quint8 type, quint8 flags, quint32 stream, const QByteArray& payload)
{
    QByteArray out;
    const qsizetype length = payload.size();
    out.append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    out.append(char(type)).append(char(flags));
    out.append(char(stream >> 24)).append(char(stream >> 16)).append(char(stream >> 8)).append(char(stream));
    return out + payload;
}

quint32 number(const QByteArray& bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// A gzip member that never ends: deflate's stored blocks of spaces.
QByteArray gzipHeader()
{
    return QByteArray::fromHex("1f8b0800000000000003");
}

QByteArray storedBlock()
{
    constexpr quint16 size = 65535;
    QByteArray block;
    block.append(char(0)).append(char(size & 0xff)).append(char(size >> 8));
    block.append(char(~size & 0xff)).append(char(quint16(~size) >> 8));
    return block + QByteArray(size, ' ');
}

}  // namespace

class EndlessServer::Worker final : public QTcpServer {
public:
    Worker(Transport transport, Coding coding)
        : m_transport(transport)
        , m_coding(coding)
        , m_body(coding == Coding::Gzip ? storedBlock() : QByteArray(kPiece * 4, ' '))
    {
    }

    Transport m_transport;
    Coding m_coding;
    QByteArray m_body;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QString m_error;
    std::atomic<int> m_requests{0};
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_http2{false};
    std::atomic<bool> m_released{false};
    // Its connections (Connection), on its thread.
    QList<QPointer<QObject>> m_connections;
    QThread m_thread;

protected:
    void incomingConnection(qintptr handle) override;
};

namespace {

// One connection: reads the request, then writes the reply until the client goes.
class Connection final : public QObject {
public:
    Connection(EndlessServer::Worker& worker, QTcpSocket* socket) : QObject(socket), m_worker(worker), m_socket(socket)
    {
        worker.m_connections.append(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
            connect(tls, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
            connect(tls, &QSslSocket::encrypted, this, [this, tls] {
                m_http2 = tls->sslConfiguration().nextNegotiatedProtocol() == "h2";
                if (m_http2) {
                    m_worker.m_http2 = true;
                    m_socket->write(frame(kSettings, 0, 0, {}));
                }
                read();
            });
        }
    }

    [[nodiscard]] qint64 pending() const
    {
        qint64 pending = m_socket->bytesToWrite();
        if (auto* tls = qobject_cast<QSslSocket*>(m_socket))
            pending += tls->encryptedBytesToWrite();
        return pending;
    }

    void read()
    {
        if (auto* tls = qobject_cast<QSslSocket*>(m_socket); tls && !tls->isEncrypted())
            return;
        m_in += m_socket->readAll();
        if (m_http2)
            readFrames();
        else if (!m_answering && m_in.contains("\r\n\r\n"))
            answerHttp1();
        pump();
    }

    void answerHttp1()
    {
        m_answering = true;
        ++m_worker.m_requests;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (m_worker.m_coding == EndlessServer::Coding::Gzip)
            head += "Content-Encoding: gzip\r\n";
        m_socket->write(head + "Connection: close\r\n\r\n");
        startBody();
    }

    void startBody()
    {
        if (m_worker.m_coding == EndlessServer::Coding::Gzip)
            m_out = gzipHeader();
    }

    void readFrames()
    {
        if (!m_prefaceRead) {
            if (m_in.size() < kPreface.size())
                return;
            m_in.remove(0, kPreface.size());
            m_prefaceRead = true;
        }
        while (m_in.size() >= 9) {
            const qsizetype length = number(m_in, 0, 3);
            if (m_in.size() < 9 + length)
                return;
            const quint8 type = quint8(m_in.at(3));
            const quint8 flags = quint8(m_in.at(4));
            const quint32 stream = number(m_in, 5, 4) & 0x7fffffff;
            const QByteArray payload = m_in.mid(9, length);
            m_in.remove(0, 9 + length);
            switch (type) {
            case kSettings:
                if (flags & kAck)
                    break;
                for (qsizetype at = 0; at + 6 <= payload.size(); at += 6) {
                    if (number(payload, at, 2) == 4) {
                        const qint64 initial = number(payload, at + 2, 4);
                        m_streamWindow += initial - m_initialWindow;
                        m_initialWindow = initial;
                    }
                }
                m_socket->write(frame(kSettings, kAck, 0, {}));
                break;
            case kWindowUpdate:
                if (stream == 0)
                    m_connectionWindow += number(payload, 0, 4) & 0x7fffffff;
                else if (stream == m_stream)
                    m_streamWindow += number(payload, 0, 4) & 0x7fffffff;
                break;
            case kHeaders:
                if (m_stream == 0) {
                    m_stream = stream;
                    m_streamWindow = m_initialWindow;
                    answerHttp2();
                }
                break;
            case kPing:
                if (!(flags & kAck))
                    m_socket->write(frame(kPing, kAck, 0, payload));
                break;
            case kReset:
            case kGoAway:
                m_done = true;
                m_socket->disconnectFromHost();
                return;
            default:
                break;
            }
        }
    }

    void answerHttp2()
    {
        ++m_worker.m_requests;
        // ":status: 200" from the static table, then content-type (and content-encoding)
        // as literals with an indexed name.
        QByteArray block = QByteArray::fromHex("88") + QByteArray::fromHex("0f10") + char(16) + "application/json";
        if (m_worker.m_coding == EndlessServer::Coding::Gzip)
            block += QByteArray::fromHex("0f0b") + char(4) + "gzip";
        m_socket->write(frame(kHeaders, kEndHeaders, m_stream, block));
        m_answering = true;
        startBody();
    }

    void pump()
    {
        if (!m_answering || m_done || !m_worker.m_released)
            return;
        while (pending() < kAhead && m_worker.m_sent < kCap) {
            if (m_out.isEmpty())
                m_out = m_worker.m_body;
            if (!m_http2) {
                m_worker.m_sent += m_out.size();
                m_socket->write(std::exchange(m_out, {}));
                continue;
            }
            const qint64 room = std::min({qint64(kPiece), m_connectionWindow, m_streamWindow});
            if (room <= 0)
                return;
            const QByteArray piece = m_out.left(room);
            m_out.remove(0, piece.size());
            m_connectionWindow -= piece.size();
            m_streamWindow -= piece.size();
            m_worker.m_sent += piece.size();
            m_socket->write(frame(kData, 0, m_stream, piece));
        }
        if (m_worker.m_sent >= kCap)
            m_socket->disconnectFromHost();
    }

private:
    EndlessServer::Worker& m_worker;
    QTcpSocket* m_socket;
    QByteArray m_in;
    QByteArray m_out;
    bool m_answering = false;
    bool m_done = false;
    bool m_http2 = false;
    bool m_prefaceRead = false;
    quint32 m_stream = 0;
    qint64 m_initialWindow = kDefaultWindow;
    qint64 m_connectionWindow = kDefaultWindow;
    qint64 m_streamWindow = kDefaultWindow;
};

}  // namespace

void EndlessServer::Worker::incomingConnection(qintptr handle)
{
    if (m_transport == Transport::Http) {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        new Connection(*this, socket);
        return;
    }
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(m_key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setAllowedNextProtocols(m_transport == Transport::Http2 ? QList<QByteArray>{"h2", "http/1.1"}
                                                                          : QList<QByteArray>{"http/1.1"});
    socket->setSslConfiguration(configuration);
    new Connection(*this, socket);
    socket->startServerEncryption();
}

EndlessServer::EndlessServer(Transport transport, Coding coding, const QString& identityFile)
    : m_worker(std::make_unique<Worker>(transport, coding))
{
    Worker& worker = *m_worker;
    if (transport != Transport::Http) {
        QFile file(identityFile);
        const QByteArray pem = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem);
        const qsizetype keyAt = pem.indexOf("-----BEGIN PRIVATE KEY-----");
        worker.m_key = QSslKey(keyAt < 0 ? QByteArray() : pem.mid(keyAt), QSsl::Ec);
        if (certificates.isEmpty() || worker.m_key.isNull()) {
            worker.m_error = QStringLiteral("no certificate and key in ") + identityFile;
            return;
        }
        worker.m_certificate = certificates.first();
    }
    worker.moveToThread(&worker.m_thread);
    worker.m_thread.start();
    QMetaObject::invokeMethod(
        &worker,
        [&worker] {
            if (!worker.listen(QHostAddress::LocalHost, 0))
                worker.m_error = worker.errorString();
        },
        Qt::BlockingQueuedConnection);
}

EndlessServer::~EndlessServer()
{
    Worker& worker = *m_worker;
    if (!worker.m_thread.isRunning())
        return;
    // Its connections are its children, and go on its own thread.
    QMetaObject::invokeMethod(
        &worker,
        [&worker] {
            worker.close();
            qDeleteAll(worker.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly));
            worker.moveToThread(nullptr);
        },
        Qt::BlockingQueuedConnection);
    worker.m_thread.quit();
    worker.m_thread.wait();
}

void EndlessServer::release()
{
    Worker& worker = *m_worker;
    worker.m_released = true;
    QMetaObject::invokeMethod(&worker, [&worker] {
        for (const QPointer<QObject>& connection : std::as_const(worker.m_connections)) {
            if (connection)
                static_cast<Connection*>(connection.data())->pump();
        }
    });
}

QString EndlessServer::error() const
{
    return m_worker->m_error;
}

QString EndlessServer::url(const QString& path) const
{
    const char* scheme = m_worker->m_transport == Transport::Http ? "http" : "https";
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(scheme)).arg(m_worker->serverPort()).arg(path);
}

int EndlessServer::requests() const
{
    return m_worker->m_requests;
}

qint64 EndlessServer::sentBytes() const
{
    return m_worker->m_sent;
}

bool EndlessServer::spokeHttp2() const
{
    return m_worker->m_http2;
}

}  // namespace testsupport
