/*
 * Keeps pictures in two layers under one key: decoded images in a QCache guarded by m_memoryMutex,
 * and the undecoded bytes in files named by the key's hash. imageForKey() asks memory first, then
 * disk, and a picture decoded from disk is put into memory on the way out. The disk operations
 * take no lock; a file is replaced whole by writeAtomically(). decode() and writeAtomically() are
 * static and use no cache object, so a worker can run them with values copied beforehand.
 */
#include "platform/image/ImageCache.h"

#include "platform/foundation/Paths.h"
#include "platform/image/ScaledPng.h"
#include "platform/security/Crypto.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QSize>

namespace platform {

namespace {

double scaleFromKey(const QString& key)
{
    // Only the file name counts: a folder named "x@2x.d" says nothing of the picture.
    QString name = key.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    name = name.section(QLatin1Char('/'), -1);
    if (name.contains(QLatin1String("@3x.")) || name.endsWith(QLatin1String("@3x")))
        return 3.0;
    if (name.contains(QLatin1String("@2x.")) || name.endsWith(QLatin1String("@2x")))
        return 2.0;
    return 1.0;
}

}  // namespace

ImageCache::ImageCache(QString diskFolder)
    : m_diskFolder(diskFolder.isEmpty() ? defaultDiskFolder() : std::move(diskFolder))
{
    m_memory.setMaxCost(kDefaultMaxMemoryCost);
}

QString ImageCache::defaultDiskFolder()
{
    return Paths::cachesFolder() + QStringLiteral("/ImageCache");
}

QString ImageCache::diskCachePathForKey(const QString& key) const
{
    return m_diskFolder + QLatin1Char('/') + diskFileNameForKey(key);
}

QString ImageCache::diskFileNameForKey(const QString& key)
{
    // The hash gives 32 hexadecimal digits for a key of any length, so slashes or long queries in
    // a key never reach the file system.
    return QString::fromLatin1(Crypto::md5(key.toUtf8()).toHex());
}

QImage ImageCache::imageFromMemoryCacheForKey(const QString& key) const
{
    // A lookup needs the lock as well: object() moves the entry to the front of the eviction
    // order, and the pointer it returns belongs to the cache, so the image is copied before
    // another thread can evict it.
    std::lock_guard lock(m_memoryMutex);
    const QImage* image = m_memory.object(key);
    return image ? *image : QImage();
}

void ImageCache::storeImageInMemory(const QImage& image, const QString& key)
{
    if (image.isNull() || key.isEmpty())
        return;
    std::lock_guard lock(m_memoryMutex);
    // The cache owns the new QImage. It replaces an entry of the same key, and deletes the image
    // at once when its cost alone exceeds the limit.
    m_memory.insert(key, new QImage(image), costOf(image));
}

void ImageCache::removeImageFromMemoryForKey(const QString& key)
{
    std::lock_guard lock(m_memoryMutex);
    m_memory.remove(key);
}

void ImageCache::clearMemory()
{
    std::lock_guard lock(m_memoryMutex);
    m_memory.clear();
}

qint64 ImageCache::memoryCost() const
{
    std::lock_guard lock(m_memoryMutex);
    return m_memory.totalCost();
}

int ImageCache::memoryCount() const
{
    std::lock_guard lock(m_memoryMutex);
    return int(m_memory.count());
}

qint64 ImageCache::maxMemoryCost() const
{
    std::lock_guard lock(m_memoryMutex);
    return m_memory.maxCost();
}

void ImageCache::setMaxMemoryCost(qint64 bytes)
{
    std::lock_guard lock(m_memoryMutex);
    // Lowering the limit evicts at once. A negative value counts as 0, and as costOf() is at least
    // 1, nothing is kept then.
    m_memory.setMaxCost(qMax<qint64>(0, bytes));
}

QImage ImageCache::imageFromDiskCacheForKey(const QString& key)
{
    if (key.isEmpty())
        return {};
    const QString path = diskCachePathForKey(key);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    file.close();
    QImage image = decode(data, key);
    if (image.isNull()) {
        // The bytes are of no use to a later read, so the file goes and the key can be fetched and
        // stored afresh.
        QFile::remove(path);
        return {};
    }
    storeImageInMemory(image, key);
    return image;
}

QByteArray ImageCache::diskDataForKey(const QString& key) const
{
    if (key.isEmpty())
        return {};
    QFile file(diskCachePathForKey(key));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool ImageCache::diskImageExists(const QString& key) const
{
    return !key.isEmpty() && QFileInfo::exists(diskCachePathForKey(key));
}

bool ImageCache::storeDataOnDisk(const QByteArray& data, const QString& key)
{
    if (key.isEmpty())
        return false;
    // The bytes are not checked to be a picture here; imageFromDiskCacheForKey() finds that out
    // when it decodes them.
    return writeAtomically(m_diskFolder, diskCachePathForKey(key), data);
}

bool ImageCache::writeAtomically(const QString& folder, const QString& path, const QByteArray& data)
{
    if (data.isEmpty() || !Paths::ensureFolder(folder))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // What the user looked at is theirs alone, as every other file of the client.
    Paths::makePrivate(file);
    // After a short write the temporary file is dropped and what stood at the path stays; only
    // commit() puts the new bytes in its place.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void ImageCache::removeImageFromDiskForKey(const QString& key)
{
    if (!key.isEmpty())
        QFile::remove(diskCachePathForKey(key));
}

void ImageCache::clearDisk()
{
    QDir(m_diskFolder).removeRecursively();
    Paths::ensureFolder(m_diskFolder);
}

qint64 ImageCache::diskSize() const
{
    qint64 total = 0;
    // Counts this folder's own files, hidden ones included, without entering subfolders or
    // following links.
    QDirIterator it(m_diskFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

QImage ImageCache::imageForKey(const QString& key)
{
    QImage image = imageFromMemoryCacheForKey(key);
    if (!image.isNull())
        return image;
    return imageFromDiskCacheForKey(key);
}

QImage ImageCache::decode(const QByteArray& data, const QString& key)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImage image;
    // A PNG is read by the client's own reader, which passes over the chunks that draw
    // nothing (text, profiles) and says what libpng says in the log. Qt 6.4's inflates
    // and keeps them all, however many (gigabytes from a few hundred kilobytes), and
    // leaves libpng to print its errors in the terminal. Listed in docs/ARCHITECTURE.md
    // ("What the code knows of Qt").
    if (const QSize png = ScaledPng::size(buffer); png.isValid()) {
        image = ScaledPng::read(buffer, png);
    } else {
        QImageReader reader(&buffer);
        // Must be set before read(): it applies the orientation stored in the file, as cameras
        // write it.
        reader.setAutoTransform(true);
        image = reader.read();
    }
    if (image.isNull())
        return {};
    // Converted once here, off the main thread, so that drawing it never converts.
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
    // Changes only the size the picture is drawn at, not its pixels: 200 by 100 pixels under an
    // "@2x" name are drawn as 100 by 50.
    image.setDevicePixelRatio(scaleFromKey(key));
    return image;
}

qint64 ImageCache::costOf(const QImage& image)
{
    // At least 1, so that every entry counts towards the limit. A 100 by 50 picture of 32-bit
    // pixels costs 100 * 4 * 50 = 20000.
    return qMax<qint64>(1, image.sizeInBytes());
}

}  // namespace platform
