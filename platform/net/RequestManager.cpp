/*
 * Turns URL texts and parameters into operations and runs them on a queue the manager owns. GET
 * and both POST forms encode through the request serializer and meet in enqueue(), which builds
 * the operation through the virtual HTTPRequestOperationWithRequest(), so an override there
 * reaches them all. The settings for sending once and for storing are read when an operation is
 * built; changing them leaves earlier operations as they were.
 */
#include "platform/net/RequestManager.h"

#include "platform/net/OperationQueue.h"

namespace platform {

RequestManager::RequestManager(QObject* parent)
    : QObject(parent), m_requestSerializer(std::make_unique<HTTPRequestSerializer>()),
      m_responseSerializer(std::make_shared<JSONResponseSerializer>()), m_queue(new OperationQueue(this))
{
    // Deletion is deferred because this runs inside a signal of the queue, which is itself a child
    // of the manager.
    connect(m_queue, &OperationQueue::idle, this, [this] {
        if (m_deletesWhenIdle)
            deleteLater();
    });
}

RequestManager::~RequestManager()
{
    // Operations not yet queued die with the manager; queued ones with the queue.
    m_queue->cancelAllOperations();
}

void RequestManager::setRequestSerializer(std::unique_ptr<HTTPRequestSerializer> serializer)
{
    // A null encoder is ignored, since requestSerializer() and the request methods dereference the
    // pointer unchecked.
    if (serializer)
        m_requestSerializer = std::move(serializer);
}

void RequestManager::setDeletesWhenIdle(bool on)
{
    m_deletesWhenIdle = on;
}

RequestOperation* RequestManager::HTTPRequestOperationWithRequest(const URLRequest& request, Success success,
                                                                  Failure failure)
{
    // Works on a copy, so the caller's request keeps its own setting.
    URLRequest sent = request;
    if (m_sendsAtMostOnce)
        sent.setSentAtMostOnce(true);
    auto* operation = new RequestOperation(std::move(sent), this);
    operation->setResponseSerializer(m_responseSerializer);
    operation->setCompletionBlocks(std::move(success), std::move(failure));
    // Either setting alone keeps the reply out of the cache; with neither, the operation's own
    // default stands.
    if (m_sendsAtMostOnce || !m_storesResponses)
        operation->setStoresResponse(false);
    return operation;
}

RequestOperation* RequestManager::enqueue(const URLRequest& request, Success success, Failure failure)
{
    RequestOperation* operation = HTTPRequestOperationWithRequest(request, std::move(success), std::move(failure));
    m_queue->addOperation(operation);
    return operation;
}

RequestOperation* RequestManager::GET(const QString& urlString, const QVariantMap& parameters, Success success,
                                      Failure failure)
{
    return enqueue(m_requestSerializer->requestWithMethod(QStringLiteral("GET"), urlString, parameters),
                   std::move(success), std::move(failure));
}

RequestOperation* RequestManager::POST(const QString& urlString, const QVariantMap& parameters, Success success,
                                       Failure failure)
{
    return enqueue(m_requestSerializer->requestWithMethod(QStringLiteral("POST"), urlString, parameters),
                   std::move(success), std::move(failure));
}

RequestOperation* RequestManager::POST(const QString& urlString, const QVariantMap& parameters,
                                       const ConstructingBody& block, Success success, Failure failure)
{
    return enqueue(
        m_requestSerializer->multipartFormRequestWithMethod(QStringLiteral("POST"), urlString, parameters, block),
        std::move(success), std::move(failure));
}

}  // namespace platform

#include "moc_RequestManager.cpp"
