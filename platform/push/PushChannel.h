#pragma once
// The device's end of the push service: it long-polls the push service for the
// payloads sent to this device's token and hands each to the application through the
// registrar, as the platform's push service would. A failed poll is retried after a
// pause. Owned by whoever started it (the application); stopping or destroying it
// drops the poll in flight. Main thread.

#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

class PushChannel final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollSeconds = 25;
    static constexpr int kRetrySeconds = 2;

    explicit PushChannel(QObject* parent = nullptr);
    ~PushChannel() override;

    // pushRoot: the push service's root ("http://host/v1/"); token: the raw device token.
    void start(const QString& pushRoot, const QByteArray& token);
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }
    // The address polled.
    [[nodiscard]] QUrl pollUrl() const { return m_url; }

signals:
    // A payload arrived (after it was handed to the registrar).
    void payloadDelivered(const QVariantMap& payload);

private:
    void poll();
    void finished(QNetworkReply* reply);

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    bool m_running = false;
};

}  // namespace platform
