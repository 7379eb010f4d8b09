/*
 * Carries one HTTP request to a success or a failure block, or to neither when it is cancelled.
 * start() settles bad URLs and cache policies, then the load goes hop by hop: sendHopWith() issues
 * a Qt request, its signals check and collect the reply, and endHop() fails, follows a redirect or
 * calls complete(). complete() decodes on a worker and comes back through CompletionOrder to
 * deliver(). m_state and m_cancelled are tested again after such waits, because the operation may
 * have ended meanwhile. One timer bounds the silence between bytes, another the whole load.
 */
#include "platform/net/RequestOperation.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/net/ContentCoding.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/net/NetworkSession.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/ReachabilityManager.h"
#include "platform/net/ResponseCache.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimerEvent>

#include <climits>
#include <cstring>
#include <map>
#include <utility>

namespace platform {

namespace {

// Callers pass the URL first asked for, also when a later hop of a redirect failed, so the error
// names the address the caller knows.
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
    case URLError::kHTTPTooManyRedirects: return QStringLiteral("too many HTTP redirects");
    case URLError::kResourceUnavailable: return QStringLiteral("resource unavailable");
    case URLError::kNotConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case URLError::kCannotParseResponse: return QStringLiteral("The server's reply is malformed and cannot be read.");
    case URLError::kInsecureRedirect:
        return QStringLiteral("A redirect from a secure address to an insecure one was refused.");
    case URLError::kServerCertificateHasBadDate:
        return QStringLiteral("The certificate for this server is invalid (expired).");
    case URLError::kServerCertificateNotYetValid:
        return QStringLiteral("The certificate for this server is not yet valid.");
    case URLError::kServerCertificateUntrusted:
    case URLError::kServerCertificateHasUnknownRoot:
        return QStringLiteral("The certificate for this server is invalid.");
    case URLError::kSecureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    // Codes without a text of their own end here, such as kBadServerResponse, which urlErrorCode()
    // gives for Qt errors it does not list.
    default: return QStringLiteral("The operation could not be completed.");
    }
}

bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers network errors from 1 to 99 and proxy errors from 101 to 199. A 404 arrives as
    // ContentNotFoundError, 203, so it is no transport error and its body is still decoded.
    // ContentReSendError, 205, is not matched here either; endHop() catches it by the missing HTTP
    // status.
    const int value = int(error);
    return (value > 0 && value < 200) || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isSecure(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

int defaultPort(const QUrl& url)
{
    // A missing port counts as the scheme's own, so that http without a port and http on port 80
    // of the same host are one origin to sameOrigin().
    return url.port(isSecure(url) ? 443 : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// The header fields that say nothing of who asks: all another server is told.
bool isGeneralField(const QByteArray& field)
{
    for (const char* general : {"Accept", "Accept-Language", "User-Agent"}) {
        if (field.compare(general, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The framing Qt 6.4 reads without complaint but a careful client does not: a length and
// chunks both declared, a length that is no single count, a transfer coding other than
// chunked. Listed in docs/ARCHITECTURE.md ("What the code knows of Qt").
bool hasSoundFraming(const QNetworkReply& reply)
{
    const QByteArray coding = reply.rawHeader("Transfer-Encoding").trimmed().toLower();
    const bool hasLength = reply.hasRawHeader("Content-Length");
    // The whole field must be the one word: "gzip, chunked" is refused, and so is plain "chunked"
    // when a length stands beside it.
    if (!coding.isEmpty())
        return !hasLength && coding == "chunked";
    if (!hasLength)
        return true;
    // Repeated fields arrive joined by commas; repeating the same count is allowed.
    const QList<QByteArray> lengths = reply.rawHeader("Content-Length").split(',');
    for (const QByteArray& length : lengths) {
        bool number = false;
        const qint64 value = length.trimmed().toLongLong(&number);
        // Counts are compared as text with the first one: "5, 5" passes, "5, 6" fails and so does
        // "5, 05". An empty or negative count fails as well.
        if (!number || value < 0 || length.trimmed() != lengths.first().trimmed())
            return false;
    }
    return true;
}

// A request body that can be read once. When a connection closes before its reply,
// Qt 6.4 sends the request again, reading the body anew; refused here, it fails the request
// with ContentReSendError instead. Read on Qt's thread through its own wrapper. Listed in
// docs/ARCHITECTURE.md ("What the code knows of Qt").
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data))
    {
        // Unbuffered, so that QIODevice keeps no bytes already handed out from which a second
        // reading could be served.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Claims random access because QNetworkAccessManager buffers a sequential body by default, and
    // such a copy could be read again whatever reset() answers here.
    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override { return m_data.size(); }
    bool reset() override { return false; }
    // Seeking to where the reading already stands is granted, since it rewinds nothing: after 10
    // bytes, seek(10) succeeds and seek(0) fails.
    bool seek(qint64 position) override { return position == m_read && QIODevice::seek(position); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_data.size() - m_read);
        if (count <= 0)
            return 0;
        std::memcpy(data, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

int milliseconds(double seconds)
{
    // Zero means no limit, and the callers then start no timer. 1.5 seconds give 1500; a value too
    // large for int is held at INT_MAX, because converting it unclamped would be undefined.
    return seconds > 0 ? int(qMin(seconds * 1000.0, double(INT_MAX))) : 0;
}

// Hands completions to their blocks in the order their replies ended, also while a
// reply is still being decoded on a worker. Every ticket taken is finished. A service
// of the container: a rebuilt container starts counting afresh, and a worker's result
// for the old one is dropped.
class CompletionOrder final : public QObject {
public:
    static CompletionOrder& shared() { return Services::get<CompletionOrder>(); }

    // Numbers start at 1, one above the initial m_delivered. A ticket left unfinished would hold
    // back those after it, so complete() finishes its ticket even when the operation was cancelled
    // or destroyed while decoding.
    quint64 take() { return ++m_taken; }
    void finish(quint64 ticket, std::function<void()> deliver)
    {
        // With tickets 1 and 2 taken, finish(2) only stores its block, as the next one due is 1.
        // finish(1) then runs block 1, which raises the count to 1, and the loop goes on to block
        // 2.
        m_ready.emplace(ticket, std::move(deliver));
        while (!m_ready.empty() && m_ready.begin()->first == m_delivered + 1) {
            std::function<void()> next = std::move(m_ready.begin()->second);
            m_ready.erase(m_ready.begin());
            // The entry is removed and counted before its block runs: a block that leads back into
            // finish() then finds the next ticket due, not this one again.
            ++m_delivered;
            next();
        }
    }

private:
    quint64 m_taken = 0;
    quint64 m_delivered = 0;
    std::map<quint64, std::function<void()>> m_ready;
};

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
    return NetworkSession::shared().limits().maximumResponseLength;
}

void RequestOperation::setDefaultMaximumResponseLength(qint64 bytes)
{
    // The other limits are read and written back unchanged. An operation copies the maximum in its
    // constructor, so a new value reaches operations built afterwards and not those already made.
    NetworkSession::Limits limits = NetworkSession::shared().limits();
    limits.maximumResponseLength = bytes;
    NetworkSession::shared().setLimits(limits);
}

RequestOperation::RequestOperation(URLRequest request, QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_serializer(defaultSerializer()),
      m_maximumLength(defaultMaximumResponseLength())
{
}

RequestOperation::~RequestOperation()
{
    // Dropping an operation in mid-flight aborts its reply and gives back its activity count, but
    // runs no completion block and emits no finished(). The ended reply was kept for this moment
    // and needs no deferred deletion of its own.
    releaseReply();
    releaseActivity();
    delete m_endedReply;
}

void RequestOperation::setCompletionBlocks(Success success, Failure failure)
{
    m_success = std::move(success);
    m_failure = std::move(failure);
}

void RequestOperation::setResponseSerializer(std::shared_ptr<const HTTPResponseSerializer> serializer)
{
    // Null is ignored, because complete() calls the serializer on a worker without testing it.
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
    // An abort by this operation is not seen here, as releaseReply() disconnects first; a
    // cancelled reply that still arrives was ended from elsewhere and counts as a lost connection.
    case QNetworkReply::OperationCanceledError: return URLError::kNetworkConnectionLost;
    // The connection closed before the reply and the request may not be sent again.
    case QNetworkReply::ContentReSendError:
        return URLError::kNetworkConnectionLost;
    case QNetworkReply::SslHandshakeFailedError:
        // The first error with a code of its own decides. A host name mismatch followed by an
        // expired certificate gives kServerCertificateUntrusted; errors not listed are passed
        // over, and if none is listed the general TLS failure below is returned.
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
    case QNetworkReply::TooManyRedirectsError: return URLError::kHTTPTooManyRedirects;
    case QNetworkReply::InsecureRedirectError: return URLError::kInsecureRedirect;
    case QNetworkReply::ProtocolUnknownError: return URLError::kUnsupportedURL;
    case QNetworkReply::ProtocolFailure: return URLError::kCannotParseResponse;
    default: break;
    }
    // The range of Qt's proxy errors: a proxy that refuses or cannot be found means the server was
    // not reached.
    if (int(error) >= 101 && int(error) <= 199)
        return URLError::kCannotConnectToHost;
    return URLError::kBadServerResponse;
}

void RequestOperation::start()
{
    // An operation runs once; starting it again while it executes or after it finished does
    // nothing.
    if (m_state != State::Ready)
        return;
    // cancel() before the start only sets the flag. The operation ends here instead, without
    // blocks, so that its queue still hears of the end and can go on.
    if (m_cancelled) {
        finish();
        return;
    }
    m_state = State::Executing;
    if (m_showsActivity) {
        // Counted before the checks below, so that their failures also pass through
        // releaseActivity(). The flag makes sure that one increment is matched by one decrement.
        NetworkActivityIndicator::sharedManager().incrementActivityCount();
        m_countedActivity = true;
    }

    // From here on a failure is posted with failLater(), so the failure block does not run before
    // start() has returned.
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
            // The operation may have been cancelled while the disk was read; cancel() has then
            // already announced the end.
            if (m_cancelled || m_state != State::Executing)
                return;
            if (entry) {
                m_fromCache = true;
                // A cached reply goes through the same decoding as one from the network, but is
                // not stored again.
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
    // Asked only when the network is really needed: a stored reply is served offline too, and
    // under ReturnCacheDataDontLoad a miss fails as unavailable rather than as offline.
    if (!ReachabilityManager::sharedManager().isReachable()) {
        failLater(URLError::kNotConnectedToInternet, describe(URLError::kNotConnectedToInternet));
        return;
    }
    startNetworkLoad();
}

void RequestOperation::startNetworkLoad()
{
    const NetworkSession::Limits& limits = NetworkSession::shared().limits();
    // The request's own value wins when it is above zero, else the session's limit applies. If
    // that is not positive either, the result is 0 and silence is not timed.
    m_progressMs = milliseconds(m_request.timeoutInterval() > 0 ? m_request.timeoutInterval()
                                                                : limits.timeoutIntervalForRequest);
    const double resource = m_request.timeoutIntervalForResource() > 0 ? m_request.timeoutIntervalForResource()
                                                                       : limits.timeoutIntervalForResource;
    // Started once for the load and left running across redirects, so a chain of quick hops cannot
    // stretch the total time.
    if (const int whole = milliseconds(resource); whole > 0)
        m_resourceTimer.start(whole, Qt::CoarseTimer, this);
    // The method is put in upper case because sendHopWith() and followRedirect() compare it
    // exactly. The hop is a copy that redirects may change while m_request keeps what was asked.
    m_hop = Hop{m_request.url(), m_request.method().toUpper().toLatin1(), m_request.HTTPBody(),
                m_request.allHTTPHeaderFields()};
    m_redirects = 0;
    sendHop();
}

void RequestOperation::sendHop()
{
    // Runs before the trust is asked for, so waiting for the TLS configuration counts as time
    // without progress too.
    restartProgressTimer();
    if (!isSecure(m_hop.url)) {
        // Plain HTTP has no use for the trust, and even an empty TLS configuration loads
        // the TLS library.
        sendHopWith(nullptr);
        return;
    }
    NetworkSession::shared().withTrust(this, [this](const QSslConfiguration& configuration) {
        // A timeout or a cancel during the wait has already ended the operation; sending now would
        // start a reply nobody handles.
        if (!m_cancelled && m_state == State::Executing)
            sendHopWith(&configuration);
    });
}

void RequestOperation::sendHopWith(const QSslConfiguration* configuration)
{
    NetworkSession& session = NetworkSession::shared();
    QNetworkRequest request = session.requestWithHeaders(m_hop.headers);
    request.setUrl(m_hop.url);
    if (configuration)
        request.setSslConfiguration(*configuration);

    QNetworkAccessManager& manager = session.accessManager();
    const QByteArray& method = m_hop.method;
    if (m_request.isSentAtMostOnce()) {
        // Also a request without a body carries one that cannot be read twice: that is
        // what stops Qt from sending it again.
        auto* body = new OneShotBody(m_hop.body);
        if (method == "POST")
            m_reply = manager.post(request, body);
        else if (method == "PUT")
            m_reply = manager.put(request, body);
        else
            m_reply = manager.sendCustomRequest(request, method, body);
        // Qt reads the body while the reply is in flight, so the device must live as long as the
        // reply and is freed with it.
        body->setParent(m_reply);
    } else if (method == "GET")
        m_reply = manager.get(request);
    else if (method == "POST")
        m_reply = manager.post(request, m_hop.body);
    else if (method == "PUT")
        m_reply = manager.put(request, m_hop.body);
    else if (method == "HEAD")
        m_reply = manager.head(request);
    else
        m_reply = manager.sendCustomRequest(request, method, m_hop.body);

    // Unbounded, Qt's thread takes a reply in as fast as it comes while this thread is
    // busy, whatever this operation's limit (kReadBufferSize).
    m_reply->setReadBufferSize(kReadBufferSize);
    // The state of the previous hop is cleared before any signal of the new reply can arrive.
    // Otherwise a redirect's flag would make takeArrivedData() throw away the final body.
    m_body.clear();
    m_redirecting = false;
    m_sslErrors.clear();
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &RequestOperation::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &RequestOperation::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &RequestOperation::onReplyFinished);
    if (configuration) {
        connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
            // Recorded for the error code only: TLS errors are never ignored.
            m_sslErrors += errors;
        });
    }
    // A long upload brings no reply bytes for a while; its progress has to keep the timer from
    // firing.
    if (!m_hop.body.isEmpty())
        connect(m_reply, &QNetworkReply::uploadProgress, this, &RequestOperation::restartProgressTimer);
}

void RequestOperation::restartProgressTimer()
{
    if (m_progressMs > 0)
        m_progressTimer.start(m_progressMs, Qt::CoarseTimer, this);
}

void RequestOperation::timerEvent(QTimerEvent* event)
{
    // Both timers are stopped by failTimedOut() through releaseReply(), as a basic timer would
    // otherwise fire again at the same interval.
    if (event->timerId() == m_progressTimer.timerId()) {
        failTimedOut(false);
        return;
    }
    if (event->timerId() == m_resourceTimer.timerId()) {
        failTimedOut(true);
        return;
    }
    QObject::timerEvent(event);
}

void RequestOperation::onMetaDataChanged()
{
    if (!m_reply || m_state != State::Executing)
        return;
    restartProgressTimer();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Decided from the headers, before the body is read. A redirect status without a Location
    // cannot be followed and is treated as an ordinary final reply.
    m_redirecting = isRedirectStatus(status) && m_reply->hasRawHeader("Location");
    // Only a reply that is not a redirect shows its headers early in m_response, so a progress
    // block does not see those of an intermediate hop.
    if (!m_redirecting) {
        m_response.url = m_reply->url();
        m_response.statusCode = status;
        m_response.headers = m_reply->rawHeaderPairs();
    }
    if (!hasSoundFraming(*m_reply)) {
        // Where the reply ends is in doubt (a smuggled reply may follow): neither it nor
        // its connection is used.
        releaseReply();
        NetworkSession::shared().dropConnections();
        completeWithError(
            urlError(URLError::kCannotParseResponse, describe(URLError::kCannotParseResponse), m_request.url()));
        return;
    }
    // A redirect's body is thrown away, so its length does not matter; a negative maximum means no
    // limit.
    if (m_redirecting || m_maximumLength < 0)
        return;
    bool known = false;
    // A declared length above the maximum fails before the body is taken in. A missing or
    // understated one is caught by the count in takeArrivedData().
    const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && declared > m_maximumLength)
        failTooLong();
}

void RequestOperation::onReadyRead()
{
    if (!m_reply || m_state != State::Executing)
        return;
    restartProgressTimer();
    const qsizetype before = m_body.size();
    // When takeArrivedData() returns false, the failure block has run and may have destroyed the
    // operation, so m_body must not be read then; the order of the two conditions ensures it.
    if (takeArrivedData(m_reply) && m_body.size() > before)
        reportProgress(*m_reply);
}

bool RequestOperation::reportProgress(const QNetworkReply& reply)
{
    if (m_redirecting || !m_progress)
        return true;
    bool known = false;
    const qint64 declared = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // A copy: the block may cancel this operation, and with it its blocks.
    const DownloadProgress progress = m_progress;
    // The total is -1 when no length was declared, as with a chunked reply. The result tells
    // endHop() whether the operation is still running after the block.
    progress(this, m_body.size(), known ? declared : -1);
    return !m_cancelled && m_state == State::Executing;
}

bool RequestOperation::takeArrivedData(QNetworkReply* reply)
{
    // Read as it arrives, so that what is held is what was counted.
    const QByteArray arrived = reply->readAll();
    // The bytes of a redirect are read, which empties the reply's buffer, but neither kept nor
    // counted.
    if (m_redirecting)
        return true;
    // Tested before appending, so m_body does not grow past the maximum. With a maximum of 100 and
    // 90 bytes held, 10 more are accepted and 11 fail.
    if (m_maximumLength >= 0 && m_body.size() + arrived.size() > m_maximumLength) {
        failTooLong();
        return false;
    }
    m_body += arrived;
    return true;
}

void RequestOperation::failTooLong()
{
    releaseReply();
    Error error = urlError(URLError::kDataLengthExceedsMaximum,
                           QStringLiteral("The requested resource exceeds the maximum size."), m_request.url());
    error.setValue(QString::fromLatin1(ErrorKey::kMaximumLength), m_maximumLength);
    completeWithError(error);
}

void RequestOperation::failTimedOut(bool wholeRequest)
{
    if (m_state != State::Executing || m_cancelled)
        return;
    releaseReply();
    Error error = urlError(URLError::kTimedOut,
                           wholeRequest ? QStringLiteral("The request took longer than it may take in all.")
                                        : describe(URLError::kTimedOut),
                           m_request.url());
    // Both limits fail with the same code; this value tells a stalled request ("progress") from
    // one that used up its whole time ("resource").
    error.setValue(QString::fromLatin1(ErrorKey::kTimeLimit),
                   wholeRequest ? QStringLiteral("resource") : QStringLiteral("progress"));
    completeWithError(error);
}

void RequestOperation::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply || m_state != State::Executing)
        return;
    // Cleared first: endHop() may send the next hop, which sets m_reply anew, and a block that
    // cancels the operation must not abort the reply being handled.
    m_reply = nullptr;
    reply->disconnect(this);
    // A failure block run from here may drop this operation inside the reply's own
    // signal: the reply is then left to the event loop, else it goes with the operation
    // (one deferred deletion for both).
    const QPointer<RequestOperation> self(this);
    endHop(reply);
    if (self) {
        if (m_endedReply)
            m_endedReply->deleteLater();
        m_endedReply = reply;
    } else {
        reply->deleteLater();
    }
}

void RequestOperation::endHop(QNetworkReply* reply)
{
    // The hop has ended, so silence is no longer measured; the timer for the whole request goes
    // on, as a redirect may follow.
    m_progressTimer.stop();
    const qsizetype before = m_body.size();
    // The last bytes may come without a readyRead of their own. They are taken before the error is
    // looked at, because an HTTP failure has a body worth keeping too.
    if (!takeArrivedData(reply))
        return;
    const QNetworkReply::NetworkError networkError = reply->error();
    // The final bytes are reported only if there were any and the reply ended without an error. If
    // the block cancelled the operation, nothing more is done.
    if (networkError == QNetworkReply::NoError && m_body.size() > before && !reportProgress(*reply))
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    HTTPResponse response;
    response.url = reply->url();
    response.statusCode = status.isValid() ? status.toInt() : 0;
    response.headers = reply->rawHeaderPairs();

    // An error with an HTTP status is normally left to the serializer, which gets the status and
    // the body. Without a status there was no reply to decode, whatever the error's number.
    if (networkError != QNetworkReply::NoError && (isTransportError(networkError) || response.statusCode == 0)) {
        m_response = response;
        completeWithError(transportError(urlErrorCode(networkError, m_sslErrors), m_request.url(), m_sslErrors));
        return;
    }
    if (m_redirecting) {
        followRedirect(response.statusCode, reply->rawHeader("Location"));
        return;
    }
    // The network part is over; decoding is not bounded by either timer.
    m_resourceTimer.stop();
    // Only a 200 to a GET is a candidate for the cache; complete() then stores it if it decodes
    // without error and the admission check, when there is one, accepts it.
    const bool store = m_storesResponse && response.statusCode == 200 && m_hop.method == "GET";
    complete(response, std::exchange(m_body, {}), store);
}

void RequestOperation::followRedirect(int status, const QByteArray& location)
{
    const QUrl from = m_hop.url;
    auto refuse = [this](int code, const QString& description) {
        m_resourceTimer.stop();
        completeWithError(urlError(code, description, m_request.url()));
    };
    // Raised before the comparison, so exactly kMaximumRedirects redirects are followed and the
    // next one is refused.
    if (++m_redirects > kMaximumRedirects) {
        refuse(URLError::kHTTPTooManyRedirects, describe(URLError::kHTTPTooManyRedirects));
        return;
    }
    // A relative Location is resolved against the hop that sent it, not against the first URL:
    // "/new" keeps the scheme and host of the current hop.
    const QUrl target = from.resolved(QUrl::fromEncoded(location.trimmed()));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        refuse(URLError::kUnsupportedURL, describe(URLError::kUnsupportedURL));
        return;
    }
    if (target.host().isEmpty()) {
        refuse(URLError::kBadURL, describe(URLError::kBadURL));
        return;
    }
    if (isSecure(from) && !isSecure(target)) {
        refuse(URLError::kInsecureRedirect, describe(URLError::kInsecureRedirect));
        return;
    }

    // Starts as a repeat of the current hop at the new place. Status 307 and 308 leave it so, and
    // so does a 301 or 302 to anything but a POST, which keeps method and body.
    Hop next{target, m_hop.method, m_hop.body, m_hop.headers};
    // As browsers do: a See Other is fetched, and so is a moved form.
    if ((status == 303 && next.method != "HEAD") || ((status == 301 || status == 302) && next.method == "POST")) {
        next.method = "GET";
        next.body.clear();
        next.headers.removeIf([](const QPair<QByteArray, QByteArray>& field) {
            return field.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    }
    // Tested after the method was settled, as that may have emptied the body. A POST answered by
    // 302 to another host goes on as a GET with the general headers alone; the same POST answered
    // by 307 still has its body and is refused.
    if (!sameOrigin(from, target)) {
        // A body may hold the passport or a token: it goes to no other server.
        if (!next.body.isEmpty()) {
            refuse(URLError::kInsecureRedirect,
                   QStringLiteral("A redirect that would send the request's body to another server was refused."));
            return;
        }
        next.headers.removeIf([](const QPair<QByteArray, QByteArray>& field) { return !isGeneralField(field.first); });
    }
    m_hop = std::move(next);
    sendHop();
}

void RequestOperation::failLater(int code, const QString& description)
{
    // Queued on the operation itself: if it is destroyed first the call is dropped, and if it is
    // cancelled first completeWithError() returns without running the block.
    QMetaObject::invokeMethod(
        this, [this, code, description] { completeWithError(urlError(code, description, m_request.url())); },
        Qt::QueuedConnection);
}

void RequestOperation::complete(const HTTPResponse& response, const QByteArray& data, bool store)
{
    if (m_cancelled || m_state != State::Executing)
        return;
    CompletionOrder& order = CompletionOrder::shared();
    // Taken when the reply ends, before decoding starts, so that a short reply decoded quickly
    // does not overtake a longer one that ended earlier.
    const quint64 ticket = order.take();
    // Read on the main thread only: the container may be rebuilt while a worker decodes.
    const QPointer<CompletionOrder> orderGuard(&order);
    const QPointer<RequestOperation> self(this);
    struct Decoded {
        QByteArray data;
        QJsonValue object = QJsonValue(QJsonValue::Undefined);
        Error error;
    };
    // Shared by the worker and the call back to the main thread. The worker's closures hold copies
    // instead of the operation, which may be destroyed while they run.
    auto decoded = std::make_shared<Decoded>();
    // The body's coding is undone here, within the maximum, then its JSON is read.
    auto decode = [decoded, serializer = m_serializer, response, data, maximum = m_maximumLength,
                   url = m_request.url()] {
        // The maximum is applied again to the decoded size, since a small compressed body can pass
        // the count on arrival and still unfold far beyond it.
        DecodedContent content = decodeContent(response.headerValue("Content-Encoding"), data, maximum);
        if (content.failure == DecodedContent::Failure::TooLong) {
            decoded->error = urlError(URLError::kDataLengthExceedsMaximum,
                                      QStringLiteral("The requested resource exceeds the maximum size."), url);
            decoded->error.setValue(QString::fromLatin1(ErrorKey::kMaximumLength), maximum);
            return;
        }
        if (content.failure == DecodedContent::Failure::Undecodable) {
            decoded->error = urlError(URLError::kCannotDecodeContentData,
                                      QStringLiteral("The server's reply is encoded in a way that cannot be undone."),
                                      url);
            return;
        }
        decoded->data = std::move(content.data);
        // The serializer may set an error and still leave data; deliver() makes both available to
        // the failure block.
        decoded->object = serializer->responseObject(response, decoded->data, &decoded->error);
    };
    // Both paths end here once decoding is done. If the container was rebuilt meanwhile, the order
    // object is gone and the result is dropped with its ticket.
    auto handBack = [decoded, orderGuard, self, ticket, response] {
        Dispatch::mainAsync(nullptr, [decoded, orderGuard, self, ticket, response] {
            if (!orderGuard)
                return;
            orderGuard->finish(ticket, [decoded, self, response] {
                // Tested inside the ordered block, so that the ticket is used up even if the
                // operation no longer exists.
                if (self)
                    self->deliver(response, decoded->data, decoded->object, decoded->error);
            });
        });
    };
    if (!store) {
        Dispatch::globalAsync([decode, handBack] {
            decode();
            handBack();
        });
        return;
    }
    // Only a reply read as usable replaces the stored one; it is in memory before any
    // block can ask for it. It is stored decoded.
    ResponseCache::shared().storeCachedResponseIf(
        m_request.url(),
        [decode, decoded, response, admission = m_admission]() -> std::optional<ResponseCache::Entry> {
            decode();
            // The admission check sees the decoded JSON and can turn down a reply that parsed
            // well. Refusing leaves the decoded result as it is; only the storing is given up.
            if (!decoded->error.isNull() || (admission && !admission(decoded->object)))
                return std::nullopt;
            HTTPResponse stored = response;
            // The stored data is already decoded. With the field left in place, a later read from
            // the cache would pass through complete() and be decoded a second time.
            stored.headers.removeIf([](const QPair<QByteArray, QByteArray>& field) {
                return field.first.compare("Content-Encoding", Qt::CaseInsensitive) == 0;
            });
            return ResponseCache::Entry{stored, decoded->data};
        },
        handBack);
}

void RequestOperation::deliver(const HTTPResponse& response, const QByteArray& data, const QJsonValue& object,
                               const Error& error)
{
    // A cancel while the worker was decoding ends here; the result is dropped without running a
    // block.
    if (m_cancelled || m_state != State::Executing)
        return;
    // Set before the error is looked at, so that a failure block can read the response and its
    // body from the operation.
    m_response = response;
    m_data = data;
    m_object = object;
    if (!error.isNull()) {
        completeWithError(error);
        return;
    }
    // Blocks may cancel the queue or drop their owner; keep the call's own copy.
    const Success success = m_success;
    // Finished before the block runs, so a cancel() from inside it does nothing and the end is not
    // announced twice.
    m_state = State::Finished;
    releaseActivity();
    QPointer<RequestOperation> self(this);
    if (success)
        success(this, m_object);
    // The block may have destroyed the operation, so no member may be touched until the pointer
    // has been tested.
    if (self)
        announceFinished();
}

void RequestOperation::completeWithError(const Error& error)
{
    // The first end counts: a failure that arrives after a cancel or after another result is
    // ignored.
    if (m_cancelled || m_state != State::Executing)
        return;
    // Both timers are stopped before the block, which may run an event loop of its own in which
    // they could still fire.
    m_progressTimer.stop();
    m_resourceTimer.stop();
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
    // Cancelling twice or after the end is harmless. A request under way ends at once and
    // announces it; one not yet started keeps only the flag and ends when start() is called.
    if (m_state == State::Finished || m_cancelled)
        return;
    m_cancelled = true;
    releaseReply();
    if (m_state == State::Executing)
        finish();
}

void RequestOperation::finish()
{
    // The end of a cancelled operation: neither the success nor the failure block runs, but the
    // queue and finished() are still told.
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
    // The indicator may already be gone when the container is taken down before its operations;
    // asking first avoids fetching a service that is not there.
    if (Services::has<NetworkActivityIndicator>())
        NetworkActivityIndicator::sharedManager().decrementActivityCount();
}

void RequestOperation::releaseReply()
{
    m_progressTimer.stop();
    m_resourceTimer.stop();
    // Without a reply, as when waiting for the trust, only the timers are stopped. Deletion is
    // deferred because this may be called from one of the reply's own signals.
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        // abort() emits finished at once: disconnect first.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

}  // namespace platform

#include "moc_RequestOperation.cpp"
