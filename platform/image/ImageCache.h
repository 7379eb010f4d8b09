#pragma once
// The image downloader's two caches. Memory: decoded pictures by cache key, least
// recently used first out once their cost (bytes of pixels) passes the limit. Disk:
// the downloaded bytes, one file per key under Caches/"ImageCache", named by the
// lowercase hexadecimal MD5 of the key's UTF-8 text, written atomically, owner-only
// (0600). A file that
// does not decode is a miss and is removed. Every operation is safe from any thread;
// the disk ones block, so the main thread asks for them only where a caller must
// have the answer at once.

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QString>

#include <mutex>

namespace platform {

class ImageCache final {
public:
    // The default memory limit, in bytes of decoded pixels.
    static constexpr qint64 kDefaultMaxMemoryCost = 48LL * 1024 * 1024;

    // diskFolder empty: defaultDiskFolder().
    explicit ImageCache(QString diskFolder = {});
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    [[nodiscard]] static QString defaultDiskFolder();
    [[nodiscard]] const QString& diskFolder() const { return m_diskFolder; }
    // The file of a key, whether or not it exists.
    [[nodiscard]] QString diskCachePathForKey(const QString& key) const;
    // The name of a key's file in any disk folder of this cache's layout.
    [[nodiscard]] static QString diskFileNameForKey(const QString& key);

    // --- Memory ---
    [[nodiscard]] QImage imageFromMemoryCacheForKey(const QString& key) const;
    void storeImageInMemory(const QImage& image, const QString& key);
    void removeImageFromMemoryForKey(const QString& key);
    void clearMemory();
    [[nodiscard]] qint64 memoryCost() const;
    [[nodiscard]] int memoryCount() const;
    [[nodiscard]] qint64 maxMemoryCost() const;
    // Pictures over the limit on their own are not kept at all.
    void setMaxMemoryCost(qint64 bytes);

    // --- Disk ---
    // The picture of the key's file, decoded; a file that does not decode is removed.
    // A picture found here is put into the memory cache too.
    [[nodiscard]] QImage imageFromDiskCacheForKey(const QString& key);
    [[nodiscard]] QByteArray diskDataForKey(const QString& key) const;
    [[nodiscard]] bool diskImageExists(const QString& key) const;
    // Writes the bytes atomically; false when the folder or the file could not be written.
    bool storeDataOnDisk(const QByteArray& data, const QString& key);
    void removeImageFromDiskForKey(const QString& key);
    void clearDisk();
    // Bytes of the files in the disk folder.
    [[nodiscard]] qint64 diskSize() const;

    // Memory first, then disk; a null image when neither holds the key.
    [[nodiscard]] QImage imageForKey(const QString& key);

    // Bytes to a picture ready to draw (premultiplied 32-bit, the scale the key's
    // file name says by "@2x" or "@3x", else 1); a null image when they do not decode.
    // A PNG is read by ScaledPng, at its size; the other formats by Qt's readers.
    [[nodiscard]] static QImage decode(const QByteArray& data, const QString& key);
    // Writes data to path through a temporary file in folder (made when missing).
    static bool writeAtomically(const QString& folder, const QString& path, const QByteArray& data);
    // The cost of a picture in the memory cache.
    [[nodiscard]] static qint64 costOf(const QImage& image);

private:
    QString m_diskFolder;
    mutable std::mutex m_memoryMutex;
    mutable QCache<QString, QImage> m_memory;
};

}  // namespace platform
