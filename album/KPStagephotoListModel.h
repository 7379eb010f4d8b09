#pragma once
// One page of an album's stills (the stills reply's "data"). A value; main thread.

#include "album/KPStagephotoModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

struct KPStagephotoListModel final {
    int count = 0;
    QString next;  // link to the next page; nothing pages on it
    QList<KPStagephotoModel> results;

    KPStagephotoListModel() = default;
    explicit KPStagephotoListModel(const QJsonObject& parameters);

    bool operator==(const KPStagephotoListModel&) const = default;
};
