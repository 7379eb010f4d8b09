/*
 * Works out where the sections, rows, headers and footers of a vertical list lie, and keeps cells
 * just for the rows in view. A change of data source, delegate or height clears m_geometryValid;
 * rebuildGeometry then asks both helpers for counts and heights and fills m_sections. layoutRows
 * reads that table: it measures rows coming into view, retires cells that left, asks the data
 * source for new ones and places section views on top. Scrolling goes straight to layoutRows.
 * Touches pass through m_touchRow to selectFromTouch, and swipes set m_deleteRow. The data source
 * must already hold the new data when a reload, insert or delete is called, since it is asked
 * again at once or at the outermost endUpdates.
 */
#include "platform/ui/lists/TableView.h"

#include "platform/ui/gestures/SwipeGestureRecognizer.h"
#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "platform/ui/lists/TableViewHeaderFooterView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/SlotSubview.h"
#include "platform/ui/views/Touch.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

// --- Defaults of the data source and delegate ---

int TableViewDataSource::numberOfSectionsInTableView(TableView*)
{
    return 1;
}
QString TableViewDataSource::titleForHeaderInSection(TableView*, int)
{
    return {};
}
QString TableViewDataSource::titleForFooterInSection(TableView*, int)
{
    return {};
}
bool TableViewDataSource::canEditRowAtIndexPath(TableView*, const IndexPath&)
{
    // Rows can be edited by default, but showDeleteConfirmationForRow still refuses unless the
    // data source also says it implements commitEditingStyle.
    return true;
}
bool TableViewDataSource::canMoveRowAtIndexPath(TableView*, const IndexPath&)
{
    return false;
}
void TableViewDataSource::commitEditingStyle(TableView*, TableViewCell::EditingStyle, const IndexPath&) {}
void TableViewDataSource::moveRowAtIndexPath(TableView*, const IndexPath&, const IndexPath&) {}
QStringList TableViewDataSource::sectionIndexTitlesForTableView(TableView*)
{
    return {};
}

namespace {

// Kept out of line, so that the few values the loop needs stay in registers across the
// delegate's calls.
// A row left to the default (a negative answer) takes rowHeight.
[[gnu::noinline]] void askRowHeights(TableViewDelegate* delegate, TableView* table, int section, double* heights,
                                     int rows, double rowHeight)
{
    // Row 0 was already asked by rebuildGeometry, and its raw answer is waiting in heights[0]. It
    // only needs the default put in, so the loop starts at row 1 and no row is asked twice.
    heights[0] = heights[0] < 0 ? rowHeight : heights[0];
    IndexPath ip(0, section);
    for (int r = 1; r < rows; ++r) {
        ip.row = r;
        const double h = delegate->heightForRowAtIndexPath(table, ip);
        heights[r] = h < 0 ? rowHeight : h;
    }
}

// Set by the default row height: a delegate that leaves a section's first row to it
// leaves every row of the section to it.
bool g_defaultRowHeightAnswered = false;
}  // namespace

double TableViewDelegate::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    // rebuildGeometry clears this flag, asks a section's first row and reads the flag back. An
    // override that does not call this default leaves it false, and its rows are then taken one by
    // one.
    g_defaultRowHeightAnswered = true;
    return kAutomaticDimension;
}
double TableViewDelegate::heightForHeaderInSection(TableView*, int)
{
    // A negative height tells rebuildGeometry to choose: the table's section header height for a
    // grouped table or a section with a title, otherwise 0.
    return kAutomaticDimension;
}
double TableViewDelegate::heightForFooterInSection(TableView*, int)
{
    return kAutomaticDimension;
}
View* TableViewDelegate::viewForHeaderInSection(TableView*, int)
{
    // With no view from the delegate, makeSectionView falls back to the data source's title.
    return nullptr;
}
View* TableViewDelegate::viewForFooterInSection(TableView*, int)
{
    return nullptr;
}
void TableViewDelegate::willDisplayCell(TableView*, TableViewCell*, const IndexPath&) {}
void TableViewDelegate::didEndDisplayingCell(TableView*, TableViewCell*, const IndexPath&) {}
void TableViewDelegate::willDisplayHeaderView(TableView*, View*, int) {}
void TableViewDelegate::willDisplayFooterView(TableView*, View*, int) {}
bool TableViewDelegate::shouldHighlightRowAtIndexPath(TableView*, const IndexPath&)
{
    return true;
}
std::optional<IndexPath> TableViewDelegate::willSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    // The answer decides what gets selected: the same path accepts the tap, no value refuses it,
    // and another path selects that row instead.
    return indexPath;
}
void TableViewDelegate::didSelectRowAtIndexPath(TableView*, const IndexPath&) {}
std::optional<IndexPath> TableViewDelegate::willDeselectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    return indexPath;
}
void TableViewDelegate::didDeselectRowAtIndexPath(TableView*, const IndexPath&) {}
void TableViewDelegate::accessoryButtonTappedForRowWithIndexPath(TableView*, const IndexPath&) {}
TableViewCell::EditingStyle TableViewDelegate::editingStyleForRowAtIndexPath(TableView*, const IndexPath&)
{
    // showDeleteConfirmationForRow goes on only for Delete, so a delegate that answers anything
    // else for a row turns off the swipe there.
    return TableViewCell::EditingStyle::Delete;
}
QString TableViewDelegate::titleForDeleteConfirmationButtonForRowAtIndexPath(TableView*, const IndexPath&)
{
    return QStringLiteral("删除");
}
void TableViewDelegate::willBeginEditingRowAtIndexPath(TableView*, const IndexPath&) {}
void TableViewDelegate::didEndEditingRowAtIndexPath(TableView*, const IndexPath&) {}

namespace {

const EdgeInsets kDefaultSeparatorInset{0, 15, 0, 0};

}  // namespace

TableView::TableView(const QRectF& frame, Style style, View* superview)
    : ScrollView(frame, superview),
      m_style(style),
      m_sectionHeaderHeight(style == Style::Plain ? 22 : 10),
      m_sectionFooterHeight(style == Style::Plain ? 22 : 10)
{
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == Style::Plain ? QColor(Qt::white) : QColor(239, 239, 244));
    // The recognizer is made with the table as its last argument and calls
    // deleteConfirmationSwipe, which works out the row from the recognizer's location.
    auto* swipe = new SwipeGestureRecognizer([this](GestureRecognizer*) { deleteConfirmationSwipe(); }, this);
    swipe->setDirection(SwipeGestureRecognizer::Left);
    swipe->setCancelsTouchesInView(true);
    addGestureRecognizer(swipe);
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    // This just marks the geometry stale. Cells already shown for paths that still exist stay as
    // they are, because layoutRows only moves them; reloadData is what fetches them afresh.
    m_dataSource = dataSource;
    m_geometryValid = false;
    setNeedsLayout();
}

TableViewDelegate* TableView::delegate() const
{
    return m_tableDelegate;
}

void TableView::setDelegate(ScrollViewDelegate* delegate)
{
    // The cast gives null for a delegate that handles scrolling only. The table then uses its own
    // defaults for heights, selection and editing, while ScrollView still gets the delegate it was
    // given.
    m_tableDelegate = dynamic_cast<TableViewDelegate*>(delegate);
    ScrollView::setDelegate(delegate);
    m_geometryValid = false;
    setNeedsLayout();
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    m_geometryValid = false;
    setNeedsLayout();
}

void TableView::setEstimatedRowHeight(double height)
{
    // Zero turns estimating off, so rebuildGeometry asks all the heights up front. NaN, infinity
    // and negative values end up there too: -5 becomes 0. The positive value matters later,
    // because firstRowEndingBelow divides by the estimate.
    m_estimatedRowHeight = std::isfinite(height) ? std::max(0.0, height) : 0;
    m_geometryValid = false;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height;
    m_geometryValid = false;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = height;
    m_geometryValid = false;
    setNeedsLayout();
}

void TableView::setTableHeaderView(View* view)
{
    // The sections start at the height this view's frame has when the geometry is rebuilt, so the
    // view should have its height before it is passed in. The layout at the end of this method
    // makes the rows move at once.
    if (!swapSlotSubview(this, m_tableHeaderView, view, [this](View* old) { releaseViewLater(old, this); }))
        return;
    if (view)
        addSubview(view);
    m_geometryValid = false;
    setNeedsLayout();
    layoutIfNeeded();
}

void TableView::setTableFooterView(View* view)
{
    if (!swapSlotSubview(this, m_tableFooterView, view, [this](View* old) { releaseViewLater(old, this); }))
        return;
    if (view)
        addSubview(view);
    m_geometryValid = false;
    setNeedsLayout();
    layoutIfNeeded();
}

void TableView::setBackgroundView(View* view)
{
    // The background goes in at index 0, below the cells. No geometry is rebuilt, since it takes
    // no room in the content; layoutRows gives it its frame.
    if (!swapSlotSubview(this, m_backgroundView, view, [this](View* old) { releaseViewLater(old, this); }))
        return;
    if (view)
        insertSubview(view, 0);
    setNeedsLayout();
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    // Only cells on screen are touched here; the others get the style from configureCellLook when
    // layoutRows brings them in. The path has to be looked up for each cell because the same call
    // also restores the selected state.
    m_separatorStyle = style;
    for (TableViewCell* cell : m_visibleCells)
        configureCellLook(cell, m_visibleCells.key(cell));
}

void TableView::setSeparatorColor(const QColor& color)
{
    m_separatorColor = color;
    for (TableViewCell* cell : m_visibleCells)
        configureCellLook(cell, m_visibleCells.key(cell));
}

void TableView::setSeparatorInset(const EdgeInsets& inset)
{
    m_separatorInset = inset;
    for (TableViewCell* cell : m_visibleCells)
        configureCellLook(cell, m_visibleCells.key(cell));
}

// --- Reuse ---

void TableView::registerClass(const QString& reuseIdentifier, CellFactory factory)
{
    // Registering an identifier a second time replaces its factory. Cells already waiting in the
    // reuse queue are still handed out first.
    m_factories.insert(reuseIdentifier, std::move(factory));
}

void TableView::registerHeaderFooterClass(const QString& reuseIdentifier, HeaderFooterFactory factory)
{
    m_headerFactories.insert(reuseIdentifier, std::move(factory));
}

TableViewCell* TableView::dequeueReusableCell(const QString& reuseIdentifier)
{
    // A queued cell comes back still hidden and with its old content. layoutRows shows and places
    // it; filling it for the new row is up to the data source.
    if (TableViewCell* cell = m_reuseQueue.take(reuseIdentifier))
        return cell;
    if (auto f = m_factories.find(reuseIdentifier); f != m_factories.end() && *f) {
        TableViewCell* cell = (*f)(reuseIdentifier);
        if (cell) {
            // The identifier is the key enqueueCell files the cell under. Without it the cell
            // would be released when it scrolls away instead of being reused.
            cell->setReuseIdentifier(reuseIdentifier);
            if (!cell->parent())
                cell->setParent(this);
        }
        return cell;
    }
    return nullptr;
}

TableViewCell* TableView::dequeueReusableCell(const QString& reuseIdentifier, const IndexPath&)
{
    // This form insists on a registered factory. It returns null for an unknown identifier even if
    // a spare cell is queued under that name, whereas the form without a path would hand that cell
    // out.
    if (!m_factories.contains(reuseIdentifier)) {
        qWarning("TableView: no cell class registered for identifier \"%s\"", qPrintable(reuseIdentifier));
        return nullptr;
    }
    return dequeueReusableCell(reuseIdentifier);
}

TableViewHeaderFooterView* TableView::dequeueReusableHeaderFooterView(const QString& reuseIdentifier)
{
    if (TableViewHeaderFooterView* view = m_headerReuseQueue.take(reuseIdentifier))
        return view;
    if (auto f = m_headerFactories.find(reuseIdentifier); f != m_headerFactories.end() && *f) {
        TableViewHeaderFooterView* view = (*f)(reuseIdentifier);
        // Unlike for cells, the identifier is not set here. A view goes back to the queue only if
        // it carries one of its own, because enqueueSectionView releases views whose identifier is
        // empty.
        if (view && !view->parent())
            view->setParent(this);
        return view;
    }
    return nullptr;
}

void TableView::enqueueCell(TableViewCell* cell)
{
    // A cell that is not in the visible map gets the path (-1, -1), which is not valid, so the
    // delegate is not told that an undisplayed cell has ended displaying.
    const IndexPath ip = m_visibleCells.key(cell, IndexPath(-1, -1));
    if (ip.isValid())
        m_visibleCells.remove(ip);
    // The delegate is told after the cell has left m_visibleCells, so asking for the cell at this
    // path from inside the callback already gives null.
    if (m_tableDelegate && ip.isValid())
        m_tableDelegate->didEndDisplayingCell(this, cell, ip);
    cell->setHighlighted(false);
    const QString id = cell->reuseIdentifier();
    // A cell without an identifier has no key to be found under again, and the queue may also turn
    // a cell down. Both are taken out of the view tree and released.
    if (id.isEmpty() || !m_reuseQueue.offer(id, cell)) {
        cell->removeFromSuperview();
        releaseViewLater(cell, this);
        return;
    }
    // A queued cell stays a subview and is merely hidden, which spares removing and adding it
    // again for each row scrolled by. layoutRows shows it when it is reused.
    cell->setHidden(true);
    if (!cell->parent())
        cell->setParent(this);
}

void TableView::releaseSpareCells()
{
    // layoutRows calls this at its end, after the new rows have taken what they need from the
    // queue. Trimming earlier could release cells that the same pass was about to reuse.
    m_reuseQueue.trim(ReuseQueue<TableViewCell>::kSparePerKey, [this](TableViewCell* cell) {
        cell->removeFromSuperview();
        releaseViewLater(cell, this);
    });
}

void TableView::enqueueSectionView(View* view)
{
    // Section views really leave the view tree here, unlike cells, which are hidden in place.
    // layoutSectionViews adds them back when they are used again.
    view->removeFromSuperview();
    // Queued views belong to the table, so none can go while it sits in the queue.
    if (auto* reusable = qobject_cast<TableViewHeaderFooterView*>(view);
        reusable && !reusable->reuseIdentifier().isEmpty()) {
        reusable->setParent(this);
        m_headerReuseQueue.offer(reusable->reuseIdentifier(), reusable);
    } else {
        releaseViewLater(view, this);
    }
}

void TableView::removeAllVisible()
{
    // The loop runs over a copy because enqueueCell removes each cell from m_visibleCells as it
    // goes. The header and footer maps can be walked directly, since enqueueSectionView does not
    // touch them.
    for (TableViewCell* cell : QList<TableViewCell*>(m_visibleCells.values()))
        enqueueCell(cell);
    m_visibleCells.clear();
    for (auto* views : {&m_headerViews, &m_footerViews}) {
        for (View* v : *views)
            if (v)
                enqueueSectionView(v);
        views->clear();
    }
}

// --- Data ---

int TableView::numberOfSections() const
{
    // Counts are fetched lazily, so even this const getter may call the data source and delegate.
    // During a rebuild the flag is already set, so a question asked from inside their callbacks
    // reads m_sections instead of starting another rebuild.
    if (!m_geometryValid)
        const_cast<TableView*>(this)->rebuildGeometry();
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section) const
{
    if (!m_geometryValid)
        const_cast<TableView*>(this)->rebuildGeometry();
    if (section < 0 || section >= m_sections.size())
        return 0;
    return m_sections[section].rows;
}

void TableView::rebuildGeometry()
{
    // The flag is set before anything is asked. Otherwise a data source that calls
    // numberOfSections from its own answer would come back here without end; as it is, it sees an
    // empty table until the new sections are stored.
    m_geometryValid = true;
    // measureRows remembers this number before calling the delegate and compares it afterwards,
    // which is how it notices that the sections were rebuilt in the meantime.
    ++m_geometryGeneration;
    // The sections are built apart from m_sections and keep their row arrays from the
    // last pass, so a reload of as many rows writes over them without allocating; a
    // delegate that reloads the table while it is asked sees no half-built sections.
    QList<SectionInfo> built = std::exchange(m_sections, {});
    // Negative counts are treated as 0. Without a data source there are no sections, which is why
    // the loop below can use m_dataSource without checking it.
    const int sections = m_dataSource ? std::max(0, m_dataSource->numberOfSectionsInTableView(this)) : 0;
    built.resize(sections);
    double y = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    int firstEstimated = sections;
    for (int s = 0; s < sections; ++s) {
        SectionInfo& info = built[s];
        info.top = y;
        double header = m_tableDelegate ? m_tableDelegate->heightForHeaderInSection(this, s)
                                        : TableViewDelegate::kAutomaticDimension;
        // A negative header height means the choice is left to the table. With the constructor's
        // heights, a plain section gets 22 if it has a title and 0 if not, while a grouped one
        // gets 10 either way. At 0 the header is not shown, even if the delegate has a view for
        // it.
        if (header < 0) {
            const bool hasTitle = !m_dataSource->titleForHeaderInSection(this, s).isEmpty();
            header = (m_style == Style::Grouped || hasTitle) ? m_sectionHeaderHeight : 0;
        }
        info.headerHeight = header;
        const int rows = std::max(0, m_dataSource->numberOfRowsInSection(this, s));
        info.rows = rows;
        double rowsHeight = 0;
        double first = TableViewDelegate::kAutomaticDimension;
        bool uniform = true;
        // One question settles the whole section when the default answers it: 1000 rows then cost
        // one call. Without a delegate, or without rows, uniform stays true, so the other two
        // branches can count on at least one row.
        if (m_tableDelegate && rows > 0) {
            g_defaultRowHeightAnswered = false;
            first = m_tableDelegate->heightForRowAtIndexPath(this, IndexPath(0, s));
            uniform = g_defaultRowHeightAnswered;
        }
        if (uniform) {
            // Uniform sections hold a height of 0 or more, because a negative uniformHeight is the
            // mark of a section with heights per row. A negative rowHeight would otherwise be
            // mistaken for that mark.
            info.uniformHeight = std::max(0.0, m_rowHeight);
            info.rowHeights = {};
            info.rowTops = {};
            info.known = rows;
            rowsHeight = rows * info.uniformHeight;
        } else if (m_estimatedRowHeight > 0) {
            // The rows are asked as they come into view (measureRows).
            info.uniformHeight = -1;
            info.rowHeights.resize(0);
            info.rowTops.resize(0);
            info.known = 0;
            info.knownEnd = info.top + header;
            info.estimate = m_estimatedRowHeight;
            // The first row has been asked already, so its answer is kept for measureRows, which
            // asks the delegate from row 1 on.
            info.firstHeight = first < 0 ? m_rowHeight : first;
            // Until the rows are measured, the section counts as if each had the estimate: 100
            // rows at 50 take 5000 points.
            rowsHeight = rows * m_estimatedRowHeight;
            firstEstimated = std::min(firstEstimated, s);
        } else {
            info.uniformHeight = -1;
            info.rowHeights.resize(rows);
            info.rowTops.resize(rows);
            double* heights = info.rowHeights.data();
            double* tops = info.rowTops.data();
            // Asking first and adding up after keeps the running sums in registers:
            // across the delegate's calls they would go through memory on every row.
            heights[0] = first;
            askRowHeights(m_tableDelegate, this, s, heights, rows, m_rowHeight);
            const double rowsTop = info.top + header;
            double rowY = rowsTop;
            // Each top is the sum of the heights before it. With the section at 0, a header of 20
            // and rows of 30 and 50, the tops are 20 and 50, rowY ends at 100 and rowsHeight is
            // 80.
            for (int r = 0; r < rows; ++r) {
                tops[r] = rowY;
                rowY += heights[r];
            }
            rowsHeight = rowY - rowsTop;
            info.known = rows;
            info.knownEnd = rowY;
            info.estimate = 0;
        }
        double footer = m_tableDelegate ? m_tableDelegate->heightForFooterInSection(this, s)
                                        : TableViewDelegate::kAutomaticDimension;
        if (footer < 0) {
            const bool hasTitle = !m_dataSource->titleForFooterInSection(this, s).isEmpty();
            footer = (m_style == Style::Grouped || hasTitle) ? m_sectionFooterHeight : 0;
        }
        info.footerHeight = footer;
        info.height = header + footer + rowsHeight;
        y += header + rowsHeight + footer;
    }
    m_sections = std::move(built);
    // This equals the number of sections when nothing is estimated, and measureRows then has
    // nothing to do.
    m_firstEstimated = firstEstimated;
    // This has to come after m_sections is stored, since contentHeight reads the bottom of the
    // last section from it.
    setContentSize(QSizeF(bounds().width(), contentHeight()));
}

bool TableView::measureRows(double y, const IndexPath& through)
{
    // Replaces estimates with real heights, in order from the first unmeasured row, until the
    // known rows reach y and the row named by through is known. A false result means the geometry
    // is stale or was rebuilt during a call; callers then rebuild if needed and try again.
    if (!m_geometryValid)
        return false;
    const quint64 generation = m_geometryGeneration;
    bool asked = false;
    while (m_firstEstimated < m_sections.size()) {
        const int s = m_firstEstimated;
        for (;;) {
            SectionInfo& info = m_sections[s];
            const int r = info.known;
            // A row is asked if the known rows still end above y, or if it lies at or before
            // through. With y at -HUGE_VAL the first test fails for finite positions, so only
            // through counts, which is how scrollToRowAtIndexPath measures up to its target.
            const bool wanted = info.knownEnd < y || s < through.section || (s == through.section && r <= through.row);
            if (r >= info.rows || !wanted)
                break;
            // Row 0 uses the answer kept by rebuildGeometry, where a negative one was already
            // replaced by m_rowHeight.
            double h = info.firstHeight;
            if (r > 0) {
                h = m_tableDelegate ? m_tableDelegate->heightForRowAtIndexPath(this, IndexPath(r, s))
                                    : TableViewDelegate::kAutomaticDimension;
                // A delegate that reloads the table while it is asked leaves these
                // sections behind: the caller starts over on the new ones.
                if (generation != m_geometryGeneration || !m_geometryValid)
                    return false;
                h = h < 0 ? m_rowHeight : h;
            }
            // The section is looked up again here, so no reference taken before the delegate's
            // call is used after it.
            SectionInfo& now = m_sections[s];
            now.rowTops.append(now.knownEnd);
            now.rowHeights.append(h);
            now.knownEnd += h;
            ++now.known;
            asked = true;
        }
        // A section left incomplete means the wanted rows are covered, because the sections after
        // it lie lower and through cannot be in one of them. They keep their estimates.
        if (m_sections[s].known < m_sections[s].rows)
            break;
        // The next section's top is final only once this one is complete.
        ++m_firstEstimated;
        // Following sections move by the difference between the estimate and the real heights.
        // This must happen before the next round, which compares the next section's knownEnd with
        // y.
        placeSectionsFrom(s);
    }
    // If nothing was asked, no height has changed and the content size can stay. Otherwise the
    // section left partly measured gets its new height here, and those below it move along.
    if (asked) {
        // The completed sections were placed as they completed.
        placeSectionsFrom(m_firstEstimated);
        setContentSize(QSizeF(bounds().width(), contentHeight()));
    }
    return true;
}

void TableView::placeSectionsFrom(int first)
{
    if (first < 0 || first >= m_sections.size())
        return;
    // Section 0 keeps its own top, which already leaves room for the table header view. Any other
    // section starts at the bottom of the one before, so the sections before first must be final.
    double y = first > 0 ? m_sections[first - 1].bottom() : m_sections[first].top;
    for (int s = first; s < m_sections.size(); ++s) {
        SectionInfo& info = m_sections[s];
        const double shift = y - info.top;
        info.top = y;
        // Only sections with heights per row store absolute positions that have to move. A uniform
        // section keeps no row arrays and its height does not depend on its place, so the new top
        // is enough.
        if (info.uniformHeight < 0) {
            info.knownEnd += shift;
            if (shift != 0)
                for (double& top : info.rowTops)
                    top += shift;
            // The known part, header included, is exact and the rest is estimated. With 3 of 10
            // rows known, 140 points down to knownEnd, an estimate of 44 and a footer of 10, the
            // height is 140 + 7 * 44 + 10 = 458.
            info.height = (info.knownEnd - info.top) + (info.rows - info.known) * info.estimate + info.footerHeight;
        }
        y = info.bottom();
    }
}

double TableView::contentHeight() const
{
    // The last section's bottom already includes the table header view, because section 0 starts
    // below it. Only an empty table has to add that view itself.
    double y = m_sections.isEmpty() ? (m_tableHeaderView ? m_tableHeaderView->frame().height() : 0)
                                    : m_sections.last().bottom();
    if (m_tableFooterView)
        y += m_tableFooterView->frame().height();
    return y;
}

void TableView::reloadData()
{
    // The confirmation is closed while its cell is still in m_visibleCells, so the cell returns to
    // its normal state before it goes to the reuse queue.
    hideDeleteConfirmation();
    removeAllVisible();
    m_selected.clear();
    // A finger may be down during the reload. Forgetting its row keeps touchesEnded from selecting
    // whatever row has that path afterwards.
    m_touchRow.reset();
    rebuildGeometry();
    layoutRows();
}

void TableView::reloadRows(const QList<IndexPath>& indexPaths, RowAnimation)
{
    if (m_updateDepth > 0)
        return;
    // Only the listed cells that are on screen are dropped, and layoutRows asks for them again.
    // The selection stays, and configureCellLook puts it back on the new cells. The rebuild reads
    // counts and heights again as well, so a reloaded row may change its height.
    for (const IndexPath& ip : indexPaths)
        if (TableViewCell* cell = m_visibleCells.value(ip))
            enqueueCell(cell);
    rebuildGeometry();
    layoutRows();
}

void TableView::reloadSections(const QList<int>& sections, RowAnimation)
{
    if (m_updateDepth > 0)
        return;
    // The keys are copied first, because enqueueCell removes entries from the map during the loop.
    for (const IndexPath& ip : QList<IndexPath>(m_visibleCells.keys()))
        if (sections.contains(ip.section))
            enqueueCell(m_visibleCells.value(ip));
    // Headers and footers of these sections are released and not queued; layoutSectionViews makes
    // new ones if they are in view.
    for (int s : sections) {
        for (auto* views : {&m_headerViews, &m_footerViews}) {
            if (View* v = views->take(s)) {
                v->removeFromSuperview();
                releaseViewLater(v, this);
            }
        }
    }
    rebuildGeometry();
    layoutRows();
}

void TableView::insertRows(const QList<IndexPath>& indexPaths, RowAnimation)
{
    // Selected rows at or below an inserted row move down one, even inside an update, since
    // endUpdates does not adjust the selection. Paths are applied in the given order, each to rows
    // already moved: with row 2 selected, inserts at 0 and 3 take it to 3 and then 4.
    for (const IndexPath& added : indexPaths) {
        for (IndexPath& sel : m_selected)
            if (sel.section == added.section && sel.row >= added.row)
                ++sel.row;
    }
    if (m_updateDepth > 0)
        return;
    hideDeleteConfirmation();
    removeAllVisible();
    rebuildGeometry();
    layoutRows();
}

void TableView::deleteRows(const QList<IndexPath>& indexPaths, RowAnimation)
{
    QList<IndexPath> sorted = indexPaths;
    std::sort(sorted.begin(), sorted.end());
    // Paths count rows before the deletion, so the last goes first. With rows 2 and 3 selected and
    // 1 and 3 deleted, row 3 is dropped and 2 becomes 1. Going upward, 3 would already have become
    // 2 and would stay selected. Each path must be listed once, because a repeated one moves the
    // rows below it twice.
    for (int i = int(sorted.size()) - 1; i >= 0; --i) {
        const IndexPath gone = sorted[i];
        m_selected.removeAll(gone);
        for (IndexPath& sel : m_selected)
            if (sel.section == gone.section && sel.row > gone.row)
                --sel.row;
    }
    if (m_updateDepth > 0)
        return;
    hideDeleteConfirmation();
    removeAllVisible();
    rebuildGeometry();
    layoutRows();
}

void TableView::insertSections(const QList<int>&, RowAnimation)
{
    if (m_updateDepth > 0)
        return;
    // The section numbers are not used: the table is read again as a whole, which also clears the
    // selection.
    reloadData();
}

void TableView::deleteSections(const QList<int>&, RowAnimation)
{
    if (m_updateDepth > 0)
        return;
    reloadData();
}

void TableView::moveRow(const IndexPath&, const IndexPath&)
{
    if (m_updateDepth > 0)
        return;
    // The new order comes from the data source and not from the two paths, so its data has to be
    // moved before this call.
    removeAllVisible();
    rebuildGeometry();
    layoutRows();
}

void TableView::beginUpdates()
{
    // Calls may nest. While the depth is above 0, the row and section changes put off their
    // rebuild, so the data source may pass through states that do not match the table.
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // An endUpdates without a beginUpdates does nothing. Of nested pairs, only the outermost end
    // refreshes, and it does so once for all the changes.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth > 0)
        return;
    hideDeleteConfirmation();
    removeAllVisible();
    rebuildGeometry();
    layoutRows();
}

// --- Geometry ---

std::pair<int, int> TableView::sectionsBetween(double top, double bottom) const
{
    // Two binary searches give a half-open range, relying on the sections being in order from top
    // to bottom. Sections that merely touch an edge are left out: with sections at 0 to 100, 100
    // to 250 and 250 to 300, the span from 100 to 250 gives {1, 2}, which is section 1 alone.
    const auto first = std::partition_point(m_sections.cbegin(), m_sections.cend(),
                                            [top](const SectionInfo& info) { return info.bottom() <= top; });
    const auto last = std::partition_point(first, m_sections.cend(),
                                           [bottom](const SectionInfo& info) { return info.top < bottom; });
    return {int(first - m_sections.cbegin()), int(last - m_sections.cbegin())};
}

int TableView::firstRowEndingBelow(const SectionInfo& info, double y)
{
    // Finds the first row whose bottom lies below y, or info.rows if there is none. It does not
    // check that the row starts above y, so a point in the header gives row 0.
    int low = 0;
    int high = info.rows;
    if (info.uniformHeight > 0) {
        // Start from the arithmetic guess; the search below settles rounding.
        const double guess = std::floor((y - info.rowTop(0)) / info.uniformHeight);
        // The guess is clamped as a double, because turning a huge value into an int would be
        // undefined. With rows of 44 starting at 20 and y at 110, the guess is 2 and the search
        // runs over rows 1 to 3; row 1 ends at 108 and row 2 at 152, so the answer is 2.
        const int r = int(std::clamp(guess, 0.0, double(info.rows)));
        low = std::max(0, r - 1);
        high = std::min(info.rows, r + 1);
        // If the row at low already ends below y, the answer may lie before it, so the range opens
        // to the start. The next test does the same at the other end.
        if (low > 0 && info.rowTop(low) + info.uniformHeight > y)
            low = 0;
        if (high < info.rows && !(info.rowTop(high) + info.uniformHeight > y))
            high = info.rows;
    } else if (info.uniformHeight < 0 && info.known < info.rows) {
        // This branch is reached only in sections built with a positive estimate, so the division
        // is by more than 0. With 5 rows known down to 200, an estimate of 50 and y at 260, k is 1
        // and the answer is row 6, which ends at 300; row 5 ends at 250.
        if (y >= info.knownEnd) {
            // Among the rows still at the estimate: row known + k ends at
            // knownEnd + (k + 1) * estimate.
            const double k = std::floor((y - info.knownEnd) / info.estimate);
            return int(std::min(double(info.rows), info.known + std::max(0.0, k)));
        }
        high = info.known;
    }
    // Rows before low end at or above y, and those from high on, as far as they are searched, end
    // below it. The range shrinks each round until both meet at the answer.
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (info.rowTop(mid) + info.rowHeight(mid) > y)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

QRectF TableView::rectForSection(int section) const
{
    if (!m_geometryValid)
        const_cast<TableView*>(this)->rebuildGeometry();
    if (section < 0 || section >= m_sections.size())
        return QRectF();
    const SectionInfo& info = m_sections[section];
    // While rows are estimated, this height is partly a guess and can change once measureRows has
    // asked for more of them.
    return QRectF(0, info.top, bounds().width(), info.height);
}

QRectF TableView::rectForRowAtIndexPath(const IndexPath& indexPath) const
{
    if (!m_geometryValid)
        const_cast<TableView*>(this)->rebuildGeometry();
    // A path outside the table gives a null rectangle, which scrollToRowAtIndexPath uses to tell
    // that there is nothing to scroll to.
    if (indexPath.section < 0 || indexPath.section >= m_sections.size())
        return QRectF();
    const SectionInfo& info = m_sections[indexPath.section];
    if (indexPath.row < 0 || indexPath.row >= info.rows)
        return QRectF();
    return QRectF(0, info.rowTop(indexPath.row), bounds().width(), info.rowHeight(indexPath.row));
}

QRectF TableView::rectForHeaderInSection(int section) const
{
    if (!m_geometryValid)
        const_cast<TableView*>(this)->rebuildGeometry();
    if (section < 0 || section >= m_sections.size())
        return QRectF();
    return QRectF(0, m_sections[section].top, bounds().width(), m_sections[section].headerHeight);
}

QRectF TableView::rectForFooterInSection(int section) const
{
    // rectForSection brings the geometry up to date and checks the section number, so m_sections
    // can be indexed below. The footer is measured back from the section's bottom.
    const QRectF r = rectForSection(section);
    if (r.isNull())
        return r;
    const double h = m_sections[section].footerHeight;
    return QRectF(0, r.bottom() - h, bounds().width(), h);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPointF& point) const
{
    if (!m_geometryValid)
        const_cast<TableView*>(this)->rebuildGeometry();
    if (point.x() < 0 || point.x() > bounds().width())
        return std::nullopt;
    // The span reaches just to the next number above y, which picks the section holding that one
    // point. A point exactly on a border belongs to the lower section.
    const auto [first, last] = sectionsBetween(point.y(), std::nextafter(point.y(), HUGE_VAL));
    for (int s = first; s < last; ++s) {
        const SectionInfo& info = m_sections[s];
        const int r = firstRowEndingBelow(info, point.y());
        // Points in a header or footer must not hit a row. With a header from 0 to 20 and y at 10,
        // the search gives row 0, but that starts at 20, so there is no match; in the footer r
        // equals info.rows.
        if (r < info.rows && point.y() >= info.rowTop(r) && info.rowHeight(r) > 0)
            return IndexPath(r, s);
    }
    return std::nullopt;
}

QList<IndexPath> TableView::indexPathsForRowsInRect(const QRectF& rect) const
{
    if (!m_geometryValid)
        const_cast<TableView*>(this)->rebuildGeometry();
    QList<IndexPath> out;
    const auto [first, last] = sectionsBetween(rect.top(), rect.bottom());
    for (int s = first; s < last; ++s) {
        const SectionInfo& info = m_sections[s];
        for (int r = firstRowEndingBelow(info, rect.top()); r < info.rows; ++r) {
            if (info.rowTop(r) >= rect.bottom())
                break;
            // A row of height 0 is left out, so layoutRows asks for no cell for it, but the rows
            // after it are still looked at.
            if (info.rowHeight(r) > 0)
                out.append(IndexPath(r, s));
        }
    }
    return out;
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    // Gives null for a row that is not on screen; no cell is made to answer the question.
    return m_visibleCells.value(indexPath);
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    for (auto it = m_visibleCells.constBegin(); it != m_visibleCells.constEnd(); ++it)
        if (it.value() == cell)
            return it.key();
    return std::nullopt;
}

QList<TableViewCell*> TableView::visibleCells() const
{
    return m_visibleCells.values();
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    return m_visibleCells.keys();
}

View* TableView::headerViewForSection(int section) const
{
    return m_headerViews.value(section);
}

View* TableView::footerViewForSection(int section) const
{
    return m_footerViews.value(section);
}

// --- Layout ---

void TableView::configureCellLook(TableViewCell* cell, const IndexPath& indexPath)
{
    Q_UNUSED(indexPath);
    if (m_separatorInset != kDefaultSeparatorInset)
        cell->setSeparatorInset(m_separatorInset);
    cell->setSeparatorVisible(m_separatorStyle != SeparatorStyle::None, m_separatorColor);
    // Cells that already have the right mode are left alone. One that comes in after setEditing
    // has run is switched here without animation.
    if (cell->isEditing() != m_editing)
        cell->setEditing(m_editing, false);
    // A reused cell may still look the way its last row did, so the selected state is set from
    // m_selected, which also remembers rows that are off screen.
    cell->setSelected(m_selected.contains(indexPath));
}

View* TableView::makeSectionView(int section, bool header)
{
    View* view = nullptr;
    // The delegate's view comes first, then a text view made from the title. With neither the
    // result is null and no view is shown, although the section keeps the room its height
    // reserves.
    if (m_tableDelegate)
        view = header ? m_tableDelegate->viewForHeaderInSection(this, section)
                      : m_tableDelegate->viewForFooterInSection(this, section);
    if (!view && m_dataSource) {
        const QString title = header ? m_dataSource->titleForHeaderInSection(this, section)
                                     : m_dataSource->titleForFooterInSection(this, section);
        if (!title.isEmpty()) {
            auto* hf = new TableViewHeaderFooterView();
            hf->textLabel()->setText(m_style == Style::Grouped ? title.toUpper() : title);
            hf->setBackgroundColor(m_style == Style::Plain ? QColor(247, 247, 247) : QColor());
            view = hf;
        }
    }
    if (view && !view->parent())
        view->setParent(this);
    return view;
}

void TableView::layoutSectionViews(const QRectF& visible)
{
    // This is the highest place a header may take on screen: with an offset of 300 and a top inset
    // of 64, headers stop at 364.
    const double pinTop = contentOffset().y() + contentInset().top;
    // Only sections in view can show a header or footer; the others just let theirs go.
    const auto [first, last] = sectionsBetween(visible.top(), visible.bottom());
    // Collects the sections whose views have to go as well as those in view. The contains test is
    // needed because an outside section can turn up in both maps.
    QList<int> sections;
    for (auto* views : {&m_headerViews, &m_footerViews})
        for (auto it = views->cbegin(); it != views->cend(); ++it)
            if ((it.key() < first || it.key() >= last) && !sections.contains(it.key()))
                sections.append(it.key());
    for (int s = first; s < last; ++s)
        sections.append(s);
    // Each view is brought to the front as it is placed, so working in section order puts the
    // later sections above the earlier ones.
    std::sort(sections.begin(), sections.end());
    for (int s : std::as_const(sections)) {
        // After a reload the maps may hold a section that no longer exists. Its views are put away
        // before m_sections is indexed.
        if (s < 0 || s >= m_sections.size()) {
            for (auto* views : {&m_headerViews, &m_footerViews})
                if (View* view = views->take(s))
                    enqueueSectionView(view);
            continue;
        }
        const SectionInfo& info = m_sections[s];
        const QRectF sectionRect = rectForSection(s);
        for (bool header : {true, false}) {
            const double h = header ? info.headerHeight : info.footerHeight;
            QHash<int, View*>& views = header ? m_headerViews : m_footerViews;
            double y = header ? info.top : sectionRect.bottom() - h;
            // A plain header sticks to pinTop until its own section runs out. With a section from
            // 0 to 500, a header of 22 and no footer, pinTop at 100 puts it at 100; pinTop at 490
            // puts it at 478, so it is pushed out at the top.
            if (header && m_style == Style::Plain)
                y = std::max(y, std::min(pinTop, sectionRect.bottom() - info.footerHeight - h));
            const QRectF r(0, y, bounds().width(), h);
            const bool show = h > 0 && r.intersects(visible);
            View* view = views.value(s);
            if (!show) {
                if (view) {
                    views.remove(s);
                    enqueueSectionView(view);
                }
                continue;
            }
            if (!view) {
                view = makeSectionView(s, header);
                // Nothing is stored when there is no view, so the delegate and data source are
                // asked again on the next layout pass.
                if (!view)
                    continue;
                // The view is in the map and has its frame before the delegate hears of it, so
                // headerViewForSection and footerViewForSection already find it from the callback.
                views.insert(s, view);
                addSubview(view);
                view->setFrame(r);
                if (m_tableDelegate) {
                    if (header)
                        m_tableDelegate->willDisplayHeaderView(this, view, s);
                    else
                        m_tableDelegate->willDisplayFooterView(this, view, s);
                }
            } else {
                view->setFrame(r);
            }
            if (view->superview() != this)
                addSubview(view);
            // Rows slide under a pinned header, so section views have to lie above the cells,
            // which layoutRows inserts near the back.
            bringSubviewToFront(view);
        }
    }
}

void TableView::layoutRows()
{
    // Calls made below, to the delegate or to set the content size, can lead back here. The guard
    // keeps such a call from changing m_visibleCells in the middle of the pass.
    if (m_inLayout)
        return;
    m_inLayout = true;
    if (!m_geometryValid)
        rebuildGeometry();
    const double width = bounds().width();
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame(QRectF(0, 0, width, m_tableHeaderView->frame().height()));
    // The background takes the current offset as its origin, so it seems to stand still while the
    // content scrolls over it.
    if (m_backgroundView) {
        m_backgroundView->setFrame(QRectF(contentOffset(), bounds().size()));
        sendSubviewToBack(m_backgroundView);
    }
    if (m_dataSource && width > 0 && bounds().height() > 0) {
        // A failed measurement means the delegate reloaded the table while it was asked, so the
        // heights are tried again on the new sections. The limit of three keeps a delegate that
        // reloads each time from looping here for ever.
        for (int tries = 0; tries < 3; ++tries) {
            if (!m_geometryValid)
                rebuildGeometry();
            if (measureRows(contentOffset().y() + bounds().height()))
                break;
        }
    }
    // The visible area is read after measuring, since measuring can change the content size.
    // Without a data source or a size nothing is wanted, and the loop below retires all the cells.
    const QRectF visible(contentOffset(), bounds().size());
    const QList<IndexPath> wanted = (m_dataSource && width > 0 && visible.height() > 0)
                                        ? indexPathsForRowsInRect(visible)
                                        : QList<IndexPath>();
    // Rows that left go to the queue before new cells are asked for, so a cell scrolled off at one
    // end can serve the row coming in at the other in the same pass.
    for (const IndexPath& ip : QList<IndexPath>(m_visibleCells.keys()))
        if (!wanted.contains(ip))
            enqueueCell(m_visibleCells.value(ip));
    for (const IndexPath& ip : wanted) {
        TableViewCell* cell = m_visibleCells.value(ip);
        const QRectF r = rectForRowAtIndexPath(ip);
        if (!cell) {
            // The data source is asked only for rows that have no cell yet. A null answer is
            // replaced by an empty cell, so the code below always has one to place.
            cell = m_dataSource->cellForRowAtIndexPath(this, ip);
            if (!cell)
                cell = new TableViewCell();
            if (!cell->parent())
                cell->setParent(this);
            // A data source may hand back a cell it kept itself while that cell still waits in the
            // queue. Taking it out prevents it from being given to a second row.
            m_reuseQueue.forget(cell);
            m_visibleCells.insert(ip, cell);
            // New cells go to the back, but above the background view when there is one.
            const int index = m_backgroundView && m_backgroundView->superview() == this ? 1 : 0;
            if (cell->superview() != this)
                insertSubview(cell, index);
            else
                insertSubview(cell, index);
            cell->setHidden(false);
            cell->setFrame(r);
            configureCellLook(cell, ip);
            // The cell has its frame, look and layout before willDisplayCell, so what the delegate
            // changes there comes last.
            cell->layoutIfNeeded();
            if (m_tableDelegate)
                m_tableDelegate->willDisplayCell(this, cell, ip);
        } else {
            // A cell that stays still needs its frame set, because rows above it may have been
            // measured or reloaded and moved it.
            cell->setFrame(r);
        }
    }
    layoutSectionViews(visible);
    if (m_tableFooterView) {
        double y = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
        if (!m_sections.isEmpty())
            y = rectForSection(int(m_sections.size()) - 1).bottom();
        m_tableFooterView->setFrame(QRectF(0, y, width, m_tableFooterView->frame().height()));
    }
    releaseSpareCells();
    m_inLayout = false;
}

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // Only the content width follows a change of the table's width; the row heights already known
    // are not asked again here.
    if (!m_geometryValid)
        rebuildGeometry();
    else if (std::abs(contentSize().width() - bounds().width()) > 0.01)
        setContentSize(QSizeF(bounds().width(), contentSize().height()));
    layoutRows();
}

void TableView::contentOffsetChanged()
{
    // Each scroll step lays out at once so that no gap shows. While the geometry is stale this
    // waits, because the setters that mark it stale have also asked for a layout pass.
    if (m_dataSource && m_geometryValid)
        layoutRows();
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position, bool animated)
{
    const double h = bounds().height();
    const EdgeInsets in = contentInset();
    QRectF r;
    double y = contentOffset().y();
    // A delegate that reloads the table while it is asked leaves the heights asked so far
    // behind: the target is placed again on the new rows.
    for (int tries = 0; tries < 3; ++tries) {
        if (!m_geometryValid)
            rebuildGeometry();
        // Rows above the target and the target itself take their real heights first.
        if (indexPath.isValid() && indexPath.section < m_sections.size() &&
            indexPath.row < m_sections[indexPath.section].rows && !measureRows(-HUGE_VAL, indexPath)) {
            // Clearing the rectangle makes the method give up below if no try gets through,
            // instead of scrolling to a place worked out on old sections.
            r = QRectF();
            continue;
        }
        r = rectForRowAtIndexPath(indexPath);
        if (r.isNull())
            return;
        y = contentOffset().y();
        switch (position) {
        case ScrollPosition::Top:
            y = r.top() - in.top;
            break;
        case ScrollPosition::Middle:
            // Centres the row in the full height of the table; the insets are not counted here.
            y = r.center().y() - h / 2;
            break;
        case ScrollPosition::Bottom:
            // With the row's bottom at 900, a height of 500 and a bottom inset of 50, y is 450, so
            // the row ends 50 points above the table's lower edge.
            y = r.bottom() - h + in.bottom;
            break;
        case ScrollPosition::None:
            // Moves no further than needed, and not at all if the row already fits between the
            // insets. If the row sticks out on both sides, its top wins.
            if (r.top() < y + in.top)
                y = r.top() - in.top;
            else if (r.bottom() > y + h - in.bottom)
                y = r.bottom() - h + in.bottom;
            break;
        }
        // The end of the content bounds the offset: what lands in view is asked first.
        if (measureRows(y + h))
            break;
    }
    if (r.isNull())
        return;
    // The limits are read after measuring, which may have changed the content size. A row near the
    // end may therefore stop short of the place asked for.
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    setContentOffset(QPointF(contentOffset().x(), std::clamp(y, min.y(), max.y())), animated);
}

void TableView::scrollToNearestSelectedRow(ScrollPosition position, bool animated)
{
    if (auto ip = indexPathForSelectedRow())
        scrollToRowAtIndexPath(*ip, position, animated);
}

// --- Selection ---

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selected.isEmpty())
        return std::nullopt;
    // The result is the first selected row in table order, not the one selected last.
    return *std::min_element(m_selected.begin(), m_selected.end());
}

QList<IndexPath> TableView::indexPathsForSelectedRows() const
{
    QList<IndexPath> out = m_selected;
    std::sort(out.begin(), out.end());
    return out;
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, ScrollPosition position)
{
    // This is selection from code, so the delegate is neither asked nor told, unlike in
    // selectFromTouch. No path means clear the selection; the copies are needed because
    // deselectRowAtIndexPath edits m_selected.
    if (!indexPath) {
        for (const IndexPath& ip : QList<IndexPath>(m_selected))
            deselectRowAtIndexPath(ip, animated);
        return;
    }
    if (!m_allowsMultipleSelection)
        for (const IndexPath& ip : QList<IndexPath>(m_selected))
            if (!(ip == *indexPath))
                deselectRowAtIndexPath(ip, animated);
    if (!m_selected.contains(*indexPath))
        m_selected.append(*indexPath);
    // The row may be off screen and have no cell. m_selected remembers it, and configureCellLook
    // shows it once it scrolls in.
    if (TableViewCell* cell = m_visibleCells.value(*indexPath))
        cell->setSelected(true, animated);
    if (position != ScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    m_selected.removeAll(indexPath);
    if (TableViewCell* cell = m_visibleCells.value(indexPath)) {
        cell->setSelected(false, animated);
        cell->setHighlighted(false, animated);
    }
}

void TableView::selectFromTouch(const IndexPath& indexPath)
{
    // The delegate may delete the table from any of its callbacks, so self is checked before
    // members are used again after them.
    QPointer<TableView> self(this);
    std::optional<IndexPath> target = indexPath;
    // With multiple selection, a tap on a selected row takes it out again. With single selection
    // it stays selected, and the delegate hears didSelect once more.
    if (m_allowsMultipleSelection && m_selected.contains(indexPath)) {
        if (m_tableDelegate)
            target = m_tableDelegate->willDeselectRowAtIndexPath(this, indexPath);
        if (!self || !target)
            return;
        deselectRowAtIndexPath(*target, false);
        if (m_tableDelegate)
            m_tableDelegate->didDeselectRowAtIndexPath(this, *target);
        return;
    }
    if (m_tableDelegate)
        target = m_tableDelegate->willSelectRowAtIndexPath(this, indexPath);
    if (!self)
        return;
    if (!target) {
        if (TableViewCell* cell = m_visibleCells.value(indexPath))
            cell->setHighlighted(false);
        return;
    }
    if (!m_allowsMultipleSelection) {
        for (const IndexPath& old : QList<IndexPath>(m_selected)) {
            if (old == *target)
                continue;
            std::optional<IndexPath> goes = old;
            if (m_tableDelegate)
                goes = m_tableDelegate->willDeselectRowAtIndexPath(this, old);
            if (!self)
                return;
            // The delegate can hold on to an old row by giving no path. It then stays selected
            // next to the new one, even with single selection.
            if (!goes)
                continue;
            deselectRowAtIndexPath(*goes, false);
            if (m_tableDelegate)
                m_tableDelegate->didDeselectRowAtIndexPath(this, *goes);
            if (!self)
                return;
        }
    }
    if (!m_selected.contains(*target))
        m_selected.append(*target);
    if (TableViewCell* cell = m_visibleCells.value(*target)) {
        cell->setSelected(true, false);
        cell->setHighlighted(false);
    }
    // If the delegate chose another row, the one under the finger would keep its highlight,
    // because the code above cleared only the chosen one.
    if (TableViewCell* cell = m_visibleCells.value(indexPath); cell && !(indexPath == *target))
        cell->setHighlighted(false);
    if (m_tableDelegate)
        m_tableDelegate->didSelectRowAtIndexPath(this, *target);
}

void TableView::touchesBegan(const Touch& touch)
{
    m_touchRow.reset();
    if (m_deleteRow) {
        // A touch elsewhere closes the delete button and selects nothing.
        hideDeleteConfirmation();
        return;
    }
    if (!m_allowsSelection || (m_editing && !m_allowsSelectionDuringEditing))
        return;
    const auto ip = indexPathForRowAtPoint(touch.locationInView(this));
    if (!ip)
        return;
    // Refusing the highlight also refuses the selection: m_touchRow stays empty, and touchesEnded
    // then has nothing to select.
    if (m_tableDelegate && !m_tableDelegate->shouldHighlightRowAtIndexPath(this, *ip))
        return;
    m_touchRow = ip;
    if (TableViewCell* cell = m_visibleCells.value(*ip))
        cell->setHighlighted(true);
}

// Movement is not followed; touchesEnded decides by comparing the row under the finger at the end
// with the one at the start.
void TableView::touchesMoved(const Touch&) {}

void TableView::touchesEnded(const Touch& touch)
{
    if (!m_touchRow)
        return;
    const IndexPath ip = *m_touchRow;
    // Cleared before selectFromTouch runs, because the delegate may reload or delete the table
    // from there.
    m_touchRow.reset();
    const auto now = indexPathForRowAtPoint(touch.locationInView(this));
    if (!now || !(*now == ip)) {
        if (TableViewCell* cell = m_visibleCells.value(ip))
            cell->setHighlighted(false);
        return;
    }
    selectFromTouch(ip);
}

void TableView::touchesCancelled(const Touch&)
{
    if (!m_touchRow)
        return;
    if (TableViewCell* cell = m_visibleCells.value(*m_touchRow))
        cell->setHighlighted(false);
    m_touchRow.reset();
}

// --- Editing ---

void TableView::setEditing(bool editing, bool animated)
{
    // Stored before the visible cells are switched; cells that come in later take the mode from
    // here in configureCellLook.
    m_editing = editing;
    hideDeleteConfirmation();
    for (TableViewCell* cell : m_visibleCells)
        cell->setEditing(editing, animated);
}

bool TableView::showDeleteConfirmationForRow(const IndexPath& indexPath)
{
    // The row must pass each test before anything changes: the data source can commit a deletion,
    // the row can be edited, its style is Delete and it has a cell on screen. A refusal leaves a
    // button shown on another row in place.
    if (!m_dataSource || !m_dataSource->implementsCommitEditingStyle())
        return false;
    if (!m_dataSource->canEditRowAtIndexPath(this, indexPath))
        return false;
    if (m_tableDelegate &&
        m_tableDelegate->editingStyleForRowAtIndexPath(this, indexPath) != TableViewCell::EditingStyle::Delete)
        return false;
    TableViewCell* cell = m_visibleCells.value(indexPath);
    if (!cell)
        return false;
    // Only one row shows the button at a time. The old one is closed before m_deleteRow is
    // overwritten, since hideDeleteConfirmation finds its row there.
    hideDeleteConfirmation();
    m_deleteRow = indexPath;
    if (m_tableDelegate)
        m_tableDelegate->willBeginEditingRowAtIndexPath(this, indexPath);
    const QString title = m_tableDelegate
                              ? m_tableDelegate->titleForDeleteConfirmationButtonForRowAtIndexPath(this, indexPath)
                              : QStringLiteral("删除");
    cell->willTransitionToState(TableViewCell::StateShowingDeleteConfirmationMask);
    cell->showDeleteConfirmation(title, true);
    cell->didTransitionToState(TableViewCell::StateShowingDeleteConfirmationMask);
    return true;
}

void TableView::hideDeleteConfirmation()
{
    if (!m_deleteRow)
        return;
    const IndexPath ip = *m_deleteRow;
    // Cleared before the cell and the delegate are called, so that a nested call returns at once
    // and the delegate is told only once. It is told even if the cell is no longer on screen.
    m_deleteRow.reset();
    if (TableViewCell* cell = m_visibleCells.value(ip)) {
        cell->willTransitionToState(TableViewCell::StateDefaultMask);
        cell->showDeleteConfirmation(QString(), false);
        cell->didTransitionToState(TableViewCell::StateDefaultMask);
    }
    if (m_tableDelegate)
        m_tableDelegate->didEndEditingRowAtIndexPath(this, ip);
}

std::optional<IndexPath> TableView::indexPathShowingDeleteConfirmation() const
{
    return m_deleteRow;
}

void TableView::commitDeleteForRow(const IndexPath& indexPath)
{
    // The button is closed while the path still names this row. After the commit the data source
    // may have removed it, and the path could belong to the next one.
    hideDeleteConfirmation();
    if (m_dataSource)
        m_dataSource->commitEditingStyle(this, TableViewCell::EditingStyle::Delete, indexPath);
}

void TableView::deleteConfirmationSwipe()
{
    auto* swipe = qobject_cast<GestureRecognizer*>(sender());
    Q_UNUSED(swipe);
    for (GestureRecognizer* r : gestureRecognizers()) {
        // The row is taken from the location of the first swipe recognizer in the list. A swipe
        // over a header, a footer or empty space has no path and does nothing.
        if (auto* s = qobject_cast<SwipeGestureRecognizer*>(r)) {
            const auto ip = indexPathForRowAtPoint(s->locationInView(this));
            if (ip)
                showDeleteConfirmationForRow(*ip);
            return;
        }
    }
}

}  // namespace platform

#include "moc_TableView.cpp"
