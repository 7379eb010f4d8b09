// A window's snapshot leaves out what lies under a view that fills the whole window
// opaquely: the pixels are those of a full paint, and the views under it do not draw.
// Anything short of a full opaque cover draws everything.

#include "platform/ui/Window.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/ViewOcclusion.h"
#include "tests/support/TestEnvironment.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform;

namespace {

class OcclusionTest : public testsupport::Test {};

class Probe final : public View {
public:
    using View::View;
    void drawRect(QPainter* painter, const QRectF& rect) override
    {
        ++draws;
        painter->fillRect(rect.adjusted(4, 4, -4, -4), QColor(200, 30, 30, 160));
    }
    int draws = 0;
};

TEST_F(OcclusionTest, OnlyAWholeOpaqueCoverHidesTheViewsUnderIt)
{
    struct Case {
        const char* name;
        std::function<void(View* cover, View* holder)> shape;
        bool hidesUnder;
    } cases[] = {
        {"opaque cover", [](View*, View*) {}, true},
        {"translucent colour", [](View* c, View*) { c->setBackgroundColor(QColor(20, 20, 20, 254)); }, false},
        {"translucent view", [](View* c, View*) { c->setAlpha(0.5); }, false},
        {"translucent holder", [](View*, View* h) { h->setAlpha(0.9); }, false},
        {"rounded corners", [](View* c, View*) { c->setCornerRadius(6); }, false},
        {"half a point short", [](View* c, View*) { c->setFrame(QRectF(0.5, 0, 320, 568)); }, false},
        {"scaled", [](View* c, View*) { c->setTransform(QTransform::fromScale(0.9, 0.9)); }, false},
        {"holder clips", [](View*, View* h) {
             h->setFrame(QRectF(0, 0, 320, 560));
             h->setClipsToBounds(true);
         }, false},
        {"hidden", [](View* c, View*) { c->setHidden(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        auto* root = new ViewController();
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        root->view()->setBackgroundColor(Qt::white);
        auto* under = new Probe(QRectF(10, 40, 300, 200), root->view());
        auto* label = new Label(QRectF(10, 260, 300, 30), root->view());
        label->setText(QStringLiteral("下面的文字"));
        auto* holder = new View(QRectF(0, 0, 320, 568), root->view());
        auto* cover = new View(QRectF(-10, -10, 340, 600), holder);
        cover->setBackgroundColor(QColor(20, 20, 20));
        auto* above = new Probe(QRectF(30, 300, 200, 100), holder);
        auto* aboveLabel = new Label(QRectF(30, 420, 260, 30), holder);
        aboveLabel->setTextColor(Qt::white);
        aboveLabel->setText(QStringLiteral("上面的文字"));
        c.shape(cover, holder);

        const QImage image = window.renderImage();
        EXPECT_EQ(under->draws, c.hidesUnder ? 0 : 1);
        EXPECT_EQ(above->draws, 1);

        // An item the snapshot cannot see through turns the leaving out off: the
        // pixels must be the same either way.
        auto* foreign = new QGraphicsRectItem(QRectF(0, 0, 0, 0));
        foreign->setPen(Qt::NoPen);
        window.scene()->addItem(foreign);
        const QImage full = window.renderImage();
        EXPECT_EQ(under->draws, c.hidesUnder ? 1 : 2);
        EXPECT_TRUE(image == full);
        window.scene()->removeItem(foreign);
        delete foreign;
    }
}

// The window's view on screen repaints only a part at a time (a list being scrolled):
// what an opaque view covering that part hides, the black background included, is left
// out there, and the pixels are those of a full paint.
TEST_F(OcclusionTest, TheWindowsViewLeavesOutWhatACoverHidesInThePartItRepaints)
{
    for (const double scale : {1.5, 1.75, 2.0}) {
        Window window;
        auto* root = new ViewController();
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        root->view()->setBackgroundColor(Qt::white);
        auto* under = new Probe(QRectF(10, 40, 300, 500), root->view());
        // A list over the lower half, opaque, with a row drawn over it.
        auto* list = new View(QRectF(0, 284, 320, 284), root->view());
        list->setBackgroundColor(QColor(240, 240, 240));
        auto* row = new Probe(QRectF(20, 20, 200, 40), list);
        const std::unique_ptr<QGraphicsView> view(makeOccludingGraphicsView(&window));
        Window::prepareGraphicsView(view.get());
        view->setTransform(QTransform::fromScale(scale, scale));
        view->setSceneRect(QRectF(0, 0, 320, 568));
        view->setFixedSize(qRound(320 * scale), qRound(568 * scale));
        const int listTop = int(std::ceil(284 * scale));
        const struct {
            const char* name;
            QRect part;
            bool hidesUnder;
        } cases[] = {
            {"the list's part", QRect(0, listTop, view->width(), view->height() - listTop), true},
            {"a row's part", QRect(20, listTop + 30, 300, 60), true},
            {"a pixel above the list too", QRect(0, listTop - 1, view->width(), 40), false},
            {"the whole window", view->rect(), false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            const int underDraws = under->draws;
            const int rowDraws = row->draws;
            const QImage part = view->grab(c.part).toImage();
            EXPECT_EQ(under->draws - underDraws, c.hidesUnder ? 0 : 1);
            EXPECT_EQ(row->draws - rowDraws, 1);
            // An item the view cannot see through turns the leaving out off.
            auto* foreign = new QGraphicsRectItem(QRectF(0, 0, 0, 0));
            foreign->setPen(Qt::NoPen);
            window.scene()->addItem(foreign);
            const int fullDraws = under->draws;
            const QImage full = view->grab(c.part).toImage();
            EXPECT_EQ(under->draws - fullDraws, 1);
            EXPECT_TRUE(part == full);
            window.scene()->removeItem(foreign);
            delete foreign;
        }
    }
}

}  // namespace
