/*
 * Copies one company record out of a JSON object, text by text, with the key "id" landing in cid.
 */
#include "common/KPCompanies.h"

#include "service/KPJson.h"

KPCompanies::KPCompanies(const QJsonObject& parameters)
    : cid(KPJson::text(parameters, QLatin1StringView("id")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , short_name(KPJson::text(parameters, QLatin1StringView("short_name")))
    , logo(KPJson::text(parameters, QLatin1StringView("logo")))
{
}
