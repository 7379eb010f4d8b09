/*
 * Works out where the application's root lies, creates folders under it and handles stored files
 * that may be missing, unreadable or damaged. The folder getters go through under(), which narrows
 * the root before it makes the folder asked for. The stored-file helpers separate what is absent
 * from what cannot be read, so a caller does not take the second for the first. The only shared
 * state is the root override, guarded by a mutex.
 */
#include "platform/foundation/Paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/foundation/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
QMutex g_mutex;
QString g_root;

constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
    | QFile::WriteOther | QFile::ExeOther;

// Makes missing parents first, by recursion: for /a/b/c where only /a exists, it climbs to /a,
// then makes /a/b and /a/b/c. Folders found on the way are not changed.
bool makeFolder(const QString& path, int depth = 0)
{
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    // The file system's top is its own parent, so the climb stops there; the depth limit bounds
    // the recursion for very long paths.
    if (depth > 64 || parent == path || !makeFolder(parent, depth + 1))
        return false;
    // Another thread may have made it meanwhile.
    return QDir().mkdir(path, kOwnerFolder) || QFileInfo(path).isDir();
}

// An earlier version, or a root made by someone else, may have left it open to others.
void makeRootPrivate(const QString& root)
{
    if (!makeFolder(root))
        return;
    // The mode is rewritten only when group or others hold some permission, so a root already
    // closed to them costs no change.
    if (QFileInfo(root).permissions() & kOthers)
        QFile::setPermissions(root, kOwnerFolder);
}

QString under(const QString& relative)
{
    const QString root = Paths::root();
    makeRootPrivate(root);
    QString path = root + QLatin1Char('/') + relative;
    Paths::ensureFolder(path);
    return path;
}
}  // namespace

QString Paths::root()
{
    QMutexLocker lock(&g_mutex);
    // A root given to setRoot() comes first, then the environment, then the data folder. The last
    // two are worked out on each call and not stored, so clearing the override brings them back at
    // once.
    if (!g_root.isEmpty())
        return g_root;
    const QByteArray env = qgetenv("KP_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/varn-video");
}

void Paths::setRoot(const QString& root)
{
    QMutexLocker lock(&g_mutex);
    g_root = root.isEmpty() ? QString() : QDir::cleanPath(root);
}

QString Paths::cachesFolder() { return under(QStringLiteral("Library/Caches")); }
QString Paths::documentsFolder() { return under(QStringLiteral("Documents")); }
QString Paths::preferencesFolder() { return under(QStringLiteral("Library/Preferences")); }
QString Paths::temporaryFolder() { return under(QStringLiteral("tmp")); }

QString Paths::keychainFolder()
{
    QString path = under(QStringLiteral("Library/Keychains"));
    // under() leaves an existing folder's mode alone, so one made earlier with a wider mode is
    // narrowed here.
    makeFolderPrivate(path);
    return path;
}

bool Paths::ensureFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The path is made absolute and clean first, so makeFolder() derives its parents from real
    // segments and not from ".." or a relative start.
    return makeFolder(QDir::cleanPath(QDir().absoluteFilePath(path)));
}

bool Paths::makePrivate(QFileDevice& file)
{
    return file.setPermissions(kOwnerFile);
}

bool Paths::makeFolderPrivate(const QString& path)
{
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // The mask takes in the set-id and sticky bits, so 02700 does not pass for 0700 and is set
    // again.
    if ((status.st_mode & 07777) == S_IRWXU)
        return true;
    // Only a folder its owner could not read or search is logged: 0300 lacks read and is reported,
    // while 0755 is narrowed silently.
    if ((status.st_mode & (S_IRUSR | S_IXUSR)) != (S_IRUSR | S_IXUSR))
        qWarning("stored folder %s cannot be read (mode %04o); it is made owner-only (0700) again", name.constData(),
                 unsigned(status.st_mode & 07777));
    return ::chmod(name.constData(), S_IRWXU) == 0;
}

bool Paths::isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A backslash is refused as well as a slash, though Linux allows it in a name.
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

StoredFile Paths::openStored(QFile& file)
{
    struct stat status {};
    // lstat() looks at the link itself, so a link whose target is gone counts as present and ends
    // as Unreadable, not Missing.
    if (::lstat(QFile::encodeName(file.fileName()).constData(), &status) != 0) {
        // errno is copied at once because the calls that build the log line may change it.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return StoredFile::Missing;
        // A folder on the way that may not be searched hides a file that may be there.
        qWarning("stored file %s cannot be read (%s); it is left as it is", qPrintable(file.fileName()),
                 std::strerror(error));
        return StoredFile::Unreadable;
    }
    const QFileInfo info(file.fileName());
    // The type is checked before opening, since opening something like a named pipe for reading
    // could block.
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        return StoredFile::Open;
    const QString why = info.isFile() ? file.errorString() : QStringLiteral("not a plain file");
    qWarning("stored file %s cannot be read (%s); it is left as it is", qPrintable(file.fileName()), qPrintable(why));
    return StoredFile::Unreadable;
}

bool Paths::canListStored(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    // Opening the folder tests the real right to list it, which its mode alone would not settle
    // for every user.
    DIR* listing = ::opendir(name.constData());
    if (listing) {
        ::closedir(listing);
        return true;
    }
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        return true;
    qWarning("stored folder %s cannot be read (%s); it is left as it is", name.constData(), std::strerror(error));
    return false;
}

QString Paths::setAside(const QString& path, const QString& why)
{
    const QString stem =
        path + QStringLiteral(".damaged-") + Clock::currentDateTime().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = stem;
    // exists() follows links and answers false for a dangling one, so isSymLink() is asked too.
    // With the stem taken the next name is "-2"; once "-1000" is taken as well, the search gives
    // up with an empty name.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n) {
        if (n > 1000) {
            aside.clear();
            break;
        }
        aside = stem + QLatin1Char('-') + QString::number(n);
    }
    // rename() never replaces an existing file, so an earlier copy survives a race too.
    if (aside.isEmpty() || !QFile::rename(path, aside)) {
        // When path no longer exists, for instance because another process moved it first, nothing
        // is logged, but the answer is still empty.
        if (QFileInfo::exists(path))
            qWarning("stored file %s is damaged (%s) and could not be set aside", qPrintable(path), qPrintable(why));
        return {};
    }
    qWarning("stored file %s is damaged (%s); set aside as %s", qPrintable(path), qPrintable(why), qPrintable(aside));
    return aside;
}

}  // namespace platform
