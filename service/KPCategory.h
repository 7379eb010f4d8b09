#pragma once
// One category of an album or of a watch or follow record. A value; main thread.

#include <QJsonObject>
#include <QString>

struct KPCategory final {
    QString category_id;  // "id"
    QString name;
    QString code;
    QString parent_id;
    QString parent_code;

    KPCategory() = default;
    explicit KPCategory(const QJsonObject& parameters);

    bool operator==(const KPCategory&) const = default;
};
