#pragma once
// One watch or follow record of the store's record pages: an album and, for watch
// records, the episode and the position reached. A value; main thread.

#include "service/KPCategory.h"

#include <QJsonObject>
#include <QList>
#include <QString>

struct KPHistoryModel final {
    QString aid;
    QString vid;
    QString name;
    int episode_count = 0;
    QString episode_latest;
    QString episode_now;
    QString episode_time_length;    // seconds
    QString episode_time_position;  // seconds
    QString update_time;            // when that position was saved, ms since 1970; "" unknown
    QString imdb_score;             // "%.1f"
    QString expire_time;
    QString ver_big_pic;
    QString vert_image_240x330;
    QString series_id;
    QString top_category_id;
    QString horz_image_240x135;
    QString year;
    QList<KPCategory> categories;

    KPHistoryModel() = default;
    explicit KPHistoryModel(const QJsonObject& parameters);

    // The category names joined by separator ("" without categories).
    [[nodiscard]] QString serializeCategorysWithSpacing(const QString& separator) const;

    bool operator==(const KPHistoryModel&) const = default;
};
