#pragma once
// The related albums of an album, from the "data" of the related-albums reply.
// A value held by the album page's controller; main thread.

#include "common/KPAlbumModel.h"

#include <QJsonObject>
#include <QList>

struct KPAlbumRecommendModel final {
    QList<KPAlbumModel> results;

    KPAlbumRecommendModel() = default;
    explicit KPAlbumRecommendModel(const QJsonObject& parameters);

    bool operator==(const KPAlbumRecommendModel&) const = default;
};
