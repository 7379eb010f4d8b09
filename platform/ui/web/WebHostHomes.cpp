/*
 * Finds and deletes the private folders that ended web host processes left behind. The folder is
 * listed by name pattern, the process id is parsed out of each name, and the entry's type, owner,
 * mode and process are checked before the recursive delete. Checks and deletion go through open
 * descriptors rather than full paths, so they stay in the folder first opened.
 */
#include "platform/ui/web/WebHostHomes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace platform::webhost {

namespace {

// Removes name, a folder in the folder parent is open on, with all it holds; a link is
// removed, never followed. Whether all of it went.
bool removeTree(int parent, const char* name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // From here the stream owns fd: closedir() closes it, and close() is needed only when
    // fdopendir() fails.
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat status {};
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            removed = false;
            continue;
        }
        if (S_ISDIR(status.st_mode))
            removed = removeTree(fd, entry->d_name) && removed;
        else
            removed = ::unlinkat(fd, entry->d_name, 0) == 0 && removed;
    }
    ::closedir(folder);
    // A folder that still holds something cannot be removed, so one failed entry makes every level
    // above report false, though its siblings are still tried.
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

// The process a home is named after (0: not a home's name).
qint64 hostOf(const QString& name)
{
    // The prefix is cut by length, not compared: the caller's pattern has matched it. With
    // "412-x9" left, dash is 3 and the result 412; "-x9" and "412-" give 0.
    const QString rest = name.mid(qsizetype(std::strlen(kHomePrefix)));
    const qsizetype dash = rest.indexOf(u'-');
    bool number = false;
    const qint64 pid = dash > 0 && dash + 1 < rest.size() ? rest.left(dash).toLongLong(&number) : 0;
    // kill() takes zero and negative ids for process groups, and a larger number would be narrowed
    // to another process's id.
    return number && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid : 0;
}

bool processExists(qint64 pid)
{
    // Signal 0 only probes; a failure such as EPERM still means that the process exists.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

QString homesFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
}

int removeHomesOfDeadHosts(const QString& folder, qint64 host)
{
    // The dash after the id keeps host 41 from matching the homes of 412.
    const QString pattern = host > 0 ? QStringLiteral("%1%2-*").arg(QLatin1String(kHomePrefix)).arg(host)
                                     : QLatin1String(kHomePrefix) + QLatin1Char('*');
    const QStringList names =
        QDir(folder).entryList({pattern}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    if (names.isEmpty())
        return 0;
    const int parent = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return 0;
    int removed = 0;
    for (const QString& name : names) {
        const qint64 pid = hostOf(name);
        const QByteArray entry = QFile::encodeName(name);
        struct stat status {};
        // Only what a host of this user's made, and only once its process is gone.
        if (pid == 0 || (host > 0 && pid != host)
            || ::fstatat(parent, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != ::getuid() || (status.st_mode & 07777) != 0700 || processExists(pid))
            continue;
        // A home removed only in part is not counted.
        removed += removeTree(parent, entry.constData()) ? 1 : 0;
    }
    ::close(parent);
    return removed;
}

}  // namespace platform::webhost
