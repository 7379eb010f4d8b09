/*
 * Builds the trailer and feature lists from one JSON object. isUsable judges the raw JSON and the
 * constructor doesn't call it, so callers have to ask first.
 */
#include "common/KPVideoListModel.h"

#include "service/KPJson.h"

#include <QJsonArray>

KPVideoListModel::KPVideoListModel(const QJsonObject& parameters)
    : trailer_video(KPJson::records<KPVideoPlayModel>(parameters, QLatin1StringView("trailer_video")))
    , video(KPJson::records<KPVideoPlayModel>(parameters, QLatin1StringView("video")))
{
}

bool KPVideoListModel::isUsable(const QJsonValue& data)
{
    if (!data.isObject())
        return false;
    const QJsonObject lists = data.toObject();
    for (const char* name : {"trailer_video", "video"}) {
        const QJsonValue list = lists.value(QLatin1StringView(name));
        if (list.isUndefined() || list.isNull())
            continue;
        if (!list.isArray())
            return false;
        for (const QJsonValue& video : list.toArray()) {
            // A single unusable entry rejects the whole object, even if it is a trailer and the
            // feature videos are fine.
            if (!KPVideoPlayModel::isUsable(video))
                return false;
        }
    }
    return true;
}
