/*
 * Chooses a place for a local socket and passes one URL over it from a second process to the
 * running one. serverPath inspects the candidate folders and yields a path, or an empty one, which
 * listen and sendToRunning both take as no hand-back. The listening side works from signals and
 * closes each connection after its answer; the sending side makes the same exchange with blocking
 * waits. Both ends compare the other process's user id with their own effective one before any of
 * the URL passes.
 */
#include "platform/application/UrlHandBack.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qint64 kMaximumLine = 64 * 1024;
const QString kSocketName = QStringLiteral("varn-video-client");

// Null when the descriptor is no connected local socket.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel fills in these credentials, so they do not depend on anything the other process
    // says.
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

bool isOwnPeer(qintptr descriptor)
{
    // An empty optional never equals a value, so a peer whose user cannot be read counts as a
    // foreign one.
    return peerUser(descriptor) == ::geteuid();
}

// Null when the folder can be trusted with the socket, else why not.
const char* distrust(const QString& path)
{
    // lstat describes the link itself; stat would follow it, and the link test below could never
    // match.
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? "missing" : "unreadable";
    if (S_ISLNK(info.st_mode))
        return "a link";
    if (!S_ISDIR(info.st_mode))
        return "not a folder";
    if (info.st_uid != ::geteuid())
        return "owned by another user";
    // Any single permission bit for group or others is enough to refuse: 0700 passes, 0750 does
    // not.
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        return "open to other users";
    return nullptr;
}

// Whether the socket at path is this user's and nobody listens at it any more: what a
// client that died leaves behind.
bool isAbandoned(const QByteArray& path)
{
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the closing zero, which the zeroed structure supplies; hence >=
    // and not >.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Non-blocking, so a listener with a full queue cannot hold up this start. It then gives an
    // error other than ECONNREFUSED and counts as alive.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return false;
    // errno is read here, before close can change it.
    const bool refused =
        ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(descriptor);
    return refused;
}

}  // namespace

UrlHandBack::UrlHandBack(QObject* parent)
    : QObject(parent)
{
}

UrlHandBack::~UrlHandBack() = default;

QString UrlHandBack::defaultServerPath()
{
    // An unset variable reads as empty, which serverPath takes as no runtime folder.
    return serverPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
}

QString UrlHandBack::serverPath(const QString& runtimeFolder, const QString& temporaryFolder)
{
    if (!runtimeFolder.isEmpty()) {
        const char* why = distrust(runtimeFolder);
        if (!why)
            return runtimeFolder + QLatin1Char('/') + kSocketName;
        qWarning("URL hand-back: the runtime folder %s is %s; a folder of the client's own is used instead",
                 qPrintable(runtimeFolder), why);
    }
    // The user id keeps users apart in a shared temporary folder: for user 1000 under /tmp the
    // folder is /tmp/varn-video-client-1000.
    const QString own = temporaryFolder + QLatin1Char('/') + kSocketName + QLatin1Char('-') + QString::number(::geteuid());
    // Made owner-only from its first moment; one that is already there is checked as it is.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        qWarning("URL hand-back: cannot make %s: %s; URLs are not handed between starts", qPrintable(own),
                 std::strerror(errno));
        return {};
    }
    // Runs for a folder just made as well as for one found there, since mkdir says nothing about
    // the owner or mode of an existing one.
    if (const char* why = distrust(own)) {
        qWarning("URL hand-back: %s is %s; URLs are not handed between starts", qPrintable(own), why);
        return {};
    }
    return own + QLatin1Char('/') + kSocketName;
}

bool UrlHandBack::isHandBackArgument(const QString& argument)
{
    // Most starts have none: the pattern is not even compiled for them.
    if (argument.isEmpty())
        return false;
    // The scheme needs 2 to 32 characters, so a single letter before the colon, as in C:\clip, is
    // no URL here. Being static, the pattern is compiled once.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]{1,31}:.+$"));
    return !argument.startsWith(QLatin1Char('-')) && pattern.match(argument).hasMatch()
        && !argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

bool UrlHandBack::listen(const QString& path, Handler handler)
{
    // The earlier server goes first, so that the same path can be bound again. Calling with an
    // empty path therefore just ends the listening.
    delete m_server;
    m_server = nullptr;
    if (path.isEmpty())
        return false;
    // Held by the unique_ptr until listening has succeeded, so that a failed server is deleted on
    // return and does not stay behind as a child of this object.
    auto server = std::make_unique<QLocalServer>(this);
    // No socket options: with them the server binds elsewhere and renames the socket
    // into place, which replaces a socket another client still listens at. The folder
    // keeps everyone else out.
    server->setSocketOptions(QLocalServer::NoOptions);
    bool listening = server->listen(path);
    if (!listening && server->serverError() == QAbstractSocket::AddressInUseError
        && isAbandoned(QFile::encodeName(path))) {
        // The socket's file outlives a process that died and makes binding fail although nobody
        // listens, so it has to go before the second try.
        QFile::remove(path);
        listening = server->listen(path);
    }
    if (!listening) {
        qWarning("URL hand-back: cannot listen at %s (%s); URLs handed to another start will not reach this one",
                 qPrintable(path), qPrintable(server->errorString()));
        return false;
    }
    // From here the server belongs to this object as its QObject parent.
    m_server = server.release();
    m_handler = std::move(handler);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            if (!isOwnPeer(socket->socketDescriptor())) {
                qWarning("URL hand-back: a connection from another user's process was closed unread");
                // The disconnected signal is not connected yet at this point, so the socket must
                // be deleted by hand.
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A line may arrive in pieces: without its end the handler waits for the next
                // readyRead, and gives up once more than 65536 bytes have come.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaximumLine)
                        socket->abort();
                    return;
                }
                const QString text = QString::fromUtf8(socket->readLine(kMaximumLine)).trimmed();
                const QUrl url(text, QUrl::StrictMode);
                // The handler is asked last, so it sees only valid URLs with a scheme; all else is
                // answered with 0, as is a missing handler.
                const bool taken = url.isValid() && !url.scheme().isEmpty() && m_handler && m_handler(url);
                socket->write(taken ? "1\n" : "0\n");
                socket->flush();
                // Closes only after the pending answer is written; the disconnected signal then
                // deletes the socket.
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

// An empty result means that no answer came, false that the client answered but did not take the
// URL. Each wait below gets the whole timeoutMs for itself.
std::optional<bool> UrlHandBack::sendToRunning(const QString& path, const QUrl& url, int timeoutMs)
{
    struct stat info{};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // This looks at the file, the check after connecting at the process behind it; both must be
    // this user's.
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
        qWarning("URL hand-back: %s is not this user's socket; the URL is not handed to it", qPrintable(path));
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    if (!isOwnPeer(socket.socketDescriptor())) {
        qWarning("URL hand-back: the process listening at %s is another user's; the URL is not handed to it",
                 qPrintable(path));
        socket.abort();
        return std::nullopt;
    }
    // The full encoding escapes line breaks inside the URL, so the added one is the only one and
    // marks the end.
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

#include "moc_UrlHandBack.cpp"
