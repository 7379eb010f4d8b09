// The queue of views waiting for reuse shared by tables and collections, and a table's
// section headers waiting in it.

#include "platform/ui/Window.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/lists/ReuseQueue.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "platform/ui/lists/TableViewHeaderFooterView.h"
#include "tests/support/TestEnvironment.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Drives a keyed store of reusable objects first on its own, with stack items that count how often
// they are readied, then through a real table. The direct checks pass item addresses to offer()
// and compare the pointers that take() hands back. In the table check, the delegate makes a
// section header under a parent of its own, scrolling queues it, and that parent is destroyed
// before the header is dequeued again.
struct Item {
    int prepared = 0;
    void prepareForReuse() { ++prepared; }
};

TEST(ReuseQueueTest, TakesTheLastQueuedOfItsKeyAndReadiesIt)
{
    ReuseQueue<Item> queue;
    Item a, b, c;
    EXPECT_EQ(queue.take(QStringLiteral("x")), nullptr);
    EXPECT_TRUE(queue.offer(QStringLiteral("x"), &a));
    EXPECT_TRUE(queue.offer(QStringLiteral("x"), &b));
    EXPECT_TRUE(queue.offer(QStringLiteral("y"), &c));
    // Within a key the last in comes out first: a then b were offered, so b returns before a. The
    // later c waits under another key and is passed over.
    EXPECT_EQ(queue.take(QStringLiteral("x")), &b);
    EXPECT_EQ(b.prepared, 1);
    EXPECT_EQ(queue.take(QStringLiteral("x")), &a);
    EXPECT_EQ(queue.take(QStringLiteral("x")), nullptr);
    // Waiting alone does not ready an item; the count rises when it is taken.
    EXPECT_EQ(c.prepared, 0);
    EXPECT_EQ(queue.take(QStringLiteral("y")), &c);
}

TEST(ReuseQueueTest, AViewIsQueuedOnceAndAFullKeyRefusesMore)
{
    // The limit of two counts per key: x refuses c once it holds a and b, while y still accepts
    // it.
    ReuseQueue<Item> queue(2);
    Item a, b, c;
    EXPECT_TRUE(queue.offer(QStringLiteral("x"), &a));
    // The repeat succeeds without using a second slot. If it used one, b would be refused below
    // and a would come out twice.
    EXPECT_TRUE(queue.offer(QStringLiteral("x"), &a));
    EXPECT_TRUE(queue.offer(QStringLiteral("x"), &b));
    EXPECT_FALSE(queue.offer(QStringLiteral("x"), &c));
    // Offering again what is queued already is no refusal, even when full.
    EXPECT_TRUE(queue.offer(QStringLiteral("x"), &b));
    EXPECT_TRUE(queue.offer(QStringLiteral("y"), &c));
    EXPECT_EQ(queue.take(QStringLiteral("x")), &b);
    EXPECT_EQ(queue.take(QStringLiteral("x")), &a);
    EXPECT_EQ(queue.take(QStringLiteral("x")), nullptr);

    ReuseQueue<Item> unbounded(ReuseQueue<Item>::kUnbounded);
    std::vector<Item> many(100);
    for (Item& item : many)
        EXPECT_TRUE(unbounded.offer(QStringLiteral("x"), &item));
}

TEST(ReuseQueueTest, AViewShownAgainLeavesEveryQueue)
{
    ReuseQueue<Item> queue;
    Item a, b;
    queue.offer(QStringLiteral("x"), &a);
    queue.offer(QStringLiteral("y"), &a);
    queue.offer(QStringLiteral("x"), &b);
    // No key is passed, so the item must go from both x and y, while b keeps its place.
    queue.forget(&a);
    EXPECT_EQ(queue.take(QStringLiteral("x")), &b);
    EXPECT_EQ(queue.take(QStringLiteral("x")), nullptr);
    EXPECT_EQ(queue.take(QStringLiteral("y")), nullptr);
}

// A header for the first section only, made and owned by the delegate's own object.
class HeaderSource : public TableViewDataSource, public TableViewDelegate {
public:
    std::unique_ptr<QObject> headerOwner = std::make_unique<QObject>();
    // A QPointer turns null when its header is destroyed, so survival can be checked without
    // touching freed memory.
    QList<QPointer<TableViewHeaderFooterView>> made;

    int numberOfSectionsInTableView(TableView*) override { return 3; }
    int numberOfRowsInSection(TableView*, int) override { return 10; }
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath&) override
    {
        TableViewCell* cell = table->dequeueReusableCell(QStringLiteral("c"));
        return cell ? cell : new TableViewCell(TableViewCell::CellStyle::Default, QStringLiteral("c"));
    }
    double heightForHeaderInSection(TableView*, int) override { return 30; }
    View* viewForHeaderInSection(TableView* table, int section) override
    {
        // Sections 1 and 2 get no view, which keeps the number of headers made at one.
        if (section > 0)
            return nullptr;
        TableViewHeaderFooterView* view = table->dequeueReusableHeaderFooterView(QStringLiteral("h"));
        if (!view) {
            view = new TableViewHeaderFooterView(QStringLiteral("h"));
            view->setParent(headerOwner.get());
            made << view;
        }
        return view;
    }
};

class TableHeaderReuseTest : public testsupport::Test {};

TEST_F(TableHeaderReuseTest, AQueuedHeaderBelongsToTheTable)
{
    HeaderSource source;
    auto window = std::make_unique<Window>();
    auto* root = new ViewController();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto* table = new TableView(QRectF(0, 0, 320, 200));
    root->view()->addSubview(table);
    table->setDataSource(&source);
    table->setDelegate(&source);
    table->reloadData();
    ASSERT_EQ(source.made.size(), 1);
    QPointer<TableViewHeaderFooterView> first = source.made.first();

    // The first header scrolls out of view and waits in the queue.
    table->setContentOffset(QPointF(0, 30 + 44 * 10 + 10));
    // A 30-point header and ten 44-point rows end at 470, so the offset of 480 leaves the whole
    // first section above the view.
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->superview(), nullptr);
    // Queueing moved the header from headerOwner to the table. A QObject deletes its children, so
    // otherwise the reset below would destroy a header still waiting.
    EXPECT_EQ(first->parent(), table);
    // Its maker going away does not take it along.
    source.headerOwner.reset();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(table->dequeueReusableHeaderFooterView(QStringLiteral("h")), first.data());
    window.reset();
}

}  // namespace
