#pragma once
// A plain HTTP client for outside hosts (the sign-on services' web APIs): GET and form
// POST of absolute http(s) URLs, with none of the service's common request headers,
// answering the raw body. Its requests go over the one road (RequestOperation), with
// its guards: certificates validated, redirects followed by its rules (a body never
// goes to another origin), the body counted as it arrives up to a limit, a time
// without progress and a time for the whole request. Each request answers exactly
// once on the main thread, never before the call returns, unless it is cancelled
// (then never). Destroying the client cancels its requests. Owned by its caller;
// main thread.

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

namespace platform {

class OperationQueue;
class RequestOperation;

class PlainHttpClient final : public QObject {
    Q_OBJECT
public:
    // body: the reply's bytes (also for an HTTP failure); status: the HTTP status, 0
    // without a reply; error: null for a status from 200 to 299, else a URL-domain
    // error (kBadServerResponse with ErrorKey::kStatusCode for an HTTP failure).
    using Completion = std::function<void(const QByteArray& body, int status, const Error& error)>;
    using Form = QList<QPair<QString, QString>>;
    using Id = quint64;

    // The longest reply taken (the services answer with a few hundred bytes of JSON).
    static constexpr qint64 kMaximumReplyLength = 1024 * 1024;

    explicit PlainHttpClient(QObject* parent = nullptr);
    ~PlainHttpClient() override;

    // A URL that is not http or https answers kUnsupportedURL.
    Id GET(const QUrl& url, Completion completion);
    // The form is sent as application/x-www-form-urlencoded, every value encoded.
    Id POST(const QUrl& url, const Form& form, Completion completion);
    void cancel(Id id);
    void cancelAll();
    [[nodiscard]] int pendingCount() const { return int(m_pending.size()); }
    // Seconds without progress before a request fails with kTimedOut (30 by default).
    void setTimeout(double seconds) { m_timeout = seconds; }
    // Seconds a request may take in all before it fails with kTimedOut (60 by default).
    void setDeadline(double seconds) { m_deadline = seconds; }

    // The form encoding: key=value pairs joined by "&", both percent-encoded ("+" too).
    [[nodiscard]] static QByteArray encodeForm(const Form& form);
    // base followed by "?" and the encoded items.
    [[nodiscard]] static QUrl urlWithQuery(const QString& base, const Form& items);

private:
    Id send(const QUrl& url, const QString& method, const QByteArray& body, Completion completion);
    void answer(Id id, const QByteArray& body, int status, const Error& error);

    struct Pending {
        QPointer<RequestOperation> operation;
        Completion completion;
    };
    OperationQueue* m_queue;
    std::map<Id, Pending> m_pending;
    Id m_next = 1;
    double m_timeout = 30.0;
    double m_deadline = 60.0;
};

}  // namespace platform
