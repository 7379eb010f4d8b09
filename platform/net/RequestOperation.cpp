#include "platform/net/RequestOperation.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/net/NetworkSession.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/ReachabilityManager.h"
#include "platform/net/ResponseCache.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QTimerEvent>

#include <map>
#include <utility>

namespace platform {

namespace {

Error urlError(int code, const QString& description, const QUrl& url)
{
    return Error(QString::fromLatin1(ErrorDomain::kURL), code, description,
                 {{QString::fromLatin1(ErrorKey::kFailingURL), url.toString()}});
}

QString describe(int code)
{
    switch (code) {
    case URLError::kTimedOut: return QStringLiteral("The request timed out.");
    case URLError::kUnsupportedURL: return QStringLiteral("unsupported URL");
    case URLError::kBadURL: return QStringLiteral("bad URL");
    case URLError::kCannotFindHost: return QStringLiteral("A server with the specified hostname could not be found.");
    case URLError::kCannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case URLError::kNetworkConnectionLost: return QStringLiteral("The network connection was lost.");
    case URLError::kResourceUnavailable: return QStringLiteral("resource unavailable");
    case URLError::kNotConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case URLError::kServerCertificateHasBadDate:
        return QStringLiteral("The certificate for this server is invalid (expired).");
    case URLError::kServerCertificateNotYetValid:
        return QStringLiteral("The certificate for this server is not yet valid.");
    case URLError::kServerCertificateUntrusted:
    case URLError::kServerCertificateHasUnknownRoot:
        return QStringLiteral("The certificate for this server is invalid.");
    case URLError::kSecureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    default: return QStringLiteral("The operation could not be completed.");
    }
}

bool isTransportError(QNetworkReply::NetworkError error)
{
    const int value = int(error);
    return (value > 0 && value < 200) || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

qint64 g_defaultMaximumLength = RequestOperation::kDefaultMaximumResponseLength;

// Hands completions to their blocks in the order their replies ended, also when a
// large reply is still being decoded on a worker. Every ticket taken is finished.
class CompletionOrder final {
public:
    static CompletionOrder& instance()
    {
        static CompletionOrder order;
        return order;
    }
    quint64 take() { return ++m_taken; }
    // Whether the ticket is the next one due; it then counts as delivered, and the
    // caller delivers at once and calls drain() afterwards. Saves keeping the delivery.
    bool takeTurn(quint64 ticket)
    {
        if (ticket != m_delivered + 1)
            return false;
        m_delivered = ticket;
        return true;
    }
    void finish(quint64 ticket, std::function<void()> deliver)
    {
        m_ready.emplace(ticket, std::move(deliver));
        drain();
    }
    // Delivers what waited for the tickets before it.
    void drain()
    {
        while (!m_ready.empty() && m_ready.begin()->first == m_delivered + 1) {
            std::function<void()> next = std::move(m_ready.begin()->second);
            m_ready.erase(m_ready.begin());
            ++m_delivered;
            next();
        }
    }

private:
    quint64 m_taken = 0;
    quint64 m_delivered = 0;
    std::map<quint64, std::function<void()>> m_ready;
};

// The network request for a header list, attributes set, URL to fill in. Requests of
// one encoder share their list: the headers are parsed into a request once, not per
// request. Main thread.
QNetworkRequest networkRequestWithHeaders(const QList<QPair<QByteArray, QByteArray>>& headers)
{
    static QList<QPair<QByteArray, QByteArray>> last;
    static QNetworkRequest prototype;
    static bool made = false;
    if (!made || headers != last) {
        QNetworkRequest request;
        for (const auto& [field, value] : headers)
            request.setRawHeader(field, value);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        prototype = request;
        last = headers;
        made = true;
    }
    return prototype;
}

// Whether the manager would reach the URL without a proxy (the same question it asks).
bool isDirect(QNetworkAccessManager& manager, const QUrl& url)
{
    QList<QNetworkProxy> proxies;
    if (QNetworkProxyFactory* factory = manager.proxyFactory())
        proxies = factory->queryProxy(QNetworkProxyQuery(url));
    else if (manager.proxy().type() != QNetworkProxy::DefaultProxy)
        proxies = {manager.proxy()};
    else
        proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

// The failure of a request at its transport, with the TLS errors met on the way (for
// the record only: they are never ignored).
Error transportError(int code, const QUrl& url, const QList<QSslError>& sslErrors)
{
    Error error = urlError(code, describe(code), url);
    if (!sslErrors.isEmpty()) {
        QStringList texts;
        for (const QSslError& ssl : sslErrors)
            texts << ssl.errorString();
        error.setValue(QStringLiteral("sslErrors"), texts);
    }
    return error;
}

// The decoder of operations not given one: it keeps no state, so all share it.
const std::shared_ptr<const JSONResponseSerializer>& defaultSerializer()
{
    static const std::shared_ptr<const JSONResponseSerializer> serializer =
        std::make_shared<JSONResponseSerializer>();
    return serializer;
}

}  // namespace

qint64 RequestOperation::defaultMaximumResponseLength()
{
    return g_defaultMaximumLength;
}

void RequestOperation::setDefaultMaximumResponseLength(qint64 bytes)
{
    g_defaultMaximumLength = bytes;
}

RequestOperation::RequestOperation(URLRequest request, QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_serializer(defaultSerializer()),
      m_maximumLength(g_defaultMaximumLength)
{
}

RequestOperation::~RequestOperation()
{
    releaseReply();
    releaseActivity();
    delete m_endedReply;
}

void RequestOperation::setCompletionBlocks(Success success, Failure failure)
{
    m_success = std::move(success);
    m_failure = std::move(failure);
}

void RequestOperation::setResponseSerializer(std::shared_ptr<const JSONResponseSerializer> serializer)
{
    if (serializer)
        m_serializer = std::move(serializer);
}

int RequestOperation::urlErrorCode(QNetworkReply::NetworkError error, const QList<QSslError>& sslErrors)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return URLError::kCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError: return URLError::kNetworkConnectionLost;
    case QNetworkReply::HostNotFoundError: return URLError::kCannotFindHost;
    case QNetworkReply::TimeoutError: return URLError::kTimedOut;
    case QNetworkReply::OperationCanceledError: return URLError::kNetworkConnectionLost;
    case QNetworkReply::SslHandshakeFailedError:
        for (const QSslError& ssl : sslErrors) {
            switch (ssl.error()) {
            case QSslError::CertificateExpired: return URLError::kServerCertificateHasBadDate;
            case QSslError::CertificateNotYetValid: return URLError::kServerCertificateNotYetValid;
            case QSslError::SelfSignedCertificate:
            case QSslError::SelfSignedCertificateInChain:
            case QSslError::UnableToGetLocalIssuerCertificate:
            case QSslError::UnableToGetIssuerCertificate:
            case QSslError::UnableToVerifyFirstCertificate:
            case QSslError::CertificateUntrusted:
            case QSslError::HostNameMismatch:
                return URLError::kServerCertificateUntrusted;
            default: break;
            }
        }
        return URLError::kSecureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        return URLError::kNotConnectedToInternet;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return -1007;
    case QNetworkReply::ProtocolUnknownError: return URLError::kUnsupportedURL;
    case QNetworkReply::ProtocolFailure: return -1017;
    default: break;
    }
    if (int(error) >= 101 && int(error) <= 199)
        return URLError::kCannotConnectToHost;
    return URLError::kBadServerResponse;
}

void RequestOperation::start()
{
    if (m_state != State::Ready)
        return;
    if (m_cancelled) {
        finish();
        return;
    }
    m_state = State::Executing;
    NetworkActivityIndicator::sharedManager().incrementActivityCount();
    m_countedActivity = true;

    const QUrl& url = m_request.url();
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        failLater(URLError::kUnsupportedURL, describe(URLError::kUnsupportedURL));
        return;
    }
    if (url.host().isEmpty()) {
        failLater(URLError::kBadURL, describe(URLError::kBadURL));
        return;
    }

    const CachePolicy policy = m_request.cachePolicy();
    if (policy == CachePolicy::ReturnCacheDataDontLoad || policy == CachePolicy::ReturnCacheDataElseLoad) {
        // The disk is read off the main thread; the answer comes back here.
        ResponseCache::shared().cachedResponseLater(url, this, [this, policy](std::optional<ResponseCache::Entry> entry) {
            if (m_cancelled || m_state != State::Executing)
                return;
            if (entry) {
                m_fromCache = true;
                complete(entry->response, entry->data, false);
            } else if (policy == CachePolicy::ReturnCacheDataDontLoad) {
                completeWithError(urlError(URLError::kResourceUnavailable, describe(URLError::kResourceUnavailable),
                                           m_request.url()));
            } else {
                startReachableLoad();
            }
        });
        return;
    }
    startReachableLoad();
}

void RequestOperation::startReachableLoad()
{
    if (!ReachabilityManager::sharedManager().isReachable()) {
        failLater(URLError::kNotConnectedToInternet, describe(URLError::kNotConnectedToInternet));
        return;
    }
    startNetworkLoad();
}

bool RequestOperation::startClientLoad()
{
    const QUrl& url = m_request.url();
    NetworkSession& session = NetworkSession::shared();
    QNetworkAccessManager& manager = session.accessManager();
    if (m_request.method().compare(QLatin1String("GET"), Qt::CaseInsensitive) != 0 ||
        !m_request.HTTPBody().isEmpty() || !url.userInfo().isEmpty() || !isDirect(manager, url))
        return false;
    HttpGetClient::Request request;
    request.url = url;
    request.headers = m_request.allHTTPHeaderFields();
    // The manager's cookies go along, as it would send them.
    const QList<QNetworkCookie> cookies = manager.cookieJar()->cookiesForUrl(url);
    if (!cookies.isEmpty() && !m_request.hasHTTPHeaderField("Cookie")) {
        QByteArray cookie;
        for (const QNetworkCookie& each : cookies)
            cookie += (cookie.isEmpty() ? "" : "; ") + each.toRawForm(QNetworkCookie::NameAndValueOnly);
        request.headers.append({QByteArrayLiteral("Cookie"), cookie});
    }
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.sslConfiguration = session.sslConfiguration();
    if (m_request.timeoutInterval() > 0)
        request.timeoutMs = int(qMin(m_request.timeoutInterval() * 1000.0, double(INT_MAX)));
    request.maximumLength = m_maximumLength;
    request.serializer = m_serializer;
    request.cacheUrl = url;
    m_client = &HttpGetClient::shared();
    m_clientRequest = m_client->get(std::move(request), [this](HttpGetClient::Result& result) { onClientResult(result); });
    return true;
}

void RequestOperation::onClientResult(HttpGetClient::Result& result)
{
    m_clientRequest = 0;
    if (m_cancelled || m_state != State::Executing)
        return;
    if (!result.cookies.isEmpty()) {
        QNetworkCookieJar* jar = NetworkSession::shared().accessManager().cookieJar();
        for (const auto& [url, cookie] : std::as_const(result.cookies))
            jar->setCookiesFromUrl(QNetworkCookie::parseCookies(cookie), url);
    }
    if (result.failure == URLError::kDataLengthExceedsMaximum) {
        failTooLong();
        return;
    }
    if (result.failure != 0) {
        m_response = result.response;
        completeWithError(transportError(result.failure, m_request.url(), result.sslErrors));
        return;
    }
    deliverInOrder(result.response, result.data, result.object, result.decodingError);
}

void RequestOperation::startNetworkLoad()
{
    if (startClientLoad())
        return;
    NetworkSession& session = NetworkSession::shared();
    QNetworkRequest request = networkRequestWithHeaders(m_request.allHTTPHeaderFields());
    request.setUrl(m_request.url());
    // Plain HTTP has no use for the trust set, and building it stats the CA file.
    const bool secure = m_request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (secure)
        request.setSslConfiguration(session.sslConfiguration());

    const QByteArray method = m_request.method().toUpper().toLatin1();
    QNetworkAccessManager& manager = session.accessManager();
    if (method == "GET")
        m_reply = manager.get(request);
    else if (method == "POST")
        m_reply = manager.post(request, m_request.HTTPBody());
    else if (method == "PUT")
        m_reply = manager.put(request, m_request.HTTPBody());
    else if (method == "HEAD")
        m_reply = manager.head(request);
    else
        m_reply = manager.sendCustomRequest(request, method, m_request.HTTPBody());

    connect(m_reply, &QNetworkReply::metaDataChanged, this, &RequestOperation::checkDeclaredLength);
    connect(m_reply, &QNetworkReply::readyRead, this, &RequestOperation::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &RequestOperation::onReplyFinished);
    if (secure) {
        connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
            // Recorded for the error code only: TLS errors are never ignored.
            m_sslErrors += errors;
        });
    }
    // Arriving data restarts the time-out in onReadyRead(); a body being sent does here.
    if (!m_request.HTTPBody().isEmpty())
        connect(m_reply, &QNetworkReply::uploadProgress, this, &RequestOperation::restartTimeout);
    if (m_request.timeoutInterval() > 0) {
        m_timeoutMs = int(qMin(m_request.timeoutInterval() * 1000.0, double(INT_MAX)));
        m_timer.start(m_timeoutMs, Qt::CoarseTimer, this);
    }
}

bool RequestOperation::checkDeclaredLength()
{
    if (!m_reply || m_maximumLength < 0)
        return true;
    bool known = false;
    const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && declared > m_maximumLength) {
        failTooLong();
        return false;
    }
    return true;
}

void RequestOperation::restartTimeout()
{
    if (m_timer.isActive())
        m_timer.start(m_timeoutMs, Qt::CoarseTimer, this);
}

void RequestOperation::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_timer.stop();
    onTimeout();
}

void RequestOperation::onReadyRead()
{
    if (!m_reply || m_state != State::Executing)
        return;
    restartTimeout();
    // The body stays in the reply until it ends (one copy, as a bare GET makes); only
    // its size is watched here.
    if (m_maximumLength >= 0 && m_reply->bytesAvailable() > m_maximumLength)
        failTooLong();
}

void RequestOperation::failTooLong()
{
    releaseReply();
    Error error = urlError(URLError::kDataLengthExceedsMaximum,
                           QStringLiteral("The requested resource exceeds the maximum size."), m_request.url());
    error.setValue(QString::fromLatin1(ErrorKey::kMaximumLength), m_maximumLength);
    completeWithError(error);
}

void RequestOperation::onTimeout()
{
    if (!m_reply || m_state != State::Executing)
        return;
    releaseReply();
    completeWithError(urlError(URLError::kTimedOut, describe(URLError::kTimedOut), m_request.url()));
}

void RequestOperation::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply || m_state != State::Executing)
        return;
    m_reply = nullptr;
    // A block run from here may drop this operation inside the reply's own signal: the
    // reply is then left to the event loop, else it goes with the operation (one
    // deferred deletion for both).
    const QPointer<RequestOperation> self(this);
    endWithReply(reply);
    if (self)
        m_endedReply = reply;
    else
        reply->deleteLater();
}

void RequestOperation::endWithReply(QNetworkReply* reply)
{
    m_timer.stop();
    const QNetworkReply::NetworkError networkError = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    HTTPResponse response;
    response.url = reply->url();
    response.statusCode = status.isValid() ? status.toInt() : 0;
    response.headers = reply->rawHeaderPairs();
    const QByteArray data = reply->readAll();
    if (m_maximumLength >= 0 && data.size() > m_maximumLength) {
        failTooLong();
        return;
    }

    if (networkError != QNetworkReply::NoError && (isTransportError(networkError) || response.statusCode == 0)) {
        m_response = response;
        completeWithError(transportError(urlErrorCode(networkError, m_sslErrors), m_request.url(), m_sslErrors));
        return;
    }

    const bool store =
        response.statusCode == 200 && m_request.method().compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0;
    complete(response, data, store);
}

void RequestOperation::failLater(int code, const QString& description)
{
    QMetaObject::invokeMethod(
        this, [this, code, description] { completeWithError(urlError(code, description, m_request.url())); },
        Qt::QueuedConnection);
}

void RequestOperation::complete(const HTTPResponse& response, const QByteArray& data, bool store)
{
    if (m_cancelled || m_state != State::Executing)
        return;
    if (data.size() < kDecodeOnWorkerLength) {
        // A small reply costs less to decode here than a round to a worker and back;
        // only its storing (and its cache key) goes aside, before any block can read it.
        Error error;
        const QJsonValue object = m_serializer->responseObject(response, data, &error);
        if (store)
            ResponseCache::shared().storeCachedResponseAside(m_request.url(), {response, data});
        deliverInOrder(response, data, object, error);
        return;
    }
    CompletionOrder& order = CompletionOrder::instance();
    const quint64 ticket = order.take();
    QPointer<RequestOperation> self(this);
    auto decode = [self, serializer = m_serializer, ticket, response, data] {
        Error error;
        QJsonValue object = serializer->responseObject(response, data, &error);
        Dispatch::mainAsync(nullptr, [self, ticket, response, data, object = std::move(object),
                                      error = std::move(error)]() mutable {
            CompletionOrder::instance().finish(
                ticket, [self, response = std::move(response), data = std::move(data), object = std::move(object),
                         error = std::move(error)] {
                    if (self)
                        self->deliver(response, data, object, error);
                });
        });
    };
    // A reply to keep is stored and decoded in one hand-off: the main thread neither
    // decodes it nor builds its cache key.
    if (store)
        ResponseCache::shared().storeCachedResponseAside(m_request.url(), {response, data}, std::move(decode));
    else
        Dispatch::globalAsync(std::move(decode));
}

void RequestOperation::deliverInOrder(const HTTPResponse& response, const QByteArray& data,
                                      const QJsonValue& object, const Error& error)
{
    CompletionOrder& order = CompletionOrder::instance();
    const quint64 ticket = order.take();
    if (order.takeTurn(ticket)) {
        // The blocks may delete this operation: nothing of it is touched afterwards.
        deliver(response, data, object, error);
        order.drain();
        return;
    }
    QPointer<RequestOperation> self(this);
    order.finish(ticket, [self, response, data, object, error] {
        if (self)
            self->deliver(response, data, object, error);
    });
}

void RequestOperation::deliver(const HTTPResponse& response, const QByteArray& data, const QJsonValue& object,
                               const Error& error)
{
    if (m_cancelled || m_state != State::Executing)
        return;
    m_response = response;
    m_data = data;
    m_object = object;
    if (!error.isNull()) {
        completeWithError(error);
        return;
    }
    // Blocks may cancel the queue or drop their owner; keep the call's own copy.
    const Success success = m_success;
    m_state = State::Finished;
    releaseActivity();
    QPointer<RequestOperation> self(this);
    if (success)
        success(this, m_object);
    if (self)
        announceFinished();
}

void RequestOperation::completeWithError(const Error& error)
{
    if (m_cancelled || m_state != State::Executing)
        return;
    m_error = error;
    const Failure failure = m_failure;
    m_state = State::Finished;
    releaseActivity();
    QPointer<RequestOperation> self(this);
    if (failure)
        failure(this, m_error);
    if (self)
        announceFinished();
}

void RequestOperation::cancel()
{
    if (m_state == State::Finished || m_cancelled)
        return;
    m_cancelled = true;
    m_timer.stop();
    releaseReply();
    if (m_state == State::Executing)
        finish();
}

void RequestOperation::finish()
{
    m_state = State::Finished;
    releaseActivity();
    announceFinished();
}

void RequestOperation::announceFinished()
{
    // The queue hears first, by a direct call: one connection less per request.
    if (OperationQueue* queue = std::exchange(m_queue, nullptr))
        queue->operationFinished(this);
    emit finished();
}

void RequestOperation::releaseActivity()
{
    if (!m_countedActivity)
        return;
    m_countedActivity = false;
    if (Services::has<NetworkActivityIndicator>())
        NetworkActivityIndicator::sharedManager().decrementActivityCount();
}

void RequestOperation::releaseReply()
{
    m_timer.stop();
    if (m_clientRequest != 0) {
        if (m_client)
            m_client->cancel(m_clientRequest);
        m_clientRequest = 0;
    }
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        // abort() emits finished at once: disconnect first.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

}  // namespace platform
