#pragma once
// The process-wide URL response cache: a memory tier (4 MiB by default) over a
// disk cache (100 MiB by default, under the caches folder). Every reply stored is
// written to disk whatever its own cache headers say, and read back from it here, so a
// cache-only request can read back any stored GET reply, also after a restart (Qt 6.4's
// manager would refuse one that says no-cache; listed in docs/ARCHITECTURE.md, "What
// the code knows of Qt"). Keys leave out the
// "auth_token" query item, so no session token is written to disk; every folder of
// the disk tier is the user's alone (0700). Thread-safe.
// The disk is touched by one writer thread, in the order of the calls: the main
// thread reads through cachedResponseLater() and never waits for the disk.

#include "platform/net/ResponseSerializer.h"

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QMutex>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkDiskCache;
class QObject;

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

    // Blocks until pending writes are done when the memory tier misses.
    [[nodiscard]] std::optional<Entry> cachedResponse(const QUrl& url);
    // The same answer without blocking: done runs on the main thread, never before
    // this returns, and not at all once context is gone. A miss in memory is read
    // from disk on the writer thread, after the writes asked for before it.
    void cachedResponseLater(const QUrl& url, QObject* context, std::function<void(std::optional<Entry>)> done);
    // Stores the reply under the URL's key, replacing an earlier one, in memory at
    // once and on disk in the background (in order; every read, removal and the
    // destructor wait for pending writes). Replies larger than the disk tier are kept
    // in memory only (if they fit).
    void storeCachedResponse(const QUrl& url, const Entry& entry);
    // A store decided off the caller's thread: decide() runs on a thread of the cache's
    // own (several at once) and gives the reply to store under the URL's key, or nothing;
    // then (if any) runs on that thread afterwards, the reply already readable. The
    // cache outlives both calls.
    void storeCachedResponseIf(const QUrl& url, std::function<std::optional<Entry>()> decide,
                               std::function<void()> then = {});
    // Waits until every stored reply is on disk.
    void flush();
    void removeCachedResponse(const QUrl& url);
    // Removes every reply, and the copies of damaged entries set aside in the folder.
    void removeAllCachedResponses();
    // Bytes of the copies of damaged entries set aside in the folder (a damaged entry
    // read is set aside beside itself and said in the log: one that is no entry, and
    // one cut short after its headers).
    [[nodiscard]] qint64 setAsideSize() const;
    // Removes every reply whose key carries the query item name=value (compared
    // decoded), from memory at once and from disk in the writer's order (flush()
    // waits for it).
    void removeCachedResponsesWithQueryItem(const QString& name, const QString& value);

private:
    // Points the disk tier at m_folder, its folders made private.
    void useFolder();
    void storeInMemory(const QUrl& key, const Entry& entry);
    void writeToDisk(const QUrl& key, const Entry& entry);
    [[nodiscard]] std::optional<Entry> readFromDisk(const QUrl& url, const QUrl& key);

    // Memory and disk have their own locks, so that the main thread's memory reads
    // and stores never wait for a disk write.
    mutable QMutex m_mutex;  // m_memory
    mutable QMutex m_diskMutex;  // m_disk, m_folder
    QCache<QString, Entry> m_memory;
    std::unique_ptr<QNetworkDiskCache> m_disk;
    QString m_folder;
    // One writer thread keeps disk writes and the reads that wait for them in the
    // order they were asked for.
    QThreadPool m_writer;
    // Where stores wait for their decision.
    QThreadPool m_deciders;
};

}  // namespace platform
