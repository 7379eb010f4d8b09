#pragma once
// Cell classes looked up by the text of their name, as the strips and the column list
// name the class of their cells. The shared cells are known from the start; a feature
// registers its own cell classes before it names them. Kept in the services container,
// so a launch starts from the shared cells alone. Main thread.

#include <QString>

#include <functional>
#include <optional>

namespace platform {
class CollectionViewCell;
class TableViewCell;
}  // namespace platform

namespace KPClassRegistry {

using CollectionCellFactory = std::function<platform::CollectionViewCell*()>;
struct TableCellClass {
    std::function<platform::TableViewCell*(const QString& reuseIdentifier)> make;
    double cellHeight = 0;  // points
};

void registerCollectionCell(const QString& className, CollectionCellFactory factory);
// The factory of the class of that name; empty for an unknown name.
[[nodiscard]] CollectionCellFactory collectionCell(const QString& className);

void registerTableCell(const QString& className, TableCellClass cellClass);
[[nodiscard]] std::optional<TableCellClass> tableCell(const QString& className);

template <class Cell>
void registerCollectionClass(const char* name)
{
    registerCollectionCell(QString::fromLatin1(name), [] { return new Cell(); });
}

// Cell is a table cell made from a style and an identifier, with a static cellHeight().
template <class Cell>
void registerTableClass(const char* name)
{
    registerTableCell(QString::fromLatin1(name),
                      TableCellClass{[](const QString& identifier) -> platform::TableViewCell* {
                                         return new Cell(Cell::CellStyle::Default, identifier);
                                     },
                                     Cell::cellHeight()});
}

}  // namespace KPClassRegistry
