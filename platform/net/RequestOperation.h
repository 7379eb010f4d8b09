#pragma once
// One request and its reply. Made by a RequestManager, run by an OperationQueue,
// which owns it and deletes it after it finished. Its blocks run on the main
// thread, never before start() returns, and at most one of them; a cancelled
// operation runs none. GET replies with status 200 are stored in the shared
// response cache, whatever their cache headers say. Main thread.

#include "platform/net/Error.h"
#include "platform/net/ResponseSerializer.h"
#include "platform/net/URLRequest.h"

#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QTimer>

#include <functional>
#include <memory>

namespace platform {

class RequestOperation final : public QObject {
    Q_OBJECT
public:
    using Success = std::function<void(RequestOperation* operation, const QJsonValue& responseObject)>;
    using Failure = std::function<void(RequestOperation* operation, const Error& error)>;

    explicit RequestOperation(URLRequest request, QObject* parent = nullptr);
    ~RequestOperation() override;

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

private:
    enum class State { Ready, Executing, Finished };

    void startNetworkLoad();
    void onReplyFinished();
    void onTimeout();
    void failLater(int code, const QString& description);
    void complete(const HTTPResponse& response, const QByteArray& data);
    void completeWithError(const Error& error);
    void finish();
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
    QPointer<QNetworkReply> m_reply;
    QList<QSslError> m_sslErrors;
    QTimer m_timer;
    HTTPResponse m_response;
    QByteArray m_data;
    QJsonValue m_object = QJsonValue(QJsonValue::Undefined);
    Error m_error;
};

}  // namespace platform
