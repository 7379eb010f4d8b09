#pragma once
// A series: a named group of albums (the parts of a film series), from the "data" of
// the series reply. A value held by the album page's controller; main thread.

#include "common/KPAlbumModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

struct KPSeriesModel final {
    QString series_id;
    QString name;
    QString english_name;
    QString background_image;
    QString created_time;
    QList<KPAlbumModel> albums;

    KPSeriesModel() = default;
    explicit KPSeriesModel(const QJsonObject& parameters);

    // Removes the first album whose album_id is exactly albumId; the others keep their
    // order (nothing is sorted).
    void sortedArrayOfRemoveAlbumId(const QString& albumId);

    bool operator==(const KPSeriesModel&) const = default;
};
