/*
 * Reads a special topic's page from a JSON object: the plain texts by key, with "id" going to tid,
 * and the nested albums as a list of KPAlbumModel records.
 */
#include "common/KPSpecialTopicDetailsModel.h"

#include "service/KPJson.h"

KPSpecialTopicDetailsModel::KPSpecialTopicDetailsModel(const QJsonObject& parameters)
    : tid(KPJson::text(parameters, QLatin1StringView("id")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , intro(KPJson::text(parameters, QLatin1StringView("intro")))
    , logo(KPJson::text(parameters, QLatin1StringView("logo")))
    , background_image(KPJson::text(parameters, QLatin1StringView("background_image")))
    , background_image_640x360(KPJson::text(parameters, QLatin1StringView("background_image_640x360")))
    , albums(KPJson::records<KPAlbumModel>(parameters, QLatin1StringView("albums")))
{
}
