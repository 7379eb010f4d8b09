#pragma once
// Where a table gets its sections, rows and cells. Optional messages have the default
// the platform applies when a data source does not answer them.

#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/TableViewCell.h"

#include <QString>
#include <QStringList>

namespace platform {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfRowsInSection(TableView* tableView, int section) = 0;
    // The cell for a row; the table takes ownership. Returning null is a programming
    // error: the table then shows an empty cell.
    virtual TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) = 0;

    // Default 1.
    virtual int numberOfSectionsInTableView(TableView* tableView);
    // Default: none (empty).
    virtual QString titleForHeaderInSection(TableView* tableView, int section);
    virtual QString titleForFooterInSection(TableView* tableView, int section);
    // Default: yes.
    virtual bool canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    // Default: no.
    virtual bool canMoveRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    // Default: nothing (and then a swipe shows no delete button).
    virtual void commitEditingStyle(TableView* tableView, TableViewCell::EditingStyle style,
                                    const IndexPath& indexPath);
    [[nodiscard]] virtual bool implementsCommitEditingStyle() const { return false; }
    virtual void moveRowAtIndexPath(TableView* tableView, const IndexPath& from, const IndexPath& to);
    // Default: none.
    virtual QStringList sectionIndexTitlesForTableView(TableView* tableView);
};

}  // namespace platform
