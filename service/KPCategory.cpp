/*
 * Fills a category from a JSON object, reading each field as text through KPJson; "id" lands in
 * category_id, the other keys match their fields.
 */
#include "service/KPCategory.h"

#include "service/KPJson.h"

KPCategory::KPCategory(const QJsonObject& parameters)
    : category_id(KPJson::text(parameters, QLatin1StringView("id")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , code(KPJson::text(parameters, QLatin1StringView("code")))
    , parent_id(KPJson::text(parameters, QLatin1StringView("parent_id")))
    , parent_code(KPJson::text(parameters, QLatin1StringView("parent_code")))
{
}
