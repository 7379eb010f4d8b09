#pragma once
// The process's network access: the QNetworkAccessManager every request of the
// client goes through, the trust every https request carries, the limits requests
// start with, and the network requests made from header lists. A service of the
// container; main thread.
//
// Trust: certificates are always validated against the system's CAs, plus the CA
// certificates of the PEM file named by KP_EXTRA_CA_FILE when it is set. The trust is
// built on a worker, once for each value of the variable and state of the file (both
// looked at when a request asks for it), and handed to the requests that waited for
// it. When the trust changes, later requests go over a new manager: connections
// opened under the old trust carry none of them, while the requests already on them
// end there as they would have. Managers share one cookie jar.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkCookieJar;

namespace platform {

class NetworkSession final {
public:
    // What a request starts with unless it says otherwise.
    struct Limits {
        // The longest body accepted, in bytes (decompressed); negative for none.
        qint64 maximumResponseLength = 16LL * 1024 * 1024;
        // Seconds without progress (connecting, the headers, the next bytes of the
        // body) before a request fails.
        double timeoutIntervalForRequest = 60.0;
        // Seconds a request may take in all, redirects included, however steadily
        // its bytes arrive.
        double timeoutIntervalForResource = 300.0;
    };
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;
    using TrustReady = std::function<void(const QSslConfiguration& configuration)>;

    NetworkSession();
    ~NetworkSession();
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    // The process's session (a service of the container).
    static NetworkSession& shared();

    // The manager new requests go through.
    [[nodiscard]] QNetworkAccessManager& accessManager();
    // Later requests open connections of their own (a new manager); the requests under
    // way end where they are. For a connection whose replies cannot be trusted.
    void dropConnections();

    // Hands the trust of the moment to ready: at once when it is built, else on the main
    // thread once the worker built it (never when context went first).
    void withTrust(QObject* context, TrustReady ready);
    // The same trust, waited for here when it is not built yet.
    [[nodiscard]] QSslConfiguration sslConfiguration();

    [[nodiscard]] const Limits& limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }

    // A network request carrying these header fields, no URL yet, never read from or
    // written to Qt's own cache, its redirects left to the caller, asking for compressed
    // replies that Qt leaves encoded (decodeContent() undoes them), over HTTP/1.1 (see
    // RequestOperation::kReadBufferSize). Requests of one header list share the parsed
    // fields.
    [[nodiscard]] QNetworkRequest requestWithHeaders(const HeaderList& headers);

private:
    // What the trust is made of, as far as can be told without reading the file.
    struct TrustSource {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const TrustSource&) const = default;
    };
    struct Trust {
        TrustSource source;
        QSslConfiguration configuration;
        QList<QSslCertificate> extra;
    };
    struct Waiter {
        QPointer<QObject> context;
        bool guarded = false;
        TrustReady ready;
    };

    [[nodiscard]] static TrustSource currentTrustSource();
    // Builds the trust; any thread. systemCAs is filled on first need.
    [[nodiscard]] static Trust buildTrust(const TrustSource& source,
                                          const std::shared_ptr<const QList<QSslCertificate>>& systemCAs,
                                          std::shared_ptr<const QList<QSslCertificate>>* loadedSystemCAs);
    void startBuilding(const TrustSource& source);
    void adopt(Trust trust);
    void makeManager();
    void retireManager();

    // Before the managers: they use it to the end.
    std::unique_ptr<QNetworkCookieJar> m_cookieJar;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Managers left to finish the requests made before a trust narrowed.
    std::vector<QPointer<QNetworkAccessManager>> m_retired;

    std::optional<Trust> m_trust;
    bool m_building = false;
    std::vector<Waiter> m_waiters;
    std::shared_ptr<const QList<QSslCertificate>> m_systemCAs;

    Limits m_limits;
    HeaderList m_prototypeHeaders;
    std::optional<QNetworkRequest> m_prototype;

    // Receives the workers' results; goes first, so none arrives afterwards.
    std::unique_ptr<QObject> m_context;
};

}  // namespace platform
