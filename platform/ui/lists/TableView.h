#pragma once
// A scroll view of rows in sections, plain or grouped. Only the rows in view have
// cells; a cell leaving the view goes to the reuse queue of its identifier. The table
// owns every cell, header and footer it shows. Section headers of a plain table stay
// pinned at the top while their section scrolls under them.
// Differences from the phone: inserts, deletes and reloads of rows happen without row
// animations (the animation argument is kept for callers); no section index is drawn;
// moving rows by dragging is not offered.

#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/ReuseQueue.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/lists/TableViewDelegate.h"

#include <QHash>
#include <QList>
#include <QMap>

#include <functional>
#include <optional>
#include <utility>

namespace platform {

class TableViewDataSource;
class TableViewDelegate;
class TableViewHeaderFooterView;

class TableView : public ScrollView {
    Q_OBJECT
public:
    enum class Style { Plain, Grouped };
    enum class SeparatorStyle { None, SingleLine, SingleLineEtched };
    enum class RowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
    enum class ScrollPosition { None, Top, Middle, Bottom };
    using CellFactory = std::function<TableViewCell*(const QString& reuseIdentifier)>;
    using HeaderFooterFactory = std::function<TableViewHeaderFooterView*(const QString& reuseIdentifier)>;

    explicit TableView(const QRectF& frame = QRectF(), Style style = Style::Plain, View* superview = nullptr);
    ~TableView() override;

    [[nodiscard]] Style style() const { return m_style; }

    [[nodiscard]] virtual TableViewDataSource* dataSource() const { return m_dataSource; }
    virtual void setDataSource(TableViewDataSource* dataSource);
    // The delegate the table asks (also its scroll view delegate when it is one).
    [[nodiscard]] TableViewDelegate* delegate() const override;
    void setDelegate(ScrollViewDelegate* delegate) override;

    // Sizes (points).
    [[nodiscard]] double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    // When positive and the delegate answers row heights, a reload asks only the rows
    // from the top down to the bottom of the visible area and takes this height for
    // the rest until they scroll into view; 0 (the default) asks every row.
    [[nodiscard]] double estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(double height);
    [[nodiscard]] double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    [[nodiscard]] double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    [[nodiscard]] View* tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(View* view);
    [[nodiscard]] View* tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(View* view);
    [[nodiscard]] View* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(View* view);

    // Separators.
    [[nodiscard]] SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style);
    [[nodiscard]] QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor& color);
    [[nodiscard]] EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const EdgeInsets& inset);

    // Reuse.
    void registerClass(const QString& reuseIdentifier, CellFactory factory);
    template <class Cell>
    void registerClass(const QString& reuseIdentifier)
    {
        registerClass(reuseIdentifier, [](const QString& id) -> TableViewCell* {
            return new Cell(TableViewCell::CellStyle::Default, id);
        });
    }
    void registerHeaderFooterClass(const QString& reuseIdentifier, HeaderFooterFactory factory);
    // A queued cell of the identifier, else a new one from the registered class, else
    // null.
    [[nodiscard]] TableViewCell* dequeueReusableCell(const QString& reuseIdentifier);
    // The same, but a registered class is required: null (and a warning) without one.
    [[nodiscard]] TableViewCell* dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& indexPath);
    [[nodiscard]] TableViewHeaderFooterView* dequeueReusableHeaderFooterView(const QString& reuseIdentifier);

    // Data.
    void reloadData();
    void reloadRows(const QList<IndexPath>& indexPaths, RowAnimation animation = RowAnimation::Automatic);
    void reloadSections(const QList<int>& sections, RowAnimation animation = RowAnimation::Automatic);
    void insertRows(const QList<IndexPath>& indexPaths, RowAnimation animation = RowAnimation::Automatic);
    void deleteRows(const QList<IndexPath>& indexPaths, RowAnimation animation = RowAnimation::Automatic);
    void insertSections(const QList<int>& sections, RowAnimation animation = RowAnimation::Automatic);
    void deleteSections(const QList<int>& sections, RowAnimation animation = RowAnimation::Automatic);
    void moveRow(const IndexPath& from, const IndexPath& to);
    // Batches changes: the rows are read again once, at endUpdates().
    void beginUpdates();
    void endUpdates();

    [[nodiscard]] int numberOfSections() const;
    [[nodiscard]] int numberOfRowsInSection(int section) const;

    // Geometry (content coordinates). Rows below the ones asked so far (with an
    // estimated row height) are placed at the estimate.
    [[nodiscard]] QRectF rectForSection(int section) const;
    [[nodiscard]] QRectF rectForRowAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] QRectF rectForHeaderInSection(int section) const;
    [[nodiscard]] QRectF rectForFooterInSection(int section) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForRowAtPoint(const QPointF& point) const;
    [[nodiscard]] QList<IndexPath> indexPathsForRowsInRect(const QRectF& rect) const;

    // Cells in view.
    [[nodiscard]] TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    [[nodiscard]] QList<TableViewCell*> visibleCells() const;
    [[nodiscard]] QList<IndexPath> indexPathsForVisibleRows() const;
    [[nodiscard]] View* headerViewForSection(int section) const;
    [[nodiscard]] View* footerViewForSection(int section) const;

    void scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position, bool animated);
    void scrollToNearestSelectedRow(ScrollPosition position, bool animated);

    // Selection.
    [[nodiscard]] bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool on) { m_allowsSelection = on; }
    [[nodiscard]] bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool on) { m_allowsMultipleSelection = on; }
    [[nodiscard]] bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool on) { m_allowsSelectionDuringEditing = on; }
    [[nodiscard]] std::optional<IndexPath> indexPathForSelectedRow() const;
    [[nodiscard]] QList<IndexPath> indexPathsForSelectedRows() const;
    // Programmatic selection tells no delegate.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, ScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    // Editing.
    [[nodiscard]] bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);
    // Swipe-to-delete: shows the delete button of the row (when the data source
    // commits edits and the row can be edited); false when refused.
    bool showDeleteConfirmationForRow(const IndexPath& indexPath);
    void hideDeleteConfirmation();
    [[nodiscard]] std::optional<IndexPath> indexPathShowingDeleteConfirmation() const;
    // The delete button's tap: the data source commits the deletion.
    void commitDeleteForRow(const IndexPath& indexPath);

    // Touch selection (cells pass their touches up to the table).
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

    void layoutSubviews() override;

protected:
    void contentOffsetChanged() override;

private:
    // Rows are found by binary search over running offsets, so that a scroll step or
    // a hit test costs the same in a long table as in a short one.
    // A section whose rows all take the default height keeps no per-row data.
    // With an estimate, only the first `known` rows have been asked; the rows after
    // them follow at the estimated height. Every section before the first one with
    // rows left to ask is complete, so the tops of asked rows never move.
    struct SectionInfo {
        double headerHeight = 0;
        double footerHeight = 0;
        int rows = 0;
        double uniformHeight = -1;  // the height of every row, or -1 when they differ
        QList<double> rowHeights;   // when they differ: the asked rows
        QList<double> rowTops;      // when they differ: content y of each asked row's top
        int known = 0;              // when they differ: rows asked
        double knownEnd = 0;        // when they differ: content y where the asked rows end
        double estimate = 0;        // the height of the rows not asked yet
        double firstHeight = 0;     // the first row's answer, kept from the reload
        double top = 0;             // header top in content coordinates
        double height = 0;          // header, rows and footer
        [[nodiscard]] double bottom() const { return top + height; }
        [[nodiscard]] double rowHeight(int r) const
        {
            return uniformHeight >= 0 ? uniformHeight : r < known ? rowHeights[r] : estimate;
        }
        [[nodiscard]] double rowTop(int r) const
        {
            return uniformHeight >= 0 ? top + headerHeight + r * uniformHeight
                   : r < known        ? rowTops[r]
                                      : knownEnd + (r - known) * estimate;
        }
    };
    // Sections whose span overlaps [top, bottom): first and one past the last.
    [[nodiscard]] std::pair<int, int> sectionsBetween(double top, double bottom) const;
    // The first row of info whose bottom lies below y.
    [[nodiscard]] static int firstRowEndingBelow(const SectionInfo& info, double y);
    void rebuildGeometry();
    // Asks the heights left to the estimate of the rows starting above y and of the
    // rows up to through; false when the delegate reloaded the table meanwhile.
    bool measureRows(double y, const IndexPath& through = IndexPath(-1, -1));
    // Places the sections from first on after the ones before them.
    void placeSectionsFrom(int first);
    [[nodiscard]] double contentHeight() const;
    void layoutRows();
    void layoutSectionViews(const QRectF& visible);
    void enqueueCell(TableViewCell* cell);
    void releaseSpareCells();
    void enqueueSectionView(View* view);
    void removeAllVisible();
    [[nodiscard]] View* makeSectionView(int section, bool header);
    void configureCellLook(TableViewCell* cell, const IndexPath& indexPath);
    void selectFromTouch(const IndexPath& indexPath);
    void deleteConfirmationSwipe();

    Style m_style;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_tableDelegate = nullptr;
    double m_rowHeight = 44;
    double m_estimatedRowHeight = 0;
    double m_sectionHeaderHeight;
    double m_sectionFooterHeight;
    QPointer<View> m_tableHeaderView;
    QPointer<View> m_tableFooterView;
    QPointer<View> m_backgroundView;
    SeparatorStyle m_separatorStyle = SeparatorStyle::SingleLine;
    QColor m_separatorColor = QColor(200, 199, 204);
    EdgeInsets m_separatorInset{0, 15, 0, 0};
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    bool m_allowsSelectionDuringEditing = false;
    bool m_editing = false;
    int m_updateDepth = 0;
    bool m_geometryValid = false;

    QList<SectionInfo> m_sections;
    int m_firstEstimated = 0;  // the first section with rows left to ask
    quint64 m_geometryGeneration = 0;
    QMap<IndexPath, TableViewCell*> m_visibleCells;
    QHash<int, View*> m_headerViews;
    QHash<int, View*> m_footerViews;
    // Holds every cell a pass lets go of; trimmed to a few spares when the pass ends.
    ReuseQueue<TableViewCell> m_reuseQueue{ReuseQueue<TableViewCell>::kUnbounded};
    ReuseQueue<TableViewHeaderFooterView> m_headerReuseQueue{ReuseQueue<TableViewHeaderFooterView>::kUnbounded};
    QHash<QString, CellFactory> m_factories;
    QHash<QString, HeaderFooterFactory> m_headerFactories;
    QList<IndexPath> m_selected;
    std::optional<IndexPath> m_touchRow;
    std::optional<IndexPath> m_deleteRow;
    bool m_inLayout = false;
};

}  // namespace platform
