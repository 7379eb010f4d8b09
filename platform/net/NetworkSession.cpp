#include "platform/net/NetworkSession.h"

#include "platform/foundation/Services.h"

#include <QFileInfo>
#include <QNetworkAccessManager>

namespace platform {

NetworkSession::NetworkSession() : m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setAutoDeleteReplies(false);
}

NetworkSession::~NetworkSession() = default;

NetworkSession& NetworkSession::shared()
{
    return Services::get<NetworkSession>();
}

QNetworkAccessManager& NetworkSession::accessManager()
{
    return *m_manager;
}

QList<QSslCertificate> NetworkSession::extraCertificates()
{
    const QString path = qEnvironmentVariable("KP_EXTRA_CA_FILE");
    if (path.isEmpty()) {
        if (!m_extra.isEmpty())
            trustChanged();
        m_extraPath.clear();
        m_extra.clear();
        return {};
    }
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (path != m_extraPath || modified != m_extraModified) {
        m_extraPath = path;
        m_extraModified = modified;
        const QList<QSslCertificate> certificates =
            QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        // Only a trust that lost certificates makes open connections suspect: adding
        // CAs to none widens it, and clearing the connections then would drop the
        // requests in flight on them, which never finish.
        if (certificates != m_extra && !m_extra.isEmpty())
            trustChanged();
        m_extra = certificates;
    }
    return m_extra;
}

void NetworkSession::trustChanged()
{
    // Open connections and resumable TLS sessions were checked against the old
    // trust; they must not carry requests made under the new one.
    m_manager->clearConnectionCache();
}

QSslConfiguration NetworkSession::sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QList<QSslCertificate> extra = extraCertificates();
    if (!extra.isEmpty()) {
        // Setting CAs switches off on-demand loading of the system's, so they are
        // listed explicitly: the extra CA is added, never in place of them.
        if (!m_systemLoaded) {
            m_system = QSslConfiguration::systemCaCertificates();
            m_systemLoaded = true;
        }
        configuration.setCaCertificates(m_system + extra);
    }
    return configuration;
}

}  // namespace platform
