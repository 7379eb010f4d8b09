/*
 * Loads a picture from one of four sources and reports the end of the load on a later event-loop
 * turn. A load passes from loadUnderlyingImageAndNotify() to the source's reader, then to
 * finishLoad() and imageLoadingComplete(). Two members decide whether a result still counts: the
 * loading flag, and a generation number raised when a load starts, is cancelled or its picture is
 * unloaded. Callbacks carry the number they started with and are dropped when it no longer
 * matches.
 */
#include "album/photos/YqPhoto.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/image/ImageDownloader.h"
#include "platform/photos/PhotoAlbum.h"

#include <QImageReader>
#include <QPointer>
#include <QVariant>

namespace {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

std::shared_ptr<YqPhoto> YqPhoto::photoWithURL(const QUrl& url)
{
    return std::make_shared<YqPhoto>(url);
}

std::shared_ptr<YqPhoto> YqPhoto::photoWithURL(const QString& url)
{
    return photoWithURL(QUrl(url));
}

std::shared_ptr<YqPhoto> YqPhoto::photoWithImage(const QImage& image)
{
    // The default constructor is private, so std::make_shared cannot reach it.
    auto photo = std::shared_ptr<YqPhoto>(new YqPhoto());
    photo->m_source = Source::Image;
    photo->m_image = image;
    photo->m_underlyingImage = image;
    return photo;
}

std::shared_ptr<YqPhoto> YqPhoto::photoWithFilePath(const QString& path)
{
    auto photo = std::shared_ptr<YqPhoto>(new YqPhoto());
    photo->m_source = Source::File;
    photo->m_filePath = path;
    photo->m_photoURL = QUrl::fromLocalFile(path);
    return photo;
}

std::shared_ptr<YqPhoto> YqPhoto::photoWithAssetURL(const QUrl& assetURL)
{
    auto photo = std::shared_ptr<YqPhoto>(new YqPhoto());
    photo->m_source = Source::Asset;
    photo->m_photoURL = assetURL;
    return photo;
}

YqPhoto::YqPhoto(const QUrl& url) : m_photoURL(url) {}

YqPhoto::~YqPhoto()
{
    if (m_operation)
        m_operation->cancel();
}

void YqPhoto::loadUnderlyingImageAndNotify()
{
    if (m_loading)
        return;
    m_loading = true;
    // A photo that already has its picture still goes through imageLoadingComplete(), so the
    // caller gets the notification in this case too.
    if (!underlyingImage().isNull()) {
        imageLoadingComplete();
        return;
    }
    performLoadUnderlyingImageAndNotify();
}

// Expects the loading flag to be set already: finishLoad() ignores a result when it is not.
void YqPhoto::performLoadUnderlyingImageAndNotify()
{
    const quint64 generation = ++m_generation;
    switch (m_source) {
    case Source::Image:
        finishLoad(generation, m_image);
        return;
    case Source::File:
    case Source::Asset:
        readOnWorker();
        return;
    case Source::URL:
        break;
    }
    if (!isWebAddress(m_photoURL)) {
        finishLoad(generation, QImage());
        return;
    }
    QPointer<YqPhoto> self(this);
    auto operation = platform::ImageDownloader::shared().download(
        m_photoURL, platform::ImageOption::kRetryFailed,
        [self, generation](qint64 received, qint64 expected) {
            // A size of zero or less is unknown and cannot serve as a divisor; 25000 of 100000
            // bytes gives 0.25.
            if (!self || self->m_generation != generation || expected <= 0)
                return;
            const float fraction = float(received) / float(expected);
            platform::NotificationCenter::defaultCenter().post(
                QString::fromLatin1(kProgressNotification), self,
                {{QString::fromLatin1(kProgressKey), fraction},
                 {QString::fromLatin1(kPhotoKey), QVariant::fromValue<QObject*>(self.data())}});
        },
        [self, generation](const QImage& image, const platform::Error&, platform::ImageCacheType, bool finished,
                           const QUrl&) {
            if (!finished || !self || self->m_generation != generation)
                return;
            self->m_operation.reset();
            self->finishLoad(generation, image);
        });
    // A picture of the memory cache has already ended the load.
    if (m_loading && m_generation == generation)
        m_operation = std::move(operation);
}

void YqPhoto::readOnWorker()
{
    const quint64 generation = m_generation;
    QPointer<YqPhoto> self(this);
    // The worker reads copies of the source, path and address instead of the photo's members,
    // which belong to the main thread.
    const Source source = m_source;
    const QString path = m_filePath;
    const QUrl asset = m_photoURL;
    platform::Dispatch::globalAsync([self, generation, source, path, asset] {
        QImage image;
        if (source == Source::Asset) {
            image = platform::photos::PhotoAlbum::imageForAssetURL(asset);
        } else {
            QImageReader reader(path);
            // Applies the orientation stored in the file, so a photo taken sideways comes out
            // upright.
            reader.setAutoTransform(true);
            image = reader.read();
        }
        // Qt's raster painting works fastest with this format, and converting here keeps the cost
        // off the main thread.
        if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        platform::Dispatch::mainAsync(self.data(), [self, generation, image] {
            if (self)
                self->finishLoad(generation, image);
        });
    });
}

void YqPhoto::finishLoad(quint64 generation, const QImage& image)
{
    if (generation != m_generation || !m_loading)
        return;
    setUnderlyingImage(image);
    imageLoadingComplete();
}

void YqPhoto::imageLoadingComplete()
{
    m_loading = false;
    // The generation is taken now and compared on the later turn. If the load ended at 3 and the
    // photo is unloaded before that turn comes, the number has moved on and nothing is posted.
    const quint64 generation = m_generation;
    QPointer<YqPhoto> self(this);
    platform::Dispatch::mainAsync(this, [self, generation] {
        if (self && self->m_generation == generation)
            self->postCompleteNotification();
    });
}

void YqPhoto::postCompleteNotification()
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLoadingDidEndNotification), this);
}

void YqPhoto::cancelAnyLoading()
{
    // A load that has ended but not yet posted counts as not running, so cancelling leaves its
    // notification on the way; unloadUnderlyingImage() raises the generation itself for that case.
    if (!m_operation && !m_loading)
        return;
    if (m_operation) {
        m_operation->cancel();
        m_operation.reset();
    }
    m_loading = false;
    ++m_generation;
}

void YqPhoto::unloadUnderlyingImage()
{
    cancelAnyLoading();
    // A notification of an ended load still on its way is withdrawn as well.
    ++m_generation;
    m_loading = false;
    setUnderlyingImage(QImage());
}

#include "moc_YqPhoto.cpp"
