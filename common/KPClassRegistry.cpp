/*
 * Maps class names to the factories that make cells, with one table for collection cells and one
 * for table cells. Both tables live in a single service object whose initialisers add the shared
 * cells, so those are present before any feature registers or looks up a class.
 */
#include "common/KPClassRegistry.h"

#include "common/KPColumnTableViewCell.h"
#include "common/KPCommonCollectionViewCell.h"
#include "common/KPTopColumnTableViewCell.h"

#include "platform/foundation/Services.h"

#include <QHash>

namespace KPClassRegistry {

namespace {

template <class Cell>
std::pair<QString, CollectionCellFactory> collectionClass(const char* name)
{
    return {QString::fromLatin1(name), [] { return new Cell(); }};
}

template <class Cell>
std::pair<QString, TableCellClass> tableClass(const char* name)
{
    // The height is read once, when the entry is made, and stored beside the factory, so a row's
    // height can be known without making a cell.
    return {QString::fromLatin1(name),
            TableCellClass{[](const QString& identifier) -> platform::TableViewCell* {
                               return new Cell(platform::TableViewCell::CellStyle::Default, identifier);
                           },
                           Cell::cellHeight()}};
}

// The classes known in this launch: the shared cells, and what features registered.
struct Classes {
    QHash<QString, CollectionCellFactory> collection{
        collectionClass<KPCollectionViewCell>("KPCollectionViewCell"),
        collectionClass<KPCommonCollectionViewCell>("KPCommonCollectionViewCell"),
    };
    QHash<QString, TableCellClass> table{
        tableClass<KPColumnTableViewCell>("KPColumnTableViewCell"),
        tableClass<KPTopColumnTableViewCell>("KPTopColumnTableViewCell"),
    };
};

QHash<QString, CollectionCellFactory>& collectionClasses()
{
    return platform::Services::get<Classes>().collection;
}

QHash<QString, TableCellClass>& tableClasses()
{
    return platform::Services::get<Classes>().table;
}

}  // namespace

void registerCollectionCell(const QString& className, CollectionCellFactory factory)
{
    // Registering a name again replaces its earlier factory, including that of a shared cell.
    collectionClasses().insert(className, std::move(factory));
}

CollectionCellFactory collectionCell(const QString& className)
{
    // An unknown name gives an empty std::function, which throws when called, so callers must test
    // it first.
    return collectionClasses().value(className);
}

void registerTableCell(const QString& className, TableCellClass cellClass)
{
    tableClasses().insert(className, std::move(cellClass));
}

std::optional<TableCellClass> tableCell(const QString& className)
{
    const auto it = tableClasses().constFind(className);
    if (it == tableClasses().constEnd())
        return std::nullopt;
    // Returns a copy, so later registrations cannot invalidate what the caller holds.
    return *it;
}

}  // namespace KPClassRegistry
