#pragma once
// The items of the album page's strips are records held in QVariants; this turns a
// list of records into such items and reads a record back. Any thread.

#include <QList>
#include <QVariant>
#include <QVariantList>

namespace KPCollectionItems {

// The record of kind T an item holds, or null for another kind.
template <class T>
[[nodiscard]] const T* as(const QVariant& item)
{
    return item.metaType() == QMetaType::fromType<T>() ? static_cast<const T*>(item.constData()) : nullptr;
}

template <class T>
[[nodiscard]] QVariantList of(const QList<T>& records)
{
    QVariantList items;
    items.reserve(records.size());
    for (const T& record : records)
        items.append(QVariant::fromValue(record));
    return items;
}

}  // namespace KPCollectionItems
