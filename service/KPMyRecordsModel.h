#pragma once
// One page of the user's watch records or followed albums (the "data" of the store's
// record-page reply). A value; main thread.

#include "service/KPHistoryModel.h"

#include <QJsonObject>
#include <QList>

struct KPMyRecordsModel final {
    qint64 total = 0;
    qint64 page = 0;
    qint64 page_size = 0;
    qint64 total_page = 0;
    QList<KPHistoryModel> videos;  // in reply order

    KPMyRecordsModel() = default;
    explicit KPMyRecordsModel(const QJsonObject& parameters);

    bool operator==(const KPMyRecordsModel&) const = default;
};
