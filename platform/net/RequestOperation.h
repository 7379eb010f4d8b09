#pragma once
// One request and its reply, over the session's QNetworkAccessManager. Made by a
// RequestManager, run by an OperationQueue, which owns it and deletes it after it
// finished. Its blocks run on the main thread, never before start() returns, and at
// most one of them; a cancelled operation runs none.
//
// Every request asks for a compressed reply (the manager asks for gzip and
// decompresses). Qt's network thread reads no more than kReadBufferSize of a reply
// ahead of this one, so its limit bounds what a reply costs in memory also while the
// main thread is busy. Requests marked as sent at most once (URLRequest::isSentAtMostOnce)
// are never sent again by the network stack. The body is read as it arrives; more than the maximum (counted
// decompressed) ends the request with URLError::kDataLengthExceedsMaximum, keeping
// nothing. Redirects are followed here, at most kMaximumRedirects: never from https to
// http (kInsecureRedirect); a hop to another scheme, host or port carries only the
// general header fields (Accept, Accept-Language, User-Agent: no Cookie the caller
// set, none of its own fields) and never the request's body. A request fails with
// kTimedOut after its time without progress (the request's timeoutInterval, else the
// session's) or after its time for the whole request (the request's
// timeoutIntervalForResource, else the session's). A reply that is not
// HTTP as it should be (both a length and chunks declared) fails with
// kCannotParseResponse.
//
// Replies are decoded on a worker: the JSON decoder by default; a caller that wants
// the bytes as they came gives the plain HTTPResponseSerializer and reads
// responseData(). A GET reply with status 200 that decoded cleanly and that the
// admission (if set) accepts is stored in the shared response cache before the blocks
// run, unless the operation says it stores nothing. The blocks of all operations run in the order their replies
// ended. Main thread.

#include "platform/net/Error.h"
#include "platform/net/ResponseSerializer.h"
#include "platform/net/URLRequest.h"

#include <QBasicTimer>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>

#include <functional>
#include <memory>

class QSslConfiguration;

namespace platform {

class OperationQueue;

class RequestOperation final : public QObject {
    Q_OBJECT
public:
    using Success = std::function<void(RequestOperation* operation, const QJsonValue& responseObject)>;
    using Failure = std::function<void(RequestOperation* operation, const Error& error)>;
    // Whether a decoded reply may replace the stored one; called on a worker thread.
    using CacheAdmission = std::function<bool(const QJsonValue& responseObject)>;
    // Bytes of the body received so far, and the length the reply declared (-1 when it
    // declared none), both as they come over the wire (before any content coding is
    // undone). Main thread; the block may cancel the operation.
    using DownloadProgress = std::function<void(RequestOperation* operation, qint64 received, qint64 expected)>;

    static constexpr qint64 kDefaultMaximumResponseLength = 16LL * 1024 * 1024;
    static constexpr int kMaximumRedirects = 50;
    // Bytes of a reply Qt's network thread may hold that this thread has not read: a
    // loopback transfer runs as fast with it as with several times more. Qt 6.4 keeps
    // to it over HTTP/1.1 only, which NetworkSession asks for; listed in
    // docs/ARCHITECTURE.md ("What the code knows of Qt").
    static constexpr qint64 kReadBufferSize = 256 * 1024;

    explicit RequestOperation(URLRequest request, QObject* parent = nullptr);
    ~RequestOperation() override;

    // The longest body accepted, in bytes (decompressed; negative for none): new
    // operations take the session's (NetworkSession::Limits).
    [[nodiscard]] static qint64 defaultMaximumResponseLength();
    static void setDefaultMaximumResponseLength(qint64 bytes);
    [[nodiscard]] qint64 maximumResponseLength() const { return m_maximumLength; }
    void setMaximumResponseLength(qint64 bytes) { m_maximumLength = bytes; }

    [[nodiscard]] const URLRequest& request() const { return m_request; }
    void setCompletionBlocks(Success success, Failure failure);
    void setResponseSerializer(std::shared_ptr<const HTTPResponseSerializer> serializer);
    // Without one, every reply that decoded cleanly is stored.
    void setCacheAdmission(CacheAdmission admission) { m_admission = std::move(admission); }
    // Off: no reply of this operation goes into the shared response cache (on by default).
    void setStoresResponse(bool on) { m_storesResponse = on; }
    // Off: the operation is not counted by the network activity indicator (on by default),
    // for requests that run in the background (a long poll, pictures).
    void setShowsNetworkActivity(bool on) { m_showsActivity = on; }
    void setDownloadProgressBlock(DownloadProgress progress) { m_progress = std::move(progress); }
    // The body of the current reply as far as it arrived (still coded as it came); the
    // reply's status and header fields are in response() from the moment they arrive.
    [[nodiscard]] const QByteArray& arrivedData() const { return m_body; }

    [[nodiscard]] bool isExecuting() const { return m_state == State::Executing; }
    [[nodiscard]] bool isFinished() const { return m_state == State::Finished; }
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }

    // Starts loading; a second call does nothing.
    void start();
    // Stops the request; no block runs afterwards. Emits finished() when it was
    // running or waiting.
    void cancel();

    [[nodiscard]] const HTTPResponse& response() const { return m_response; }
    [[nodiscard]] const QByteArray& responseData() const { return m_data; }
    [[nodiscard]] const QJsonValue& responseObject() const { return m_object; }
    [[nodiscard]] const Error& error() const { return m_error; }
    [[nodiscard]] bool wasLoadedFromCache() const { return m_fromCache; }

    // The URL error code of a transport failure reported by Qt.
    [[nodiscard]] static int urlErrorCode(QNetworkReply::NetworkError error, const QList<QSslError>& sslErrors);

signals:
    // After the block ran, or after a cancel.
    void finished();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    friend class OperationQueue;
    enum class State { Ready, Executing, Finished };
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;
    // One request of the chain a redirect makes.
    struct Hop {
        QUrl url;
        QByteArray method;
        QByteArray body;
        HeaderList headers;
    };

    void startReachableLoad();
    void startNetworkLoad();
    void sendHop();
    void sendHopWith(const QSslConfiguration* configuration);
    void restartProgressTimer();
    void onMetaDataChanged();
    void onReadyRead();
    // Keeps what arrived; false (and the request ended) when it is too much.
    bool takeArrivedData(QNetworkReply* reply);
    // Tells the progress block; false when the block ended the operation.
    bool reportProgress(const QNetworkReply& reply);
    void onReplyFinished();
    void endHop(QNetworkReply* reply);
    void followRedirect(int status, const QByteArray& location);
    void failTooLong();
    void failTimedOut(bool wholeRequest);
    void failLater(int code, const QString& description);
    // Decodes on a worker (storing the reply first when asked) and completes in the
    // order replies ended.
    void complete(const HTTPResponse& response, const QByteArray& data, bool store);
    void deliver(const HTTPResponse& response, const QByteArray& data, const QJsonValue& object,
                 const Error& error);
    void completeWithError(const Error& error);
    void finish();
    void announceFinished();
    void releaseActivity();
    void releaseReply();

    URLRequest m_request;
    Success m_success;
    Failure m_failure;
    std::shared_ptr<const HTTPResponseSerializer> m_serializer;
    CacheAdmission m_admission;
    DownloadProgress m_progress;
    bool m_storesResponse = true;
    bool m_showsActivity = true;
    State m_state = State::Ready;
    bool m_cancelled = false;
    bool m_countedActivity = false;
    bool m_fromCache = false;
    // The queue that runs this operation, told first when it finished.
    OperationQueue* m_queue = nullptr;
    QPointer<QNetworkReply> m_reply;
    // The last reply that ended, deleted with this operation.
    QPointer<QNetworkReply> m_endedReply;
    QList<QSslError> m_sslErrors;
    Hop m_hop;
    int m_redirects = 0;
    // The current hop's reply announced a redirect: its body is not kept.
    bool m_redirecting = false;
    QByteArray m_body;
    QBasicTimer m_progressTimer;
    QBasicTimer m_resourceTimer;
    int m_progressMs = 0;
    qint64 m_maximumLength;
    HTTPResponse m_response;
    QByteArray m_data;
    QJsonValue m_object = QJsonValue(QJsonValue::Undefined);
    Error m_error;
};

}  // namespace platform
