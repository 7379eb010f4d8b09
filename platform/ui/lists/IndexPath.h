#pragma once
// A row (or item) in a section of a table or collection view.

#include <QHash>
#include <QList>

namespace platform {

struct IndexPath {
    int section = 0;
    int row = 0;  // the item of a collection view

    constexpr IndexPath() = default;
    constexpr IndexPath(int row_, int section_) : section(section_), row(row_) {}
    [[nodiscard]] static constexpr IndexPath forRow(int row, int section) { return IndexPath(row, section); }
    [[nodiscard]] static constexpr IndexPath forItem(int item, int section) { return IndexPath(item, section); }
    [[nodiscard]] constexpr int item() const { return row; }
    [[nodiscard]] constexpr bool isValid() const { return section >= 0 && row >= 0; }

    friend constexpr bool operator==(const IndexPath&, const IndexPath&) = default;
    friend constexpr bool operator<(const IndexPath& a, const IndexPath& b)
    {
        return a.section != b.section ? a.section < b.section : a.row < b.row;
    }
};

inline size_t qHash(const IndexPath& p, size_t seed = 0) noexcept
{
    return ::qHash((quint64(quint32(p.section)) << 32) | quint32(p.row), seed);
}

}  // namespace platform
