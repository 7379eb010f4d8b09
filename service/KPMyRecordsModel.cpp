/*
 * Fills one page of records from a JSON object, taking the four counters through KPJson::integer
 * and the "videos" list through KPJson::records.
 */
#include "service/KPMyRecordsModel.h"

#include "service/KPJson.h"

KPMyRecordsModel::KPMyRecordsModel(const QJsonObject& parameters)
    : total(KPJson::integer(parameters, QLatin1StringView("total")))
    , page(KPJson::integer(parameters, QLatin1StringView("page")))
    , page_size(KPJson::integer(parameters, QLatin1StringView("page_size")))
    , total_page(KPJson::integer(parameters, QLatin1StringView("total_page")))
    , videos(KPJson::records<KPHistoryModel>(parameters, QLatin1StringView("videos")))
{
}
