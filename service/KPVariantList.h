#pragma once
// Lists that hold records of several kinds side by side (a section's contents: albums
// and special topics; the home table's rows: the my-films shelf and sections; a
// column's rows: records or pairs of them; the album page's strips) keep each record
// by value in a QVariant. These make such items and ask an item for its kind without
// copying it. Any thread.

#include <QList>
#include <QMetaType>
#include <QVariant>
#include <QVariantList>

#include <utility>

namespace KPVariantList {

// Whether the item holds a record of kind T.
template <class T>
[[nodiscard]] bool is(const QVariant& item)
{
    return item.metaType() == QMetaType::fromType<T>();
}

// The record of kind T the item holds, or null when it holds another kind.
template <class T>
[[nodiscard]] const T* as(const QVariant& item)
{
    return is<T>(item) ? static_cast<const T*>(item.constData()) : nullptr;
}

// An item holding record.
template <class T>
[[nodiscard]] QVariant item(T record)
{
    return QVariant::fromValue(std::move(record));
}

// One item per record, in order.
template <class T>
[[nodiscard]] QVariantList items(const QList<T>& records)
{
    QVariantList list;
    list.reserve(records.size());
    for (const T& record : records)
        list.append(QVariant::fromValue(record));
    return list;
}

// Whether two lists are the very same list (a copy shares its elements until either
// side changes), not merely equal. Two empty lists count as the same.
[[nodiscard]] inline bool isSameList(const QVariantList& a, const QVariantList& b)
{
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

}  // namespace KPVariantList
