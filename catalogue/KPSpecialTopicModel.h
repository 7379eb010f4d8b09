#pragma once
// One special topic as a section's contents or a column page lists it: its id, name
// and pictures. A value; main thread.

#include "service/KPJson.h"

#include <QJsonObject>
#include <QString>

#include <span>

struct KPSpecialTopicModel final {
    QString topic_id;
    QString topic_name;
    QString focus_image;  // the banner picture
    QString horz_image;   // the strip and column-row picture
    QString vert_image;
    int type = 0;

    KPSpecialTopicModel() = default;
    explicit KPSpecialTopicModel(const QJsonObject& parameters);
    // What the constructor reads, key by key, and the kind each value must be.
    [[nodiscard]] static std::span<const KPJson::Field<KPSpecialTopicModel>> fields();

    bool operator==(const KPSpecialTopicModel&) const = default;
};
