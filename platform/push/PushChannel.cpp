#include "platform/push/PushChannel.h"

#include "platform/foundation/Clock.h"
#include "platform/push/PushRegistrar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace platform {

namespace {
constexpr qint64 kMaximumReply = 1024 * 1024;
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
        Clock::schedule(kRetrySeconds * 1000, this, [this] { poll(); });
        return;
    }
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

}  // namespace platform
