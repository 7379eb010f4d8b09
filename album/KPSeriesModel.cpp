/*
 * Reads a series and its albums from one JSON object, and can then drop one album from the list in
 * place.
 */
#include "album/KPSeriesModel.h"

#include "service/KPJson.h"

KPSeriesModel::KPSeriesModel(const QJsonObject& parameters)
    : series_id(KPJson::text(parameters, QLatin1StringView("series_id")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , english_name(KPJson::text(parameters, QLatin1StringView("english_name")))
    , background_image(KPJson::text(parameters, QLatin1StringView("background_image")))
    , created_time(KPJson::text(parameters, QLatin1StringView("created_time")))
    , albums(KPJson::records<KPAlbumModel>(parameters, QLatin1StringView("albums")))
{
}

void KPSeriesModel::sortedArrayOfRemoveAlbumId(const QString& albumId)
{
    // A nil id matches nothing, not even an album whose id is empty.
    if (albumId.isNull())
        return;
    for (qsizetype i = 0; i < albums.size(); ++i) {
        // Returning right after removeAt means the shifted indexes are never used. Albums 7, 9, 9
        // without "9" become 7, 9. An empty id that is not null gets this far and matches an album
        // whose id is empty.
        if (albums.at(i).album_id == albumId) {
            albums.removeAt(i);
            return;
        }
    }
}
