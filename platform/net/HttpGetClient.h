#pragma once
// Plain GETs (http and https, no body, no proxy) over connections of its own, kept
// alive per scheme, host and port (at most six to a host), run by one worker thread
// with its own event loop. The worker sends the request, reads the reply, follows
// redirects as Qt does by default (never from https to http, at most 50), stores a
// 200 reply in the response cache when asked and decodes the JSON body; the caller
// hears once, on the main thread, by one queued call: the hand-offs of a bare
// QNetworkAccessManager GET, with the decoding off the main thread. TLS is checked as
// the request's configuration says; its errors are never ignored. A service of the
// container, made and used on the main thread.

#include "platform/net/Error.h"
#include "platform/net/ResponseSerializer.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QThread;

namespace platform {

class ResponseCache;

class HttpGetClient final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Used for https only. None for plain http: even an empty configuration loads
        // the TLS library, milliseconds at a start.
        std::optional<QSslConfiguration> sslConfiguration;
        // Milliseconds without progress before the request fails; 0 for none.
        int timeoutMs = 0;
        // The longest body accepted; negative for no limit.
        qint64 maximumLength = -1;
        std::shared_ptr<const JSONResponseSerializer> serializer;
        // A 200 reply is stored in the response cache under this URL, unless empty.
        QUrl cacheUrl;
    };
    struct Result {
        // The reply after redirects (what arrived of it when the request failed).
        HTTPResponse response;
        QByteArray data;
        // The serializer's reading of the reply, and its error.
        QJsonValue object = QJsonValue(QJsonValue::Undefined);
        Error decodingError;
        // A URL error code when no whole reply was read; 0 otherwise.
        int failure = 0;
        QList<QSslError> sslErrors;
        // Every Set-Cookie field received, with the URL that sent it.
        QList<QPair<QUrl, QByteArray>> cookies;
    };
    using Completion = std::function<void(Result& result)>;
    using Id = quint64;

    // Redirects followed at most, as Qt's default.
    static constexpr int kMaximumRedirects = 50;
    static constexpr int kConnectionsPerHost = 6;

    HttpGetClient();
    ~HttpGetClient() override;

    // The process's client (a service of the container).
    static HttpGetClient& shared();

    // completion runs on the main thread, never before this returns, and not after a
    // cancel(). The URL must be http or https with a host.
    Id get(Request request, Completion completion);
    void cancel(Id id);

private:
    class Worker;
    void deliver(Id id, Result& result);

    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
    std::unordered_map<Id, Completion> m_pending;
    Id m_next = 1;
};

}  // namespace platform
