/*
 * Gives the web engine a temporary home whose NSS database trusts the certificates named by
 * KP_EXTRA_CA_FILE. The constructor works in a fixed order: it reads the PEM file into DER, makes
 * the folder, has a child process fill the database, pins the desktop's paths to the user's old
 * home, and changes HOME last. Since it forks and edits the environment, it must run while the
 * program has one thread and before the engine reads HOME. A failure leaves HOME as it was and the
 * reason in m_failure.
 */
#include "webhost/EngineTrust.h"

#include "platform/ui/web/WebHostHomes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cert.h>
#include <certdb.h>
#include <nss.h>
#include <pk11pub.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace webhost {

namespace {

namespace wh = platform::webhost;

// Writes an NSS database in folder trusting each certificate as an authority of TLS
// servers. In a child process, so that the engine's NSS later starts from nothing.
bool writeDatabase(const QString& folder, const QList<QByteArray>& certificates)
{
    const QByteArray configuration = "sql:" + QFile::encodeName(folder);
    // The child has a copy of the parent's memory, so it reads the folder's name and the
    // certificates directly; its exit status is the whole reply. It leaves by _exit, which runs
    // none of the parent's exit handlers and flushes no copied output buffers.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (NSS_Initialize(configuration.constData(), "", "", "", NSS_INIT_NOROOTINIT | NSS_INIT_OPTIMIZESPACE)
            != SECSuccess)
            ::_exit(1);
        PK11SlotInfo* slot = PK11_GetInternalKeySlot();
        bool ok = slot != nullptr;
        if (ok && PK11_NeedUserInit(slot))
            ok = PK11_InitPin(slot, nullptr, "") == SECSuccess;
        // The string's three fields are for TLS, e-mail and code signing: C in the first makes an
        // authority for server certificates, and the other two give no trust.
        CERTCertTrust trust{};
        ok = ok && CERT_DecodeTrustString(&trust, "C,,") == SECSuccess;
        int number = 0;
        for (const QByteArray& der : certificates) {
            if (!ok)
                break;
            SECItem item{siDERCertBuffer, reinterpret_cast<unsigned char*>(const_cast<char*>(der.constData())),
                         unsigned(der.size())};
            CERTCertificate* certificate =
                CERT_NewTempCertificate(CERT_GetDefaultCertDB(), &item, nullptr, PR_FALSE, PR_TRUE);
            const QByteArray nickname = "extra CA " + QByteArray::number(++number);
            ok = certificate
                 && PK11_ImportCert(slot, certificate, CK_INVALID_HANDLE, nickname.constData(), PR_FALSE) == SECSuccess
                 && CERT_ChangeCertTrust(CERT_GetDefaultCertDB(), certificate, &trust) == SECSuccess;
            // References to certificates and the slot must be released before NSS_Shutdown, which
            // reports failure while some are still held.
            if (certificate)
                CERT_DestroyCertificate(certificate);
        }
        if (slot)
            PK11_FreeSlot(slot);
        // Shutdown stands first in the condition so that it runs after an earlier failure too.
        ok = NSS_Shutdown() == SECSuccess && ok;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    // A child ended by a signal counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The certificates of a PEM file, as DER (read here: Qt's TLS back end wants the
// application object, which comes later).
QList<QByteArray> certificatesIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pem = file.readAll();
    constexpr QByteArrayView kBegin("-----BEGIN CERTIFICATE-----");
    constexpr QByteArrayView kEnd("-----END CERTIFICATE-----");
    QList<QByteArray> certificates;
    for (qsizetype at = pem.indexOf(kBegin); at >= 0; at = pem.indexOf(kBegin, at)) {
        at += kBegin.size();
        const qsizetype end = pem.indexOf(kEnd, at);
        if (end < 0)
            break;
        QByteArray base64 = pem.mid(at, end - at);
        // Line breaks must go first: the strict decoding below refuses characters outside the
        // base64 alphabet. A block that does not decode is skipped and the scan goes on.
        base64.removeIf([](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
        const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !decoded.decoded.isEmpty())
            certificates.append(decoded.decoded);
        at = end + kEnd.size();
    }
    return certificates;
}

QByteArray userHome()
{
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        if (const passwd* entry = ::getpwuid(::getuid()))
            home = entry->pw_dir;
    }
    return home;
}

}  // namespace

EngineTrust::EngineTrust()
{
    const QString caFile = qEnvironmentVariable("KP_EXTRA_CA_FILE");
    if (caFile.isEmpty())
        return;
    const QList<QByteArray> certificates = certificatesIn(caFile);
    if (certificates.isEmpty()) {
        m_failure = QStringLiteral("%1 holds no certificate").arg(caFile);
        return;
    }
    const QString folder = wh::homesFolder();
    wh::removeHomesOfDeadHosts(folder);
    m_home = std::make_unique<QTemporaryDir>(
        QStringLiteral("%1/%2%3-XXXXXX").arg(folder, QLatin1String(wh::kHomePrefix)).arg(qint64(::getpid())));
    // Qt WebEngine 6.4 trusts the system's authorities and the NSS database under
    // $HOME/.pki/nssdb, nothing else. Listed in docs/ARCHITECTURE.md ("What the code knows of Qt").
    const QString database = m_home->isValid() ? m_home->filePath(QStringLiteral(".pki/nssdb")) : QString();
    if (database.isEmpty() || !QDir().mkpath(database) || !writeDatabase(database, certificates)) {
        m_failure = QStringLiteral("no database of the extra CAs could be made in %1").arg(folder);
        // Resetting deletes the folder, and home() is empty again.
        m_home.reset();
        return;
    }
    // The desktop's configuration, data and caches stay the user's; only the engine's
    // database is read from the new home.
    const QByteArray home = userHome();
    const struct {
        const char* variable;
        const char* path;
    } kept[] = {{"XDG_CONFIG_HOME", "/.config"},
                {"XDG_DATA_HOME", "/.local/share"},
                {"XDG_CACHE_HOME", "/.cache"},
                {"XDG_STATE_HOME", "/.local/state"},
                {"XAUTHORITY", "/.Xauthority"}};
    // With a home of /home/u and XDG_CACHE_HOME unset, it becomes /home/u/.cache; a variable that
    // has a value is kept. The old home must be read before HOME changes below.
    for (const auto& [variable, path] : kept) {
        if (qEnvironmentVariableIsEmpty(variable) && !home.isEmpty())
            qputenv(variable, home + path);
    }
    qputenv("HOME", QFile::encodeName(m_home->path()));
}

// Defined here, where QTemporaryDir is a complete type, as unique_ptr needs to delete it.
EngineTrust::~EngineTrust() = default;

QString EngineTrust::home() const
{
    return m_home ? m_home->path() : QString();
}

}  // namespace webhost
