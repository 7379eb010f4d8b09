// A window's snapshot leaves out what lies under a view that fills the whole window
// opaquely (its background, or a picture without see-through pixels): the pixels are
// those of a full paint, and the views under it do not draw. Anything short of a full
// opaque cover draws everything. A view under its own opaque picture, or a subview's,
// is not filled.

#include "platform/ui/Window.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/ViewOcclusion.h"
#include "tests/support/TestEnvironment.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>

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

// A picture without see-through pixels: a gradient, so that a pixel out of place shows.
QImage opaquePicture(QImage::Format format = QImage::Format_RGB32)
{
    QImage image(200, 120, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x, 255 - y * 2, (x + y) % 256));
    return image;
}

QImage withASeeThroughPixel(QImage image)
{
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setPixelColor(100, 60, QColor(0, 0, 0, 254));
    return image;
}

// A view that, as it starts to draw (before its own background, or with sampleInDrawRect
// after it), takes the colour of the device pixel under its middle: what the views drawn
// before it left there.
template <class Base>
class Sampler : public Base {
public:
    using Base::Base;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        if (!sampleInDrawRect)
            sample(painter);
        Base::paint(painter, option, widget);
    }
    void drawRect(QPainter* painter, const QRectF& rect) override
    {
        if (sampleInDrawRect)
            sample(painter);
        Base::drawRect(painter, rect);
    }
    bool sampleInDrawRect = false;
    QColor under;

private:
    void sample(QPainter* painter)
    {
        const auto* device = dynamic_cast<QImage*>(painter->device());
        ASSERT_NE(device, nullptr);
        const QPoint middle = painter->deviceTransform().map(this->bounds().center()).toPoint();
        under = device->pixelColor(middle);
    }
};

// The window's scene drawn at scale onto an image, as the window's view draws it.
QImage drawn(Window& window, double scale)
{
    window.layoutAll();
    const QSizeF size = window.bounds().size();
    QImage image(qRound(size.width() * scale), qRound(size.height() * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    window.scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())), QRectF(QPointF(0, 0), size));
    return image;
}

// An item the snapshot cannot see through, in the window's scene while it lives: it
// turns the leaving out off.
class ForeignItem {
public:
    explicit ForeignItem(Window& window) : m_window(window)
    {
        m_item.setPen(Qt::NoPen);
        m_window.scene()->addItem(&m_item);
    }
    ~ForeignItem() { m_window.scene()->removeItem(&m_item); }
    ForeignItem(const ForeignItem&) = delete;
    ForeignItem& operator=(const ForeignItem&) = delete;

private:
    Window& m_window;
    QGraphicsRectItem m_item{QRectF(0, 0, 0, 0)};
};

// The window's snapshot, then again with the leaving out turned off: under draws only
// then when the cover hides it, above every time, and the pixels are the same.
void expectSnapshotAsFullPaint(Window& window, const Probe* under, const Probe* above, bool hidesUnder)
{
    const QImage image = window.renderImage();
    EXPECT_EQ(under->draws, hidesUnder ? 0 : 1);
    EXPECT_EQ(above->draws, 1);
    const ForeignItem foreign(window);
    const QImage full = window.renderImage();
    EXPECT_EQ(under->draws, hidesUnder ? 1 : 2);
    EXPECT_TRUE(image == full);
}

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
        expectSnapshotAsFullPaint(window, under, above, c.hidesUnder);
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
            const ForeignItem foreign(window);
            const int fullDraws = under->draws;
            const QImage full = view->grab(c.part).toImage();
            EXPECT_EQ(under->draws - fullDraws, 1);
            EXPECT_TRUE(part == full);
        }
    }
}

TEST_F(OcclusionTest, AnOpaquePictureOverTheWholeWindowHidesWhatLiesUnderIt)
{
    struct Case {
        const char* name;
        std::function<void(ImageView* picture)> shape;
        bool hidesUnder;
    } cases[] = {
        {"a picture without an alpha channel", [](ImageView*) {}, true},
        {"an alpha channel opaque everywhere",
         [](ImageView* p) { p->setImage(opaquePicture(QImage::Format_ARGB32_Premultiplied)); }, true},
        {"one see-through pixel", [](ImageView* p) { p->setImage(withASeeThroughPixel(p->image())); }, false},
        {"fitted, with bars", [](ImageView* p) { p->setContentMode(ContentMode::ScaleAspectFit); }, false},
        {"rounded corners", [](ImageView* p) { p->setCornerRadius(8); }, false},
        {"stretchable",
         [](ImageView* p) {
             p->setImage(ResizableImage{p->image(), {10, 10, 10, 10}, ImageResizingMode::Stretch});
         },
         false},
        {"highlighted with a see-through picture",
         [](ImageView* p) {
             p->setHighlightedImage(withASeeThroughPixel(p->image()));
             p->setHighlighted(true);
         },
         false},
        {"translucent", [](ImageView* p) { p->setAlpha(0.99); }, false},
        {"hidden", [](ImageView* p) { p->setHidden(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        auto* root = new ViewController();
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        root->view()->setBackgroundColor(Qt::white);
        auto* under = new Probe(QRectF(10, 40, 300, 200), root->view());
        auto* picture = new ImageView(root->view()->bounds(), root->view());
        picture->setImage(opaquePicture());
        picture->setContentMode(ContentMode::ScaleAspectFill);
        picture->setClipsToBounds(true);
        auto* above = new Probe(QRectF(30, 300, 200, 100), root->view());
        c.shape(picture);
        expectSnapshotAsFullPaint(window, under, above, c.hidesUnder);
    }
}

// A cell under a picture that covers every pixel its fill would touch is not filled:
// the picture, as it starts to draw, finds what lies under the cell, not the cell's
// colour. The pixels are those of the same cell filled (its picture held where the
// looking does not reach: in a holder of no size), at the first drawing of the picture
// and at the next, drawn from its scaled copy.
TEST_F(OcclusionTest, AViewUnderItsOwnOpaquePictureOrASubviewsIsNotFilled)
{
    const QColor cellColour(200, 0, 0);
    struct Case {
        const char* name;
        QRectF cell;
        // Puts the picture view (or the view that covers) into holder; returns the view
        // to take the colour under from.
        std::function<View*(View* holder, const QRectF& bounds)> cover;
        bool filled;
    } cases[] = {
        {"a picture over the whole cell",
         {8, 20, 96, 60},
         [](View* holder, const QRectF& b) {
             auto* p = new Sampler<ImageView>(b, holder);
             p->setImage(opaquePicture());
             p->setContentMode(ContentMode::ScaleAspectFill);
             p->setClipsToBounds(true);
             return p;
         },
         false},
        {"a picture a level deeper",
         {8, 20, 96, 60},
         [](View* holder, const QRectF& b) {
             auto* content = new View(b, holder);
             auto* p = new Sampler<ImageView>(content->bounds(), content);
             p->setImage(opaquePicture());
             return p;
         },
         false},
        {"an opaque subview",
         {8, 20, 96, 60},
         [](View* holder, const QRectF& b) {
             auto* v = new Sampler<View>(b, holder);
             v->setBackgroundColor(QColor(0, 90, 0));
             return v;
         },
         false},
        {"the cell between pixels",
         {8.3, 20.3, 96, 60},
         [](View* holder, const QRectF& b) {
             auto* p = new Sampler<ImageView>(b, holder);
             p->setImage(opaquePicture());
             return p;
         },
         true},
        {"a picture a quarter point short",
         {8, 20, 96, 60},
         [](View* holder, const QRectF& b) {
             auto* p = new Sampler<ImageView>(b.adjusted(0, 0, 0, -0.25), holder);
             p->setImage(opaquePicture());
             return p;
         },
         true},
        {"a picture with a see-through pixel",
         {8, 20, 96, 60},
         [](View* holder, const QRectF& b) {
             auto* p = new Sampler<ImageView>(b, holder);
             p->setImage(withASeeThroughPixel(opaquePicture()));
             return p;
         },
         true},
        {"a fitted picture",
         {8, 20, 96, 60},
         [](View* holder, const QRectF& b) {
             auto* p = new Sampler<ImageView>(b, holder);
             p->setImage(opaquePicture());
             p->setContentMode(ContentMode::ScaleAspectFit);
             return p;
         },
         true},
        {"a picture under a translucent view",
         {8, 20, 96, 60},
         [](View* holder, const QRectF& b) {
             auto* content = new View(b, holder);
             content->setAlpha(0.99);
             auto* p = new Sampler<ImageView>(content->bounds(), content);
             p->setImage(opaquePicture());
             return p;
         },
         true},
        {"a picture under a rounded clip",
         {8, 20, 96, 60},
         [](View* holder, const QRectF& b) {
             auto* content = new View(b, holder);
             content->setCornerRadius(4);
             content->setClipsToBounds(true);
             auto* p = new Sampler<ImageView>(content->bounds(), content);
             p->setImage(opaquePicture());
             return p;
         },
         true},
    };
    for (const double scale : {1.0, 1.5, 1.75, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            Window window;
            auto* root = new ViewController();
            window.setRootViewController(root);
            window.makeKeyAndVisible();
            root->view()->setBackgroundColor(Qt::white);
            const auto cellWith = [&](double top, bool reachable) {
                auto* cell = new View(c.cell.translated(0, top), root->view());
                cell->setBackgroundColor(cellColour);
                View* holder = cell;
                if (!reachable)
                    holder = new View(QRectF(), cell);
                return c.cover(holder, cell->bounds());
            };
            View* fast = cellWith(0, true);
            View* slow = cellWith(200, false);
            const auto underOf = [](View* v) {
                if (auto* s = dynamic_cast<Sampler<ImageView>*>(v))
                    return s->under;
                return dynamic_cast<Sampler<View>*>(v)->under;
            };
            for (const char* drawing : {"first drawing", "next drawing"}) {
                SCOPED_TRACE(drawing);
                const QImage image = drawn(window, scale);
                EXPECT_EQ(underOf(fast), c.filled ? cellColour : QColor(Qt::white));
                EXPECT_EQ(underOf(slow), cellColour);
                const QRect fastPixels =
                    QTransform::fromScale(scale, scale).mapRect(c.cell.adjusted(-2, -2, 2, 2)).toAlignedRect();
                EXPECT_EQ(image.copy(fastPixels), image.copy(fastPixels.translated(0, qRound(200 * scale))));
            }
        }
    }
}

// A view with its own opaque picture over its background does not fill it either.
TEST_F(OcclusionTest, AnImageViewIsNotFilledUnderItsOwnOpaquePicture)
{
    for (const double scale : {1.0, 1.5, 2.0}) {
        for (const bool opaque : {true, false}) {
            SCOPED_TRACE(testing::Message() << (opaque ? "opaque" : "see-through") << " at scale " << scale);
            Window window;
            auto* root = new ViewController();
            window.setRootViewController(root);
            window.makeKeyAndVisible();
            root->view()->setBackgroundColor(Qt::white);
            auto* picture = new Sampler<ImageView>(QRectF(8, 20, 96, 60), root->view());
            picture->sampleInDrawRect = true;
            picture->setBackgroundColor(QColor(200, 0, 0));
            picture->setImage(opaque ? opaquePicture() : withASeeThroughPixel(opaquePicture()));
            picture->setContentMode(ContentMode::ScaleAspectFill);
            picture->setClipsToBounds(true);
            (void)drawn(window, scale);
            EXPECT_EQ(picture->under, opaque ? QColor(Qt::white) : QColor(200, 0, 0));
        }
    }
}

}  // namespace
