/*
 * Fetches pictures by URL, letting requests for the same key share one Task. A task reads the disk
 * cache, goes to the network on a miss, decodes on a worker and ends in finishTask(), which tells
 * its subscribers; a refresh starts at the network. The task table and the tasks have no lock and
 * are changed on the main thread, where workers post their results back; only the set of failed
 * keys has a mutex. Work in flight holds weak references to the task and to m_alive, and checks
 * them before it uses the downloader again.
 */
#include "platform/image/ImageDownloader.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/net/NetworkSession.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/RequestOperation.h"
#include "platform/net/ResponseSerializer.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

Error urlError(int code, const QString& description, const QUrl& url)
{
    return Error(QString::fromLatin1(ErrorDomain::kURL), code, description,
                 {{QString::fromLatin1(ErrorKey::kFailingURL), url.toString()}});
}

Error imageError(int code, const QString& description, const QUrl& url)
{
    return Error(QString::fromLatin1(ImageError::kDomain), code, description,
                 {{QString::fromLatin1(ErrorKey::kFailingURL), url.toString()}});
}

// The decoder of the transfers: the bytes as they came. It keeps no state.
const std::shared_ptr<const HTTPResponseSerializer>& plainSerializer()
{
    static const std::shared_ptr<const HTTPResponseSerializer> serializer = std::make_shared<HTTPResponseSerializer>();
    return serializer;
}

// Failures that asking again in this run would only repeat: the server answered.
bool isLasting(const Error& error)
{
    // Only the code is compared, not the domain. Whatever is not listed counts as passing, so the
    // next download of that URL goes to the network again.
    switch (error.code()) {
    case URLError::kBadServerResponse:
    case URLError::kDataLengthExceedsMaximum:
    case URLError::kCannotDecodeContentData:
    case URLError::kUnsupportedURL:
    case URLError::kBadURL:
        return true;
    default:
        return false;
    }
}

}  // namespace

void ImageOperation::cancel()
{
    // The exchange lets just the first call through, from whichever thread it comes.
    if (m_cancelled.exchange(true))
        return;
    // The task table belongs to the main thread. From another thread only the flag is set: the
    // subscriber stays in its task and is passed over when results are handed out.
    if (Dispatch::isMainThread() && m_downloader)
        m_downloader->operationCancelled(this);
}

ImageDownloader::ImageDownloader() : m_queue(new OperationQueue(this))
{
    // Made first so that it is destroyed last: our replies belong to its manager.
    NetworkSession::shared();
}

ImageDownloader::~ImageDownloader()
{
    // Comes first, so that results already posted to the main thread find the token expired and
    // return without touching the members. Subscribers still waiting are dropped without a
    // completion.
    m_alive.reset();
    for (const auto& task : std::as_const(m_tasks))
        releaseTransfer(*task);
    m_tasks.clear();
}

ImageDownloader& ImageDownloader::shared()
{
    return Services::get<ImageDownloader>();
}

QString ImageDownloader::cacheKeyForURL(const QUrl& url)
{
    if (url.isEmpty())
        return {};
    // This one text names the picture in both caches, in the set of failed keys and in the task
    // table, so all of them must build it here. An empty URL gives an empty key, which the caches
    // refuse.
    return url.toString(QUrl::FullyEncoded);
}

bool ImageDownloader::isFailedURL(const QUrl& url) const
{
    std::lock_guard lock(m_failedMutex);
    return m_failed.contains(cacheKeyForURL(url));
}

void ImageDownloader::rememberFailed(const QString& key)
{
    std::lock_guard lock(m_failedMutex);
    m_failed.insert(key);
}

std::shared_ptr<ImageOperation> ImageDownloader::download(const QUrl& url, unsigned options, Progress progress,
                                                          Completion completion)
{
    auto operation = std::make_shared<ImageOperation>(url);
    operation->m_downloader = this;

    const QString scheme = url.scheme().toLower();
    // These refusals go through failLater(), so the caller holds the operation before its
    // completion runs and can still cancel it.
    if (url.isEmpty() || !url.isValid()) {
        failLater(operation, std::move(completion), urlError(URLError::kBadURL, QStringLiteral("bad URL"), url));
        return operation;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        failLater(operation, std::move(completion),
                  urlError(URLError::kUnsupportedURL, QStringLiteral("unsupported URL"), url));
        return operation;
    }
    if (url.host().isEmpty()) {
        failLater(operation, std::move(completion), urlError(URLError::kBadURL, QStringLiteral("bad URL"), url));
        return operation;
    }

    const QString key = cacheKeyForURL(url);
    // Checked before the refresh option is looked at: kRefreshCached alone does not get past an
    // earlier failure, only kRetryFailed does.
    if (!(options & ImageOption::kRetryFailed) && isFailedURL(url)) {
        failLater(operation, std::move(completion),
                  imageError(ImageError::kFailedBefore, QStringLiteral("The picture failed to load before."), url));
        return operation;
    }

    const bool refresh = options & ImageOption::kRefreshCached;
    if (!refresh) {
        const QImage image = m_cache.imageFromMemoryCacheForKey(key);
        if (!image.isNull()) {
            // A memory hit completes inside this call, before the caller has the operation. The
            // flag is set first so that the completion already sees it finished.
            operation->m_finished = true;
            if (completion)
                completion(image, Error(), ImageCacheType::Memory, true, url);
            return operation;
        }
    }

    // A forced fetch never shares a transfer that may end in a cache read.
    const QString id = refresh ? QStringLiteral("refresh\n") + key : key;
    // A task in any phase takes new subscribers: one that joins while the bytes are being decoded
    // still gets the result from finishTask(). The "refresh" prefix cannot clash with a plain key,
    // which begins with its http or https scheme.
    std::shared_ptr<Task> task = m_tasks.value(id);
    const bool fresh = !task;
    if (fresh) {
        task = std::make_shared<Task>();
        task->id = id;
        task->key = key;
        task->url = url;
        m_tasks.insert(id, task);
    }
    // How operationCancelled() finds the task again. Operations answered above never get an id, so
    // cancelling them finds no task.
    operation->m_taskKey = id;
    task->subscribers.push_back(Subscriber{operation, options, std::move(progress), std::move(completion)});
    // Started only once the task is in the table and has its subscriber: the steps that follow
    // give up on a task the table does not hold, and a disk miss without subscribers ends there.
    if (fresh) {
        if (refresh)
            startNetwork(task);
        else
            readFromDisk(task);
    }
    return operation;
}

void ImageDownloader::failLater(const std::shared_ptr<ImageOperation>& operation, Completion completion,
                                const Error& error)
{
    std::weak_ptr<bool> alive = m_alive;
    // The block holds the operation itself, so it lives until the failure is told even if the
    // caller let go of it. A cancel made in the meantime silences the completion.
    Dispatch::mainAsync(nullptr, [alive, operation, completion = std::move(completion), error] {
        if (alive.expired() || operation->isCancelled())
            return;
        operation->m_finished = true;
        if (completion)
            completion(QImage(), error, ImageCacheType::None, true, operation->url());
    });
}

void ImageDownloader::operationCancelled(ImageOperation* operation)
{
    const auto it = m_tasks.find(operation->m_taskKey);
    if (it == m_tasks.end())
        return;
    // A strong reference of its own: removing the entry below could otherwise destroy the task
    // while its id and subscribers are in use.
    const std::shared_ptr<Task> task = *it;
    auto& subscribers = task->subscribers;
    subscribers.erase(std::remove_if(subscribers.begin(), subscribers.end(),
                                     [operation](const Subscriber& s) { return s.operation.get() == operation; }),
                      subscribers.end());
    // A disk read or a decode still runs to its end and fills the caches; a transfer
    // nobody waits for is stopped.
    if (subscribers.empty() && task->phase == Phase::Network) {
        // With the entry gone, a later download of the same URL starts a new task instead of
        // joining one whose transfer was stopped.
        releaseTransfer(*task);
        m_tasks.remove(task->id);
    }
}

void ImageDownloader::readFromDisk(const std::shared_ptr<Task>& task)
{
    task->phase = Phase::Disk;
    const QString key = task->key;
    // Worked out here, so that the worker runs on copies and static functions alone; "this" is
    // used again only back on the main thread, after the token is checked.
    const QString path = m_cache.diskCachePathForKey(key);
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<Task> weak = task;
    Dispatch::globalAsync([this, alive, weak, key, path] {
        QImage image;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            file.close();
            image = ImageCache::decode(data, key);
            if (image.isNull())
                QFile::remove(path);  // damaged: fetched again below
        }
        Dispatch::mainAsync(nullptr, [this, alive, weak, image] {
            const std::shared_ptr<Task> task = weak.lock();
            // Comparing the task itself, not just its id, also catches an id that has passed to a
            // newer task.
            if (alive.expired() || !task || m_tasks.value(task->id) != task)
                return;
            if (!image.isNull()) {
                m_cache.storeImageInMemory(image, task->key);
                finishTask(task, image, Error(), ImageCacheType::Disk);
                return;
            }
            // Everyone cancelled during the read. A hit was still worth keeping in memory above,
            // but a miss is not worth a transfer.
            if (task->subscribers.empty()) {
                m_tasks.remove(task->id);
                return;
            }
            startNetwork(task);
        });
    });
}

void ImageDownloader::startNetwork(const std::shared_ptr<Task>& task)
{
    task->phase = Phase::Network;
    URLRequest request(task->url);
    request.setValue(QByteArrayLiteral("image/*,*/*;q=0.8"), QByteArrayLiteral("Accept"));
    request.setTimeoutInterval(m_timeout);
    request.setTimeoutIntervalForResource(m_deadline);
    auto* operation = new RequestOperation(request);
    operation->setResponseSerializer(plainSerializer());
    // A longer answer fails with kDataLengthExceedsMaximum, which isLasting() counts as lasting
    // and onTransferFailed() gives its own text.
    operation->setMaximumResponseLength(m_maximumLength);
    // Pictures have their own caches.
    operation->setStoresResponse(false);
    operation->setShowsNetworkActivity(false);

    std::weak_ptr<Task> weak = task;
    operation->setDownloadProgressBlock([this, weak](RequestOperation* transfer, qint64 received, qint64 expected) {
        const std::shared_ptr<Task> task = weak.lock();
        // releaseTransfer() clears task->operation, so a call from a transfer the task has let go
        // of no longer matches and is ignored. The weak reference keeps these blocks from holding
        // a dropped task alive.
        if (task && task->operation == transfer)
            onProgress(task, received, expected);
    });
    operation->setCompletionBlocks(
        [this, weak](RequestOperation* transfer, const QJsonValue&) {
            const std::shared_ptr<Task> task = weak.lock();
            if (task && task->operation == transfer)
                onTransferred(task, transfer->responseData());
        },
        [this, weak](RequestOperation* transfer, const Error& error) {
            const std::shared_ptr<Task> task = weak.lock();
            if (task && task->operation == transfer)
                onTransferFailed(task, error);
        });
    // Set before the operation is queued, as the blocks above compare against it.
    task->operation = operation;
    m_queue->addOperation(operation);
}

void ImageDownloader::onProgress(const std::shared_ptr<Task>& task, qint64 received, qint64 expected)
{
    // A block may cancel its own or another operation: walk a copy.
    const std::vector<Subscriber> subscribers = task->subscribers;
    for (const Subscriber& s : subscribers)
        if (s.progress && !s.operation->isCancelled())
            s.progress(received, expected);
    // All of it is checked again because a progress block may have cancelled the last subscriber,
    // which clears the operation and removes the task. Only one partial decode runs per task at a
    // time.
    if (task->phase == Phase::Network && task->operation && m_tasks.value(task->id) == task
        && anyWants(*task, ImageOption::kProgressiveDownload) && !task->partialDecoding)
        decodePartial(task);
}

void ImageDownloader::decodePartial(const std::shared_ptr<Task>& task)
{
    RequestOperation* transfer = task->operation;
    if (!transfer)
        return;
    const HTTPResponse& response = transfer->response();
    // Partial bytes are only a picture's beginning when they came as they are.
    const QByteArray coding = response.headerValue("Content-Encoding").trimmed().toLower();
    // The body of an error answer, such as a 404 page, is not the picture either.
    if (response.statusCode < 200 || response.statusCode > 299 || !(coding.isEmpty() || coding == "identity"))
        return;
    // Ends the chain of decodes: if 40000 bytes were decoded and 90000 have arrived since, another
    // round runs on the 90000; if there are still 40000, nothing happens until onProgress() calls
    // again.
    if (transfer->arrivedData().size() <= task->partialDecodedSize)
        return;
    task->partialDecoding = true;
    task->partialDecodedSize = transfer->arrivedData().size();
    // The worker gets its own value, as the transfer may receive more or be released while it
    // decodes.
    const QByteArray data = transfer->arrivedData();
    const QString key = task->key;
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<Task> weak = task;
    Dispatch::globalAsync([this, alive, weak, data, key] {
        const QImage image = ImageCache::decode(data, key);
        Dispatch::mainAsync(nullptr, [this, alive, weak, image] {
            const std::shared_ptr<Task> task = weak.lock();
            if (alive.expired() || !task)
                return;
            // Cleared before the checks that may return, or no later partial decode could start
            // for this task.
            task->partialDecoding = false;
            if (task->phase != Phase::Network || m_tasks.value(task->id) != task)
                return;
            // Bytes too few to decode are no failure, they are just not shown. A partial picture
            // goes to the subscribers that asked for it with the finished argument false, and into
            // neither cache.
            if (!image.isNull()) {
                const std::vector<Subscriber> subscribers = task->subscribers;
                for (const Subscriber& s : subscribers) {
                    if ((s.options & ImageOption::kProgressiveDownload) && s.completion && !s.operation->isCancelled())
                        s.completion(image, Error(), ImageCacheType::None, false, task->url);
                }
            }
            // Bytes that came while this decode ran get their own turn.
            if (task->phase == Phase::Network && task->operation && m_tasks.value(task->id) == task)
                decodePartial(task);
        });
    });
}

void ImageDownloader::onTransferFailed(const std::shared_ptr<Task>& task, const Error& error)
{
    // The transfer has ended by itself; with the pointer cleared, finishTask() has nothing to
    // cancel.
    task->operation = nullptr;
    // Remembered before the completions run, so one that asks for the same URL again at once is
    // refused unless it passes kRetryFailed.
    if (isLasting(error))
        rememberFailed(task->key);
    Error reported = error;
    if (error.code() == URLError::kDataLengthExceedsMaximum)
        reported = Error(error.domain(), error.code(), QStringLiteral("The picture exceeds the maximum size."),
                         error.userInfo());
    // The error keeps its domain, code and user info; at most its text was replaced above.
    finishTask(task, QImage(), reported, ImageCacheType::None);
}

void ImageDownloader::onTransferred(const std::shared_ptr<Task>& task, const QByteArray& data)
{
    task->operation = nullptr;
    // From here on operationCancelled() leaves the task in the table, so the decode finishes and
    // fills the caches even with nobody waiting.
    task->phase = Phase::Decoding;
    const QString key = task->key;
    // One subscriber without kCacheMemoryOnly is enough for the file to be written. This is
    // settled now; one that joins during the decode does not change it.
    const bool toDisk = !allWant(*task, ImageOption::kCacheMemoryOnly);
    const QString folder = m_cache.diskFolder();
    const QString path = m_cache.diskCachePathForKey(key);
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<Task> weak = task;
    Dispatch::globalAsync([this, alive, weak, data, key, toDisk, folder, path] {
        const QImage image = ImageCache::decode(data, key);
        // On disk before anyone hears of it, so that a reader after the completion finds it.
        if (!image.isNull() && toDisk)
            ImageCache::writeAtomically(folder, path, data);
        Dispatch::mainAsync(nullptr, [this, alive, weak, image] {
            const std::shared_ptr<Task> task = weak.lock();
            if (alive.expired() || !task || m_tasks.value(task->id) != task)
                return;
            if (image.isNull()) {
                // The same bytes would most likely come again, so the key is refused from now on
                // like a lasting network failure.
                rememberFailed(task->key);
                finishTask(task, QImage(),
                           imageError(ImageError::kUndecodable, QStringLiteral("The downloaded data is not a picture."),
                                      task->url),
                           ImageCacheType::None);
                return;
            }
            // Stored before finishTask(), so a completion that asks for the picture again gets it
            // from memory.
            m_cache.storeImageInMemory(image, task->key);
            finishTask(task, image, Error(), ImageCacheType::None);
        });
    });
}

void ImageDownloader::finishTask(const std::shared_ptr<Task>& task, const QImage& image, const Error& error,
                                 ImageCacheType cacheType)
{
    // Out of the table before any completion runs, so that a download() made inside one starts a
    // new task rather than joining this finished one. The comparison spares a newer task under the
    // same id.
    if (m_tasks.value(task->id) == task)
        m_tasks.remove(task->id);
    releaseTransfer(*task);
    task->phase = Phase::Done;
    // The list is taken out whole: completions may cancel or start operations without disturbing
    // this walk.
    const std::vector<Subscriber> subscribers = std::exchange(task->subscribers, {});
    for (const Subscriber& s : subscribers) {
        // Asked at each turn, since an earlier completion in this loop may have cancelled a later
        // subscriber.
        if (s.operation->isCancelled())
            continue;
        s.operation->m_finished = true;
        if (s.completion)
            s.completion(image, error, cacheType, true, task->url);
    }
}

// The pointer is emptied before cancel() is called, so releasing a task twice, or one that has no
// transfer, does nothing.
void ImageDownloader::releaseTransfer(Task& task)
{
    // A cancelled operation calls nothing; its queue deletes it.
    if (RequestOperation* transfer = std::exchange(task.operation, nullptr))
        transfer->cancel();
}

bool ImageDownloader::anyWants(const Task& task, unsigned option) const
{
    return std::any_of(task.subscribers.begin(), task.subscribers.end(),
                       [option](const Subscriber& s) { return (s.options & option) != 0; });
}

bool ImageDownloader::allWant(const Task& task, unsigned option) const
{
    // std::all_of is true for an empty list, which would make a task that lost its subscribers
    // look memory-only and skip the disk.
    return !task.subscribers.empty() &&
           std::all_of(task.subscribers.begin(), task.subscribers.end(),
                       [option](const Subscriber& s) { return (s.options & option) != 0; });
}

}  // namespace platform

#include "moc_ImageDownloader.cpp"
