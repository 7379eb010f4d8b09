#include "platform/net/ResponseCache.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace platform {

namespace {

// The disk cache makes its folders (its data and staging folders and their
// subfolders) with the process's default mode: they are closed to others here.
void keepPrivate(const QString& folder)
{
    Paths::makeFolderPrivate(folder);
    QDirIterator folders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (folders.hasNext())
        Paths::makeFolderPrivate(folders.next());
}

// Where Qt 6.4's disk cache keeps the entry of key: its data folder, a subfolder by the
// name's last character, and a name from the start of the key's SHA-1 in base 36.
// This and the cache's refusals noted below and in the header are listed in
// docs/ARCHITECTURE.md ("What the code knows of Qt").
QString entryFile(const QString& folder, const QUrl& key)
{
    QUrl clean = key;
    clean.setPassword(QString());
    clean.setFragment(QString());
    const QByteArray hash = QCryptographicHash::hash(clean.toEncoded(), QCryptographicHash::Sha1);
    qlonglong head = 0;
    std::memcpy(&head, hash.constData(), sizeof head);
    const QByteArray id = QByteArray::number(head, 36).left(8);
    return folder + QStringLiteral("/data8/") + QString::number(uint(id.back()) % 16, 16) + QLatin1Char('/')
           + QString::fromLatin1(id) + QStringLiteral(".d");
}

// The length of an entry's reply, kept with it so that an entry cut short after its
// headers is told from a whole one. Entries written before it was kept have none.
constexpr auto kLengthAttribute = QNetworkRequest::User;

// Copies of damaged entries set aside (Paths::setAside) under the folder.
QStringList setAsideCopies(const QString& folder)
{
    QStringList copies;
    QDirIterator it(folder, {QStringLiteral("*.damaged-*")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        copies.append(it.next());
    return copies;
}

}  // namespace

ResponseCache::ResponseCache() : m_disk(std::make_unique<QNetworkDiskCache>())
{
    m_memory.setMaxCost(kDefaultMemoryCapacity);
    m_folder = defaultFolder();
    useFolder();
    m_disk->setMaximumCacheSize(kDefaultDiskCapacity);
    m_writer.setMaxThreadCount(1);
    m_deciders.setMaxThreadCount(qBound(2, QThread::idealThreadCount(), 4));
}

ResponseCache::~ResponseCache()
{
    // Decisions still out may store (and write) yet.
    m_deciders.waitForDone();
    flush();
}

void ResponseCache::useFolder()
{
    Paths::ensureFolder(m_folder);
    m_disk->setCacheDirectory(m_folder);
    keepPrivate(m_folder);
}

void ResponseCache::flush()
{
    m_writer.waitForDone();
}

ResponseCache& ResponseCache::shared()
{
    return Services::get<ResponseCache>();
}

QString ResponseCache::defaultFolder()
{
    return Paths::cachesFolder() + QStringLiteral("/URLCache");
}

void ResponseCache::configure(qint64 memoryCapacity, qint64 diskCapacity, const QString& folder)
{
    flush();
    {
        QMutexLocker lock(&m_mutex);
        m_memory.setMaxCost(qMax<qint64>(0, memoryCapacity));
    }
    QMutexLocker lock(&m_diskMutex);
    if (!folder.isEmpty() && folder != m_folder) {
        m_folder = folder;
        useFolder();
    }
    m_disk->setMaximumCacheSize(qMax<qint64>(0, diskCapacity));
}

qint64 ResponseCache::memoryCapacity() const
{
    QMutexLocker lock(&m_mutex);
    return m_memory.maxCost();
}

qint64 ResponseCache::diskCapacity() const
{
    QMutexLocker lock(&m_diskMutex);
    return m_disk->maximumCacheSize();
}

QString ResponseCache::folder() const
{
    QMutexLocker lock(&m_diskMutex);
    return m_folder;
}

qint64 ResponseCache::currentDiskUsage() const
{
    const_cast<ResponseCache*>(this)->flush();
    QMutexLocker lock(&m_diskMutex);
    return m_disk->cacheSize();
}

QUrl ResponseCache::cacheKey(const QUrl& url)
{
    QUrl key = url.adjusted(QUrl::RemoveFragment);
    if (!key.hasQuery())
        return key;
    const QByteArrayList items = key.query(QUrl::FullyEncoded).toLatin1().split('&');
    QByteArrayList kept;
    for (const QByteArray& item : items) {
        const int eq = item.indexOf('=');
        const QByteArray name = QByteArray::fromPercentEncoding(eq < 0 ? item : item.left(eq));
        if (name != "auth_token")
            kept.append(item);
    }
    if (kept.size() != items.size()) {
        if (kept.isEmpty())
            key.setQuery(QString());
        else
            key.setQuery(QString::fromLatin1(kept.join('&')), QUrl::StrictMode);
    }
    return key;
}

std::optional<ResponseCache::Entry> ResponseCache::readFromDisk(const QUrl& url, const QUrl& key)
{
    QMutexLocker lock(&m_diskMutex);
    const QString file = entryFile(m_folder, key);
    QFile stored(file);
    const StoredFile found = Paths::openStored(stored);
    if (found == StoredFile::Unreadable)
        return std::nullopt;
    stored.close();
    // The disk cache deletes some entries it cannot read (and leaves others): a second
    // name keeps the bytes until the read went well, for a set-aside copy.
    const QString kept = file + QStringLiteral(".reading");
    QFile::remove(kept);
    const bool linked = found == StoredFile::Open
                        && ::link(QFile::encodeName(file).constData(), QFile::encodeName(kept).constData()) == 0;
    const auto settle = [&](const QString& damage) {
        if (!damage.isEmpty() && found == StoredFile::Open) {
            if (linked && !QFileInfo::exists(file))
                QFile::rename(kept, file);
            if (QFileInfo::exists(file))
                Paths::setAside(file, damage);
        }
        if (linked)
            QFile::remove(kept);
    };
    const QNetworkCacheMetaData meta = m_disk->metaData(key);
    std::unique_ptr<QIODevice> device(meta.isValid() ? m_disk->data(key) : nullptr);
    if (!device) {
        settle(QStringLiteral("not a cache entry"));
        return std::nullopt;
    }
    Entry entry;
    entry.data = device->readAll();
    const QVariant length = meta.attributes().value(kLengthAttribute);
    if (length.isValid() && length.toLongLong() != entry.data.size()) {
        settle(QStringLiteral("cut short"));
        m_disk->remove(key);
        return std::nullopt;
    }
    settle({});
    entry.response.url = url;
    entry.response.statusCode = meta.attributes().value(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& header : meta.rawHeaders())
        entry.response.headers.append(header);
    lock.unlock();
    // A reply stored since this read was asked for is newer than the disk's.
    QMutexLocker memoryLock(&m_mutex);
    const QString memoryKey = key.toString(QUrl::FullyEncoded);
    if (!m_memory.contains(memoryKey))
        m_memory.insert(memoryKey, new Entry(entry), qMax<qsizetype>(1, entry.data.size()));
    return entry;
}

std::optional<ResponseCache::Entry> ResponseCache::cachedResponse(const QUrl& url)
{
    const QUrl key = cacheKey(url);
    {
        QMutexLocker lock(&m_mutex);
        if (const Entry* hit = m_memory.object(key.toString(QUrl::FullyEncoded)))
            return *hit;
    }
    flush();
    return readFromDisk(url, key);
}

void ResponseCache::cachedResponseLater(const QUrl& url, QObject* context,
                                        std::function<void(std::optional<Entry>)> done)
{
    const QUrl key = cacheKey(url);
    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    auto deliver = [guarded, guard, done = std::move(done)](std::optional<Entry> entry) {
        Dispatch::mainAsync(nullptr, [guarded, guard, done, entry = std::move(entry)] {
            if (!guarded || guard)
                done(entry);
        });
    };
    {
        QMutexLocker lock(&m_mutex);
        if (const Entry* hit = m_memory.object(key.toString(QUrl::FullyEncoded))) {
            deliver(*hit);
            return;
        }
    }
    m_writer.start([this, url, key, deliver = std::move(deliver)] {
        {
            QMutexLocker lock(&m_mutex);
            if (const Entry* hit = m_memory.object(key.toString(QUrl::FullyEncoded))) {
                deliver(*hit);
                return;
            }
        }
        deliver(readFromDisk(url, key));
    });
}

void ResponseCache::storeCachedResponse(const QUrl& url, const Entry& entry)
{
    const QUrl key = cacheKey(url);
    if (!key.isValid())
        return;
    storeInMemory(key, entry);
    // The reply is already readable from memory; the caller need not wait for the disk.
    m_writer.start([this, key, entry] { writeToDisk(key, entry); });
}

void ResponseCache::storeCachedResponseIf(const QUrl& url, std::function<std::optional<Entry>()> decide,
                                          std::function<void()> then)
{
    m_deciders.start([this, url, decide = std::move(decide), then = std::move(then)] {
        if (const std::optional<Entry> entry = decide())
            storeCachedResponse(url, *entry);
        if (then)
            then();
    });
}

void ResponseCache::storeInMemory(const QUrl& key, const Entry& entry)
{
    QMutexLocker lock(&m_mutex);
    m_memory.insert(key.toString(QUrl::FullyEncoded), new Entry(entry), qMax<qsizetype>(1, entry.data.size()));
}

void ResponseCache::writeToDisk(const QUrl& key, const Entry& entry)
{
    QMutexLocker lock(&m_diskMutex);
    QNetworkCacheMetaData meta;
    meta.setUrl(key);
    // Qt 6.4's disk cache refuses a reply whose declared length is over three
    // quarters of its size; the length is known from the data anyway.
    QNetworkCacheMetaData::RawHeaderList headers;
    for (const auto& header : entry.response.headers) {
        if (header.first.compare("Content-Length", Qt::CaseInsensitive) != 0 &&
            header.first.compare("Set-Cookie", Qt::CaseInsensitive) != 0)
            headers.append(header);
    }
    meta.setRawHeaders(headers);
    meta.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, entry.response.statusCode},
                        {kLengthAttribute, qint64(entry.data.size())}});
    meta.setLastModified(QDateTime::currentDateTimeUtc());
    meta.setSaveToDisk(true);
    m_disk->remove(key);
    if (entry.data.size() > m_disk->maximumCacheSize())
        return;
    auto write = [&] {
        QIODevice* device = m_disk->prepare(meta);
        if (!device)
            return false;
        device->write(entry.data);
        m_disk->insert(device);
        return m_disk->metaData(key).isValid();
    };
    // The disk cache writes nothing, and says nothing, once any of its folders is gone
    // (the user cleared the cache, or part of it): they are made again.
    if (!write()) {
        useFolder();
        write();
    }
}

void ResponseCache::removeCachedResponse(const QUrl& url)
{
    const QUrl key = cacheKey(url);
    m_deciders.waitForDone();
    flush();
    {
        QMutexLocker lock(&m_mutex);
        m_memory.remove(key.toString(QUrl::FullyEncoded));
    }
    QMutexLocker lock(&m_diskMutex);
    m_disk->remove(key);
}

void ResponseCache::removeAllCachedResponses()
{
    m_deciders.waitForDone();
    flush();
    {
        QMutexLocker lock(&m_mutex);
        m_memory.clear();
    }
    QMutexLocker lock(&m_diskMutex);
    m_disk->clear();
    // The disk cache knows only its own entries: the damaged ones set aside go too.
    for (const QString& copy : setAsideCopies(m_folder))
        QFile::remove(copy);
}

qint64 ResponseCache::setAsideSize() const
{
    QMutexLocker lock(&m_diskMutex);
    qint64 total = 0;
    for (const QString& copy : setAsideCopies(m_folder))
        total += QFileInfo(copy).size();
    return total;
}

void ResponseCache::removeCachedResponsesWithQueryItem(const QString& name, const QString& value)
{
    auto carries = [name, value](const QUrl& url) {
        const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        return std::any_of(items.begin(), items.end(),
                           [&](const QPair<QString, QString>& item) { return item.first == name && item.second == value; });
    };
    auto removeFromMemory = [this, carries] {
        QMutexLocker lock(&m_mutex);
        const QStringList keys = m_memory.keys();
        for (const QString& key : keys)
            if (carries(QUrl(key)))
                m_memory.remove(key);
    };
    // A store still waiting for its decision reaches the writer before the removal.
    m_deciders.waitForDone();
    removeFromMemory();
    m_writer.start([this, carries] {
        QMutexLocker lock(&m_diskMutex);
        QList<QUrl> doomed;
        QDirIterator files(m_folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QNetworkCacheMetaData meta = m_disk->fileMetaData(files.next());
            if (meta.isValid() && carries(meta.url()))
                doomed.append(meta.url());
        }
        for (const QUrl& url : doomed)
            m_disk->remove(url);
    });
}

}  // namespace platform
