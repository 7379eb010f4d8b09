#pragma once
// The process's network access: one QNetworkAccessManager for every request of
// the client, and the TLS settings every request carries. Certificates are always
// validated against the system's CAs, plus the CA certificates of the PEM file
// named by KP_EXTRA_CA_FILE when it is set (read again when the variable or the
// file changes). Main thread.

#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace platform {

class NetworkSession final {
public:
    NetworkSession();
    ~NetworkSession();

    // The process's session (a service of the container).
    static NetworkSession& shared();

    [[nodiscard]] QNetworkAccessManager& accessManager();
    // The TLS configuration of a new request: peer verification on, the system
    // CAs and the extra CA file's certificates.
    [[nodiscard]] QSslConfiguration sslConfiguration();
    // The certificates read from KP_EXTRA_CA_FILE (empty when unset or unreadable).
    [[nodiscard]] QList<QSslCertificate> extraCertificates();

private:
    void trustChanged();

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QString m_extraPath;
    QDateTime m_extraModified;
    QList<QSslCertificate> m_extra;
    QList<QSslCertificate> m_system;
    bool m_systemLoaded = false;
};

}  // namespace platform
