// Table view: only rows in view have cells, cells leaving the view are reused by
// identifier, taps select through the real touch path, and deletes go through the data
// source's commit.

#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "platform/ui/views/Label.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace platform;

namespace {

// Drives a TableView inside a shown window and checks from outside which rows own cells, where
// rows, headers and footers lie, and how taps, drags and swipes come back as calls. Source plays
// both data source and delegate, so a test shapes the table by setting its fields and then calling
// reloadData. CountingCell tallies constructions, reuses and destructions, which is how the tests
// tell a recycled cell from a new one. Those tallies are static and outlive a test, so SetUp
// zeroes them before the table exists.
class CountingCell : public TableViewCell {
public:
    CountingCell(CellStyle style, const QString& id) : TableViewCell(style, id) { ++made; }
    ~CountingCell() override { ++freed; }
    void prepareForReuse() override
    {
        // The base class's own reset must still run, because this override replaces it; the tally
        // is only added on top.
        TableViewCell::prepareForReuse();
        ++reused;
    }
    // Static because the table makes and drops cells out of the test's sight. At any moment made -
    // freed is the number of cells alive.
    static inline int made = 0;
    static inline int reused = 0;
    static inline int freed = 0;
};

class Source : public TableViewDataSource, public TableViewDelegate {
public:
    // Rows per section. The braces make a list of one element, so the default is a single section
    // of 1000 rows, not 1000 sections.
    QList<int> rows{1000};
    bool useRegistered = false;
    QList<IndexPath> selected;
    QList<IndexPath> committed;
    QList<double> heights;  // per row of section 0 when set
    double headerHeight = kAutomaticDimension;
    double footerHeight = kAutomaticDimension;

    int numberOfSectionsInTableView(TableView*) override { return int(rows.size()); }
    int numberOfRowsInSection(TableView*, int section) override { return rows[section]; }
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& ip) override
    {
        // The form with an index path makes a cell from the registered class when none can be
        // reused. The form with only an identifier returns null then, and the source has to build
        // the cell itself.
        TableViewCell* cell = useRegistered ? table->dequeueReusableCell(QStringLiteral("r"), ip)
                                            : table->dequeueReusableCell(QStringLiteral("c"));
        if (!cell)
            cell = new CountingCell(TableViewCell::CellStyle::Default, QStringLiteral("c"));
        // Set on every pass, since a recycled cell still carries the text of its former row.
        // Section comes first: row 100 of section 0 reads "row 0.100".
        cell->textLabel()->setText(QStringLiteral("row %1.%2").arg(ip.section).arg(ip.row));
        return cell;
    }
    double heightForRowAtIndexPath(TableView*, const IndexPath& ip) override
    {
        // Only section 0 takes listed heights, and rows past the end of the list fall back to the
        // default. With {10, 20, 30}, row 2 of section 0 is 30 high, while row 0 of section 1 gets
        // the default.
        return ip.section == 0 && ip.row < heights.size() ? heights[ip.row] : kAutomaticDimension;
    }
    double heightForHeaderInSection(TableView*, int) override { return headerHeight; }
    double heightForFooterInSection(TableView*, int) override { return footerHeight; }
    void didSelectRowAtIndexPath(TableView*, const IndexPath& ip) override { selected << ip; }
    bool implementsCommitEditingStyle() const override { return true; }
    void commitEditingStyle(TableView* table, TableViewCell::EditingStyle, const IndexPath& ip) override
    {
        committed << ip;
        // The count drops before the table is told, so a table that asks the source again during
        // deleteRows finds a number that already agrees with the row being removed.
        --rows[ip.section];
        table->deleteRows({ip});
    }
};

class TableViewTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        CountingCell::made = 0;
        CountingCell::reused = 0;
        CountingCell::freed = 0;
        window = std::make_unique<Window>();
        auto* root = new ViewController();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        table = new TableView(QRectF(0, 0, 320, 480));
        root->view()->addSubview(table);
        table->setDataSource(&source);
        table->setDelegate(&source);
    }
    void TearDown() override
    {
        // The window goes while source, a member of the fixture, is still alive, so views torn
        // down with it can still reach their data source and delegate.
        window.reset();
        testsupport::Test::TearDown();
    }

    Source source;
    std::unique_ptr<Window> window;
    TableView* table = nullptr;
};

TEST_F(TableViewTest, OnlyRowsInViewHaveCellsAndScrolledOutCellsAreReused)
{
    table->reloadData();
    // 480 points of 44-point rows: rows 0 to 10 touch the view.
    EXPECT_EQ(table->visibleCells().size(), 11);
    EXPECT_EQ(CountingCell::made, 11);
    EXPECT_DOUBLE_EQ(table->contentSize().height(), 1000 * 44);

    // At offset 4400 the view spans 4400 to 4880. Row 99 ends at 4400 and only touches it, and row
    // 110 spans 4840 to 4884, so rows 100 to 110 are shown: 11 again, none shared with the first
    // screen.
    table->setContentOffset(QPointF(0, 44 * 100));
    EXPECT_EQ(table->visibleCells().size(), 11);
    EXPECT_EQ(CountingCell::made, 11);  // no new cell: all came from the queue
    EXPECT_EQ(CountingCell::reused, 11);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 0)), nullptr);
    // IndexPath takes the row first, then the section: this is row 100 of section 0.
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(100, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), QStringLiteral("row 0.100"));
    EXPECT_EQ(table->indexPathForCell(cell), IndexPath(100, 0));
    // The frame is in content coordinates, so it does not depend on the scroll offset.
    EXPECT_DOUBLE_EQ(cell->frame().y(), 44 * 100);
    // A cell waiting in the queue is not shown.
    EXPECT_EQ(TestDriver::findViewByText(QStringLiteral("row 0.0"), table), nullptr);
}

TEST_F(TableViewTest, RegisteredClassesMakeCellsAndUnregisteredIdentifiersGiveNone)
{
    table->registerClass<CountingCell>(QStringLiteral("r"));
    source.useRegistered = true;
    table->reloadData();
    EXPECT_EQ(CountingCell::made, 11);
    // The count of 11 alone would not prove that registration works, because the source's fallback
    // also makes CountingCells. Those carry "c", so finding "r" shows the table made them.
    for (TableViewCell* cell : table->visibleCells())
        EXPECT_EQ(cell->reuseIdentifier(), QStringLiteral("r"));
    EXPECT_EQ(table->dequeueReusableCell(QStringLiteral("unknown"), IndexPath(0, 0)), nullptr);
    EXPECT_EQ(table->dequeueReusableCell(QStringLiteral("unknown")), nullptr);
}

TEST_F(TableViewTest, RowHeightsFromTheDelegateAndSectionsPlaceRows)
{
    source.rows = {3, 2};
    source.heights = {10, 20, 30};
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(2, 0)), QRectF(0, 30, 320, 30));
    // The rows of section 0 end at 10 + 20 + 30 = 60, and section 1 starts right there with
    // default 44-point rows, since its headers and footers take no room here.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 1)), QRectF(0, 60, 320, 44));
    EXPECT_DOUBLE_EQ(table->contentSize().height(), 60 + 88);
    EXPECT_EQ(table->indexPathForRowAtPoint(QPointF(5, 65)), IndexPath(0, 1));
    // The content ends at 148; a point below it gives no row rather than the last one.
    EXPECT_FALSE(table->indexPathForRowAtPoint(QPointF(5, 500)).has_value());
}

TEST_F(TableViewTest, PointsAndRectsFindRowsAcrossSectionsHeadersAndFooters)
{
    // Section 0 (y 0..125): header 0..20, rows 20..30, 30..50, 50..80 (height 30),
    // 80..80 (empty), 80..120, footer 120..125. Sections 1 and 2 follow with 44-point rows.
    source.rows = {5, 2, 1};
    source.heights = {10, 20, 30, 0, 40};
    source.headerHeight = 20;
    source.footerHeight = 5;
    table->reloadData();
    // Section 1 has its header at 125..145, rows at 145..189 and 189..233 and its footer at
    // 233..238. Section 2 has its header at 238..258, its row at 258..302 and its footer at
    // 302..307. The points below rely on these edges.
    ASSERT_DOUBLE_EQ(table->rectForSection(1).y(), 125);
    // Each row owns its top edge but not its bottom one: y 29.9 is row 0 and y 30 is row 1. At y
    // 80 the empty row 3 is passed over in favour of row 4.
    const struct {
        double y;
        std::optional<IndexPath> row;
    } points[] = {
        {-1, std::nullopt},  {0, std::nullopt},         {19.9, std::nullopt},      {20, IndexPath(0, 0)},
        {29.9, IndexPath(0, 0)}, {30, IndexPath(1, 0)}, {79.9, IndexPath(2, 0)},   {80, IndexPath(4, 0)},
        {119.9, IndexPath(4, 0)}, {120, std::nullopt},  {145, IndexPath(0, 1)},    {189, IndexPath(1, 1)},
        {233, std::nullopt},     {258, IndexPath(0, 2)}, {301.9, IndexPath(0, 2)}, {302, std::nullopt},
        {5000, std::nullopt},
    };
    for (const auto& p : points)
        EXPECT_EQ(table->indexPathForRowAtPoint(QPointF(10, p.y)), p.row) << "y " << p.y;

    // Rects take rows they overlap, never empty rows nor rows that only touch them.
    EXPECT_EQ(table->indexPathsForRowsInRect(QRectF(0, 30, 320, 50)), QList<IndexPath>({{1, 0}, {2, 0}}));
    // The rect spans 100 to 160, so it crosses the footer and the next header and picks up one row
    // on either side of them.
    EXPECT_EQ(table->indexPathsForRowsInRect(QRectF(0, 100, 320, 60)),
              QList<IndexPath>({{4, 0}, {0, 1}}));
    EXPECT_EQ(table->indexPathsForRowsInRect(QRectF(0, 233, 320, 25)), QList<IndexPath>());
    // Covers all 8 rows, of which the one with zero height is left out.
    EXPECT_EQ(table->indexPathsForRowsInRect(QRectF(0, 0, 320, 1000)).size(), 7);
}

TEST_F(TableViewTest, ScrollingAnyDistanceKeepsOnlyTheShownCellsAndTwoSpares)
{
    source.rows = {2000};
    // Heights cycle through 30, 42, 54 and 66, so a row's position cannot be had by multiplying
    // its index by one height. The 2000 rows add up to 96000 points, well past the largest offset
    // used.
    for (int r = 0; r < 2000; ++r)
        source.heights << 30 + (r % 4) * 12;
    table->reloadData();
    auto alive = [] { return CountingCell::made - CountingCell::freed; };
    // Small steps down, a long jump, a step back up, and a reload.
    const QList<double> offsets{7, 19, 200, 233, 1500, 40000, 39950, 39990, 60};
    for (double y : offsets) {
        table->setContentOffset(QPointF(0, y));
        // Events posted during the scroll get to run before the living cells are counted.
        QCoreApplication::processEvents();
        EXPECT_LE(alive(), table->visibleCells().size() + 2) << "offset " << y;
        // QRectF::intersects is false for rectangles that only share an edge, so a row listed as
        // visible must really overlap the view.
        for (const IndexPath& ip : table->indexPathsForVisibleRows())
            EXPECT_TRUE(table->rectForRowAtIndexPath(ip).intersects(QRectF(0, y, 320, 480))) << "offset " << y;
    }
    table->reloadData();
    QCoreApplication::processEvents();
    EXPECT_LE(alive(), table->visibleCells().size() + 2);
}

TEST_F(TableViewTest, HeaderAndFooterViewsFrameTheRows)
{
    source.rows = {2};
    auto* header = new View(QRectF(0, 0, 320, 100));
    auto* footer = new View(QRectF(0, 0, 320, 50));
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);
    table->reloadData();
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath(0, 0)).y(), 100);
    // The footer was created at y 0; the table moves it below the 100-point header and two
    // 44-point rows.
    EXPECT_DOUBLE_EQ(footer->frame().y(), 100 + 88);
    EXPECT_DOUBLE_EQ(table->contentSize().height(), 100 + 88 + 50);
}

TEST_F(TableViewTest, ATapSelectsTheRowUnderTheFinger)
{
    table->reloadData();
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(2, 0));
    ASSERT_NE(cell, nullptr);
    // The tap is aimed at the label inside the cell, so the touch has to find its way from a
    // subview to the row.
    EXPECT_TRUE(TestDriver::tap(cell->textLabel()));
    ASSERT_EQ(source.selected.size(), 1);
    EXPECT_EQ(source.selected.first(), IndexPath(2, 0));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(2, 0));
    EXPECT_TRUE(cell->isSelected());
    table->deselectRowAtIndexPath(IndexPath(2, 0), true);
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
}

TEST_F(TableViewTest, ADragScrollsWithoutSelecting)
{
    table->reloadData();
    TestDriver::drag(window.get(), QPointF(160, 400), QPointF(160, 100), 10, 0.3);
    TestDriver::settle();
    EXPECT_TRUE(source.selected.isEmpty());
    // The finger travels 300 points up. The bound is looser than that, so the test does not hang
    // on the exact distance scrolled.
    EXPECT_GT(table->contentOffset().y(), 200);
    for (TableViewCell* cell : table->visibleCells())
        EXPECT_FALSE(cell->isHighlighted());
}

TEST_F(TableViewTest, SwipeShowsDeleteAndItsTapCommitsTheDeletion)
{
    source.rows = {5};
    table->reloadData();
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(1, 0));
    ASSERT_NE(cell, nullptr);
    // Converting to a null view gives window coordinates, which is what the drag below takes.
    const double y = cell->convertPointToView(cell->bounds().center(), nullptr).y();
    TestDriver::drag(window.get(), QPointF(300, y), QPointF(200, y), 5, 0.1);
    EXPECT_EQ(table->indexPathShowingDeleteConfirmation(), IndexPath(1, 0));
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    // The cell is not used after this tap, since the deletion may take it away.
    ASSERT_TRUE(TestDriver::tap(cell->deleteConfirmationButton()));
    ASSERT_EQ(source.committed.size(), 1);
    EXPECT_EQ(source.committed.first(), IndexPath(1, 0));
    // Down from 5, which shows that the commit went through the source's count and reached the
    // table.
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_TRUE(source.selected.isEmpty());
}

}  // namespace
