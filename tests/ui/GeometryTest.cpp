// View geometry helpers and the view snapshots: frame accessors, screen positions
// through scroll views, tree searches, and snapshots cropped, scaled, fitted and saved.

#include "ui/Additions.h"
#include "ui/ImageWithUIView.h"
#include "ui/TQImage.h"

#include "platform/foundation/Paths.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/views/Label.h"
#include "tests/ui/UiTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using GeometryTest = uitest::UiTest;
using ViewImageTest = uitest::UiTest;
using platform::View;

// Checks the static view helpers on small trees with known frames, then the pictures drawn from
// views. The geometry tests move, measure or search views and compare exact numbers. The picture
// tests set the screen scale before they draw, since pixel sizes depend on it, and then read
// single pixels of known colour. Both suites are aliases of one fixture class, so a change to it
// reaches both. Subviews made with new belong to their parent view, which is why few are deleted
// here.
TEST_F(GeometryTest, EdgeSettersMoveWithoutResizing)
{
    View view(QRectF(10, 20, 100, 50));
    Additions::setRight(&view, 320);
    EXPECT_EQ(view.frame(), QRectF(220, 20, 100, 50));
    Additions::setBottom(&view, 480);
    EXPECT_EQ(view.frame(), QRectF(220, 430, 100, 50));
    Additions::setLeft(&view, 5);
    Additions::setTop(&view, 6);
    EXPECT_EQ(view.frame(), QRectF(5, 6, 100, 50));
    Additions::setWidth(&view, 40);
    Additions::setHeight(&view, 30);
    EXPECT_EQ(view.frame(), QRectF(5, 6, 40, 30));
    EXPECT_DOUBLE_EQ(Additions::right(&view), 45);
    EXPECT_DOUBLE_EQ(Additions::bottom(&view), 36);
    Additions::setCenterX(&view, 100);
    EXPECT_EQ(view.frame(), QRectF(80, 6, 40, 30));
    Additions::setCenterY(&view, 100);
    EXPECT_EQ(view.frame(), QRectF(80, 85, 40, 30));
    EXPECT_DOUBLE_EQ(Additions::centerX(&view), 100);
    Additions::setOrigin(&view, QPointF(1, 2));
    Additions::setSize(&view, QSizeF(3, 4));
    EXPECT_EQ(view.frame(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(Additions::centerOfView(&view), QPointF(1.5, 2));
    Additions::moveByOffset(&view, CGOffset{10, -1});
    EXPECT_EQ(view.frame(), QRectF(11, 1, 3, 4));
    // A null view reads as zero and takes no change.
    EXPECT_DOUBLE_EQ(Additions::left(nullptr), 0);
    Additions::setLeft(nullptr, 3);
}

TEST_F(GeometryTest, ScreenPositionsSumTheChainAndSubtractScrolling)
{
    // Offsets add up along the chain: x is 0 + 10 + 15 = 25, y is 64 + 300 + 5 = 369.
    View root(QRectF(0, 0, 320, 568));
    auto* scroll = new platform::ScrollView(QRectF(0, 64, 320, 400), &root);
    scroll->setContentSize(QSizeF(320, 2000));
    auto* row = new View(QRectF(10, 300, 300, 44), scroll);
    auto* label = new View(QRectF(15, 5, 100, 20), row);
    EXPECT_DOUBLE_EQ(Additions::ttScreenX(label), 25);
    EXPECT_DOUBLE_EQ(Additions::ttScreenY(label), 369);

    // Scrolling leaves the frames alone, so only the helpers that subtract the offset change: 369
    // - 100 = 269.
    scroll->setContentOffset(QPointF(0, 100));
    EXPECT_DOUBLE_EQ(Additions::ttScreenY(label), 369) << "where it lies";
    EXPECT_DOUBLE_EQ(Additions::screenViewY(label), 269) << "where it is seen";
    EXPECT_DOUBLE_EQ(Additions::screenViewX(label), 25);
    // The scroll view's own offset counts for itself too.
    EXPECT_DOUBLE_EQ(Additions::screenViewY(scroll), 64 - 100);
    // The origin is the position as seen, after scrolling; the size is the view's own.
    EXPECT_EQ(Additions::screenFrame(label), QRectF(25, 269, 100, 20));

    // Without a superview the sum is just the view's own origin.
    View lone(QRectF(7, 8, 1, 1));
    EXPECT_DOUBLE_EQ(Additions::ttScreenX(&lone), 7);
    EXPECT_DOUBLE_EQ(Additions::ttScreenX(nullptr), 0);
}

TEST_F(GeometryTest, TreeSearchesUpAndDown)
{
    View root(QRectF(0, 0, 100, 100));
    // The first label sits one level deeper than the second, which tells a depth-first search from
    // one that goes level by level.
    auto* first = new View(QRectF(), &root);
    auto* deep = new platform::Label(QRectF(), first);
    auto* second = new platform::Label(QRectF(), &root);
    // Depth first: the first subview's whole subtree comes before the second subview.
    EXPECT_EQ(Additions::descendantOrSelfWithClass<platform::Label>(&root), deep);
    EXPECT_EQ(Additions::descendantOrSelfWithClass<platform::Label>(second), second);
    EXPECT_EQ(Additions::descendantOrSelfWithClass<platform::ScrollView>(&root), nullptr);
    EXPECT_EQ(Additions::ancestorOrSelfWithClass<platform::Label>(deep), deep);
    // The search starts at the view itself, so a class that fits it wins before any ancestor.
    EXPECT_EQ(Additions::ancestorOrSelfWithClass<View>(deep), deep);
    EXPECT_EQ(Additions::ancestorOrSelfWithClass<platform::ScrollView>(deep), nullptr);

    EXPECT_TRUE(Additions::isSubviewOf(deep, &root));
    EXPECT_TRUE(Additions::isSubviewOf(deep, first));
    // Unlike the class searches, this one leaves the view itself out.
    EXPECT_FALSE(Additions::isSubviewOf(deep, deep));
    EXPECT_FALSE(Additions::isSubviewOf(&root, deep));
    EXPECT_FALSE(Additions::isSubviewOf(second, first));
}

// The lookup begins one step up, so a view inside a screen finds that screen, while the screen's
// own view finds the host around it.
TEST_F(GeometryTest, ViewControllerIsSearchedFromTheSuperview)
{
    // Declared before the screen, so it is destroyed after it, and the inner view goes while the
    // outer one still stands.
    platform::ViewController host;
    platform::ViewController screen;
    host.view()->addSubview(screen.view());
    auto* inner = new View(QRectF(), screen.view());
    EXPECT_EQ(Additions::viewController(inner), &screen);
    // A root view answers the controller above it, not its own.
    EXPECT_EQ(Additions::viewController(screen.view()), &host);
    // Nothing lies above the topmost view, so there is no controller to find.
    EXPECT_EQ(Additions::viewController(host.view()), nullptr);
}

// Hears which subviews leave it, in order.
class RecordingView : public View {
public:
    using View::View;
    void willRemoveSubview(View* subview) override
    {
        // Keeps addresses only. The views may be deleted soon after, so the list is good for
        // comparing, not for use.
        removed.append(subview);
        View::willRemoveSubview(subview);
    }
    QList<View*> removed;
};

TEST_F(GeometryTest, RemoveAllSubviewsAndHitTests)
{
    RecordingView root(QRectF(0, 0, 100, 100));
    // With no subviews yet, the call must simply do nothing.
    Additions::removeAllSubviews(&root);
    QPointer<View> a = new View(QRectF(0, 0, 10, 10), &root);
    QPointer<View> b = new View(QRectF(0, 0, 10, 10), &root);
    // Held by another object (as a bar item or a controller holds its view): it must survive.
    QObject keeper;
    QPointer<View> kept = new View(QRectF(0, 0, 10, 10), &root);
    // Changes the QObject owner but not the place in the view tree: the view is still a subview of
    // root, yet no longer root's to delete.
    kept->setParent(&keeper);
    // Taken before the removal, because the QPointers of the deleted views turn null and would no
    // longer give their addresses.
    const QList<View*> order{kept.data(), b.data(), a.data()};
    Additions::removeAllSubviews(&root);
    EXPECT_TRUE(root.subviews().isEmpty());
    EXPECT_EQ(root.removed, order);  // last to first
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    ASSERT_FALSE(kept.isNull());
    // Survives, but has been taken out of the tree like the others.
    EXPECT_EQ(kept->superview(), nullptr);

    // Lies at (50, 50) and is 20 x 20. With no view given, a point is in the child's own
    // coordinates, so x = 25 is outside. Given in root's, (60, 60) becomes (10, 10), inside, and
    // (40, 60) becomes (-10, 10), outside.
    auto* child = new View(QRectF(50, 50, 20, 20), &root);
    EXPECT_EQ(Additions::offsetFromView(child, &root), QPointF(50, 50));
    EXPECT_TRUE(Additions::containsPoint(child, QPointF(5, 5)));
    EXPECT_FALSE(Additions::containsPoint(child, QPointF(25, 5)));
    EXPECT_TRUE(Additions::containsPoint(child, QPointF(60, 60), &root));
    EXPECT_FALSE(Additions::containsPoint(child, QPointF(40, 60), &root));
}

// A view of 100 x 50 points: red left half, blue right half.
View* twoColourView()
{
    // The caller owns the result; the two halves are its subviews and go with it.
    auto* view = new View(QRectF(0, 0, 100, 50));
    auto* left = new View(QRectF(0, 0, 50, 50), view);
    left->setBackgroundColor(Qt::red);
    auto* right = new View(QRectF(50, 0, 50, 50), view);
    right->setBackgroundColor(Qt::blue);
    return view;
}

TEST_F(ViewImageTest, ContextsFollowTheScreenScale)
{
    // At scale 2 the bitmap has two pixels for a point: 10 x 5 points become 20 x 10 pixels.
    setScale(2);
    TQImage::ImageContext retina = TQImage::beginImageContextWithSize(QSizeF(10, 5));
    EXPECT_EQ(retina.bitmap.size(), QSize(20, 10));
    EXPECT_DOUBLE_EQ(retina.bitmap.devicePixelRatio(), 2.0);
    EXPECT_FALSE(retina.bitmap.hasAlphaChannel()) << "opaque";
    EXPECT_FALSE(TQImage::endImageContext(retina).isNull());

    // Only the scale 2 case above is enlarged. At 3 the bitmap stays 10 x 5 and is not 30 x 15,
    // and it has an alpha channel.
    for (double scale : {1.0, 3.0}) {
        setScale(scale);
        TQImage::ImageContext plain = TQImage::beginImageContextWithSize(QSizeF(10, 5));
        EXPECT_EQ(plain.bitmap.size(), QSize(10, 5)) << scale;
        EXPECT_TRUE(plain.bitmap.hasAlphaChannel()) << scale;
    }
}

TEST_F(ViewImageTest, SnapshotDrawsAHiddenViewAndLeavesItHidden)
{
    setScale(2);
    std::unique_ptr<View> view(twoColourView());
    view->setHidden(true);
    const QImage snapshot = TQImage::imageFromView(view.get());
    // Drawing may have to show the view for a moment; its hidden state must be back afterwards.
    EXPECT_TRUE(view->isHidden());
    ASSERT_EQ(snapshot.size(), QSize(200, 100));
    // Sampled at pixels 10 and 190, well away from the seam at pixel 100, where the colours could
    // mix.
    EXPECT_TRUE(uitest::sameColour(snapshot.pixel(10, 50), Qt::red));
    EXPECT_TRUE(uitest::sameColour(snapshot.pixel(190, 50), Qt::blue));

    // The target size is in points too: 50 x 25 at scale 2 gives 100 x 50 pixels.
    const QImage scaled = TQImage::imageFromView(view.get(), QSizeF(50, 25));
    EXPECT_EQ(scaled.size(), QSize(100, 50));
    EXPECT_EQ(TQImage::imageFromView(view.get(), QSizeF(100, 50)).size(), QSize(200, 100));

    // This helper ignores the screen scale and draws one pixel for a point, so 100 x 50 stays 100
    // x 50 at scale 2.
    const QImage plain = ImageWithUIView::imageWithUIView(view.get());
    EXPECT_EQ(plain.size(), QSize(100, 50));
    EXPECT_DOUBLE_EQ(plain.devicePixelRatio(), 1.0);
    EXPECT_EQ(Additions::imageFromView(view.get()).size(), QSize(200, 100));
}

TEST_F(ViewImageTest, CropKeepsTheRectanglesX)
{
    setScale(2);
    std::unique_ptr<View> view(twoColourView());
    // The rectangle is in points and the result in pixels: 50 x 20 becomes 100 x 40, here with a
    // device pixel ratio of 1.
    const QImage right = TQImage::imageFromView(view.get(), QRectF(50, 10, 50, 20));
    ASSERT_EQ(right.size(), QSize(100, 40));
    EXPECT_DOUBLE_EQ(right.devicePixelRatio(), 1.0);
    // A crop that lost the rectangle's x would begin at the left edge and show red in these
    // columns.
    for (int x : {0, 50, 99})
        EXPECT_TRUE(uitest::sameColour(right.pixel(x, 20), Qt::blue)) << x;
    const QImage left = TQImage::imageFromView(view.get(), QRectF(0, 0, 50, 50));
    // The last pixel of the red half, one short of the seam at 100.
    EXPECT_TRUE(uitest::sameColour(left.pixel(99, 99), Qt::red));
}

TEST_F(ViewImageTest, ScreenshotFileIsWrittenOrNotReported)
{
    setScale(2);
    std::unique_ptr<View> view(twoColourView());
    const QString path = TQImage::screenshotImagePathFromView(view.get());
    EXPECT_EQ(path, platform::Paths::cachesFolder() + QStringLiteral("/tmpScreenShot.jpg"));
    // Read back from disk, so the test judges the file itself and not just the returned path.
    const QImage written(path);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(200, 100));
    // JPEG loses some colour, hence the tolerance of 12.
    EXPECT_TRUE(uitest::sameColour(written.pixel(20, 50), Qt::red, 12));
    EXPECT_TRUE(TQImage::screenshotImagePathFromView(nullptr).isEmpty());

    // A place that cannot take the file: no path is handed back.
    QFile::remove(path);
    // A folder now bears the file's name, so writing there must fail. The earlier file had to go
    // first, as mkpath cannot make a folder over a file.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_TRUE(TQImage::screenshotImagePathFromView(view.get()).isEmpty());
    // The failed attempt must leave the folder in place.
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// The smaller of the two side ratios sets the size, and the rest is split evenly. For 200 x 100 in
// 100 x 100 it is min(0.5, 1) = 0.5, so 100 x 50 with (100 - 50) / 2 = 25 above.
TEST_F(ViewImageTest, ScaleToSizeFitsTheWholePictureCentred)
{
    struct Case {
        QSize picture;
        QSizeF canvas;
        QRect drawn;
    };
    // The last case has spare width: min(90 / 30, 60 / 30) = 2 gives 60 x 60, and (90 - 60) / 2 =
    // 15 on the left.
    const Case cases[] = {
        {{200, 100}, {100, 100}, {0, 25, 100, 50}},
        {{100, 200}, {100, 100}, {25, 0, 50, 100}},
        {{10, 20}, {100, 100}, {25, 0, 50, 100}},  // enlarged as well
        {{30, 30}, {90, 60}, {15, 0, 60, 60}},
    };
    for (const Case& c : cases) {
        QImage picture(c.picture, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::green);
        const QImage result = ImageWithUIView::scaleToSize(picture, c.canvas);
        ASSERT_EQ(result.size(), c.canvas.toSize());
        EXPECT_DOUBLE_EQ(result.devicePixelRatio(), 1.0);
        for (int y = 0; y < result.height(); ++y)
            for (int x = 0; x < result.width(); ++x) {
                // Integer rectangles leave out their far edge: one that starts at 25 and is 50
                // high covers rows 25 to 74.
                const bool inside = c.drawn.contains(x, y);
                // The source is opaque, so alpha alone tells picture from margin. ASSERT stops at
                // the first wrong pixel instead of reporting thousands.
                ASSERT_EQ(qAlpha(result.pixel(x, y)), inside ? 255 : 0)
                    << x << "," << y << " of " << c.picture.width() << "x" << c.picture.height();
            }
    }
}

}  // namespace
