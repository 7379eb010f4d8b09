#pragma once
// An album's videos as play records: its trailers and its feature videos (the
// episodes of a series, or the one film), each in the service's order; a list with
// no entries is empty, never absent. A value; main thread.

#include "player/KPVideoPlayModel.h"

#include <QJsonObject>
#include <QList>

struct KPVideoListModel final {
    QList<KPVideoPlayModel> trailer_video;
    QList<KPVideoPlayModel> video;

    KPVideoListModel() = default;
    // From the "data" object of the album-videos reply.
    explicit KPVideoListModel(const QJsonObject& parameters);

    bool operator==(const KPVideoListModel&) const = default;
};
