/*
 * Lays out the folders for users, the device and downloads, and measures and empties caches. Most
 * path getters hand a slot and a function to fixed(), which computes the path once, makes the
 * folder and keeps the answer. Folders built on usersPath() therefore stay with whoever was signed
 * in at their first use, even after the user changes. The clearing operations go through the same
 * kept paths, so they act on those folders too.
 */
#include "service/KPCacheManage.h"

#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "service/KPUtility.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "platform/net/ResponseCache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

QString join(const QString& a, const QString& b)
{
    return a + QLatin1Char('/') + b;
}

// A file name longer than this many bytes may be refused by the file system.
constexpr qsizetype kMaxFolderNameBytes = 200;

}  // namespace

KPCacheManage& KPCacheManage::shareInstance()
{
    return platform::Services::get<KPCacheManage>();
}

QString KPCacheManage::userFolderName(const QString& passport)
{
    // The limit counts UTF-8 bytes, not characters, since one Chinese character already takes
    // three. The "%" test sends "a%b" on to be encoded as "a%25b", which keeps it apart from a
    // passport that merely encodes to the same text.
    if (platform::Paths::isPlainFileName(passport) && !passport.contains(QLatin1Char('%'))
        && passport.toUtf8().size() <= kMaxFolderNameBytes)
        return passport;
    // Every encoded name holds a "%", which no name kept as it is does, so two
    // passports never share a folder.
    QString encoded = QString::fromLatin1(passport.toUtf8().toPercentEncoding());
    // An empty passport encodes to nothing, and joining an empty name would yield the "Users"
    // folder itself. Percent-encoding also leaves dots alone, so "." and ".." would still point at
    // that folder or its parent; they become "%2E" and "%2E%2E".
    if (encoded.isEmpty())
        encoded = QStringLiteral("%");
    else if (encoded == QLatin1String(".") || encoded == QLatin1String(".."))
        encoded.replace(QLatin1Char('.'), QLatin1String("%2E"));
    // Encoding triples each escaped byte: 70 Chinese characters are 210 bytes and become 630. Such
    // a name is replaced by a hash of the passport, and the "%" in front still marks it as not
    // being a name kept as it is.
    if (encoded.toUtf8().size() > kMaxFolderNameBytes)
        encoded = QStringLiteral("%") + KPUtility::md5Hash(passport);
    return encoded;
}

QString KPCacheManage::usersFolderForPassport(const QString& passport)
{
    return join(join(platform::Paths::cachesFolder(), QStringLiteral("Users")), userFolderName(passport));
}

QString KPCacheManage::deviceFolder()
{
    return join(platform::Paths::cachesFolder(), userFolderName(KPUser::shareInstance().deviceUUID()));
}

QString KPCacheManage::usersPath()
{
    KPUser& user = KPUser::shareInstance();
    // userInfo() is dereferenced only after isLogin() has answered true; signed out, the device
    // folder takes the user folder's place.
    const QString path = user.isLogin() ? usersFolderForPassport(user.userInfo()->passport) : deviceFolder();
    createDirectoryPath(path);
    return path;
}

// An empty slot means "not computed yet". The folder is made only on that first pass, so code that
// removes one of these folders must make it again itself, as recreate() does.
QString KPCacheManage::fixed(QString& slot, const std::function<QString()>& compute)
{
    {
        std::lock_guard lock(m_mutex);
        if (!slot.isEmpty())
            return slot;
    }
    // Computed outside the lock: usersPath reaches the session, which may ask for paths.
    const QString path = compute();
    createDirectoryPath(path);
    std::lock_guard lock(m_mutex);
    // Two threads may both have computed a path by now; the first to arrive here fills the slot
    // and the other returns that value, so both get the same answer.
    if (slot.isEmpty())
        slot = path;
    return slot;
}

QString KPCacheManage::watchingRecordPath()
{
    return fixed(m_watchingRecordPath, [this] { return join(usersPath(), QStringLiteral("WatchingRecordCache")); });
}

QString KPCacheManage::downloadCachePath()
{
    return fixed(m_downloadCachePath, [this] { return join(usersPath(), QStringLiteral("DownloadCache")); });
}

QString KPCacheManage::tmporaryDownloadCachePath()
{
    return fixed(m_tmporaryDownloadCachePath,
                 [this] { return join(usersPath(), QStringLiteral("TempDownloadCache")); });
}

QString KPCacheManage::downloadRecordPath()
{
    return fixed(m_downloadRecordPath, [this] { return join(usersPath(), QStringLiteral("DownloadRecord")); });
}

QString KPCacheManage::favoriteRecordPath()
{
    // Lies in the device folder, so signing in or out does not change which records are seen.
    return fixed(m_favoriteRecordPath, [] { return join(deviceFolder(), QStringLiteral("FavoriteRecord")); });
}

QString KPCacheManage::searchHistoryPath()
{
    return fixed(m_searchHistoryPath, [] { return join(deviceFolder(), QStringLiteral("UserHistory")); });
}

QString KPCacheManage::upCommentRecordPath()
{
    return fixed(m_upCommentRecordPath, [] { return join(deviceFolder(), QStringLiteral("UpCommentRecord")); });
}

QString KPCacheManage::devicePath()
{
    return fixed(m_devicePath, [] { return deviceFolder(); });
}

QString KPCacheManage::lanuchImagePath()
{
    return fixed(m_lanuchImagePath, [] { return join(platform::Paths::cachesFolder(), QStringLiteral("LanucherImage")); });
}

QString KPCacheManage::receiptPath()
{
    return fixed(m_receiptPath, [] { return join(platform::Paths::documentsFolder(), QStringLiteral("receipt")); });
}

QString KPCacheManage::TVSeriesPath()
{
    return fixed(m_TVSeriesPath, [] { return join(platform::Paths::documentsFolder(), QStringLiteral("TVSeries")); });
}

QString KPCacheManage::downloadCacheFilePathForURL(const QString& url, const QString& fileType)
{
    // The name depends only on the URL and the type, so a later look-up or removal finds the file
    // again without any stored index. The same URL with another type is another file.
    return join(downloadCachePath(), QStringLiteral("%1.%2").arg(KPUtility::md5Hash(url), fileType));
}

QString KPCacheManage::tmporaryDownloadCacheFilePathForURL(const QString& url, const QString& fileType)
{
    return join(tmporaryDownloadCachePath(), QStringLiteral("%1.temp.%2").arg(KPUtility::md5Hash(url), fileType));
}

QString KPCacheManage::downloadCacheFileExitForURL(const QString& url, const QString& fileType)
{
    const QString path = downloadCacheFilePathForURL(url, fileType);
    // A folder of that name does not count as a download. The look-up may also make the download
    // folder, through downloadCachePath().
    return QFileInfo(path).isFile() ? path : QString();
}

QString KPCacheManage::tmporaryDownloadCacheFileExitForURL(const QString& url, const QString& fileType)
{
    const QString path = tmporaryDownloadCacheFilePathForURL(url, fileType);
    return QFileInfo(path).isFile() ? path : QString();
}

void KPCacheManage::clearDownloadCacheFileForURL(const QString& url, const QString& fileType)
{
    QFile::remove(downloadCacheFilePathForURL(url, fileType));
}

void KPCacheManage::clearTmporaryDownloadCacheFileForURL(const QString& url, const QString& fileType)
{
    QFile::remove(tmporaryDownloadCacheFilePathForURL(url, fileType));
}

bool KPCacheManage::createDirectoryPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).isDir())
        return true;
    return platform::Paths::ensureFolder(path);
}

qint64 KPCacheManage::folderSize(const QString& path)
{
    qint64 total = 0;
    // Links are not followed, so a link inside the cache never counts what lies outside.
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The iterator still lists links to files, and QFileInfo::size() of a link gives the size
        // of its target, so they have to be left out of the sum here.
        if (!info.isSymLink())
            total += info.size();
    }
    return total;
}

qint64 KPCacheManage::getAppCacheSize()
{
    // What clearing removes: the pictures, and the response cache's folder with its
    // replies and the damaged ones it set aside, once the replies on their way are there.
    platform::ResponseCache& replies = platform::ResponseCache::shared();
    replies.flush();
    return folderSize(KPUtility::imageDiskCacheFolder()) + folderSize(replies.folder());
}

QString KPCacheManage::cacheSize()
{
    return getCacheStringWithSize(getAppCacheSize());
}

QString KPCacheManage::getCacheStringWithSize(qint64 bytes)
{
    // The empty text for 0 lets a caller show no size at all. The limits sit just below 1024 so
    // that rounding never prints "1024.0": 1022 gives "1022 bytes", 1023 gives "1.0 KB", 1536
    // gives "1.5 KB", and 1023 KB already gives "1.0 MB".
    if (bytes == 0)
        return QString();
    if (bytes <= 1022)
        return QStringLiteral("%1 bytes").arg(bytes);
    // Single precision, as the size has always been shown.
    const float k = float(bytes) * (1.0f / 1024.0f);
    if (k < 1023.0f)
        return QString::asprintf("%1.1f KB", double(k));
    const float m = k * (1.0f / 1024.0f);
    if (m < 1023.0f)
        return QString::asprintf("%1.1f MB", double(m));
    // GB is the largest unit, so 2048 GB prints as "2048.0 GB".
    return QString::asprintf("%1.1f GB", double(m * (1.0f / 1024.0f)));
}

void KPCacheManage::clearAPPCache()
{
    recreate(KPUtility::imageDiskCacheFolder());
    KPAFDataSource::clearAllURLCache();
}

void KPCacheManage::recreate(const QString& path)
{
    // QDir takes an empty path as the working directory, which the removal below would then
    // delete.
    if (path.isEmpty())
        return;
    QDir(path).removeRecursively();
    createDirectoryPath(path);
}

void KPCacheManage::clearDownloadCache()
{
    recreate(shareInstance().downloadCachePath());
}

void KPCacheManage::clearDownloadRecordCache()
{
    // Empties the records alone; the downloaded files lie in another folder, which
    // clearDownloadCache() empties.
    recreate(shareInstance().downloadRecordPath());
}

void KPCacheManage::clearWatchingRecordCache()
{
    recreate(shareInstance().watchingRecordPath());
}

void KPCacheManage::clearFavoriteRecordCache()
{
    recreate(shareInstance().favoriteRecordPath());
}

void KPCacheManage::clearSearchRecordCache()
{
    recreate(shareInstance().searchHistoryPath());
}

void KPCacheManage::clearWatchingRecordCache(const QString& fileName)
{
    const QString folder = shareInstance().watchingRecordPath();
    // The name is joined to the folder as it stands, so one such as "../x" would reach outside it
    // without this test.
    if (platform::Paths::isPlainFileName(fileName))
        QFile::remove(join(folder, fileName));
    // Runs even when nothing was removed, so that the folder is there for the next record; fixed()
    // would not make it again.
    createDirectoryPath(folder);
}
