/*
 * Answers a table from the held list: the list's size is the row count, and each cell is dequeued,
 * tagged and passed to the block with its row's item.
 */
#include "ui/KPTableViewDataSource.h"

#include "platform/ui/lists/TableView.h"

KPTableViewDataSource::KPTableViewDataSource(const QList<QVariant>& items, const QString& cellIdentifier,
                                             ConfigureCellBlock configureCellBlock)
    : m_cellIdentifier(cellIdentifier)
    , m_configureCellBlock(std::move(configureCellBlock))
{
    setItems(items);
}

QVariant KPTableViewDataSource::itemAtIndexPath(const platform::IndexPath& indexPath) const
{
    const int row = indexPath.row;
    // A row outside the list, such as one asked for after setItems shortened it and before the
    // reload, gives an invalid QVariant.
    if (row < 0 || row >= m_items.size())
        return {};
    return m_items.at(row);
}

int KPTableViewDataSource::numberOfRowsInSection(platform::TableView*, int)
{
    return int(m_items.size());
}

platform::TableViewCell* KPTableViewDataSource::cellForRowAtIndexPath(platform::TableView* tableView,
                                                                      const platform::IndexPath& indexPath)
{
    platform::TableViewCell* cell = tableView->dequeueReusableCell(m_cellIdentifier, indexPath);
    if (!cell)
        return nullptr;
    // Tagged before the block runs, since the block is not given the row.
    cell->setTag(indexPath.row);
    if (m_configureCellBlock)
        m_configureCellBlock(cell, itemAtIndexPath(indexPath));
    return cell;
}
