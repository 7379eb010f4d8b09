/*
 * Fills the note's text and its icon address from the JSON keys of the same names.
 */
#include "common/KPEditorRecommend.h"

#include "service/KPJson.h"

KPEditorRecommend::KPEditorRecommend(const QJsonObject& parameters)
    : desc(KPJson::text(parameters, QLatin1StringView("desc")))
    , icon(KPJson::text(parameters, QLatin1StringView("icon")))
{
}
