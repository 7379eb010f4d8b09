#pragma once
// The free videos of one album, built by the album page from the store's
// "data"."videoFreeList". A value; main thread.

#include "album/KPFreeModel.h"

#include <QJsonValue>
#include <QList>

struct KPFreeListModel final {
    QList<KPFreeModel> freeArray;  // in the reply's order

    KPFreeListModel() = default;
    // Takes the "videoFreeList" array; a missing value or one that is not an array
    // gives an empty list, and entries that are not objects are skipped.
    explicit KPFreeListModel(const QJsonValue& parameters);

    bool operator==(const KPFreeListModel&) const = default;
};
