#pragma once
// The device's end of the push service: it long-polls the push service for the
// payloads sent to this device's token and hands each to the application through the
// registrar, as the platform's push service would. A failed poll is retried after a
// wait that doubles with each failure in a row, up to a ceiling, and starts over after
// a poll that succeeds. Polls go over the one road (RequestOperation): the session's
// trust, its connections, a reply counted as it arrives up to a limit, and a deadline
// of the poll's wait plus a margin. Owned by whoever started it (the application);
// stopping or destroying it drops the poll in flight and the retry it waits for. Main
// thread.

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace platform {

class OperationQueue;
class RequestOperation;
struct HTTPResponse;

class PushChannel final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollSeconds = 25;
    // How long a poll may take beyond the wait it asks for before it is given up.
    static constexpr int kPollMarginSeconds = 10;
    // The longest reply taken, in bytes.
    static constexpr qint64 kMaximumReplyLength = 1024 * 1024;
    // The wait before the first retry, and the most a wait grows to.
    static constexpr int kRetrySeconds = 2;
    static constexpr int kRetryCeilingSeconds = 300;

    // The wait in milliseconds after `failures` failed polls in a row (1 or more): the
    // doubled wait d, capped at the ceiling, taken between d / 2 and d at `spread` (0 to
    // 1), so that devices cut off together do not all come back at the same moment.
    [[nodiscard]] static qint64 retryDelayMs(int failures, double spread);

    explicit PushChannel(QObject* parent = nullptr);
    ~PushChannel() override;

    // pushRoot: the push service's root ("https://host/v1/"); token: the raw device token.
    void start(const QString& pushRoot, const QByteArray& token);
    // The wait each poll asks the service for and the margin it is given beyond it, in
    // milliseconds (kPollSeconds and kPollMarginSeconds by default); for the next start.
    void setPollTiming(int waitMs, int marginMs);
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }
    // The address polled.
    [[nodiscard]] QUrl pollUrl() const { return m_url; }
    // Failed polls since the last one that succeeded.
    [[nodiscard]] int failureCount() const { return m_failures; }
    // The wait (ms) before the retry now pending; 0 when none is.
    [[nodiscard]] qint64 pendingRetryDelayMs() const { return m_retry ? m_retryDelayMs : 0; }

signals:
    // A payload arrived (after it was handed to the registrar).
    void payloadDelivered(const QVariantMap& payload);

private:
    void poll();
    void delivered(const QJsonValue& reply);
    void retryLater(const HTTPResponse& response);
    void cancelRetry();

    OperationQueue* m_queue = nullptr;
    QPointer<RequestOperation> m_poll;
    QUrl m_url;
    int m_waitMs = kPollSeconds * 1000;
    int m_marginMs = kPollMarginSeconds * 1000;
    bool m_running = false;
    int m_failures = 0;
    quint64 m_retry = 0;  // the clock's handle of the pending retry
    qint64 m_retryDelayMs = 0;
};

}  // namespace platform
