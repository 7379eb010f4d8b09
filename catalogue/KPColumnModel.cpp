/*
 * Turns one page of a section's JSON into typed items in a single pass. The total and the next
 * address are copied as the service gives them, then one array is chosen and each of its objects
 * becomes a topic or an album, wrapped in a QVariant so that both kinds share one list.
 */
#include "catalogue/KPColumnModel.h"

#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPAlbumModel.h"
#include "service/KPJson.h"
#include "service/KPVariantList.h"

#include <QJsonArray>

KPColumnModel::KPColumnModel(const QJsonObject& parameters)
    : count(KPJson::int32(parameters, QLatin1StringView("count")))
    , next(KPJson::text(parameters, QLatin1StringView("next")))
{
    // "results" decides even when empty; only its absence falls back to "contents".
    const QLatin1StringView key = parameters.contains(QLatin1StringView("results")) ? QLatin1StringView("results")
                                                                                    : QLatin1StringView("contents");
    const QJsonArray elements = KPJson::array(parameters, key);
    results.reserve(elements.size());
    for (const QJsonValue& value : elements) {
        // Elements that are no objects are skipped, so results can be shorter than the array.
        if (!value.isObject())
            continue;
        const QJsonObject element = value.toObject();
        if (KPJson::int32(element, QLatin1StringView("type")) == 3)
            results.append(KPVariantList::item(KPSpecialTopicModel(element)));
        else
            results.append(KPVariantList::item(KPAlbumModel(element)));
    }
}
