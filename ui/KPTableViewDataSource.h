#pragma once
// Feeds a one-section table from a list of items: dequeues a cell of one identifier per
// row, tags it with the row and lets a block fill it with the row's item. The owner
// keeps it (the table does not), replaces items as its model changes and reloads.
// Main thread only.

#include "platform/ui/lists/TableViewDataSource.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class KPTableViewDataSource : public platform::TableViewDataSource {
public:
    using ConfigureCellBlock = std::function<void(platform::TableViewCell* cell, const QVariant& item)>;

    // The identifier must be registered with the table before its first row is asked for.
    KPTableViewDataSource(const QList<QVariant>& items, const QString& cellIdentifier,
                          ConfigureCellBlock configureCellBlock);

    [[nodiscard]] const QList<QVariant>& items() const { return m_items; }
    void setItems(const QList<QVariant>& items) { m_items = items; }
    // The item of the index path's row (the section is not consulted); empty past the end.
    [[nodiscard]] QVariant itemAtIndexPath(const platform::IndexPath& indexPath) const;

    [[nodiscard]] QString cellIdentifier() const { return m_cellIdentifier; }

    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;

private:
    QList<QVariant> m_items;
    QString m_cellIdentifier;
    ConfigureCellBlock m_configureCellBlock;
};
