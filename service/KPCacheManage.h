#pragma once
// The layout of the application's files: one folder per signed-in user and one per
// device under the caches folder, two folders under the documents folder, the names
// of downloaded files, the image cache's size as text and the clearing of caches.
// One shared instance for the process; the path properties are fixed at their first
// use (except usersPath, which follows the current user). Paths are used on the main
// thread; the class operations that size or clear caches may run on any thread.

#include <QString>

#include <functional>
#include <mutex>

class KPCacheManage final {
public:
    KPCacheManage() = default;

    static KPCacheManage& shareInstance();

    // Caches/"Users"/<passport folder> while signed in, else Caches/<device id>;
    // computed and made on every call.
    [[nodiscard]] QString usersPath();
    [[nodiscard]] QString watchingRecordPath();
    [[nodiscard]] QString downloadCachePath();
    [[nodiscard]] QString tmporaryDownloadCachePath();
    [[nodiscard]] QString downloadRecordPath();
    [[nodiscard]] QString favoriteRecordPath();
    [[nodiscard]] QString searchHistoryPath();
    [[nodiscard]] QString upCommentRecordPath();
    [[nodiscard]] QString devicePath();
    [[nodiscard]] QString lanuchImagePath();
    [[nodiscard]] QString receiptPath();
    [[nodiscard]] QString TVSeriesPath();

    // Where a finished download (md5 of the URL, then ".type") or one in progress
    // (md5, ".temp.", type) is kept, whether or not it exists.
    [[nodiscard]] QString downloadCacheFilePathForURL(const QString& url, const QString& fileType);
    [[nodiscard]] QString tmporaryDownloadCacheFilePathForURL(const QString& url, const QString& fileType);
    // The same paths when a file exists there, else an empty text.
    [[nodiscard]] QString downloadCacheFileExitForURL(const QString& url, const QString& fileType);
    [[nodiscard]] QString tmporaryDownloadCacheFileExitForURL(const QString& url, const QString& fileType);
    void clearDownloadCacheFileForURL(const QString& url, const QString& fileType);
    void clearTmporaryDownloadCacheFileForURL(const QString& url, const QString& fileType);

    // False for an empty path; true when the folder exists or could be made.
    static bool createDirectoryPath(const QString& path);

    // Bytes on disk of all that clearAPPCache() removes: the image downloader's cache and
    // the response cache's folder (its replies, and the damaged ones it set aside).
    [[nodiscard]] static qint64 getAppCacheSize();
    [[nodiscard]] static QString cacheSize();
    // "" for 0, "N bytes" up to 1022, then KB, MB, GB with one decimal.
    [[nodiscard]] static QString getCacheStringWithSize(qint64 bytes);
    // Empties the image downloader's disk cache, then the shared URL response cache
    // (the damaged replies it set aside with it).
    static void clearAPPCache();
    static void clearDownloadCache();
    static void clearDownloadRecordCache();
    static void clearWatchingRecordCache();
    static void clearFavoriteRecordCache();
    static void clearSearchRecordCache();
    // Removes one file of watchingRecordPath; a name that is not a plain file name
    // removes nothing.
    static void clearWatchingRecordCache(const QString& fileName);

    // The folder of a passport inside Caches/"Users". A passport that is a plain file
    // name without "%" is its own folder name; any other passport is percent-encoded
    // so that it stays one segment inside that folder.
    [[nodiscard]] static QString usersFolderForPassport(const QString& passport);
    [[nodiscard]] static QString userFolderName(const QString& passport);
    // Caches/<device id>, computed without fixing devicePath.
    [[nodiscard]] static QString deviceFolder();
    // Total bytes of the regular files under path (0 when it does not exist).
    [[nodiscard]] static qint64 folderSize(const QString& path);

private:
    QString fixed(QString& slot, const std::function<QString()>& compute);
    static void recreate(const QString& path);

    std::mutex m_mutex;
    QString m_watchingRecordPath;
    QString m_downloadCachePath;
    QString m_tmporaryDownloadCachePath;
    QString m_downloadRecordPath;
    QString m_favoriteRecordPath;
    QString m_searchHistoryPath;
    QString m_upCommentRecordPath;
    QString m_devicePath;
    QString m_lanuchImagePath;
    QString m_receiptPath;
    QString m_TVSeriesPath;
};
