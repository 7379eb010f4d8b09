#pragma once
// The catalogue's lists hold records of several kinds side by side (a section's
// contents: albums and special topics; the home table's rows: the my-films shelf and
// sections; a column's rows: records or pairs of them). An item is a QVariant holding
// one record by value; these helpers ask for its kind without copying it. Any thread.

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

namespace KPCatalogueItem {

template <class T>
[[nodiscard]] bool is(const QVariant& item)
{
    return item.metaType() == QMetaType::fromType<T>();
}

// The record held, or null when the item holds another kind.
template <class T>
[[nodiscard]] const T* as(const QVariant& item)
{
    return is<T>(item) ? static_cast<const T*>(item.constData()) : nullptr;
}

template <class T>
[[nodiscard]] QVariant of(T record)
{
    return QVariant::fromValue(std::move(record));
}

// Whether two lists are the very same list (a copy shares its elements until either
// side changes), not merely equal. Two empty lists count as the same.
[[nodiscard]] inline bool isSameList(const QVariantList& a, const QVariantList& b)
{
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

}  // namespace KPCatalogueItem
