#pragma once
// One still of an album in four picture sizes with its caption. A value; main thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

struct KPStagephotoModel final {
    QString image;
    QString image_640x1136;
    QString image_1920x1080;
    QString image_350x350;
    QString introduce;  // caption

    KPStagephotoModel() = default;
    explicit KPStagephotoModel(const QJsonObject& parameters);

    // One still per element of array that is an object, in order.
    [[nodiscard]] static QList<KPStagephotoModel> serializeObjectFromeArray(const QJsonArray& array);
    // Drops the large pictures (image_640x1136) of the stills from the image
    // downloader's memory cache; its disk cache keeps them.
    static void removeMemoryFromArray(const QList<KPStagephotoModel>& array);

    bool operator==(const KPStagephotoModel&) const = default;
};
