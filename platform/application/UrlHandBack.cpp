#include "platform/application/UrlHandBack.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>

#include <unistd.h>

namespace platform {

namespace {
constexpr qint64 kMaximumLine = 64 * 1024;
}

UrlHandBack::UrlHandBack(QObject* parent)
    : QObject(parent)
{
}

UrlHandBack::~UrlHandBack() = default;

QString UrlHandBack::defaultServerName()
{
    return QStringLiteral("varn-video-client-%1").arg(::getuid());
}

bool UrlHandBack::isHandBackArgument(const QString& argument)
{
    // Most starts have none: the pattern is not even compiled for them.
    if (argument.isEmpty())
        return false;
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]{1,31}:.+$"));
    return !argument.startsWith(QLatin1Char('-')) && pattern.match(argument).hasMatch()
        && !argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

bool UrlHandBack::listen(const QString& name, Handler handler)
{
    m_handler = std::move(handler);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaximumLine)
                        socket->abort();
                    return;
                }
                const QString text = QString::fromUtf8(socket->readLine(kMaximumLine)).trimmed();
                const QUrl url(text, QUrl::StrictMode);
                const bool taken = url.isValid() && !url.scheme().isEmpty() && m_handler && m_handler(url);
                socket->write(taken ? "1\n" : "0\n");
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

std::optional<bool> UrlHandBack::sendToRunning(const QString& name, const QUrl& url, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(url.toString(QUrl::FullyEncoded).toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
    }
    return socket.readLine().trimmed() == "1";
}

}  // namespace platform
