// The view tree: drawing order follows the subview order however views were placed,
// and a layout pass reaches exactly the views marked for it.

#include "platform/ui/Window.h"
#include "platform/ui/views/View.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QGraphicsScene>

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

class ViewTreeTest : public testsupport::Test {};

// Subviews of window's root under a point in the order the scene draws them, back to front.
QList<View*> drawOrder(Window& window, View* parent)
{
    QList<View*> out;
    const QPointF point = parent->convertPointToView(QPointF(5, 5), nullptr);
    const QList<QGraphicsItem*> items = window.scene()->items(point, Qt::IntersectsItemShape, Qt::AscendingOrder);
    for (QGraphicsItem* item : items)
        if (auto* view = dynamic_cast<View*>(static_cast<QGraphicsObject*>(item)); view && view->superview() == parent)
            out.append(view);
    return out;
}

TEST_F(ViewTreeTest, DrawingOrderFollowsTheSubviewsHoweverTheyWerePlaced)
{
    Window window;
    window.makeKeyAndVisible();
    auto* parent = new View(QRectF(0, 0, 100, 100), &window);
    auto make = [] { return new View(QRectF(0, 0, 50, 50)); };
    const std::function<void()> steps[] = {
        [&] { parent->addSubview(make()); },
        [&] { parent->addSubview(make()); },
        [&] { parent->insertSubview(make(), 0); },
        [&] { parent->insertSubview(make(), 1); },
        // Many views into one gap, until the stacking values must be renumbered.
        [&] {
            for (int i = 0; i < 80; ++i)
                parent->insertSubview(make(), 2);
        },
        [&] { parent->bringSubviewToFront(parent->subviews().at(3)); },
        [&] { parent->sendSubviewToBack(parent->subviews().at(40)); },
        [&] { parent->exchangeSubviews(0, 70); },
        [&] { parent->insertSubviewAbove(parent->subviews().first(), parent->subviews().at(10)); },
        [&] { parent->insertSubviewBelow(parent->subviews().last(), parent->subviews().at(20)); },
        [&] { parent->addSubview(parent->subviews().at(5)); },
        [&] {
            // A removed view belongs to whoever removed it.
            View* gone = parent->subviews().at(30);
            gone->removeFromSuperview();
            delete gone;
        },
    };
    int step = 0;
    for (const auto& change : steps) {
        change();
        EXPECT_EQ(drawOrder(window, parent), parent->subviews()) << "step " << step;
        ++step;
    }
}

class CountingView : public View {
public:
    using View::View;
    void layoutSubviews() override
    {
        ++layouts;
        if (onLayout)
            onLayout();
    }
    int layouts = 0;
    std::function<void()> onLayout;
};

TEST_F(ViewTreeTest, ALayoutPassReachesExactlyTheMarkedViews)
{
    Window window;
    window.makeKeyAndVisible();
    auto* a = new CountingView(QRectF(0, 0, 100, 100), &window);
    auto* a1 = new CountingView(QRectF(0, 0, 10, 10), a);
    auto* a2 = new CountingView(QRectF(0, 0, 10, 10), a);
    auto* b = new CountingView(QRectF(0, 100, 100, 100), &window);
    auto* b1 = new CountingView(QRectF(0, 0, 10, 10), b);
    window.layoutAll();
    const QList<CountingView*> all{a, a1, a2, b, b1};
    for (CountingView* v : all)
        EXPECT_EQ(v->layouts, 1);
    auto counts = [&] {
        QList<int> out;
        for (CountingView* v : all) {
            out.append(v->layouts);
            v->layouts = 0;
        }
        return out;
    };
    counts();

    b1->setNeedsLayout();
    window.layoutAll();
    EXPECT_EQ(counts(), QList<int>({0, 0, 0, 0, 1}));

    // A marked parent does not lay out its unmarked subviews.
    a->setNeedsLayout();
    window.layoutAll();
    EXPECT_EQ(counts(), QList<int>({1, 0, 0, 0, 0}));

    // A view marked while out of the tree, and its marked subview, join the next pass.
    auto* c = new CountingView(QRectF(0, 0, 10, 10));
    auto* c1 = new CountingView(QRectF(0, 0, 5, 5), c);
    c1->setNeedsLayout();
    c->layouts = c1->layouts = 0;
    b->addSubview(c);
    window.layoutAll();
    EXPECT_EQ(c->layouts, 1);
    EXPECT_EQ(c1->layouts, 1);
    EXPECT_EQ(counts(), QList<int>({0, 0, 0, 1, 0}));  // b had a subview added

    // A view that marks a sibling while laid out has it laid out in the same pass.
    a1->onLayout = [&] { a2->setNeedsLayout(); };
    a1->setNeedsLayout();
    window.layoutAll();
    EXPECT_EQ(counts(), QList<int>({0, 1, 1, 0, 0}));
    a1->onLayout = nullptr;

    // Without an explicit pass, the event loop runs one.
    b1->setNeedsLayout();
    QCoreApplication::processEvents();
    EXPECT_EQ(counts(), QList<int>({0, 0, 0, 0, 1}));
}

}  // namespace
