// Lists with an estimated row height (item size): a reload asks only the sizes down to
// the visible area, and whatever has been asked lands where a list that asks every size
// puts it, so such a list serves as the oracle throughout.

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/CollectionViewCell.h"
#include "platform/ui/lists/CollectionViewDataSource.h"
#include "platform/ui/lists/CollectionViewFlowLayout.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace platform;

namespace {

// Checks tables and flow layout grids that work from an estimated size against twins that ask
// every size. Rows and Items feed both twins the same repeating sizes and count the questions;
// makeTable and makeGrid build either the estimated list or, given no estimate, the oracle. A test
// scrolls or reloads the estimated list, then the expectShown helpers compare its live cells with
// the oracle's geometry at the same offset. Some tests set onAsk to reload the list from inside a
// size question. Live cells are counted in statics shared by all the tests.
class EstimatedSizeTest : public testsupport::Test {};

// The count goes up in the constructor and down in the destructor, across all tables in the
// process. It bounds one table's cells only while no other living table registers this class.
class CountedCell : public TableViewCell {
public:
    CountedCell(CellStyle style, const QString& id) : TableViewCell(style, id) { ++alive; }
    ~CountedCell() override { --alive; }
    static inline int alive = 0;
};

// Keeps a count of its own, so a table and a grid in the same test can be bounded separately.
class CountedItem : public CollectionViewCell {
public:
    CountedItem() { ++alive; }
    ~CountedItem() override { --alive; }
    static inline int alive = 0;
};

// Rows of 20 to 69 points in sections with headers; the first section has a footer.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(QList<int> rows) : counts(std::move(rows)) {}
    int numberOfSectionsInTableView(TableView*) override { return int(counts.size()); }
    int numberOfRowsInSection(TableView*, int section) override { return counts[section]; }
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& ip) override
    {
        return table->dequeueReusableCell(QStringLiteral("r"), ip);
    }
    // The answer depends only on the index path, so lists that ask in different orders get the
    // same heights. In section 0 the rows run 20, 27, 34 up to 69 at row 7, then 26 at row 8. As 7
    // and 50 share no factor, any 50 rows in a run take each height once: 2225 points, 44.5 on
    // average.
    double heightForRowAtIndexPath(TableView*, const IndexPath& ip) override
    {
        ++asked;
        // Runs before the height is returned, so a hook that reloads the table starts a new pass
        // inside the one still waiting for this answer.
        if (onAsk)
            onAsk(ip);
        return 20 + (ip.row * 7 + ip.section * 3) % 50;
    }
    double heightForHeaderInSection(TableView*, int) override { return 25; }
    double heightForFooterInSection(TableView*, int section) override { return section == 0 ? 10 : 0; }
    // Tests change this between loads; the table must be reloaded after a change, before it is
    // scrolled or queried.
    QList<int> counts;
    int asked = 0;
    std::function<void(const IndexPath&)> onAsk;
};

// An estimate of 0 gives the oracle. The table gets plain addresses, with rows as both data source
// and delegate, so callers declare rows first and it is destroyed after the table.
std::unique_ptr<TableView> makeTable(Rows& rows, double estimate)
{
    auto table = std::make_unique<TableView>(QRectF(0, 0, 320, 480));
    // Only the estimated tables' cells are counted.
    if (estimate > 0)
        table->registerClass<CountedCell>(QStringLiteral("r"));
    else
        table->registerClass<TableViewCell>(QStringLiteral("r"));
    table->setEstimatedRowHeight(estimate);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    // Comes last, because loading asks for heights and needs the cell class, the estimate and both
    // feeds in place.
    table->reloadData();
    return table;
}

// Takes the offset from the table under test, so the oracle need not be scrolled along. An ASSERT
// here leaves only this helper; the calling test runs on.
void expectShownRowsMatch(const TableView& table, const TableView& oracle, const char* when)
{
    // With no cells the loop below would pass without comparing anything.
    ASSERT_FALSE(table.visibleCells().isEmpty()) << when;
    for (const IndexPath& ip : table.indexPathsForVisibleRows()) {
        // Reads the frame of the live cell, not the table's own rect for the row, so a cell left
        // at an estimated place fails.
        EXPECT_EQ(table.cellForRowAtIndexPath(ip)->frame(), oracle.rectForRowAtIndexPath(ip))
            << when << " row " << ip.section << "." << ip.row;
    }
    const QRectF visible(table.contentOffset(), table.bounds().size());
    // The loop covers only rows the table shows; this catches a row it left out or should not
    // show.
    EXPECT_EQ(table.indexPathsForVisibleRows(), oracle.indexPathsForRowsInRect(visible)) << when;
}

TEST_F(EstimatedSizeTest, ATableAsksOnlyRowsInReachAndPlacesThemAsAskingEveryRowDoes)
{
    const QList<int> counts{30, 0, 5000};
    Rows exact(counts);
    const auto oracle = makeTable(exact, 0);
    EXPECT_GE(exact.asked, 5030);
    Rows lazy(counts);
    // The 25 point header and rows 0 to 10, 455 points together, come to exactly 480, so about a
    // dozen answers cover the first view.
    const auto table = makeTable(lazy, 44);
    // The rows reaching into the first 480 points, and the first row of each section.
    EXPECT_LT(lazy.asked, 30);
    expectShownRowsMatch(*table, *oracle, "after the reload");
    // Shows that the counter sees this table's cells; otherwise the upper limits below would hold
    // at a count of 0.
    EXPECT_GE(CountedCell::alive, table->visibleCells().size());

    // Down to the end in steps, then back up: every row shown where the oracle has it,
    // and few cells alive.
    const double stepped = lazy.asked;
    double y = 0;
    // The maximum is read afresh each time because it moves as real heights replace estimates: the
    // 5000 rows of section 2 take 222500 points, against 220000 at 44 each.
    while (y < table->maximumContentOffset().y()) {
        // Steps of 300 are shorter than the 480 point view, so no row is passed over; the last
        // step is cut to end at the bottom.
        y = std::min(y + 300, table->maximumContentOffset().y());
        table->setContentOffset(QPointF(0, y));
        // Lets posted events run before the cells are counted.
        QCoreApplication::processEvents();
        expectShownRowsMatch(*table, *oracle, "down");
        EXPECT_LE(CountedCell::alive, table->visibleCells().size() + 2) << "offset " << y;
    }
    EXPECT_GT(lazy.asked, stepped);
    // Every row has been in view by now, so no estimate is left in the total.
    EXPECT_EQ(table->contentSize(), oracle->contentSize());
    // 777 exceeds the view height by more than a row, so each stop after the first shows entirely
    // different rows.
    for (; y > 0; y -= 777) {
        table->setContentOffset(QPointF(0, y));
        expectShownRowsMatch(*table, *oracle, "up");
    }
    for (int s = 0; s < counts.size(); ++s) {
        EXPECT_EQ(table->rectForSection(s), oracle->rectForSection(s));
        EXPECT_EQ(table->rectForFooterInSection(s), oracle->rectForFooterInSection(s));
        for (int r = 0; r < counts[s]; ++r)
            ASSERT_EQ(table->rectForRowAtIndexPath(IndexPath(r, s)), oracle->rectForRowAtIndexPath(IndexPath(r, s)));
    }
    const int asked = lazy.asked;
    table->setContentOffset(QPointF(0, 1000));
    EXPECT_EQ(lazy.asked, asked);  // nothing asked twice

    // A reload while scrolled asks again only down to the visible area.
    lazy.asked = 0;
    table->reloadData();
    // The view ends at 1480. Section 0 ends at 1380 and the next two headers at 1430, so rows 0
    // and 1 of section 2, 26 and 33 points tall, are the last in reach: about 32 rows in all.
    EXPECT_LT(lazy.asked, 60);
    expectShownRowsMatch(*table, *oracle, "reload at 1000");
}

TEST_F(EstimatedSizeTest, ScrollingToARowLandsItWhereAskingEveryRowDoes)
{
    const QList<int> counts{30, 0, 5000};
    for (const auto position : {TableView::ScrollPosition::Top, TableView::ScrollPosition::Middle,
                                TableView::ScrollPosition::Bottom, TableView::ScrollPosition::None}) {
        // IndexPath takes the row first, then the section. Row 4999 is the last one and has only
        // its own 69 points to fill the view, so it cannot come to the top.
        for (const IndexPath ip : {IndexPath(17, 0), IndexPath(2500, 2), IndexPath(4999, 2)}) {
            Rows exact(counts);
            const auto oracle = makeTable(exact, 0);
            Rows lazy(counts);
            // 80 is far above the 44.5 average: the 2500 rows before the middle target would take
            // 200000 points instead of 111250, so a landing based on estimates would miss widely.
            // New lists for each case keep heights learnt in one scroll from helping the next.
            const auto table = makeTable(lazy, 80);
            oracle->scrollToRowAtIndexPath(ip, position, false);
            table->scrollToRowAtIndexPath(ip, position, false);
            EXPECT_EQ(table->contentOffset(), oracle->contentOffset()) << int(position) << " row " << ip.row;
            ASSERT_NE(table->cellForRowAtIndexPath(ip), nullptr) << int(position) << " row " << ip.row;
            expectShownRowsMatch(*table, *oracle, "scrolled to");
        }
    }
}

TEST_F(EstimatedSizeTest, ATableReloadedWhileAskingAHeightShowsTheNewRows)
{
    const QList<int> counts{3000};
    Rows exact(counts);
    const auto oracle = makeTable(exact, 0);
    Rows lazy(counts);
    auto table = std::make_unique<TableView>(QRectF(0, 0, 320, 480));
    table->registerClass<CountedCell>(QStringLiteral("r"));
    table->setEstimatedRowHeight(30);
    table->setDataSource(&lazy);
    table->setDelegate(&lazy);
    // Loads once before the hook is set, so the nested reload meets a table that already shows
    // rows.
    table->reloadData();
    // Reloads at a row the first pass reaches and at one a later scroll reaches.
    QList<int> reloadedAt;
    lazy.onAsk = [&](const IndexPath& ip) {
        // The nested reload can ask the same row again. Without this list, filled before the
        // reload, the hook would call itself without end.
        if ((ip.row == 5 || ip.row == 100) && !reloadedAt.contains(ip.row)) {
            reloadedAt.append(ip.row);
            table->reloadData();
        }
    };
    table->reloadData();
    expectShownRowsMatch(*table, *oracle, "reloaded while asked");
    // The header and two runs of 50 rows put row 100 at 4475, above this offset, so the scroll has
    // to ask it on the way.
    table->setContentOffset(QPointF(0, 5000));
    expectShownRowsMatch(*table, *oracle, "reloaded while scrolling");
    // Proves that both reloads took place, so the checks above did not pass on an undisturbed run.
    EXPECT_EQ(reloadedAt, QList<int>({5, 100}));
}

TEST_F(EstimatedSizeTest, ScrollingToARowThatReloadsTheTableWhileAskedStillLandsWhereAskingEveryRowDoes)
{
    // Reloads while the rows above the target are asked, and while the rows below it are.
    const QList<int> counts{30, 0, 3000};
    const IndexPath target(2500, 2);
    // The first load reaches section 0 and the first row of the other sections, so none of these
    // three rows has been asked before the scroll.
    for (const int reloadAt : {2, 200, 2503}) {
        Rows exact(counts);
        const auto oracle = makeTable(exact, 0);
        Rows lazy(counts);
        const auto table = makeTable(lazy, 80);
        bool reloaded = false;
        lazy.onAsk = [&](const IndexPath& ip) {
            if (ip == IndexPath(reloadAt, 2) && !reloaded) {
                // Set before the reload, which may ask this row again and would otherwise recurse.
                reloaded = true;
                table->reloadData();
            }
        };
        oracle->scrollToRowAtIndexPath(target, TableView::ScrollPosition::Top, false);
        table->scrollToRowAtIndexPath(target, TableView::ScrollPosition::Top, false);
        // Fails if the scroll never asked the row, as the offset check would then say nothing
        // about reloading.
        EXPECT_TRUE(reloaded) << reloadAt;
        EXPECT_EQ(table->contentOffset(), oracle->contentOffset()) << reloadAt;
        expectShownRowsMatch(*table, *oracle, "scrolled to");
    }
}

// Items of several widths and heights, in two sections with headers and insets.
class Items : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    explicit Items(QList<int> items) : counts(std::move(items)) {}
    int numberOfSectionsInCollectionView(CollectionView*) override { return int(counts.size()); }
    int numberOfItemsInSection(CollectionView*, int section) override { return counts[section]; }
    CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, const IndexPath& ip) override
    {
        return view->dequeueReusableCell(QStringLiteral("c"), ip);
    }
    // Seven sizes repeat, shifted by one per section: item 0 is 90 by 150 in section 0 and 40 by
    // 20 in section 1. The 75 by 0 size gives an item without area that still takes its place in a
    // line.
    std::optional<QSizeF> sizeForItemAtIndexPath(CollectionView*, const IndexPath& ip) override
    {
        ++asked;
        if (onAsk)
            onAsk(ip);
        static const QSizeF sizes[] = {{90, 150}, {40, 20}, {130, 70}, {60, 210}, {200, 35}, {75, 0}, {140, 90}};
        return sizes[(ip.item() + ip.section) % 7];
    }
    // Square, so that a header has an extent along either scroll direction.
    std::optional<QSizeF> referenceSizeForHeaderInSection(CollectionView*, int) override { return QSizeF(30, 30); }
    QList<int> counts;
    int asked = 0;
    std::function<void(const IndexPath&)> onAsk;
};

using Direction = CollectionViewFlowLayout::ScrollDirection;

// A default QSizeF is -1 by -1 and so counts as empty: it gives the oracle, whose cells are not
// counted. As with makeTable, items must outlive the grid.
std::unique_ptr<CollectionView> makeGrid(Items& items, Direction direction, QSizeF estimate)
{
    auto* layout = new CollectionViewFlowLayout();
    layout->setScrollDirection(direction);
    layout->setMinimumLineSpacing(8);
    layout->setMinimumInteritemSpacing(10);
    layout->setSectionInset(EdgeInsets{10, 5, 12, 5});
    layout->setFooterReferenceSize(QSizeF(20, 20));
    layout->setEstimatedItemSize(estimate);
    auto grid = std::make_unique<CollectionView>(QRectF(0, 0, 320, 480), layout);
    if (estimate.isEmpty())
        grid->registerClass<CollectionViewCell>(QStringLiteral("c"));
    else
        grid->registerClass<CountedItem>(QStringLiteral("c"));
    grid->setDataSource(&items);
    grid->setDelegate(&items);
    grid->reloadData();
    return grid;
}

// The oracle's layout also returns headers and footers, which are dropped here. Both lists are
// sorted, so the order in which the grid reports its cells does not matter.
void expectShownItemsMatch(const CollectionView& grid, const CollectionView& oracle, const QString& when)
{
    ASSERT_FALSE(grid.visibleCells().isEmpty()) << qPrintable(when);
    const QRectF visible(grid.contentOffset(), grid.bounds().size());
    QList<IndexPath> expected;
    for (const auto& a : oracle.collectionViewLayout()->layoutAttributesForElementsInRect(visible))
        if (a.kind == CollectionViewLayoutAttributes::Kind::Cell)
            expected.append(a.indexPath);
    QList<IndexPath> shown = grid.indexPathsForVisibleItems();
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << qPrintable(when);
    for (const IndexPath& ip : shown)
        EXPECT_EQ(grid.cellForItemAtIndexPath(ip)->frame(), oracle.layoutAttributesForItemAtIndexPath(ip)->frame)
            << qPrintable(when) << " item " << ip.section << "." << ip.item();
}

TEST_F(EstimatedSizeTest, AFlowLayoutAsksOnlyItemsInReachAndPlacesThemAsAskingEveryItemDoes)
{
    const QList<int> counts{25, 4000, 0, 3};
    for (const Direction direction : {Direction::Vertical, Direction::Horizontal}) {
        const bool vertical = direction == Direction::Vertical;
        const QString name = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
        Items exact(counts);
        const auto oracle = makeGrid(exact, direction, QSizeF());
        EXPECT_GE(exact.asked, 4025);
        Items lazy(counts);
        const auto grid = makeGrid(lazy, direction, QSizeF(100, 100));
        // Scrolling vertically, seven items of section 0 make three lines: 90, 40 and 130 take 280
        // of the 320 points with their gaps, then 60 and 200, then 75 and 140. The lines are 150,
        // 210 and 90 points tall, so seven items nearly fill the view.
        EXPECT_LT(lazy.asked, 60) << qPrintable(name);
        expectShownItemsMatch(*grid, *oracle, name + QStringLiteral(" after the reload"));

        // This and the next two lambdas let one loop serve both directions, using y for vertical
        // and x for horizontal.
        auto along = [&](const CollectionView& view) {
            return vertical ? view.contentOffset().y() : view.contentOffset().x();
        };
        auto maxAlong = [&](const CollectionView& view) {
            return vertical ? view.maximumContentOffset().y() : view.maximumContentOffset().x();
        };
        auto scrollTo = [&](double at) {
            grid->setContentOffset(vertical ? QPointF(0, at) : QPointF(at, 0));
            QCoreApplication::processEvents();
        };
        double at = 0;
        while (at < maxAlong(*grid)) {
            // The view is 480 points tall but only 320 wide, so horizontally a step of 350 passes
            // over 30 points that never show. Items there must still be asked, or those after them
            // would be misplaced.
            at = std::min(at + 350, maxAlong(*grid));
            scrollTo(at);
            expectShownItemsMatch(*grid, *oracle, name + QStringLiteral(" down at %1").arg(at));
            EXPECT_LE(CountedItem::alive, grid->visibleCells().size() + 2) << qPrintable(name) << " at " << at;
        }
        EXPECT_EQ(grid->contentSize(), oracle->contentSize()) << qPrintable(name);
        // Reads the grid's own offset rather than at, so it also shows that the grid really stands
        // at the true end.
        EXPECT_DOUBLE_EQ(along(*grid), maxAlong(*oracle)) << qPrintable(name);
        for (; at > 0; at -= 1111) {
            scrollTo(at);
            expectShownItemsMatch(*grid, *oracle, name + QStringLiteral(" up at %1").arg(at));
        }
        CollectionViewFlowLayout* layout = grid->collectionViewLayout();
        CollectionViewFlowLayout* reference = oracle->collectionViewLayout();
        // Section 2 has no items, yet its header and footer are compared too.
        for (int s = 0; s < counts.size(); ++s) {
            for (const auto kind : {CollectionViewLayoutAttributes::Kind::Header, CollectionViewLayoutAttributes::Kind::Footer})
                EXPECT_EQ(layout->layoutAttributesForSupplementaryView(kind, s)->frame,
                          reference->layoutAttributesForSupplementaryView(kind, s)->frame);
            // The ASSERT ends the whole test at the first misplaced item, since thousands after it
            // could fail for the same reason.
            for (int i = 0; i < counts[s]; ++i)
                ASSERT_EQ(layout->layoutAttributesForItemAtIndexPath(IndexPath(i, s))->frame,
                          reference->layoutAttributesForItemAtIndexPath(IndexPath(i, s))->frame)
                    << qPrintable(name) << " item " << s << "." << i;
        }
    }
}

TEST_F(EstimatedSizeTest, ScrollingToAnItemLandsItWhereAskingEveryItemDoes)
{
    const QList<int> counts{25, 4000};
    for (const auto position : {CollectionView::ScrollPosition::Top, CollectionView::ScrollPosition::CenteredVertically,
                                CollectionView::ScrollPosition::Bottom, CollectionView::ScrollPosition::None}) {
        for (const IndexPath ip : {IndexPath(20, 0), IndexPath(2000, 1), IndexPath(3999, 1)}) {
            Items exact(counts);
            const auto oracle = makeGrid(exact, Direction::Vertical, QSizeF());
            Items lazy(counts);
            // Five 50 by 50 items would share a line, putting item 2000 some 23200 points into
            // section 1. Its real lines settle at 210, 35 and 150 points for every seven items,
            // 419 with the line gaps, so the true place is near 120000.
            const auto grid = makeGrid(lazy, Direction::Vertical, QSizeF(50, 50));
            oracle->scrollToItemAtIndexPath(ip, position, false);
            grid->scrollToItemAtIndexPath(ip, position, false);
            EXPECT_EQ(grid->contentOffset(), oracle->contentOffset()) << int(position) << " item " << ip.item();
            EXPECT_NE(grid->cellForItemAtIndexPath(ip), nullptr) << int(position) << " item " << ip.item();
            expectShownItemsMatch(*grid, *oracle, QStringLiteral("scrolled to %1").arg(ip.item()));
        }
    }
}

TEST_F(EstimatedSizeTest, AFlowLayoutReloadedWhileAskingASizeShowsTheNewItems)
{
    const QList<int> counts{3000};
    Items exact(counts);
    const auto oracle = makeGrid(exact, Direction::Vertical, QSizeF());
    Items lazy(counts);
    const auto grid = makeGrid(lazy, Direction::Vertical, QSizeF(60, 60));
    QList<int> reloadedAt;
    lazy.onAsk = [&](const IndexPath& ip) {
        // Item 5 opens the third line, a little over 400 points down and within the first view;
        // item 60 lies near 4000, reached only by the scroll to 5000.
        if ((ip.item() == 5 || ip.item() == 60) && !reloadedAt.contains(ip.item())) {
            reloadedAt.append(ip.item());
            grid->reloadData();
        }
    };
    grid->reloadData();
    expectShownItemsMatch(*grid, *oracle, QStringLiteral("reloaded while asked"));
    grid->setContentOffset(QPointF(0, 5000));
    expectShownItemsMatch(*grid, *oracle, QStringLiteral("reloaded while scrolling"));
    EXPECT_EQ(reloadedAt, QList<int>({5, 60}));
}

// Jumps, small steps, scrolls to a row (item) and reloads of other counts, in any order:
// whatever is shown stands where a list that asks every size puts it.
TEST_F(EstimatedSizeTest, AnyRunOfScrollsAndReloadsShowsWhatAskingEverySizeShows)
{
    // The fixed seed repeats the same run, and mt19937 with a plain remainder draws the same
    // numbers everywhere, which the standard distributions do not promise.
    std::mt19937 random(20261215);
    // below is a divisor and must not be 0.
    auto pick = [&](int below) { return int(random() % unsigned(below)); };
    Rows exactRows({40, 0, 3000});
    Rows lazyRows({40, 0, 3000});
    const auto oracle = makeTable(exactRows, 0);
    const auto table = makeTable(lazyRows, 50);
    Items exactItems({25, 3000, 0, 4});
    Items lazyItems({25, 3000, 0, 4});
    const auto gridOracle = makeGrid(exactItems, Direction::Vertical, QSizeF());
    const auto grid = makeGrid(lazyItems, Direction::Vertical, QSizeF(80, 80));
    for (int step = 0; step < 80; ++step) {
        const QString when = QStringLiteral("step %1").arg(step);
        switch (pick(4)) {
        case 0: {
            // Uses the oracle's maximum, because the table's own may still rest on estimates.
            const double y = pick(1000) / 1000.0 * oracle->maximumContentOffset().y();
            oracle->setContentOffset(QPointF(0, y));
            table->setContentOffset(QPointF(0, y));
            const double gy = pick(1000) / 1000.0 * gridOracle->maximumContentOffset().y();
            gridOracle->setContentOffset(QPointF(0, gy));
            grid->setContentOffset(QPointF(0, gy));
            break;
        }
        case 1: {
            // Moves by -300 to 299 points. The oracle stays behind, which is fine because the
            // checks use the table's offset.
            const double y = std::clamp(table->contentOffset().y() + pick(600) - 300, 0.0,
                                        oracle->maximumContentOffset().y());
            table->setContentOffset(QPointF(0, y));
            const double gy = std::clamp(grid->contentOffset().y() + pick(600) - 300, 0.0,
                                         gridOracle->maximumContentOffset().y());
            grid->setContentOffset(QPointF(0, gy));
            break;
        }
        case 2: {
            // Section 1 is always empty and section 0 may be after a reload, so section 0 is
            // picked only when it has rows; pick would otherwise divide by 0.
            const int s = exactRows.counts[0] > 0 && pick(2) == 0 ? 0 : 2;
            const IndexPath ip(pick(exactRows.counts[s]), s);
            const auto position = TableView::ScrollPosition(pick(4));
            // From the same offset (reloads may have clamped the two apart).
            oracle->setContentOffset(table->contentOffset());
            gridOracle->setContentOffset(grid->contentOffset());
            oracle->scrollToRowAtIndexPath(ip, position, false);
            table->scrollToRowAtIndexPath(ip, position, false);
            EXPECT_EQ(table->contentOffset(), oracle->contentOffset()) << qPrintable(when);
            const IndexPath item(pick(exactItems.counts[1]), 1);
            const CollectionView::ScrollPosition places[] = {
                CollectionView::ScrollPosition::None, CollectionView::ScrollPosition::Top,
                CollectionView::ScrollPosition::CenteredVertically, CollectionView::ScrollPosition::Bottom};
            const auto place = places[pick(4)];
            gridOracle->scrollToItemAtIndexPath(item, place, false);
            grid->scrollToItemAtIndexPath(item, place, false);
            EXPECT_EQ(grid->contentOffset(), gridOracle->contentOffset()) << qPrintable(when);
            break;
        }
        case 3: {
            // Both feeds change together, before either list is reloaded. Section 2 keeps at least
            // one row, so there is always something to show and to scroll to, while section 0 may
            // drop to none.
            exactRows.counts[2] = lazyRows.counts[2] = 1 + pick(3000);
            exactRows.counts[0] = lazyRows.counts[0] = pick(60);
            oracle->reloadData();
            table->reloadData();
            exactItems.counts[1] = lazyItems.counts[1] = 1 + pick(3000);
            gridOracle->reloadData();
            grid->reloadData();
            break;
        }
        }
        QCoreApplication::processEvents();
        expectShownRowsMatch(*table, *oracle, qPrintable(when));
        expectShownItemsMatch(*grid, *gridOracle, when);
        // The oracles use the plain cell classes, so their cells do not add to these counts.
        EXPECT_LE(CountedCell::alive, table->visibleCells().size() + 2) << qPrintable(when);
        EXPECT_LE(CountedItem::alive, grid->visibleCells().size() + 2) << qPrintable(when);
    }
}


}  // namespace
