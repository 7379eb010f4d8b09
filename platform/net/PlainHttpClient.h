#pragma once
// A plain HTTP client for outside hosts (the sign-on services' web APIs): GET and form
// POST of absolute http(s) URLs over the process's network session (certificates
// validated), with none of the service's common request headers, answering the raw
// body. Each request answers exactly once on the main thread, unless it is cancelled
// (then never). Destroying the client cancels its requests. Owned by its caller; main
// thread.

#include "platform/net/Error.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>

class QNetworkReply;

namespace platform {

class PlainHttpClient final : public QObject {
    Q_OBJECT
public:
    // body: the reply's bytes (also for an HTTP failure); status: the HTTP status, 0
    // without a reply; error: null for a status from 200 to 299, else a URL-domain
    // error (kBadServerResponse with ErrorKey::kStatusCode for an HTTP failure).
    using Completion = std::function<void(const QByteArray& body, int status, const Error& error)>;
    using Form = QList<QPair<QString, QString>>;
    using Id = quint64;

    explicit PlainHttpClient(QObject* parent = nullptr);
    ~PlainHttpClient() override;

    // A URL that is not http or https answers kUnsupportedURL on the next turn.
    Id GET(const QUrl& url, Completion completion);
    // The form is sent as application/x-www-form-urlencoded, every value encoded.
    Id POST(const QUrl& url, const Form& form, Completion completion);
    void cancel(Id id);
    void cancelAll();
    [[nodiscard]] int pendingCount() const { return int(m_replies.size()); }
    // Seconds without a reply before a request fails with kTimedOut.
    void setTimeout(double seconds) { m_timeoutMs = int(seconds * 1000); }

    // The form encoding: key=value pairs joined by "&", both percent-encoded ("+" too).
    [[nodiscard]] static QByteArray encodeForm(const Form& form);
    // base followed by "?" and the encoded items.
    [[nodiscard]] static QUrl urlWithQuery(const QString& base, const Form& items);

private:
    Id send(const QUrl& url, const QByteArray& method, const QByteArray& body, Completion completion);
    void finish(Id id);

    struct Pending {
        QPointer<QNetworkReply> reply;
        Completion completion;
    };
    std::map<Id, Pending> m_replies;
    Id m_next = 1;
    int m_timeoutMs = 30000;
};

}  // namespace platform
