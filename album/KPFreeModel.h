#pragma once
// One video of an album that may be watched free. A value; main thread.

#include <QJsonObject>
#include <QString>

struct KPFreeModel final {
    QString aid;
    QString vid;
    QString name;
    QString startAt;
    QString endAt;

    KPFreeModel() = default;
    explicit KPFreeModel(const QJsonObject& parameters);

    bool operator==(const KPFreeModel&) const = default;
};
