#include "catalogue/KPSpecialTopicModel.h"

#include "service/KPJson.h"

KPSpecialTopicModel::KPSpecialTopicModel(const QJsonObject& parameters)
    : topic_id(KPJson::text(parameters, QLatin1StringView("topic_id")))
    , topic_name(KPJson::text(parameters, QLatin1StringView("topic_name")))
    , focus_image(KPJson::text(parameters, QLatin1StringView("focus_image")))
    , horz_image(KPJson::text(parameters, QLatin1StringView("horz_image")))
    , vert_image(KPJson::text(parameters, QLatin1StringView("vert_image")))
    , type(KPJson::int32(parameters, QLatin1StringView("type")))
{
}
