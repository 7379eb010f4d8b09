#include "platform/image/ImageDownloader.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/net/NetworkSession.h"
#include "platform/net/RequestOperation.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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

}  // namespace

void ImageOperation::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    if (Dispatch::isMainThread() && m_downloader)
        m_downloader->operationCancelled(this);
}

ImageDownloader::ImageDownloader()
{
    // Made first so that it is destroyed last: our replies belong to its manager.
    NetworkSession::shared();
}

ImageDownloader::~ImageDownloader()
{
    m_alive.reset();
    for (const auto& task : std::as_const(m_tasks))
        releaseReply(*task);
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
    if (!(options & ImageOption::kRetryFailed) && isFailedURL(url)) {
        failLater(operation, std::move(completion),
                  imageError(ImageError::kFailedBefore, QStringLiteral("The picture failed to load before."), url));
        return operation;
    }

    const bool refresh = options & ImageOption::kRefreshCached;
    if (!refresh) {
        const QImage image = m_cache.imageFromMemoryCacheForKey(key);
        if (!image.isNull()) {
            operation->m_finished = true;
            if (completion)
                completion(image, Error(), ImageCacheType::Memory, true, url);
            return operation;
        }
    }

    // A forced fetch never shares a transfer that may end in a cache read.
    const QString id = refresh ? QStringLiteral("refresh\n") + key : key;
    std::shared_ptr<Task> task = m_tasks.value(id);
    const bool fresh = !task;
    if (fresh) {
        task = std::make_shared<Task>();
        task->id = id;
        task->key = key;
        task->url = url;
        m_tasks.insert(id, task);
    }
    operation->m_taskKey = id;
    task->subscribers.push_back(Subscriber{operation, options, std::move(progress), std::move(completion)});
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
    const std::shared_ptr<Task> task = *it;
    auto& subscribers = task->subscribers;
    subscribers.erase(std::remove_if(subscribers.begin(), subscribers.end(),
                                     [operation](const Subscriber& s) { return s.operation.get() == operation; }),
                      subscribers.end());
    // A disk read or a decode still runs to its end and fills the caches; a transfer
    // nobody waits for is stopped.
    if (subscribers.empty() && task->phase == Phase::Network) {
        releaseReply(*task);
        m_tasks.remove(task->id);
    }
}

void ImageDownloader::readFromDisk(const std::shared_ptr<Task>& task)
{
    task->phase = Phase::Disk;
    const QString key = task->key;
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
            if (alive.expired() || !task || m_tasks.value(task->id) != task)
                return;
            if (!image.isNull()) {
                m_cache.storeImageInMemory(image, task->key);
                finishTask(task, image, Error(), ImageCacheType::Disk);
                return;
            }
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
    NetworkSession& session = NetworkSession::shared();
    QNetworkRequest request(task->url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Accept", "image/*,*/*;q=0.8");
    // Plain HTTP gets no trust set: building it blocks the main thread, and a plain
    // request carrying one can leave the session's other plain requests unanswered.
    if (task->url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(session.sslConfiguration());
    QNetworkReply* reply = session.accessManager().get(request);
    task->reply = reply;

    std::weak_ptr<Task> weak = task;
    task->timer = std::make_unique<QTimer>();
    task->timer->setSingleShot(true);
    connect(task->timer.get(), &QTimer::timeout, this, [this, weak] {
        const std::shared_ptr<Task> task = weak.lock();
        if (!task || !task->reply)
            return;
        releaseReply(*task);
        finishTask(task, QImage(),
                   urlError(URLError::kTimedOut, QStringLiteral("The request timed out."), task->url),
                   ImageCacheType::None);
    });
    task->timer->start(int(std::clamp(m_timeout * 1000.0, 1.0, double(INT_MAX))));

    connect(reply, &QNetworkReply::sslErrors, this, [weak](const QList<QSslError>& errors) {
        // Recorded for the error code only: TLS errors are never ignored.
        if (const auto task = weak.lock())
            task->sslErrors += errors;
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [weak](qint64 received, qint64 total) {
        const std::shared_ptr<Task> task = weak.lock();
        if (!task)
            return;
        if (task->timer)
            task->timer->start();
        // A block may cancel its own or another operation: walk a copy.
        const std::vector<Subscriber> subscribers = task->subscribers;
        for (const Subscriber& s : subscribers)
            if (s.progress && !s.operation->isCancelled())
                s.progress(received, total);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, weak] {
        const auto task = weak.lock();
        if (!task || !task->reply)
            return;
        bool known = false;
        const qint64 declared = task->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            checkLength(task, declared);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, weak] {
        if (const auto task = weak.lock())
            onReadyRead(task);
    });
    connect(reply, &QNetworkReply::finished, this, [this, weak] {
        if (const auto task = weak.lock())
            onReplyFinished(task);
    });
}

void ImageDownloader::onReadyRead(const std::shared_ptr<Task>& task)
{
    if (!task->reply)
        return;
    task->data += task->reply->readAll();
    if (!checkLength(task, task->data.size()))
        return;
    if (anyWants(*task, ImageOption::kProgressiveDownload) && !task->partialDecoding)
        decodePartial(task);
}

bool ImageDownloader::checkLength(const std::shared_ptr<Task>& task, qint64 length)
{
    if (m_maximumLength < 0 || length <= m_maximumLength)
        return true;
    releaseReply(*task);
    task->data = QByteArray();
    rememberFailed(task->key);
    Error error = urlError(URLError::kDataLengthExceedsMaximum,
                           QStringLiteral("The picture exceeds the maximum size."), task->url);
    error.setValue(QString::fromLatin1(ErrorKey::kMaximumLength), m_maximumLength);
    finishTask(task, QImage(), error, ImageCacheType::None);
    return false;
}

void ImageDownloader::decodePartial(const std::shared_ptr<Task>& task)
{
    const QVariant status = task->reply ? task->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return;
    if (task->data.size() <= task->partialDecodedSize)
        return;
    task->partialDecoding = true;
    task->partialDecodedSize = task->data.size();
    const QByteArray data = task->data;
    const QString key = task->key;
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<Task> weak = task;
    Dispatch::globalAsync([this, alive, weak, data, key] {
        const QImage image = ImageCache::decode(data, key);
        Dispatch::mainAsync(nullptr, [this, alive, weak, image] {
            const std::shared_ptr<Task> task = weak.lock();
            if (alive.expired() || !task)
                return;
            task->partialDecoding = false;
            if (task->phase != Phase::Network || m_tasks.value(task->id) != task)
                return;
            if (!image.isNull()) {
                const std::vector<Subscriber> subscribers = task->subscribers;
                for (const Subscriber& s : subscribers) {
                    if ((s.options & ImageOption::kProgressiveDownload) && s.completion && !s.operation->isCancelled())
                        s.completion(image, Error(), ImageCacheType::None, false, task->url);
                }
            }
            // Bytes that came while this decode ran get their own turn.
            if (task->phase == Phase::Network && task->reply && m_tasks.value(task->id) == task)
                decodePartial(task);
        });
    });
}

void ImageDownloader::onReplyFinished(const std::shared_ptr<Task>& task)
{
    QNetworkReply* reply = task->reply;
    if (!reply)
        return;
    task->data += reply->readAll();
    if (!checkLength(task, task->data.size()))
        return;
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.isValid() ? statusValue.toInt() : 0;
    const QNetworkReply::NetworkError networkError = reply->error();
    const QList<QSslError> sslErrors = task->sslErrors;
    releaseReply(*task);

    if (status != 0 && (status < 200 || status > 299)) {
        // The server answered: asking again in this run would get the same answer.
        rememberFailed(task->key);
        Error error = urlError(URLError::kBadServerResponse,
                               QStringLiteral("Request failed: HTTP status %1").arg(status),
                               task->url);
        error.setValue(QString::fromLatin1(ErrorKey::kStatusCode), status);
        finishTask(task, QImage(), error, ImageCacheType::None);
        return;
    }
    if (networkError != QNetworkReply::NoError) {
        const int code = RequestOperation::urlErrorCode(networkError, sslErrors);
        if (code == URLError::kUnsupportedURL || code == URLError::kBadURL)
            rememberFailed(task->key);
        finishTask(task, QImage(), urlError(code, QStringLiteral("The picture could not be loaded."), task->url),
                   ImageCacheType::None);
        return;
    }

    task->phase = Phase::Decoding;
    const QByteArray data = std::exchange(task->data, QByteArray());
    const QString key = task->key;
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
                rememberFailed(task->key);
                finishTask(task, QImage(),
                           imageError(ImageError::kUndecodable, QStringLiteral("The downloaded data is not a picture."),
                                      task->url),
                           ImageCacheType::None);
                return;
            }
            m_cache.storeImageInMemory(image, task->key);
            finishTask(task, image, Error(), ImageCacheType::None);
        });
    });
}

void ImageDownloader::finishTask(const std::shared_ptr<Task>& task, const QImage& image, const Error& error,
                                 ImageCacheType cacheType)
{
    if (m_tasks.value(task->id) == task)
        m_tasks.remove(task->id);
    releaseReply(*task);
    task->phase = Phase::Done;
    const std::vector<Subscriber> subscribers = std::exchange(task->subscribers, {});
    for (const Subscriber& s : subscribers) {
        if (s.operation->isCancelled())
            continue;
        s.operation->m_finished = true;
        if (s.completion)
            s.completion(image, error, cacheType, true, task->url);
    }
}

void ImageDownloader::releaseReply(Task& task)
{
    if (task.timer) {
        task.timer->stop();
        // May run inside the timer's own signal.
        task.timer.release()->deleteLater();
    }
    QNetworkReply* reply = std::exchange(task.reply, nullptr).data();
    if (!reply)
        return;
    // Disconnected first: abort() emits finished at once.
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

bool ImageDownloader::anyWants(const Task& task, unsigned option) const
{
    return std::any_of(task.subscribers.begin(), task.subscribers.end(),
                       [option](const Subscriber& s) { return (s.options & option) != 0; });
}

bool ImageDownloader::allWant(const Task& task, unsigned option) const
{
    return !task.subscribers.empty() &&
           std::all_of(task.subscribers.begin(), task.subscribers.end(),
                       [option](const Subscriber& s) { return (s.options & option) != 0; });
}

}  // namespace platform

#include "moc_ImageDownloader.cpp"
