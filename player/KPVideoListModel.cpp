/*
 * Fills an album's two video lists from one reply object, each under its own key.
 */
#include "player/KPVideoListModel.h"

#include "service/KPJson.h"

KPVideoListModel::KPVideoListModel(const QJsonObject& parameters)
    : trailer_video(KPJson::records<KPVideoPlayModel>(parameters, QLatin1StringView("trailer_video")))
    , video(KPJson::records<KPVideoPlayModel>(parameters, QLatin1StringView("video")))
{
}
