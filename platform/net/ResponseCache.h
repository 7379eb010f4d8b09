#pragma once
// The process-wide URL response cache: a memory tier (4 MiB by default) over a
// disk cache (100 MiB by default, under the caches folder). Every reply stored is
// written to disk whatever its own cache headers say, so a cache-only request can
// read back any stored GET reply, also after a restart. Keys leave out the
// "auth_token" query item, so no session token is written to disk. Thread-safe.

#include "platform/net/ResponseSerializer.h"

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QMutex>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkDiskCache;

namespace platform {

class ResponseCache final {
public:
    static constexpr qint64 kDefaultMemoryCapacity = 4 * 1024 * 1024;
    static constexpr qint64 kDefaultDiskCapacity = 100 * 1024 * 1024;

    struct Entry {
        HTTPResponse response;
        QByteArray data;
    };

    ResponseCache();
    ~ResponseCache();
    ResponseCache(const ResponseCache&) = delete;
    ResponseCache& operator=(const ResponseCache&) = delete;

    // The process's cache (a service of the container).
    static ResponseCache& shared();
    // The folder of the disk tier by default: the caches folder's "URLCache".
    [[nodiscard]] static QString defaultFolder();

    // Capacities in bytes; an empty folder keeps the current one.
    void configure(qint64 memoryCapacity, qint64 diskCapacity, const QString& folder = {});
    [[nodiscard]] qint64 memoryCapacity() const;
    [[nodiscard]] qint64 diskCapacity() const;
    [[nodiscard]] QString folder() const;
    [[nodiscard]] qint64 currentDiskUsage() const;

    // The key a URL is stored under: no fragment and no "auth_token" query item.
    [[nodiscard]] static QUrl cacheKey(const QUrl& url);

    [[nodiscard]] std::optional<Entry> cachedResponse(const QUrl& url);
    // Stores the reply under the URL's key, replacing an earlier one, in memory at
    // once and on disk in the background (in order; every read, removal and the
    // destructor wait for pending writes). Replies larger than the disk tier are kept
    // in memory only (if they fit).
    void storeCachedResponse(const QUrl& url, const Entry& entry);
    // Waits until every stored reply is on disk.
    void flush();
    void removeCachedResponse(const QUrl& url);
    void removeAllCachedResponses();

private:
    void ensureDiskLayout();
    void writeToDisk(const QUrl& key, const Entry& entry);

    mutable QMutex m_mutex;
    QCache<QString, Entry> m_memory;
    std::unique_ptr<QNetworkDiskCache> m_disk;
    QString m_folder;
    // One writer thread keeps disk writes in the order they were asked for.
    QThreadPool m_writer;
};

}  // namespace platform
