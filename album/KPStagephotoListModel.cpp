/*
 * Reads count, next and the still records under "results" from one JSON object; next is kept as
 * text.
 */
#include "album/KPStagephotoListModel.h"

#include "service/KPJson.h"

KPStagephotoListModel::KPStagephotoListModel(const QJsonObject& parameters)
    : count(KPJson::int32(parameters, QLatin1StringView("count")))
    , next(KPJson::text(parameters, QLatin1StringView("next")))
    , results(KPJson::records<KPStagephotoModel>(parameters, QLatin1StringView("results")))
{
}
