/*
 * Sends GET and form POST requests and gives each caller's completion the body bytes, the status
 * and the error. send() files a new operation with its completion in m_pending under a fresh id,
 * then queues it; both of the operation's blocks lead to answer(), which takes the entry out.
 * cancel() removes the entry too, so a completion runs at most once and not after a cancel.
 */
#include "platform/net/PlainHttpClient.h"

#include "platform/net/OperationQueue.h"
#include "platform/net/RequestOperation.h"
#include "platform/net/ResponseSerializer.h"
#include "platform/net/URLRequest.h"

#include <memory>

namespace platform {

namespace {

// The decoder of the client's replies: the bytes as they came. It keeps no state.
const std::shared_ptr<const HTTPResponseSerializer>& plainSerializer()
{
    static const std::shared_ptr<const HTTPResponseSerializer> serializer = std::make_shared<HTTPResponseSerializer>();
    return serializer;
}

}  // namespace

PlainHttpClient::PlainHttpClient(QObject* parent) : QObject(parent), m_queue(new OperationQueue(this)) {}

PlainHttpClient::~PlainHttpClient()
{
    // Drops the pending completions uncalled while the queue still exists; as a child object, it
    // goes later, in the QObject destructor.
    cancelAll();
}

QByteArray PlainHttpClient::encodeForm(const Form& form)
{
    QByteArray body;
    for (const auto& [key, value] : form) {
        // The pairs a, "1 2" and b, "x&y" give a=1%202&b=x%26y: separators inside a value are
        // escaped, so they cannot split it.
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QUrl PlainHttpClient::urlWithQuery(const QString& base, const Form& items)
{
    // The base must not have a query of its own, as the question mark is added regardless, even
    // for no items. Strict mode yields an invalid URL for a malformed base instead of repairing
    // it.
    return QUrl(base + QLatin1Char('?') + QString::fromLatin1(encodeForm(items)), QUrl::StrictMode);
}

PlainHttpClient::Id PlainHttpClient::GET(const QUrl& url, Completion completion)
{
    return send(url, QStringLiteral("GET"), {}, std::move(completion));
}

PlainHttpClient::Id PlainHttpClient::POST(const QUrl& url, const Form& form, Completion completion)
{
    return send(url, QStringLiteral("POST"), encodeForm(form), std::move(completion));
}

PlainHttpClient::Id PlainHttpClient::send(const QUrl& url, const QString& method, const QByteArray& body,
                                          Completion completion)
{
    const Id id = m_next++;
    URLRequest request(url, method);
    // For any other method the body argument is ignored.
    if (method == QLatin1String("POST")) {
        request.setValue(QByteArrayLiteral("application/x-www-form-urlencoded"), QByteArrayLiteral("Content-Type"));
        request.setHTTPBody(body);
    }
    request.setTimeoutInterval(m_timeout);
    request.setTimeoutIntervalForResource(m_deadline);

    auto* operation = new RequestOperation(request);
    operation->setResponseSerializer(plainSerializer());
    operation->setMaximumResponseLength(kMaximumReplyLength);
    operation->setStoresResponse(false);
    operation->setShowsNetworkActivity(false);
    operation->setCompletionBlocks(
        [this, id](RequestOperation* done, const QJsonValue&) {
            answer(id, done->responseData(), done->response().statusCode, Error());
        },
        [this, id](RequestOperation* done, const Error& error) {
            answer(id, done->responseData(), done->response().statusCode, error);
        });
    // Filed before the operation is queued: it may start at once, and answer() drops a reply whose
    // id it cannot find.
    m_pending[id] = Pending{operation, std::move(completion)};
    m_queue->addOperation(operation);
    return id;
}

void PlainHttpClient::answer(Id id, const QByteArray& body, int status, const Error& error)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Moved out and erased before the call, so the completion may itself send or cancel here
    // without disturbing the iterator.
    Completion done = std::move(it->second.completion);
    m_pending.erase(it);
    if (done)
        done(body, status, error);
}

void PlainHttpClient::cancel(Id id)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Copied because the erase destroys the entry; null when the operation is already deleted.
    QPointer<RequestOperation> operation = it->second.operation;
    m_pending.erase(it);
    // The queue deletes it once it has ended; a cancelled operation calls nothing.
    if (operation)
        operation->cancel();
}

void PlainHttpClient::cancelAll()
{
    // Starts from begin() each time, because cancel() erases the entry it is given.
    while (!m_pending.empty())
        cancel(m_pending.begin()->first);
}

}  // namespace platform

#include "moc_PlainHttpClient.cpp"
