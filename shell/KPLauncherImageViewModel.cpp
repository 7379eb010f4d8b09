/*
 * Turns a launch picture's reply into plain fields, reading the target out of the stored "more"
 * object.
 */
#include "shell/KPLauncherImageViewModel.h"

#include "service/KPJson.h"

KPLauncherImageViewModel::KPLauncherImageViewModel(const QJsonObject& data)
    : imageURL(KPJson::text(data, QLatin1StringView("image")))
    , moreDic(KPJson::object(data, QLatin1StringView("more")))
    , hasMoreDic(data.value(QLatin1StringView("more")).isObject())
    , has_more(KPJson::flag(data, QLatin1StringView("has_more")))
{
    // Without the flag the target's texts stay empty and type stays 0, even if "more" arrived.
    if (!has_more)
        return;
    title = KPJson::text(moreDic, QLatin1StringView("text"));
    movieId = KPJson::text(moreDic, QLatin1StringView("id"));
    type = KPJson::integer(moreDic, QLatin1StringView("type"));
    url = KPJson::text(moreDic, QLatin1StringView("url"));
}
