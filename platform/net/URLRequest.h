#pragma once
// A request being prepared: method, absolute URL, header fields, body, cache
// policy and time-out. A plain value; the request operation turns it into a
// network request when it starts.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace platform {

// The cache policies, by their platform numbers.
enum class CachePolicy : int {
    UseProtocolCachePolicy = 0,        // here: load from the network (no freshness rules are kept)
    ReloadIgnoringLocalCacheData = 1,  // load from the network, ignore any cached reply
    ReturnCacheDataElseLoad = 2,       // a cached reply when there is one, else the network
    ReturnCacheDataDontLoad = 3,       // a cached reply only; fails when nothing is cached
};

class URLRequest final {
public:
    URLRequest() = default;
    explicit URLRequest(QUrl url, QString method = QStringLiteral("GET"));

    [[nodiscard]] const QUrl& url() const { return m_url; }
    void setUrl(const QUrl& url) { m_url = url; }
    [[nodiscard]] const QString& method() const { return m_method; }
    void setMethod(const QString& method) { m_method = method; }

    // Header names compare without regard to case; setting one replaces it.
    [[nodiscard]] QByteArray valueForHTTPHeaderField(const QByteArray& field) const;
    [[nodiscard]] bool hasHTTPHeaderField(const QByteArray& field) const;
    void setValue(const QByteArray& value, const QByteArray& field);
    void setValue(const QString& value, const QString& field) { setValue(value.toUtf8(), field.toUtf8()); }
    void removeHTTPHeaderField(const QByteArray& field);
    [[nodiscard]] const QList<QPair<QByteArray, QByteArray>>& allHTTPHeaderFields() const { return m_headers; }
    // Replaces every header field; the names must be distinct without regard to case.
    void setAllHTTPHeaderFields(const QList<QPair<QByteArray, QByteArray>>& fields) { m_headers = fields; }

    [[nodiscard]] const QByteArray& HTTPBody() const { return m_body; }
    void setHTTPBody(const QByteArray& body) { m_body = body; }

    [[nodiscard]] CachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(CachePolicy policy) { m_cachePolicy = policy; }
    // Seconds without progress before the request fails with a time-out; 0 (the
    // default) takes the session's (NetworkSession::Limits, 60 s).
    [[nodiscard]] double timeoutInterval() const { return m_timeout; }
    void setTimeoutInterval(double seconds) { m_timeout = seconds; }
    // Seconds the whole request may take, redirects included, however steadily its
    // bytes arrive; 0 (the default) takes the session's (300 s).
    [[nodiscard]] double timeoutIntervalForResource() const { return m_resourceTimeout; }
    void setTimeoutIntervalForResource(double seconds) { m_resourceTimeout = seconds; }

    // A request that must not reach the server twice (it moves money): the network
    // stack never sends it again by itself, also not when its connection closed before
    // any reply (a kept-alive connection the server had just closed). That request
    // fails instead (kNetworkConnectionLost); sending it again is the caller's call.
    [[nodiscard]] bool isSentAtMostOnce() const { return m_sentAtMostOnce; }
    void setSentAtMostOnce(bool on) { m_sentAtMostOnce = on; }

private:
    QUrl m_url;
    QString m_method = QStringLiteral("GET");
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    CachePolicy m_cachePolicy = CachePolicy::UseProtocolCachePolicy;
    double m_timeout = 0;
    double m_resourceTimeout = 0;
    bool m_sentAtMostOnce = false;
};

}  // namespace platform
