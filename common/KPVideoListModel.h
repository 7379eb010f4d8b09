#pragma once
// An album's videos as play records: its trailers and its feature videos (the
// episodes of a series, or the one film), each in the service's order; a list with
// no entries is empty, never absent. A value; main thread.

#include "common/KPVideoPlayModel.h"

#include <QJsonObject>
#include <QList>

struct KPVideoListModel final {
    QList<KPVideoPlayModel> trailer_video;
    QList<KPVideoPlayModel> video;

    KPVideoListModel() = default;
    // From the "data" object of the album-videos reply.
    explicit KPVideoListModel(const QJsonObject& parameters);

    // Whether the "data" of an album-videos reply can be played from: an object whose
    // two lists are missing, null or lists of usable video objects
    // (KPVideoPlayModel::isUsable). The album page and the player both ask this of
    // every list before they play from it.
    [[nodiscard]] static bool isUsable(const QJsonValue& data);

    bool operator==(const KPVideoListModel&) const = default;
};
