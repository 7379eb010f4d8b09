/*
 * Carries GET requests from the main thread to a worker object on its own thread and brings
 * results back. Control goes from get() by a queued call to start(), dispatch() and send(), then
 * through socket signals to readyRead() or lost(), and on to replyEnded() or fail(), which meet in
 * finish() and, back on the main thread, deliver(). Jobs, connections and the waiting list belong
 * to the worker thread and the pending completions to the main thread, so no lock is needed. A job
 * and its connection point at each other while bound, and both pointers must be cleared together.
 */
#include "platform/net/HttpGetClient.h"

#include "platform/foundation/Services.h"
#include "platform/net/HttpResponseParser.h"
#include "platform/net/RequestOperation.h"
#include "platform/net/ResponseCache.h"

#include <QBasicTimer>
#include <QNetworkReply>
#include <QSslSocket>
#include <QThread>
#include <QTimerEvent>

#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace platform {

namespace {

bool isSecure(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

int defaultPort(const QUrl& url)
{
    return isSecure(url) ? 443 : 80;
}

// Two URLs may share connections when their keys match. The host is lowercased and a missing port
// filled in, so an http URL without a port and one naming port 80 agree.
QString connectionKey(const QUrl& url)
{
    return (isSecure(url) ? QLatin1String("https://") : QLatin1String("http://")) + url.host().toLower() +
           QLatin1Char(':') + QString::number(url.port(defaultPort(url)));
}

// As Qt names a socket's failure to its replies.
QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

}  // namespace

class HttpGetClient::Worker final : public QObject {
public:
    Worker(HttpGetClient* client, ResponseCache* cache) : m_client(client), m_cache(cache) {}
    // Runs on the worker thread, where the sockets live. Each socket is disconnected first:
    // abort() can emit disconnected, and lost() would then change the vector this loop is walking.
    ~Worker() override
    {
        for (auto& connection : m_connections) {
            connection->socket->disconnect(this);
            connection->socket->abort();
            delete connection->socket;
        }
    }

    // The timer starts before dispatch(), so waiting for a free connection and connecting count as
    // time without progress. The job enters m_jobs first because dispatch() can end in fail(), and
    // finish() erases it from there.
    void start(Id id, Request request)
    {
        auto job = std::make_unique<Job>();
        job->id = id;
        job->url = request.url;
        job->request = std::move(request);
        if (job->request.timeoutMs > 0)
            job->timer.start(job->request.timeoutMs, Qt::CoarseTimer, this);
        Job* raw = job.get();
        m_jobs.emplace(id, std::move(job));
        dispatch(raw);
    }

    void cancel(Id id)
    {
        auto it = m_jobs.find(id);
        if (it == m_jobs.end())
            return;
        Job* job = it->second.get();
        // A connection in the middle of a reply cannot carry another one.
        if (job->connection)
            drop(job->connection);
        std::erase(m_waiting, job);
        m_jobs.erase(it);
        startWaiting();
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        // fail() erases the job from m_jobs and with it the element this loop stands on, so the
        // loop must be left at once.
        for (auto& [id, job] : m_jobs) {
            if (job->timer.timerId() == event->timerId()) {
                fail(job.get(), URLError::kTimedOut);
                return;
            }
        }
    }

private:
    struct Job;
    // One socket and the job it serves, null when idle. It is held by unique_ptr, so its address
    // stays put while the vector grows and the socket's lambdas can keep a raw pointer.
    struct Connection {
        QString key;
        std::optional<QSslConfiguration> sslConfiguration;
        QTcpSocket* socket = nullptr;
        Job* job = nullptr;
        bool ready = false;
        // Carried a reply already: a close before the next one's first byte is the
        // server ending an idle connection, and the request is sent again once.
        bool used = false;
    };
    // A request from start() to finish(), across redirects and a resend. m_jobs owns it;
    // connections and m_waiting hold bare pointers, which must be cleared before it is erased. The
    // parser is empty until the request is first sent.
    struct Job {
        Id id = 0;
        Request request;
        QUrl url;
        int redirects = 0;
        bool resent = false;
        Connection* connection = nullptr;
        std::optional<HttpResponseParser> parser;
        QBasicTimer timer;
        QList<QSslError> sslErrors;
        QList<QPair<QUrl, QByteArray>> cookies;
    };

    // Gives the job an idle connection with the same key, else a new one, else a place in
    // m_waiting. Redirects, resends and waiting jobs come through here again, so the job must not
    // be bound to a connection on entry.
    void dispatch(Job* job)
    {
        const QString key = connectionKey(job->url);
        const bool secure = isSecure(job->url);
        int open = 0;
        for (auto& connection : m_connections) {
            if (connection->key != key)
                continue;
            ++open;
            // TLS settings are fixed by the handshake, so an https connection is reused just for
            // requests with an equal configuration.
            if (!connection->job && connection->ready &&
                (!secure || connection->sslConfiguration == job->request.sslConfiguration)) {
                send(connection.get(), job);
                return;
            }
        }
        if (open >= kConnectionsPerHost) {
            m_waiting.push_back(job);
            return;
        }
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        raw->key = key;
        // Bound before the socket opens, so that connected() knows what to send and a cancel or
        // timeout during the connect finds the connection to drop.
        raw->job = job;
        job->connection = raw;
        m_connections.push_back(std::move(connection));
        if (secure) {
            auto* socket = new QSslSocket;
            raw->socket = socket;
            raw->sslConfiguration = job->request.sslConfiguration;
            if (raw->sslConfiguration)
                socket->setSslConfiguration(*raw->sslConfiguration);
            connect(socket, &QSslSocket::sslErrors, this, [raw](const QList<QSslError>& errors) {
                // Recorded for the error code only: TLS errors are never ignored.
                if (raw->job)
                    raw->job->sslErrors += errors;
            });
            connect(socket, &QSslSocket::encrypted, this, [this, raw] { connected(raw); });
        } else {
            raw->socket = new QTcpSocket;
            connect(raw->socket, &QTcpSocket::connected, this, [this, raw] { connected(raw); });
        }
        connect(raw->socket, &QTcpSocket::readyRead, this, [this, raw] { readyRead(raw); });
        connect(raw->socket, &QTcpSocket::errorOccurred, this,
                [this, raw](QAbstractSocket::SocketError error) { lost(raw, error); });
        connect(raw->socket, &QTcpSocket::disconnected, this,
                [this, raw] { lost(raw, QAbstractSocket::RemoteHostClosedError); });
        const quint16 port = quint16(job->url.port(defaultPort(job->url)));
        if (secure)
            static_cast<QSslSocket*>(raw->socket)->connectToHostEncrypted(job->url.host(), port);
        else
            raw->socket->connectToHost(job->url.host(), port);
    }

    void connected(Connection* connection)
    {
        connection->ready = true;
        connection->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (connection->job)
            send(connection, connection->job);
    }

    void send(Connection* connection, Job* job)
    {
        connection->job = job;
        job->connection = connection;
        job->parser.emplace(job->request.maximumLength);
        const QUrl& url = job->url;
        // The request line takes path and query only. A URL with no path but a query q=1 becomes
        // /?q=1, and one with neither becomes /.
        QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!target.startsWith('/'))
            target.prepend('/');
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        const int port = url.port(-1);
        if (port != -1 && port != defaultPort(url))
            host += ':' + QByteArray::number(port);
        QByteArray head;
        head.reserve(512);
        head += "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto& [field, value] : std::as_const(job->request.headers)) {
            // A line break would let a value write fields or requests of its own.
            if (field.contains('\r') || field.contains('\n') || value.contains('\r') || value.contains('\n')) {
                fail(job, URLError::kBadURL);
                return;
            }
            head += field + ": " + value + "\r\n";
        }
        head += "Connection: keep-alive\r\n\r\n";
        connection->socket->write(head);
    }

    void readyRead(Connection* connection)
    {
        const QByteArray bytes = connection->socket->readAll();
        Job* job = connection->job;
        if (!job || !job->parser) {
            // Nothing is due on an idle connection.
            drop(connection);
            return;
        }
        // Any bytes restart the full timeout: with 30000 ms a reply may take minutes as long as no
        // gap between pieces reaches 30 seconds. A job without a timeout has no active timer and
        // must not get one here.
        if (job->timer.isActive())
            job->timer.start(job->request.timeoutMs, Qt::CoarseTimer, this);
        job->parser->feed(bytes);
        if (job->parser->failed())
            fail(job, job->parser->errorCode());
        else if (job->parser->done())
            replyEnded(connection, job);
    }

    // Takes socket errors and plain closes; one close by the server can raise both signals. The
    // cases are tried in order: an idle connection is dropped, a reply completed by the last bytes
    // is delivered, an unanswered request may be resent, a body that runs to the close is ended,
    // and the rest fails.
    void lost(Connection* connection, QAbstractSocket::SocketError error)
    {
        Job* job = connection->job;
        if (!job) {
            drop(connection);
            return;
        }
        // What arrived with the close is part of the reply.
        if (job->parser && connection->socket->bytesAvailable() > 0) {
            job->parser->feed(connection->socket->readAll());
            if (job->parser->done()) {
                replyEnded(connection, job);
                return;
            }
        }
        const bool closed = error == QAbstractSocket::RemoteHostClosedError;
        // With no byte of a reply seen, sending the GET again cannot mix two replies. drop() comes
        // first, so the job is unbound and the dead connection no longer counts against the limit
        // for its host.
        if (closed && connection->used && !job->resent && (!job->parser || !job->parser->started())) {
            job->resent = true;
            drop(connection);
            dispatch(job);
            return;
        }
        if (closed && job->parser && job->parser->started()) {
            // The parser decides whether the close ended the body properly or cut it short; in the
            // second case it sets its own error code, which is preferred to the socket's below.
            connection->socket->disconnect(this);
            job->parser->closed();
            if (job->parser->done()) {
                replyEnded(connection, job);
                return;
            }
        }
        const int code = job->parser && job->parser->failed()
                             ? job->parser->errorCode()
                             : RequestOperation::urlErrorCode(replyError(error), job->sslErrors);
        fail(job, code);
    }

    void replyEnded(Connection* connection, Job* job)
    {
        // The parser belongs to the job, so this reference outlasts release(), which may free the
        // connection.
        const HttpResponseParser& parser = *job->parser;
        for (const QByteArray& cookie : parser.setCookies())
            job->cookies.append({job->url, cookie});
        Result result;
        result.response = {job->url, parser.statusCode(), parser.headers()};
        const QByteArray location =
            isRedirect(parser.statusCode()) ? result.response.headerValue("Location") : QByteArray();
        // Released before a redirect is followed, so the next hop may reuse this connection,
        // though jobs already waiting get the first turn.
        release(connection, parser.keepAlive() && connection->socket->state() == QAbstractSocket::ConnectedState);
        if (!location.isEmpty()) {
            redirect(job, location);
            return;
        }
        result.data = parser.body();
        finish(job, result);
    }

    void redirect(Job* job, const QByteArray& location)
    {
        const QUrl target = job->url.resolved(QUrl::fromEncoded(location));
        const QString scheme = target.scheme().toLower();
        // Counted before the comparison: the 50th redirect is followed, the 51st fails.
        if (++job->redirects > kMaximumRedirects)
            return fail(job, URLError::kHTTPTooManyRedirects);
        if (!target.isValid() || target.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return fail(job, URLError::kUnsupportedURL);
        // Never from a secure address to a plain one.
        if (isSecure(job->url) && !isSecure(target))
            return fail(job, URLError::kHTTPTooManyRedirects);
        // A plain request carries no TLS configuration: Qt's default then, peers checked.
        if (isSecure(target) && !job->request.sslConfiguration) {
            job->request.sslConfiguration = QSslConfiguration::defaultConfiguration();
            job->request.sslConfiguration->setPeerVerifyMode(QSslSocket::VerifyPeer);
        }
        // Changed only after the checks, so a refused redirect reports the URL, status and headers
        // of the reply that asked for it. Clearing the parser keeps those headers out of a later
        // failure to connect.
        job->url = target;
        job->parser.reset();
        dispatch(job);
    }

    // Takes the connection from its job: kept for the next request, or closed.
    void release(Connection* connection, bool reusable)
    {
        if (connection->job)
            connection->job->connection = nullptr;
        connection->job = nullptr;
        connection->used = true;
        if (!reusable)
            drop(connection);
        startWaiting();
    }

    // Closes and frees the connection but leaves its job alive and unbound. The socket goes by
    // deleteLater() because this can run inside one of its own signals; the Connection is freed at
    // once, so callers must not touch it afterwards.
    void drop(Connection* connection)
    {
        if (connection->job)
            connection->job->connection = nullptr;
        connection->socket->disconnect(this);
        connection->socket->abort();
        connection->socket->deleteLater();
        std::erase_if(m_connections, [connection](const auto& open) { return open.get() == connection; });
    }

    void startWaiting()
    {
        // dispatch() may put a job back into m_waiting, so the list is swapped out before it is
        // walked. With two jobs waiting for one host and one connection free, the first takes it
        // and the second queues again.
        std::deque<Job*> waiting;
        waiting.swap(m_waiting);
        for (Job* job : waiting)
            dispatch(job);
    }

    // Ends a job at any stage: waiting, connecting or reading. Its connection is dropped, not
    // kept, since the rest of a reply may still arrive on it. The job leaves m_waiting before
    // finish() frees it, and the other jobs get their turn last, when the freed place counts.
    void fail(Job* job, int code)
    {
        Result result;
        result.failure = code;
        result.response.url = job->url;
        if (job->parser && job->parser->hasHeaders()) {
            result.response.statusCode = job->parser->statusCode();
            result.response.headers = job->parser->headers();
        }
        result.sslErrors = job->sslErrors;
        if (job->connection)
            drop(job->connection);
        std::erase(m_waiting, job);
        finish(job, result);
        startWaiting();
    }

    // Stores and decodes a reply and hands the result to the main thread.
    void finish(Job* job, Result& result)
    {
        const Id id = job->id;
        result.cookies = std::move(job->cookies);
        if (!result.failure) {
            const Request& request = job->request;
            if (result.response.statusCode == 200 && !request.cacheUrl.isEmpty())
                m_cache->storeCachedResponseAside(request.cacheUrl, {result.response, result.data});
            if (request.serializer)
                result.object = request.serializer->responseObject(result.response, result.data, &result.decodingError);
        }
        // Frees the job, so nothing may use it from here on. With the client as context, Qt
        // discards the queued call if the client is destroyed first.
        m_jobs.erase(id);
        HttpGetClient* client = m_client;
        QMetaObject::invokeMethod(
            client, [client, id, result = std::move(result)]() mutable { client->deliver(id, result); },
            Qt::QueuedConnection);
    }

    HttpGetClient* m_client;
    ResponseCache* m_cache;
    std::map<Id, std::unique_ptr<Job>> m_jobs;
    std::vector<std::unique_ptr<Connection>> m_connections;
    // Requests waiting for a connection to their host.
    std::deque<Job*> m_waiting;
};

HttpGetClient::HttpGetClient() : m_thread(std::make_unique<QThread>())
{
    // Made first, so the cache outlives this client and its worker's stores.
    ResponseCache* cache = &ResponseCache::shared();
    m_thread->setObjectName(QStringLiteral("HttpGetClient"));
    m_worker = new Worker(this, cache);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

HttpGetClient::~HttpGetClient()
{
    // Sockets and timers must be destroyed on their own thread, and this waits until they are.
    // quit() has to come afterwards: without a running event loop the blocking call would never
    // return.
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

HttpGetClient& HttpGetClient::shared()
{
    return Services::get<HttpGetClient>();
}

// The completion is stored before the worker hears of the request, and the answer returns as a
// queued call, so deliver() cannot run inside get().
HttpGetClient::Id HttpGetClient::get(Request request, Completion completion)
{
    const Id id = m_next++;
    m_pending.emplace(id, std::move(completion));
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id, request = std::move(request)]() mutable { worker->start(id, std::move(request)); },
        Qt::QueuedConnection);
    return id;
}

void HttpGetClient::cancel(Id id)
{
    if (m_pending.erase(id) == 0)
        return;
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, id] { worker->cancel(id); }, Qt::QueuedConnection);
}

void HttpGetClient::deliver(Id id, Result& result)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Taken out of the map before it runs, since a completion may call get() or cancel() and
    // change m_pending.
    const Completion completion = std::move(it->second);
    m_pending.erase(it);
    completion(result);
}

}  // namespace platform
