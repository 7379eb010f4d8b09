#pragma once
// The request manager: turns URL texts and parameters into request operations
// through its request encoder, decodes their replies with its JSON decoder and
// runs them on its own operation queue. Subclasses adjust every request in
// HTTPRequestOperationWithRequest(). Destroying a manager cancels its requests.
// Main thread.

#include "platform/net/RequestOperation.h"
#include "platform/net/RequestSerializer.h"

#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {

class OperationQueue;

class RequestManager : public QObject {
    Q_OBJECT
public:
    using Success = RequestOperation::Success;
    using Failure = RequestOperation::Failure;
    using ConstructingBody = std::function<void(MultipartFormData& formData)>;

    explicit RequestManager(QObject* parent = nullptr);
    ~RequestManager() override;

    [[nodiscard]] HTTPRequestSerializer& requestSerializer() const { return *m_requestSerializer; }
    void setRequestSerializer(std::unique_ptr<HTTPRequestSerializer> serializer);
    [[nodiscard]] JSONResponseSerializer& responseSerializer() const { return *m_responseSerializer; }
    [[nodiscard]] OperationQueue* operationQueue() const { return m_queue; }

    // An operation for the request with the blocks, not yet queued. It belongs to
    // the manager until it is added to a queue.
    virtual RequestOperation* HTTPRequestOperationWithRequest(const URLRequest& request, Success success,
                                                              Failure failure);

    // Queued operations; the returned pointer stays valid until the operation
    // finished (hold it in a QPointer to keep it longer).
    RequestOperation* GET(const QString& urlString, const QVariantMap& parameters, Success success, Failure failure);
    RequestOperation* POST(const QString& urlString, const QVariantMap& parameters, Success success,
                           Failure failure);
    RequestOperation* POST(const QString& urlString, const QVariantMap& parameters, const ConstructingBody& block,
                           Success success, Failure failure);

    // The manager deletes itself (later) the next time its queue runs out of work,
    // for callers that fire a request and keep no client.
    void setDeletesWhenIdle(bool on);

    // Every request of the manager made from now on is sent at most once
    // (URLRequest::setSentAtMostOnce): for requests that move money. Their replies answer
    // one act and are never stored in the response cache.
    void setSendsRequestsAtMostOnce(bool on) { m_sendsAtMostOnce = on; }
    // Off: no reply of a request made from now on goes into the shared response cache,
    // for replies that hold only at the moment they are given (a right to play).
    void setStoresResponses(bool on) { m_storesResponses = on; }

protected:
    RequestOperation* enqueue(const URLRequest& request, Success success, Failure failure);

private:
    std::unique_ptr<HTTPRequestSerializer> m_requestSerializer;
    std::shared_ptr<JSONResponseSerializer> m_responseSerializer;
    OperationQueue* m_queue;
    bool m_deletesWhenIdle = false;
    bool m_sendsAtMostOnce = false;
    bool m_storesResponses = true;
};

}  // namespace platform
