/*
 * Keeps a long poll going to the push service and passes on the payloads it brings. start() builds
 * the address and calls poll(); a good reply goes to delivered(), which polls again at once, and a
 * failure goes to retryLater(), which polls again when the clock fires. m_poll and m_retry hold
 * the request in flight and the pending timer, and stop() clears both.
 */
#include "platform/push/PushChannel.h"

#include "platform/foundation/Clock.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/RequestOperation.h"
#include "platform/push/PushRegistrar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// The wait a busy or limiting service asks for ("Retry-After": seconds or an HTTP
// date), in milliseconds; 0 when it asks for none.
qint64 requestedWaitMs(const HTTPResponse& response)
{
    if (response.statusCode != 429 && response.statusCode != 503)
        return 0;
    const QByteArray value = response.headerValue("Retry-After").trimmed();
    bool isNumber = false;
    const qint64 seconds = value.toLongLong(&isNumber);
    // Anything beyond a day is past any ceiling; the bound keeps the product in range.
    if (isNumber)
        return std::clamp<qint64>(seconds, 0, 86400) * 1000;
    // HTTP dates use English day and month names, hence the C locale. 'GMT' is matched as plain
    // text and sets no zone, so UTC is set afterwards; otherwise the time would count as local. A
    // date already past gives 0.
    QDateTime at =
        QLocale::c().toDateTime(QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!at.isValid())
        return 0;
    at.setTimeSpec(Qt::UTC);
    return std::max<qint64>(Clock::currentDateTime().msecsTo(at), 0);
}

}  // namespace

qint64 PushChannel::retryDelayMs(int failures, double spread)
{
    const qint64 ceiling = qint64(kRetryCeilingSeconds) * 1000;
    qint64 wait = qint64(kRetrySeconds) * 1000;
    // One failure gives 2 s, two give 4 s, eight give 256 s; the ninth reaches 512 s and is capped
    // at 300. Stopping at the ceiling also keeps the doubling from overflowing, however many
    // failures there are.
    for (int i = 1; i < failures && wait < ceiling; ++i)
        wait *= 2;
    wait = std::min(wait, ceiling);
    const double at = std::clamp(spread, 0.0, 1.0);
    // For a wait of 4000, spread 0 gives 2000, 0.5 gives 3000 and 1 gives 4000.
    return wait / 2 + qint64(double(wait - wait / 2) * at);
}

PushChannel::PushChannel(QObject* parent) : QObject(parent), m_queue(new OperationQueue(this)) {}

void PushChannel::setPollTiming(int waitMs, int marginMs)
{
    m_waitMs = std::max(waitMs, 0);
    // At least 1, so the poll's time limit stays above the wait asked for and is not zero when
    // that wait is 0.
    m_marginMs = std::max(marginMs, 1);
}

PushChannel::~PushChannel()
{
    stop();
}

void PushChannel::start(const QString& pushRoot, const QByteArray& token)
{
    stop();
    // The root has to end in a slash, as none is added. Token bytes 0a 1b give
    // "devices/0a1b/notifications".
    QUrl url(pushRoot + QStringLiteral("devices/") + QString::fromLatin1(token.toHex()) + QStringLiteral("/notifications"));
    const QString scheme = url.scheme();
    // A refusal is silent: isRunning() stays false and nothing is polled.
    if (token.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("wait"), QString::number(m_waitMs));
    url.setQuery(query);
    m_url = url;
    m_running = true;
    poll();
}

void PushChannel::stop()
{
    m_running = false;
    m_failures = 0;
    cancelRetry();
    // A cancelled poll calls nothing; its queue deletes it.
    if (RequestOperation* poll = std::exchange(m_poll, nullptr))
        poll->cancel();
}

void PushChannel::poll()
{
    if (!m_running)
        return;
    URLRequest request(m_url);
    // The service holds the poll for its wait: neither limit may end it before that.
    const double seconds = double(m_waitMs + m_marginMs) / 1000.0;
    request.setTimeoutInterval(seconds);
    request.setTimeoutIntervalForResource(seconds);
    auto* operation = new RequestOperation(request);
    operation->setMaximumResponseLength(kMaximumReplyLength);
    operation->setStoresResponse(false);
    operation->setShowsNetworkActivity(false);
    operation->setCompletionBlocks(
        [this](RequestOperation* done, const QJsonValue& reply) {
            // After stop() or a new start(), m_poll no longer points to this operation, so a late
            // answer is dropped.
            if (done != m_poll)
                return;
            // Cleared first, because delivered() may start the next poll, which sets m_poll anew.
            m_poll = nullptr;
            delivered(reply);
        },
        [this](RequestOperation* done, const Error&) {
            if (done != m_poll)
                return;
            m_poll = nullptr;
            retryLater(done->response());
        });
    // Set before the operation is queued, as both callbacks compare themselves with it.
    m_poll = operation;
    m_queue->addOperation(operation);
}

void PushChannel::delivered(const QJsonValue& reply)
{
    // Counted as a failure: polling again at once would loop without pause against a service that
    // answers nonsense immediately.
    if (!reply.isObject()) {
        retryLater(HTTPResponse());
        return;
    }
    m_failures = 0;
    for (const QJsonValue& payload : reply.toObject().value(QLatin1String("data")).toArray()) {
        if (!payload.isObject())
            continue;
        const QVariantMap map = payload.toObject().toVariantMap();
        PushRegistrar::shared().deliverRemoteNotification(map);
        emit payloadDelivered(map);
        // A receiver may have called stop(); the rest of the batch is then dropped.
        if (!m_running)
            return;
    }
    poll();
}

void PushChannel::retryLater(const HTTPResponse& response)
{
    ++m_failures;
    const qint64 ceiling = qint64(kRetryCeilingSeconds) * 1000;
    // After a third failure the back-off lies between 4 and 8 s; a service asking for 60 s gets
    // 60, one asking for an hour gets 300.
    const qint64 backOff = retryDelayMs(m_failures, QRandomGenerator::global()->generateDouble());
    // What the service asks for is kept, up to the ceiling.
    m_retryDelayMs = std::max(backOff, std::min(requestedWaitMs(response), ceiling));
    cancelRetry();
    m_retry = Clock::schedule(m_retryDelayMs, this, [this] {
        // The handle is spent once the timer fires; left set, it would still be reported as a
        // pending retry.
        m_retry = 0;
        poll();
    });
}

void PushChannel::cancelRetry()
{
    if (m_retry)
        Clock::cancel(std::exchange(m_retry, 0));
}

}  // namespace platform

#include "moc_PushChannel.cpp"
