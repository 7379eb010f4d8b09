/*
 * Fills the list from the records under the reply's "results" key.
 */
#include "album/KPAlbumRecommendModel.h"

#include "service/KPJson.h"

KPAlbumRecommendModel::KPAlbumRecommendModel(const QJsonObject& parameters)
    : results(KPJson::records<KPAlbumModel>(parameters, QLatin1StringView("results")))
{
}
