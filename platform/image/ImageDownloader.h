#pragma once
// The process's picture downloader (one shared instance, a service of the
// container): fetches a URL's picture from its memory cache, its disk cache or the
// network, decodes it off the main thread and hands it over on the main thread.
// Requests for the same picture share one transfer. A URL whose server answered
// with a failure, whose bytes are not a picture, or whose picture is longer than the
// maximum (URLError::kDataLengthExceedsMaximum, ended as soon as that is known and
// without keeping what arrived) is not asked for again in this run unless the request
// says kRetryFailed; failures without an answer (time-out, no connection) are
// retried. Only http and https URLs are fetched, over the one road (RequestOperation):
// the session's trust, its redirect rules, the bytes counted as they arrive, a time
// without progress and a time for the whole transfer. Main thread.

#include "platform/image/ImageCache.h"
#include "platform/image/ImageOperation.h"
#include "platform/net/Error.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class OperationQueue;
class RequestOperation;

// Where a picture was found.
enum class ImageCacheType : int {
    None = 0,    // fetched from the network (or not found at all)
    Disk = 1,
    Memory = 2,
};

// Option bits of ImageDownloader::download(); combine with |.
namespace ImageOption {
// Asks again for a URL that failed earlier in this run.
inline constexpr unsigned kRetryFailed = 1u << 0;
// Reports partial pictures while the bytes arrive (finished = false), then the whole.
inline constexpr unsigned kProgressiveDownload = 1u << 1;
// Skips both caches and fetches from the network; the result is cached as usual.
inline constexpr unsigned kRefreshCached = 1u << 2;
// Keeps the result in memory only, not on disk.
inline constexpr unsigned kCacheMemoryOnly = 1u << 3;
// Bit 9 (512) belongs to the image-view binding (its delayed placeholder): the
// downloader ignores it, and no option of the downloader may take it.
inline constexpr unsigned kReservedForBinding = 1u << 9;
}  // namespace ImageOption

// Errors of the downloader itself; transport and HTTP failures come in the URL
// domain of the net layer (ErrorDomain::kURL with its URLError codes; an HTTP status
// outside 200 to 299 is URLError::kBadServerResponse with ErrorKey::kStatusCode).
namespace ImageError {
inline constexpr char kDomain[] = "platform.image";
inline constexpr int kUndecodable = 1;    // the bytes are not a picture
inline constexpr int kFailedBefore = 2;   // the URL failed earlier and kRetryFailed was not given
}  // namespace ImageError

class ImageDownloader final : public QObject {
    Q_OBJECT
public:
    // received and expected bytes; expected is -1 while unknown.
    using Progress = std::function<void(qint64 received, qint64 expected)>;
    // finished is false only for the partial pictures of a progressive download.
    using Completion = std::function<void(const QImage& image, const Error& error, ImageCacheType cacheType,
                                          bool finished, const QUrl& url)>;

    ImageDownloader();
    ~ImageDownloader() override;

    static ImageDownloader& shared();

    // Starts fetching url's picture. A picture in the memory cache is handed over
    // before download() returns (cache type Memory); every other result, failures
    // included, comes later on the main thread, exactly once with finished = true,
    // unless the operation is cancelled first. progress runs on the main thread while
    // bytes arrive from the network.
    std::shared_ptr<ImageOperation> download(const QUrl& url, unsigned options, Progress progress,
                                             Completion completion);

    // The cache key of a URL: its fully encoded text; empty for an empty URL.
    [[nodiscard]] static QString cacheKeyForURL(const QUrl& url);

    [[nodiscard]] ImageCache& imageCache() { return m_cache; }
    // Memory, then disk; a null image when neither holds the key. Blocks on the disk.
    [[nodiscard]] QImage cachedImageForKey(const QString& key) { return m_cache.imageForKey(key); }

    // Whether url failed earlier in this run (and would not be asked for again).
    [[nodiscard]] bool isFailedURL(const QUrl& url) const;
    static constexpr qint64 kDefaultMaximumPictureLength = 32LL * 1024 * 1024;
    // The longest picture fetched, in bytes (-1: no limit).
    [[nodiscard]] qint64 maximumPictureLength() const { return m_maximumLength; }
    void setMaximumPictureLength(qint64 bytes) { m_maximumLength = bytes; }
    // Seconds without progress before a transfer fails with URLError::kTimedOut.
    [[nodiscard]] double downloadTimeout() const { return m_timeout; }
    void setDownloadTimeout(double seconds) { m_timeout = seconds; }
    static constexpr double kDefaultDownloadDeadline = 60.0;
    // Seconds a transfer may take in all, however steadily its bytes come, before it
    // fails with URLError::kTimedOut (asked for again the next time it is wanted).
    [[nodiscard]] double downloadDeadline() const { return m_deadline; }
    void setDownloadDeadline(double seconds) { m_deadline = seconds; }
    // Transfers and disk reads under way (tests).
    [[nodiscard]] int activeTaskCount() const { return int(m_tasks.size()); }

private:
    struct Subscriber {
        std::shared_ptr<ImageOperation> operation;
        unsigned options = 0;
        Progress progress;
        Completion completion;
    };
    enum class Phase { Disk, Network, Decoding, Done };
    struct Task {
        QString id;   // key in m_tasks
        QString key;  // cache key
        QUrl url;
        Phase phase = Phase::Disk;
        std::vector<Subscriber> subscribers;
        QPointer<RequestOperation> operation;
        bool partialDecoding = false;
        qsizetype partialDecodedSize = 0;
    };

    friend class ImageOperation;
    void operationCancelled(ImageOperation* operation);

    void readFromDisk(const std::shared_ptr<Task>& task);
    void startNetwork(const std::shared_ptr<Task>& task);
    void onProgress(const std::shared_ptr<Task>& task, qint64 received, qint64 expected);
    void onTransferred(const std::shared_ptr<Task>& task, const QByteArray& data);
    void onTransferFailed(const std::shared_ptr<Task>& task, const Error& error);
    void decodePartial(const std::shared_ptr<Task>& task);
    void finishTask(const std::shared_ptr<Task>& task, const QImage& image, const Error& error,
                    ImageCacheType cacheType);
    void failLater(const std::shared_ptr<ImageOperation>& operation, Completion completion, const Error& error);
    void releaseTransfer(Task& task);
    void rememberFailed(const QString& key);
    [[nodiscard]] bool anyWants(const Task& task, unsigned option) const;
    [[nodiscard]] bool allWant(const Task& task, unsigned option) const;

    ImageCache m_cache;
    OperationQueue* m_queue;
    // Results posted from worker threads check this before touching the downloader.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QHash<QString, std::shared_ptr<Task>> m_tasks;
    mutable std::mutex m_failedMutex;
    QSet<QString> m_failed;
    double m_timeout = 15.0;
    double m_deadline = kDefaultDownloadDeadline;
    qint64 m_maximumLength = kDefaultMaximumPictureLength;
};

}  // namespace platform
