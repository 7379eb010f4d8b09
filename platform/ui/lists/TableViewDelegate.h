#pragma once
// What a table asks and tells its delegate, besides the scroll messages. Optional
// messages have the platform's default: heights answer kAutomaticDimension, which the
// table resolves to its rowHeight / sectionHeaderHeight / sectionFooterHeight.

#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/ScrollViewDelegate.h"
#include "platform/ui/lists/TableViewCell.h"

#include <optional>

namespace platform {

class TableView;

class TableViewDelegate : public ScrollViewDelegate {
public:
    static constexpr double kAutomaticDimension = -1;

    // The table asks the first row of each section first: when this default body answers
    // it, every row of the section takes rowHeight and the others are not asked (so
    // long sections reload in constant time). An override answers for every row.
    virtual double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    virtual double heightForHeaderInSection(TableView* tableView, int section);
    virtual double heightForFooterInSection(TableView* tableView, int section);
    // Default null: a plain table shows the data source's title, if any.
    virtual View* viewForHeaderInSection(TableView* tableView, int section);
    virtual View* viewForFooterInSection(TableView* tableView, int section);
    virtual void willDisplayCell(TableView* tableView, TableViewCell* cell, const IndexPath& indexPath);
    virtual void didEndDisplayingCell(TableView* tableView, TableViewCell* cell, const IndexPath& indexPath);
    virtual void willDisplayHeaderView(TableView* tableView, View* view, int section);
    virtual void willDisplayFooterView(TableView* tableView, View* view, int section);
    // Default: yes.
    virtual bool shouldHighlightRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    // Default: the same row; nullopt refuses the selection.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    virtual void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    virtual void didDeselectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView* tableView, const IndexPath& indexPath);
    // Default: Delete.
    virtual TableViewCell::EditingStyle editingStyleForRowAtIndexPath(TableView* tableView,
                                                                      const IndexPath& indexPath);
    // Default: "删除".
    virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView* tableView,
                                                                     const IndexPath& indexPath);
    virtual void willBeginEditingRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    virtual void didEndEditingRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
};

}  // namespace platform
