// Long lists whose rows (items) all take the default size are laid out without asking
// for each one: their geometry must match what asking for every row gives.

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/CollectionViewCell.h"
#include "platform/ui/lists/CollectionViewDataSource.h"
#include "platform/ui/lists/CollectionViewFlowLayout.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace platform;

namespace {

// Builds pairs of lists that ought to have the same geometry and compares them. In the first two
// tests one twin's delegate answers a fixed size while the other falls back to the base class,
// with that same size set on the table or layout. The later tests check lines of mixed item sizes
// against hand-worked frames and a scan of all items, and a view reloaded with changing feeds
// against a new one. Views get plain pointers to their feeds, so each test makes the feeds outlive
// them.
class ListGeometryTest : public testsupport::Test {};

// Leaves heights to the table unless it answers them itself.
class TableRows : public TableViewDataSource, public TableViewDelegate {
public:
    // With answers true each row is 37.5 points; otherwise the base class replies and the table's
    // own row height applies.
    TableRows(QList<int> rows, bool answers) : m_rows(std::move(rows)), m_answers(answers) {}
    int numberOfSectionsInTableView(TableView*) override { return int(m_rows.size()); }
    int numberOfRowsInSection(TableView*, int section) override { return m_rows[section]; }
    // Makes a new cell each time, so these tables need no registered class.
    TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override { return new TableViewCell(); }
    double heightForRowAtIndexPath(TableView* table, const IndexPath& ip) override
    {
        // Counts the fallback replies too, which is how a test sees that a table left to its
        // default height stopped asking.
        ++asked;
        return m_answers ? 37.5 : TableViewDelegate::heightForRowAtIndexPath(table, ip);
    }
    double heightForHeaderInSection(TableView*, int section) override { return section == 1 ? 0 : 12; }
    int asked = 0;

private:
    QList<int> m_rows;
    bool m_answers;
};

TEST_F(ListGeometryTest, TableRowsLeftToTheDefaultHeightMatchRowsThatAnswerIt)
{
    // Section 1 has no rows and a header of 0 points, and section 2 is long enough that asking for
    // each row would show in the count.
    const QList<int> rows{3, 0, 10000, 1};
    TableRows asking(rows, true);
    TableRows leaving(rows, false);
    TableView answered(QRectF(0, 0, 320, 480));
    TableView uniform(QRectF(0, 0, 320, 480));
    answered.setDataSource(&asking);
    answered.setDelegate(&asking);
    // 37.5 has an exact binary form, so 10000 rows come to 375000 whether they are added one by
    // one or multiplied.
    uniform.setRowHeight(37.5);
    uniform.setDataSource(&leaving);
    uniform.setDelegate(&leaving);
    answered.reloadData();
    uniform.reloadData();
    // The default body answers the first row of each non-empty section, and no other row.
    EXPECT_EQ(leaving.asked, 3);
    // 3 + 0 + 10000 + 1 rows, each asked at least once.
    EXPECT_GE(asking.asked, 10004);

    EXPECT_DOUBLE_EQ(uniform.contentSize().height(), answered.contentSize().height());
    for (int s = 0; s < rows.size(); ++s)
        EXPECT_EQ(uniform.rectForSection(s), answered.rectForSection(s)) << "section " << s;
    for (const IndexPath ip : {IndexPath(0, 0), IndexPath(2, 0), IndexPath(0, 2), IndexPath(4321, 2),
                               IndexPath(9999, 2), IndexPath(0, 3)})
        EXPECT_EQ(uniform.rectForRowAtIndexPath(ip), answered.rectForRowAtIndexPath(ip));
    // Headers and rows alone put row 0 at 12, the header of section 2 at 124.5, its rows from
    // 136.5 to 375136.5 and the last row from 375148.5 to 375186. The points fall in headers, on
    // the edge at 12.0, in rows and past the end, where the tables must still agree.
    for (double y : {0.0, 11.9, 12.0, 130.0, 160.0, 200000.0, 375000.0, 375180.0, 375200.0, 1e7}) {
        EXPECT_EQ(uniform.indexPathForRowAtPoint(QPointF(5, y)), answered.indexPathForRowAtPoint(QPointF(5, y)))
            << "y " << y;
        // A band from the same y tests the range search as well as the single point.
        const QRectF band(0, y, 320, 480);
        EXPECT_EQ(uniform.indexPathsForRowsInRect(band), answered.indexPathsForRowsInRect(band)) << "y " << y;
    }
}

// Leaves sizes to the layout unless it answers them itself.
// A grid over layout, fed by items (its data source and delegate), loaded once.
template <typename Feed>
std::unique_ptr<CollectionView> loadedGrid(CollectionViewFlowLayout* layout, Feed& items)
{
    // Feed must be both data source and delegate; as a template this serves two unrelated feed
    // classes. The cell class is registered before the load, because the feeds dequeue cells under
    // that name.
    auto view = std::make_unique<CollectionView>(QRectF(0, 0, 320, 400), layout);
    view->registerClass<CollectionViewCell>(QStringLiteral("c"));
    view->setDataSource(&items);
    view->setDelegate(&items);
    view->reloadData();
    return view;
}

class Items : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    // Passing nullopt as the answer leaves each size to the base class.
    Items(QList<int> items, std::optional<QSizeF> answer) : m_items(std::move(items)), m_answer(answer) {}
    int numberOfSectionsInCollectionView(CollectionView*) override { return int(m_items.size()); }
    int numberOfItemsInSection(CollectionView*, int section) override { return m_items[section]; }
    CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, const IndexPath& ip) override
    {
        return view->dequeueReusableCell(QStringLiteral("c"), ip);
    }
    std::optional<QSizeF> sizeForItemAtIndexPath(CollectionView* view, const IndexPath& ip) override
    {
        ++asked;
        return m_answer ? m_answer : CollectionViewDelegate::sizeForItemAtIndexPath(view, ip);
    }
    int asked = 0;

private:
    QList<int> m_items;
    std::optional<QSizeF> m_answer;
};

TEST_F(ListGeometryTest, FlowItemsLeftToTheLayoutSizeMatchItemsThatAnswerIt)
{
    // In the first case three items of 93.3 take 289.9 points with their gaps and a fourth would
    // need 388.2, so lines hold three and 5000 items leave two on the last line. In the second an
    // item is wider than the 320 point view. In the third, three items of 120 take 368 of the 400
    // point height.
    const struct {
        CollectionViewFlowLayout::ScrollDirection direction;
        QSizeF item;
        double line;
        double inter;
        EdgeInsets inset;
        QSizeF header;
    } cases[] = {
        {CollectionViewFlowLayout::ScrollDirection::Vertical, {93.3, 140}, 8, 5, {10, 7.5, 10, 7.5}, {0, 30}},
        {CollectionViewFlowLayout::ScrollDirection::Vertical, {400, 50}, 0, 0, {0, 0, 0, 0}, {0, 0}},
        {CollectionViewFlowLayout::ScrollDirection::Horizontal, {80, 120}, 10, 4, {0, 7.5, 0, 7.5}, {20, 0}},
    };
    const QList<int> counts{7, 0, 5000, 1};
    int n = 0;
    for (const auto& c : cases) {
        Items asking(counts, c.item);
        Items leaving(counts, std::nullopt);
        auto make = [&](Items& items) {
            auto* layout = new CollectionViewFlowLayout();
            layout->setScrollDirection(c.direction);
            // Both layouts get the size, so the twins differ only in whether the delegate answers
            // it.
            layout->setItemSize(c.item);
            layout->setMinimumLineSpacing(c.line);
            layout->setMinimumInteritemSpacing(c.inter);
            layout->setSectionInset(c.inset);
            layout->setHeaderReferenceSize(c.header);
            layout->setFooterReferenceSize(c.header);
            return loadedGrid(layout, items);
        };
        const auto answered = make(asking);
        const auto uniform = make(leaving);
        // One question for each section that has items, however long it is.
        EXPECT_EQ(leaving.asked, 3) << "case " << n;
        EXPECT_EQ(uniform->contentSize(), answered->contentSize()) << "case " << n;
        CollectionViewFlowLayout* a = answered->collectionViewLayout();
        CollectionViewFlowLayout* u = uniform->collectionViewLayout();
        // Item 5000 is one past the end of section 2.
        for (const IndexPath ip : {IndexPath(0, 0), IndexPath(6, 0), IndexPath(0, 2), IndexPath(2500, 2),
                                   IndexPath(4999, 2), IndexPath(5000, 2), IndexPath(0, 3)}) {
            const auto left = u->layoutAttributesForItemAtIndexPath(ip);
            const auto right = a->layoutAttributesForItemAtIndexPath(ip);
            // The twins must agree on whether the item exists; after this, a value in left means
            // right can be read too.
            ASSERT_EQ(left.has_value(), right.has_value()) << "case " << n;
            if (left) {
                EXPECT_EQ(left->frame, right->frame) << "case " << n << " item " << ip.item();
            }
        }
        // Adding both dimensions overshoots the scrolled length. Vertically, the width of 320 puts
        // length - 300 at 20 points past the end, so the last two places query beyond the content.
        const double length = answered->contentSize().height() + answered->contentSize().width();
        for (double at : {0.0, 150.0, 1000.0, length / 2, length - 300, length - 1}) {
            const QRectF rect = c.direction == CollectionViewFlowLayout::ScrollDirection::Vertical
                                    ? QRectF(0, at, 320, 400)
                                    : QRectF(at, 0, 320, 400);
            const auto left = u->layoutAttributesForElementsInRect(rect);
            const auto right = a->layoutAttributesForElementsInRect(rect);
            // Has to stop the test on a mismatch, because right is indexed by left's size below.
            ASSERT_EQ(left.size(), right.size()) << "case " << n << " at " << at;
            for (int i = 0; i < left.size(); ++i) {
                EXPECT_EQ(left[i].indexPath, right[i].indexPath) << "case " << n << " at " << at;
                EXPECT_EQ(left[i].frame, right[i].frame) << "case " << n << " at " << at;
            }
        }
        ++n;
    }
}

// Answers sizes from a table of them, repeated.
class SizedItems : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    SizedItems(int count, QList<QSizeF> sizes) : m_count(count), m_sizes(std::move(sizes)) {}
    // The number of sections is left to the base class; the tests address section 0 only.
    int numberOfItemsInSection(CollectionView*, int) override { return m_count; }
    CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, const IndexPath& ip) override
    {
        return view->dequeueReusableCell(QStringLiteral("c"), ip);
    }
    // With no sizes, the layout's.
    std::optional<QSizeF> sizeForItemAtIndexPath(CollectionView* view, const IndexPath& ip) override
    {
        // The test for an empty list also keeps the remainder from dividing by zero.
        return m_sizes.isEmpty() ? CollectionViewDelegate::sizeForItemAtIndexPath(view, ip)
                                 : m_sizes[ip.item() % m_sizes.size()];
    }

private:
    int m_count;
    QList<QSizeF> m_sizes;
};

// line may be negative, which makes lines overlap. No item size is set, so a feed without sizes
// gets the layout's own default.
std::unique_ptr<CollectionView> sizedGrid(SizedItems& items, CollectionViewFlowLayout::ScrollDirection direction,
                                          double line)
{
    auto* layout = new CollectionViewFlowLayout();
    layout->setScrollDirection(direction);
    layout->setMinimumLineSpacing(line);
    layout->setMinimumInteritemSpacing(10);
    return loadedGrid(layout, items);
}

TEST_F(ListGeometryTest, FlowItemsOfTheirOwnSizesFillLinesAndAreFoundInAnyRect)
{
    SizedItems four(4, {{100, 50}, {100, 80}, {100, 30}, {150, 40}});
    const auto small = sizedGrid(four, CollectionViewFlowLayout::ScrollDirection::Vertical, 5);
    // The third item just fits the line; the fourth starts the next one below the
    // line's tallest item.
    const QRectF expected[] = {{0, 0, 100, 50}, {110, 0, 100, 80}, {220, 0, 100, 30}, {0, 85, 150, 40}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(small->layoutAttributesForItemAtIndexPath(IndexPath(i, 0))->frame, expected[i]) << i;
    // The last line ends at 85 + 40 = 125; the width is the view's.
    EXPECT_EQ(small->contentSize(), QSizeF(320, 125));

    // A range query finds what a scan of every item finds, also with overlapping lines
    // and items of no size.
    const QList<QSizeF> sizes{{90, 150}, {40, 20}, {130, 70}, {0, 0}, {60, 210}, {200, 35}, {75, 0}};
    for (const auto direction :
         {CollectionViewFlowLayout::ScrollDirection::Vertical, CollectionViewFlowLayout::ScrollDirection::Horizontal}) {
        for (const double line : {12.0, -40.0}) {
            SizedItems many(3000, sizes);
            const auto grid = sizedGrid(many, direction, line);
            CollectionViewFlowLayout* layout = grid->collectionViewLayout();
            const bool vertical = direction == CollectionViewFlowLayout::ScrollDirection::Vertical;
            const double length = vertical ? grid->contentSize().height() : grid->contentSize().width();
            for (const double at : {-10.0, 0.0, 333.3, length / 2, length - 150, length - 1}) {
                const QRectF rect = vertical ? QRectF(0, at, 320, 400) : QRectF(at, 0, 320, 400);
                QList<IndexPath> scanned;
                for (int i = 0; i < 3000; ++i) {
                    const QRectF f = layout->layoutAttributesForItemAtIndexPath(IndexPath(i, 0))->frame;
                    // QRectF::intersects is false for an empty rect, so an item of no size counts
                    // as found when its top left corner lies in the rect.
                    if (f.intersects(rect) || (f.isEmpty() && rect.contains(f.topLeft())))
                        scanned.append(IndexPath(i, 0));
                }
                QList<IndexPath> found;
                // Nothing is sorted here, so the layout also has to return the items in index
                // order.
                for (const auto& a : layout->layoutAttributesForElementsInRect(rect))
                    found.append(a.indexPath);
                // Keeps the comparison from passing on two empty lists; only a place before the
                // start or at the last point may find nothing.
                EXPECT_FALSE(scanned.isEmpty() && at >= 0 && at < length - 1) << "at " << at;
                EXPECT_EQ(found, scanned) << "vertical " << vertical << " line " << line << " at " << at;
            }
        }
    }
}

// A reload lays out over what the last one kept: it must give what a new view gives,
// whether sections grow, shrink or change between asked and default sizes.
TEST_F(ListGeometryTest, AReloadOfOtherCountsAndSizesMatchesANewView)
{
    // Rows are 37.5 points when answered and 44 when left to the table, so a height kept from the
    // step before would show up as a wrong rect.
    const struct {
        QList<int> counts;
        bool answers;
    } steps[] = {{{5000, 3}, true}, {{40}, false}, {{7, 0, 900}, true}, {{7, 0, 12}, true}, {{2, 3, 4, 5}, false}};
    // Declared before the table, so the feeds are destroyed after it. Holding them by unique_ptr
    // keeps their addresses when the vector grows.
    std::vector<std::unique_ptr<TableRows>> sources;
    TableView reused(QRectF(0, 0, 320, 480));
    reused.setRowHeight(44);
    for (const auto& step : steps) {
        auto* rows = sources.emplace_back(std::make_unique<TableRows>(step.counts, step.answers)).get();
        reused.setDataSource(rows);
        reused.setDelegate(rows);
        // Source and delegate are both replaced before this, so no load mixes two feeds.
        reused.reloadData();
        TableView fresh(QRectF(0, 0, 320, 480));
        fresh.setRowHeight(44);
        fresh.setDataSource(rows);
        fresh.setDelegate(rows);
        fresh.reloadData();
        EXPECT_EQ(reused.contentSize(), fresh.contentSize());
        // For an empty section the rows tried are 0, 0 and -1, none of which exist; both tables
        // must give the same rect for them.
        for (int s = 0; s < step.counts.size(); ++s)
            for (int r : {0, step.counts[s] / 2, step.counts[s] - 1})
                EXPECT_EQ(reused.rectForRowAtIndexPath(IndexPath(r, s)), fresh.rectForRowAtIndexPath(IndexPath(r, s)));
    }

    const QList<QSizeF> sizes{{90, 150}, {40, 20}, {130, 70}};
    const int counts[] = {3000, 10, 0, 500};
    std::vector<std::unique_ptr<SizedItems>> itemSources;
    // The first round of the loop loads this count and these sizes again, so a reload without any
    // change is covered too.
    itemSources.push_back(std::make_unique<SizedItems>(counts[0], sizes));
    const auto grid = sizedGrid(*itemSources.back(), CollectionViewFlowLayout::ScrollDirection::Vertical, 8);
    for (const int count : counts) {
        // Each count is loaded with sizes of its own and then with the layout's, so the grid
        // switches between the two at every reload after the first.
        for (const bool answers : {true, false}) {
            auto* items =
                itemSources.emplace_back(std::make_unique<SizedItems>(count, answers ? sizes : QList<QSizeF>{})).get();
            grid->setDataSource(items);
            grid->setDelegate(items);
            grid->reloadData();
            const auto fresh = sizedGrid(*items, CollectionViewFlowLayout::ScrollDirection::Vertical, 8);
            EXPECT_EQ(grid->contentSize(), fresh->contentSize()) << count << " " << answers;
            // Frames in the middle depend on the lines above them, so anything left over from a
            // longer load would shift them.
            const QRectF band(0, grid->contentSize().height() / 2, 320, 400);
            QList<QRectF> left, right;
            for (const auto& a : grid->collectionViewLayout()->layoutAttributesForElementsInRect(band))
                left.append(a.frame);
            for (const auto& a : fresh->collectionViewLayout()->layoutAttributesForElementsInRect(band))
                right.append(a.frame);
            EXPECT_EQ(left, right) << count << " " << answers;
        }
    }
}

}  // namespace
