/*
 * Builds stills from the service's JSON and drops their large pictures from the image downloader's
 * memory cache when asked.
 */
#include "album/KPStagephotoModel.h"

#include "service/KPJson.h"

#include "platform/image/ImageDownloader.h"

#include <QUrl>

KPStagephotoModel::KPStagephotoModel(const QJsonObject& parameters)
    : image(KPJson::text(parameters, QLatin1StringView("image")))
    , image_640x1136(KPJson::text(parameters, QLatin1StringView("image_640x1136")))
    , image_1920x1080(KPJson::text(parameters, QLatin1StringView("image_1920x1080")))
    , image_350x350(KPJson::text(parameters, QLatin1StringView("image_350x350")))
    , introduce(KPJson::text(parameters, QLatin1StringView("introduce")))
{
}

QList<KPStagephotoModel> KPStagephotoModel::serializeObjectFromeArray(const QJsonArray& array)
{
    return KPJson::records<KPStagephotoModel>(array);
}

void KPStagephotoModel::removeMemoryFromArray(const QList<KPStagephotoModel>& array)
{
    platform::ImageCache& cache = platform::ImageDownloader::shared().imageCache();
    for (const KPStagephotoModel& still : array) {
        // The key is made from image_640x1136 alone, so pictures cached under another size's link
        // are not touched. A still whose link gives an empty key is passed over and the loop goes
        // on with the next.
        const QString key = platform::ImageDownloader::cacheKeyForURL(QUrl(still.image_640x1136));
        if (!key.isEmpty())
            cache.removeImageFromMemoryForKey(key);
    }
}
