/*
 * Copies five fields of a JSON object as text, startAt and endAt included, with no parsing into
 * dates; vid is what the episode grid matches on.
 */
#include "album/KPFreeModel.h"

#include "service/KPJson.h"

KPFreeModel::KPFreeModel(const QJsonObject& parameters)
    : aid(KPJson::text(parameters, QLatin1StringView("aid")))
    , vid(KPJson::text(parameters, QLatin1StringView("vid")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , startAt(KPJson::text(parameters, QLatin1StringView("startAt")))
    , endAt(KPJson::text(parameters, QLatin1StringView("endAt")))
{
}
