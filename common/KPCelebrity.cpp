/*
 * Reads one person from four JSON keys; is_director stays false here until the album record sets
 * it.
 */
#include "common/KPCelebrity.h"

#include "service/KPJson.h"

KPCelebrity::KPCelebrity(const QJsonObject& parameters)
    : celebrity_id(KPJson::text(parameters, QLatin1StringView("celebrity_id")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , avatar(KPJson::text(parameters, QLatin1StringView("avatar")))
    , is_chief(KPJson::flag(parameters, QLatin1StringView("is_chief")))
{
}
