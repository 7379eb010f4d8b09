#include "platform/push/PushChannel.h"

#include "platform/foundation/Clock.h"
#include "platform/push/PushRegistrar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

constexpr qint64 kMaximumReply = 1024 * 1024;

// The wait a busy or limiting service asks for ("Retry-After": seconds or an HTTP
// date), in milliseconds; 0 when it asks for none.
qint64 requestedWaitMs(const QNetworkReply& reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 429 && status != 503)
        return 0;
    const QByteArray value = reply.rawHeader("Retry-After").trimmed();
    bool isNumber = false;
    const qint64 seconds = value.toLongLong(&isNumber);
    // Anything beyond a day is past any ceiling; the bound keeps the product in range.
    if (isNumber)
        return std::clamp<qint64>(seconds, 0, 86400) * 1000;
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
    for (int i = 1; i < failures && wait < ceiling; ++i)
        wait *= 2;
    wait = std::min(wait, ceiling);
    const double at = std::clamp(spread, 0.0, 1.0);
    return wait / 2 + qint64(double(wait - wait / 2) * at);
}

PushChannel::PushChannel(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

PushChannel::~PushChannel()
{
    stop();
}

void PushChannel::start(const QString& pushRoot, const QByteArray& token)
{
    stop();
    QUrl url(pushRoot + QStringLiteral("devices/") + QString::fromLatin1(token.toHex()) + QStringLiteral("/notifications"));
    const QString scheme = url.scheme();
    if (token.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("wait"), QString::number(kPollSeconds * 1000));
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
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void PushChannel::poll()
{
    if (!m_running)
        return;
    QNetworkRequest request(m_url);
    request.setTransferTimeout((kPollSeconds + 10) * 1000);
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void PushChannel::finished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    const bool ok = reply->error() == QNetworkReply::NoError;
    const QJsonDocument document = QJsonDocument::fromJson(ok ? reply->read(kMaximumReply) : QByteArray());
    if (!ok || !document.isObject()) {
        retryLater(reply);
        return;
    }
    m_failures = 0;
    for (const QJsonValue& payload : document.object().value(QLatin1String("data")).toArray()) {
        if (!payload.isObject())
            continue;
        const QVariantMap map = payload.toObject().toVariantMap();
        PushRegistrar::shared().deliverRemoteNotification(map);
        emit payloadDelivered(map);
        if (!m_running)
            return;
    }
    poll();
}

void PushChannel::retryLater(QNetworkReply* reply)
{
    ++m_failures;
    const qint64 ceiling = qint64(kRetryCeilingSeconds) * 1000;
    const qint64 backOff = retryDelayMs(m_failures, QRandomGenerator::global()->generateDouble());
    // What the service asks for is kept, up to the ceiling.
    m_retryDelayMs = std::max(backOff, std::min(requestedWaitMs(*reply), ceiling));
    cancelRetry();
    m_retry = Clock::schedule(m_retryDelayMs, this, [this] {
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
