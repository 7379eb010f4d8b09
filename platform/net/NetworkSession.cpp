#include "platform/net/NetworkSession.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/net/ContentCoding.h"
#include "platform/security/Crypto.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSslSocket>

#include <algorithm>

namespace platform {

NetworkSession::NetworkSession()
    : m_cookieJar(std::make_unique<QNetworkCookieJar>()), m_context(std::make_unique<QObject>())
{
    makeManager();
}

NetworkSession::~NetworkSession()
{
    m_context.reset();
    for (const QPointer<QNetworkAccessManager>& retired : m_retired)
        delete retired.data();
    m_manager.reset();
}

NetworkSession& NetworkSession::shared()
{
    return Services::get<NetworkSession>();
}

QNetworkAccessManager& NetworkSession::accessManager()
{
    return *m_manager;
}

void NetworkSession::makeManager()
{
    m_manager = std::make_unique<QNetworkAccessManager>();
    m_manager->setAutoDeleteReplies(false);
    // The jar is shared by every manager and owned here, not by the manager.
    m_manager->setCookieJar(m_cookieJar.get());
    m_cookieJar->setParent(nullptr);
}

void NetworkSession::retireManager()
{
    QNetworkAccessManager* old = m_manager.release();
    auto idle = [old] {
        const QList<QNetworkReply*> replies = old->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
        return std::none_of(replies.begin(), replies.end(), [](QNetworkReply* reply) { return reply->isRunning(); });
    };
    if (idle()) {
        old->deleteLater();
    } else {
        // Its last reply ended and was handed over (the manager hears after the reply's
        // own receivers); the ended replies go with it, later.
        QObject::connect(old, &QNetworkAccessManager::finished, old, [old, idle] {
            if (idle())
                old->deleteLater();
        });
        m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                       [](const QPointer<QNetworkAccessManager>& gone) { return gone.isNull(); }),
                        m_retired.end());
        m_retired.emplace_back(old);
    }
    makeManager();
}

NetworkSession::TrustSource NetworkSession::currentTrustSource()
{
    TrustSource source;
    source.path = qEnvironmentVariable("KP_EXTRA_CA_FILE");
    if (!source.path.isEmpty()) {
        const QFileInfo info(source.path);
        if (info.exists()) {
            source.modified = info.lastModified();
            source.size = info.size();
        }
    }
    return source;
}

NetworkSession::Trust NetworkSession::buildTrust(const TrustSource& source,
                                                 const std::shared_ptr<const QList<QSslCertificate>>& systemCAs,
                                                 std::shared_ptr<const QList<QSslCertificate>>* loadedSystemCAs)
{
    // Qt 6.4's TLS backend readies OpenSSL at its first use, here: loading the crypto
    // module readies it first, without its exit handler (docs/ARCHITECTURE.md, "What the
    // code knows of Qt").
    (void)Crypto::isAvailable();
    Trust trust;
    trust.source = source;
    trust.configuration = QSslConfiguration::defaultConfiguration();
    trust.configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!source.path.isEmpty())
        trust.extra = QSslCertificate::fromPath(source.path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (!trust.extra.isEmpty()) {
        // Setting CAs switches off the on-demand loading of the system's, so they are
        // listed explicitly: the extra CAs are added, never in place of them.
        std::shared_ptr<const QList<QSslCertificate>> system = systemCAs;
        if (!system)
            system = std::make_shared<const QList<QSslCertificate>>(QSslConfiguration::systemCaCertificates());
        *loadedSystemCAs = system;
        trust.configuration.setCaCertificates(*system + trust.extra);
    }
    return trust;
}

void NetworkSession::withTrust(QObject* context, TrustReady ready)
{
    const TrustSource source = currentTrustSource();
    if (m_trust && m_trust->source == source) {
        ready(m_trust->configuration);
        return;
    }
    m_waiters.push_back(Waiter{context, context != nullptr, std::move(ready)});
    if (!m_building)
        startBuilding(source);
}

void NetworkSession::startBuilding(const TrustSource& source)
{
    m_building = true;
    // The guard is read on the main thread only: the session may go while the worker reads.
    Dispatch::globalAsync([this, guard = QPointer<QObject>(m_context.get()), source, systemCAs = m_systemCAs] {
        std::shared_ptr<const QList<QSslCertificate>> loaded = systemCAs;
        Trust trust = buildTrust(source, systemCAs, &loaded);
        Dispatch::mainAsync(nullptr, [this, guard, trust = std::move(trust), loaded = std::move(loaded)]() mutable {
            if (!guard)
                return;
            m_building = false;
            m_systemCAs = std::move(loaded);
            adopt(std::move(trust));
            // The file or the variable changed while it was read: the waiters get the newer.
            const TrustSource now = currentTrustSource();
            if (!(m_trust->source == now)) {
                startBuilding(now);
                return;
            }
            std::vector<Waiter> waiters = std::move(m_waiters);
            m_waiters.clear();
            const QSslConfiguration configuration = m_trust->configuration;
            for (Waiter& waiter : waiters) {
                if (!waiter.guarded || waiter.context)
                    waiter.ready(configuration);
            }
        });
    });
}

QSslConfiguration NetworkSession::sslConfiguration()
{
    const TrustSource source = currentTrustSource();
    if (!m_trust || !(m_trust->source == source))
        adopt(buildTrust(source, m_systemCAs, &m_systemCAs));
    return m_trust->configuration;
}

void NetworkSession::adopt(Trust trust)
{
    // A manager keeps the TLS settings a connection to a host was opened with for every
    // later request to that host, and open connections were checked against the old
    // trust: requests made under the new one go over a new manager. Clearing the
    // manager's connections instead would strand the requests running on them.
    if (m_trust && trust.extra != m_trust->extra)
        retireManager();
    m_trust = std::move(trust);
}

void NetworkSession::dropConnections()
{
    retireManager();
}

QNetworkRequest NetworkSession::requestWithHeaders(const HeaderList& headers)
{
    // Qt 6.4 parses every field as it is set: requests of an unchanged list (most of
    // them) copy the parsed request instead. This and the two notes below are listed in
    // docs/ARCHITECTURE.md ("What the code knows of Qt").
    if (!m_prototype || headers != m_prototypeHeaders) {
        QNetworkRequest request;
        for (const auto& [field, value] : headers)
            request.setRawHeader(field, value);
        // Asked for here, Qt 6.4 leaves the body as it came: the caller decodes it within
        // its limits (asked for by Qt, the whole body is decoded first).
        if (!request.hasRawHeader("Accept-Encoding"))
            request.setRawHeader("Accept-Encoding", kAcceptedContentCodings);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Qt 6.4's HTTP/2 keeps granting the server room as the bytes arrive, whether they
        // are read or not: only over HTTP/1.1 does the operations' read buffer bound a reply.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        m_prototype = request;
        m_prototypeHeaders = headers;
    }
    return *m_prototype;
}

}  // namespace platform
