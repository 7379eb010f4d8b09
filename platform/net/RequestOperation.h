#pragma once
// One request and its reply. Made by a RequestManager, run by an OperationQueue,
// which owns it and deletes it after it finished. Its blocks run on the main
// thread, never before start() returns, and at most one of them; a cancelled
// operation runs none. GET replies with status 200 are stored in the shared
// response cache, whatever their cache headers say. A reply longer than the
// operation's maximum ends in URLError::kDataLengthExceedsMaximum as soon as that is
// known, without keeping what arrived. Large replies are decoded on a worker thread and
// the cache stores replies on its own; the blocks of all operations still run in the
// order their replies ended. Plain GETs without a proxy go to the HttpGetClient, which
// also decodes and stores their replies off the main thread. Main thread.

#include "platform/net/Error.h"
#include "platform/net/HttpGetClient.h"
#include "platform/net/ResponseSerializer.h"
#include "platform/net/URLRequest.h"

#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QBasicTimer>

#include <functional>
#include <memory>

namespace platform {

class OperationQueue;

class RequestOperation final : public QObject {
    Q_OBJECT
public:
    using Success = std::function<void(RequestOperation* operation, const QJsonValue& responseObject)>;
    using Failure = std::function<void(RequestOperation* operation, const Error& error)>;

    static constexpr qint64 kDefaultMaximumResponseLength = 16LL * 1024 * 1024;
    // Replies from this many bytes on are decoded off the main thread: below it, decoding
    // here costs the main thread less than the round to a worker and back.
    static constexpr qint64 kDecodeOnWorkerLength = 4 * 1024;

    explicit RequestOperation(URLRequest request, QObject* parent = nullptr);
    ~RequestOperation() override;

    // The longest body accepted, in bytes; new operations start with the default.
    [[nodiscard]] static qint64 defaultMaximumResponseLength();
    static void setDefaultMaximumResponseLength(qint64 bytes);
    [[nodiscard]] qint64 maximumResponseLength() const { return m_maximumLength; }
    void setMaximumResponseLength(qint64 bytes) { m_maximumLength = bytes; }

    [[nodiscard]] const URLRequest& request() const { return m_request; }
    void setCompletionBlocks(Success success, Failure failure);
    void setResponseSerializer(std::shared_ptr<const JSONResponseSerializer> serializer);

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

    void startReachableLoad();
    void startNetworkLoad();
    // A plain GET goes to the HTTP client when it can serve it; false otherwise.
    bool startClientLoad();
    void onClientResult(HttpGetClient::Result& result);
    void onReadyRead();
    bool checkDeclaredLength();
    void failTooLong();
    void onReplyFinished();
    void endWithReply(QNetworkReply* reply);
    void onTimeout();
    void restartTimeout();
    void failLater(int code, const QString& description);
    // Decodes (here or on a worker) and completes in the order replies ended.
    // A stored reply (a GET's 200) goes to the response cache on the same worker.
    void complete(const HTTPResponse& response, const QByteArray& data, bool store);
    // Delivers a decoded reply once the replies that ended before it were delivered.
    void deliverInOrder(const HTTPResponse& response, const QByteArray& data, const QJsonValue& object,
                        const Error& error);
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
    std::shared_ptr<const JSONResponseSerializer> m_serializer;
    State m_state = State::Ready;
    bool m_cancelled = false;
    bool m_countedActivity = false;
    bool m_fromCache = false;
    // The queue that runs this operation, told first when it finished.
    OperationQueue* m_queue = nullptr;
    QPointer<QNetworkReply> m_reply;
    // The reply once it ended and its blocks ran, deleted with this operation.
    QPointer<QNetworkReply> m_endedReply;
    QList<QSslError> m_sslErrors;
    // The HTTP client's request, while it runs.
    QPointer<HttpGetClient> m_client;
    HttpGetClient::Id m_clientRequest = 0;
    QBasicTimer m_timer;
    int m_timeoutMs = 0;
    qint64 m_maximumLength;
    HTTPResponse m_response;
    QByteArray m_data;
    QJsonValue m_object = QJsonValue(QJsonValue::Undefined);
    Error m_error;
};

}  // namespace platform
