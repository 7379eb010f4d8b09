/*
 * Keeps one JSON object on disk between runs, replaced as a whole at each write. The code expects
 * lock() first, then load(), then save() whenever the state may have changed. m_written ties the
 * last two together: it holds the bytes last read back or written, so a save that would repeat
 * them ends early. A file that load() refuses goes to setAside(), and if it cannot be moved,
 * m_disabled turns later saves off. Trouble is reported on stderr, and a false from lock() tells
 * the caller to stop.
 */
#include "StateFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace standin {

namespace {

// load() asks for exactly this number, and a missing one reads as 0, so raising it has files of
// earlier runs set aside, not converted.
constexpr int kVersion = 1;
constexpr char kKind[] = "service-standin state";
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

void report(const QString& text)
{
    std::fprintf(stderr, "service-standin: %s\n", qPrintable(text));
    std::fflush(stderr);
}

}  // namespace

StateFile::StateFile(QString path) : m_path(std::move(path)) {}

StateFile::~StateFile()
{
    // Closing the descriptor lets the flock go; the .lock file itself stays on disk.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool StateFile::lock()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    // Only a folder made here is narrowed to its owner; one that exists keeps its mode. Without
    // ExeOwner the owner could not enter it.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, kOwnerOnly | QFile::ExeOwner);
    const QString lockPath = m_path + QStringLiteral(".lock");
    // Not inherited by the programs the stand-in starts, which would hold it past its end.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        report(QStringLiteral("cannot make the lock file %1 (%2); nothing keeps a second stand-in off %3")
                   .arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)), m_path));
        return true;
    }
    // The flock decides, not the file's presence, so a .lock left by a run that was killed blocks
    // nobody. LOCK_NB makes a held lock fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept now, as pread and close may overwrite errno.
        const int error = errno;
        char holder[32] = {};
        const ssize_t length = ::pread(fd, holder, sizeof holder - 1, 0);
        ::close(fd);
        if (error != EWOULDBLOCK) {
            report(QStringLiteral("cannot lock %1 (%2); nothing keeps a second stand-in off %3")
                       .arg(lockPath, QString::fromLocal8Bit(std::strerror(error)), m_path));
            return true;
        }
        // A failed read (-1) and a holder that has not written its pid yet (0) both give an empty
        // pid, which the message leaves out.
        const QString pid = QString::fromLatin1(holder, length > 0 ? length : 0).trimmed();
        // What to do about it is the starter's to say: scripts/run names the window to close
        // and the data folder to give instead.
        report(QStringLiteral("the state file %1 is in use by another stand-in%2; not starting a second one on it")
                   .arg(m_path, pid.isEmpty() ? QString() : QStringLiteral(" (pid %1)").arg(pid)));
        return false;
    }
    // The holder's name, for the message of a second start; the lock holds without it.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Emptied first, as a shorter pid would leave the end of a longer one: "678" over "12345"
    // would read "678", then "5" on a second line.
    [[maybe_unused]] const bool named =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
    m_lockFd = fd;
    return true;
}

QJsonObject StateFile::load()
{
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        setAside(QStringLiteral("it is damaged (%1)").arg(error.errorString()));
        return {};
    }
    if (root.value(QStringLiteral("kind")).toString() != QLatin1String(kKind)
        || !root.value(QStringLiteral("areas")).isObject()) {
        setAside(QStringLiteral("it is no state of the stand-in"));
        return {};
    }
    if (root.value(QStringLiteral("version")).toInt() != kVersion) {
        setAside(QStringLiteral("it is of another version (%1)").arg(root.value(QStringLiteral("version")).toInt()));
        return {};
    }
    // The raw bytes, not the parsed object: a file with the same content but laid out differently
    // is rewritten at the first save.
    m_written = bytes;
    return root.value(QStringLiteral("areas")).toObject();
}

void StateFile::setAside(const QString& reason)
{
    const QString aside =
        m_path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::rename(m_path, aside))
        report(QStringLiteral("the state file %1 was set aside as %2: %3; starting empty").arg(m_path, aside, reason));
    else {
        // Never written over: what it holds may still be read by hand.
        m_disabled = true;
        report(QStringLiteral("the state file %1 cannot be read back (%2) nor set aside; starting empty, and nothing "
                              "of this run is kept")
                   .arg(m_path, reason));
    }
}

void StateFile::save(const QJsonObject& areas)
{
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("kind"), QLatin1String(kKind)},
                                                       {QStringLiteral("version"), kVersion},
                                                       {QStringLiteral("areas"), areas}})
                                 .toJson(QJsonDocument::Indented);
    if (m_disabled || bytes == m_written)
        return;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, kOwnerOnly | QFile::ExeOwner);
    // QSaveFile writes to a temporary file that commit() renames over the old one; when a step
    // fails, the later ones are skipped and the old file stays as it was.
    QSaveFile file(m_path);
    bool ok = file.open(QIODevice::WriteOnly);
    // Before the first byte: the file holds passwords' digests and sessions.
    ok = ok && file.setPermissions(kOwnerOnly);
    ok = ok && file.write(bytes) == bytes.size();
    ok = ok && file.commit();
    if (!ok) {
        if (!m_failing)
            report(QStringLiteral("cannot write the state file %1 (%2); what changes now is not kept")
                       .arg(m_path, file.errorString()));
        // m_written stays unchanged, so the next save tries again even with the same areas.
        m_failing = true;
        return;
    }
    if (m_failing)
        report(QStringLiteral("the state file %1 is written again").arg(m_path));
    m_failing = false;
    m_written = bytes;
}

}  // namespace standin
