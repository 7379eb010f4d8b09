// Rendering: a window draws itself at the device scale, Chinese text included, in the
// CJK font; shown in its view, it repaints what changed and leaves nothing stale.

#include "platform/ui/Window.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/ImageBands.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/ViewOcclusion.h"
#include "tests/support/ImageScene.h"
#include "tests/support/TestEnvironment.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class RenderTest : public testsupport::Test {};

int darkPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++n;
    return n;
}

TEST_F(RenderTest, AWindowDrawsChineseTextInTheCjkFontAtScaleTwo)
{
    EXPECT_EQ(Font::systemFamily(), QStringLiteral("WenQuanYi Micro Hei"));
    Window window;
    auto* root = new ViewController();
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    root->view()->setBackgroundColor(Qt::white);
    auto* label = new Label(QRectF(20, 100, 280, 40), root->view());
    label->setFont(Font::systemFont(24));
    label->setTextColor(Qt::black);
    label->setText(QStringLiteral("中文测试"));

    const QImage image = window.renderImage();
    EXPECT_EQ(image.size(), QSize(640, 1136));
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
    // Strokes of the glyphs inside the label; white everywhere else on its row.
    const int inLabel = darkPixels(image, QRect(40, 200, 560, 80));
    EXPECT_GT(inLabel, 500);
    EXPECT_EQ(darkPixels(image, QRect(40, 300, 560, 80)), 0);
    // Text is drawn from the left edge of the label.
    EXPECT_GT(darkPixels(image, QRect(40, 200, 60, 80)), 0);
    EXPECT_EQ(darkPixels(image, QRect(500, 200, 100, 80)), 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("window.png"));
    ASSERT_TRUE(window.savePNG(path));
    QImage saved(path);
    EXPECT_EQ(saved.size(), QSize(640, 1136));
    EXPECT_EQ(darkPixels(saved, QRect(40, 200, 560, 80)), inLabel);

    // A single view renders alone at its own size.
    const QImage part = label->renderToImage();
    EXPECT_EQ(part.size(), QSize(560, 80));
}

// Records the painter's opacity and pen at each run of text it is asked to draw.
class TextRecorder : public QPaintDevice {
public:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyOpacity)
                opacity = state.opacity();
            if (state.state() & DirtyPen)
                pen = state.pen().color();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem&) override { texts.push_back({opacity, pen}); }
        Type type() const override { return QPaintEngine::User; }
        double opacity = 1;
        QColor pen;
        std::vector<std::pair<double, QColor>> texts;
    };
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric m) const override
    {
        return m == PdmWidth || m == PdmHeight  ? 400
               : m == PdmDepth                  ? 32
               : m == PdmDevicePixelRatioScaled ? int(devicePixelRatioFScale())
                                                : 96;
    }
    mutable Engine engine;
};

// A half-transparent label draws its glyphs at full painter opacity with the
// transparency in the pen: the raster engine's fast glyph path runs, where a painter
// opacity would send each glyph through its span-by-span path.
TEST_F(RenderTest, ALabelUnderOpacityCarriesItInThePenNotThePainter)
{
    Label label(QRectF(0, 0, 280, 40));
    label.setTextColor(QColor(20, 40, 200));
    label.setText(QStringLiteral("中文测试"));
    label.setShadowColor(QColor(0, 0, 0, 128));
    label.setShadowOffset(QSizeF(0, 1));

    TextRecorder device;
    QPainter painter(&device);
    painter.setOpacity(0.5);
    QStyleOptionGraphicsItem option;
    label.paint(&painter, &option, nullptr);
    painter.end();

    ASSERT_EQ(device.engine.texts.size(), 2u);
    const auto& shadow = device.engine.texts[0];
    const auto& text = device.engine.texts[1];
    EXPECT_DOUBLE_EQ(shadow.first, 1.0);
    EXPECT_DOUBLE_EQ(text.first, 1.0);
    EXPECT_EQ(text.second.rgb(), QColor(20, 40, 200).rgb());
    EXPECT_NEAR(text.second.alphaF(), 0.5, 0.01);
    EXPECT_NEAR(shadow.second.alphaF(), 0.25, 0.01);
}

// A label keeps its lines shaped from one frame to the next; what it draws is what the
// painter draws for the same line at the same baseline, Chinese, Latin and a shadow
// included, and a change of text, font or width is drawn anew.
TEST_F(RenderTest, ALabelDrawsTheLinesItKeepsShapedAsThePainterDrawsThem)
{
    const QColor color(210, 180, 90);
    const QColor shadow(0, 0, 0, 160);
    const auto framed = [](const std::function<void(QPainter&)>& draw) {
        QImage image(700, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 40, 50));
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.scale(1.75, 1.75);
        draw(painter);
        return image;
    };
    Label label(QRectF(0, 0, 300, 30));
    label.setTextColor(color);
    label.setShadowColor(shadow);
    label.setShadowOffset(QSizeF(0, 1));
    const auto labelAt = [&](const QPointF& at) {
        return framed([&](QPainter& painter) {
            painter.translate(at);
            QStyleOptionGraphicsItem option;
            label.paint(&painter, &option, nullptr);
        });
    };
    const auto painterAt = [&](const QPointF& at, const QString& line) {
        return framed([&](QPainter& painter) {
            const QFontMetricsF metrics(label.font());
            const double baseline = at.y() + (label.bounds().height() - metrics.lineSpacing()) / 2 + metrics.ascent();
            painter.setFont(label.font());
            painter.setPen(shadow);
            painter.drawText(QPointF(at.x(), baseline + 1), line);
            painter.setPen(color);
            painter.drawText(QPointF(at.x(), baseline), line);
        });
    };
    // The kept lines are what is drawn: frames that only move the label shape nothing,
    // and a change is shaped once, at the frame after it.
    int shapings = 0;
    const auto shapedAgain = [&] {
        const int now = label.drawnTextShapings();
        return std::exchange(shapings, now) != now;
    };
    const QString text = QStringLiteral("IMDb 评分 9.1分 · Lost in 深海");
    label.setText(text);
    EXPECT_EQ(labelAt(QPointF(4, 10)), painterAt(QPointF(4, 10), text)) << "first frame";
    EXPECT_TRUE(shapedAgain()) << "first frame";
    EXPECT_EQ(labelAt(QPointF(37.3, 21.9)), painterAt(QPointF(37.3, 21.9), text)) << "moved";
    label.setFrame(QRectF(12, 7, 300, 30));
    EXPECT_EQ(labelAt(QPointF(4, 10)), painterAt(QPointF(4, 10), text)) << "its frame moved";
    EXPECT_FALSE(shapedAgain()) << "moved";
    label.setText(QStringLiteral("暑期档必看佳片"));
    EXPECT_EQ(labelAt(QPointF(4, 10)), painterAt(QPointF(4, 10), QStringLiteral("暑期档必看佳片"))) << "new text";
    EXPECT_TRUE(shapedAgain()) << "new text";
    label.setFont(Font::boldSystemFont(14));
    EXPECT_EQ(labelAt(QPointF(4, 10)), painterAt(QPointF(4, 10), QStringLiteral("暑期档必看佳片"))) << "new font";
    EXPECT_TRUE(shapedAgain()) << "new font";
    labelAt(QPointF(9, 3));
    EXPECT_FALSE(shapedAgain()) << "moved after the new font";
    label.setText(text);
    label.setFrame(QRectF(0, 0, 90, 30));
    const QString elided = QFontMetricsF(label.font()).elidedText(text, Qt::ElideRight, 90);
    ASSERT_NE(elided, text);
    EXPECT_EQ(labelAt(QPointF(4, 10)), painterAt(QPointF(4, 10), elided)) << "narrower";
    EXPECT_TRUE(shapedAgain()) << "narrower";
    labelAt(QPointF(30, 30));
    EXPECT_FALSE(shapedAgain()) << "moved after narrowing";
}

// A stretchable picture of one colour, drawn as views draw at a scale and offset of the
// device: every pixel inside it has that colour, with no seam where its parts meet, and two
// drawn side by side neither overlap nor leave a gap where they meet.
TEST_F(RenderTest, AStretchedPictureHasNoSeamsAtAnyScale)
{
    for (const bool tiled : {false, true}) {
        QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        const QColor gold(211, 170, 99, 160);
        picture.fill(gold);
        const EdgeInsets caps(5, 6, 5, 6);
        const auto mode = tiled ? ImageResizingMode::Tile : ImageResizingMode::Stretch;
        for (const double scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
            for (const double offset : {0.0, 0.3, 10.5}) {
                const std::string name = QStringLiteral("scale %1 offset %2%3")
                                             .arg(scale)
                                             .arg(offset)
                                             .arg(tiled ? QStringLiteral(" tiled") : QString())
                                             .toStdString();
                QImage canvas(int(std::ceil(340 * scale)), int(std::ceil(60 * scale)),
                              QImage::Format_ARGB32_Premultiplied);
                canvas.fill(Qt::transparent);
                QPainter painter(&canvas);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
                painter.scale(scale, scale);
                painter.translate(offset, offset);
                // Two buttons of a bar, side by side at a third of a point.
                drawImage(&painter, QRectF(3, 5, 106.7, 44), picture, caps, mode);
                drawImage(&painter, QRectF(109.7, 5, 206.6, 44), picture, caps, mode);
                painter.end();
                const int left = int(std::ceil((3 + offset) * scale)) + 1;
                const int right = int(std::floor((316.3 + offset) * scale)) - 2;
                const int top = int(std::ceil((5 + offset) * scale)) + 1;
                const int bottom = int(std::floor((49 + offset) * scale)) - 2;
                const QRgb inside = canvas.pixel(int((50 + offset) * scale), int((27 + offset) * scale));
                EXPECT_EQ(qAlpha(inside), gold.alpha()) << name;
                int wrong = 0;
                for (int y = top; y <= bottom; ++y)
                    for (int x = left; x <= right; ++x)
                        wrong += canvas.pixel(x, y) == inside ? 0 : 1;
                EXPECT_EQ(wrong, 0) << name;
            }
        }
    }
}

TEST_F(RenderTest, AStretchedPictureIsPutTogetherOnceForEachSizeAndScale)
{
    QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(QColor(211, 170, 99, 160));
    const EdgeInsets caps(5, 6, 5, 6);
    const auto draw = [&](const QImage& image, const QRectF& target, double scale, double opacity = 1) {
        QImage canvas(int(std::ceil(200 * scale)), int(std::ceil(80 * scale)), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(QColor(10, 60, 30));
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.scale(scale, scale);
        painter.setOpacity(opacity);
        drawImage(&painter, target, image, caps, ImageResizingMode::Stretch);
        painter.end();
        return canvas;
    };
    const QRectF button(3.3, 5, 106.7, 44);
    const qint64 before = stretchablePicturesComposed();
    const QImage first = draw(picture, button, 1.5);
    EXPECT_EQ(stretchablePicturesComposed(), before + 1);
    // The same size elsewhere, and under a highlight's opacity: the kept one, pixel for pixel.
    EXPECT_TRUE(draw(picture, button, 1.5) == first);
    EXPECT_TRUE(draw(picture, button.translated(60.6, 20), 1.5) == draw(picture, button.translated(60.6, 20), 1.5));
    const QImage dimmed = draw(picture, button, 1.5, 0.7);
    EXPECT_EQ(stretchablePicturesComposed(), before + 1);
    EXPECT_FALSE(dimmed == first);
    // Another size, scale or picture is put together anew.
    const struct {
        const char* name;
        QImage image;
        QRectF target;
        double scale;
    } others[] = {
        {"another width", picture, button.adjusted(0, 0, 30, 0), 1.5},
        {"another scale", picture, button, 2},
        {"another picture", picture.copy(), button, 1.5},
    };
    qint64 composed = stretchablePicturesComposed();
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        const QImage once = draw(o.image, o.target, o.scale);
        EXPECT_EQ(stretchablePicturesComposed(), ++composed);
        EXPECT_TRUE(draw(o.image, o.target, o.scale) == once);
        EXPECT_EQ(stretchablePicturesComposed(), composed);
    }
}

TEST_F(RenderTest, HiddenAndTransparentViewsDoNotDraw)
{
    Window window;
    window.makeKeyAndVisible();
    window.setBackgroundColor(Qt::white);
    auto* a = new View(QRectF(0, 0, 100, 100), &window);
    a->setBackgroundColor(Qt::black);
    auto* b = new View(QRectF(100, 0, 100, 100), &window);
    b->setBackgroundColor(Qt::black);
    b->setHidden(true);
    auto* c = new View(QRectF(200, 0, 100, 100), &window);
    c->setBackgroundColor(Qt::black);
    c->setAlpha(0);
    const QImage image = window.renderImage();
    EXPECT_EQ(darkPixels(image, QRect(0, 0, 200, 200)), 200 * 200);
    EXPECT_EQ(darkPixels(image, QRect(200, 0, 200, 200)), 0);
    EXPECT_EQ(darkPixels(image, QRect(400, 0, 200, 200)), 0);
}

// The largest difference of a channel between two frames of the same size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift : {0, 8, 16, 24})
                largest = std::max(largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
        }
    return largest;
}

TEST_F(RenderTest, APictureDrawnAgainAtAnotherSizeLandsOnTheSamePixels)
{
    // A gradient with a see-through half, so that a shift or a lost edge shows.
    const auto picture = [](QSize size, int blue = 90) {
        QImage image(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y, QColor(x * 255 / size.width(), y * 255 / size.height(), blue,
                                                 x < size.width() / 2 ? 255 : 110));
        return image;
    };
    const struct {
        const char* name;
        QSize picture;
        QRectF frame;
        ContentMode mode;
    } cases[] = {
        {"scaled up, uneven", {50, 80}, {5.5, 7, 93, 128}, ContentMode::ScaleToFill},
        {"scaled down", {400, 300}, {20, 150, 60, 45}, ContentMode::ScaleToFill},
        {"filled and clipped", {300, 100}, {30, 250, 100, 80}, ContentMode::ScaleAspectFill},
        {"on half device pixels", {50, 80}, {3.25, 400, 70, 90}, ContentMode::ScaleToFill},
        {"at its own size", {120, 100}, {100, 20, 60, 50}, ContentMode::ScaleToFill},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        auto* root = new ViewController();
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        root->view()->setBackgroundColor(QColor(20, 30, 40));
        auto* holder = new View(QRectF(4, 9, 300, 520), root->view());
        auto* view = new ImageView(c.frame, holder);
        view->setContentMode(c.mode);
        view->setClipsToBounds(true);
        view->setImage(picture(c.picture));
        const QImage direct = window.renderImage();
        // Drawn again: from the copy scaled once where the place allows it.
        EXPECT_LE(largestDifference(window.renderImage(), direct), 1);
        EXPECT_LE(largestDifference(window.renderImage(), direct), 1);
        // Another picture and another size are not drawn from the old copy.
        view->setImage(picture(c.picture, 220));
        const QImage other = window.renderImage();
        EXPECT_GT(largestDifference(other, direct), 20);
        EXPECT_LE(largestDifference(window.renderImage(), other), 1);
        view->setFrame(c.frame.adjusted(0, 0, -10, 6));
        const QImage resized = window.renderImage();
        EXPECT_LE(largestDifference(window.renderImage(), resized), 1);
    }
}

}  // namespace

namespace {

TEST_F(RenderTest, APictureGivenWithItsScaledCopyIsDrawnFromItOnlyAtItsPlace)
{
    // A gradient, so that a sample taken a fraction of a pixel off shows.
    const auto picture = [](QSize size) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y, QColor(x * 255 / size.width(), y * 255 / size.height(), (x * 7 + y * 3) % 256));
        return image;
    };
    const QColor mark(255, 0, 255);
    const struct {
        const char* name;
        QSize picture;
        QRectF frame;
        ContentMode mode;
        QSize piece;      // the piece shown, on whole device pixels (empty: none)
        bool elsewhere;   // the copy given is for another place
        bool fromCopy;
    } cases[] = {
        {"scaled down to fill", {400, 300}, {20, 150, 60, 45}, ContentMode::ScaleToFill, {120, 90}, false, true},
        {"fitted, bands above and below",
         {300, 150},
         {10, 40, 100, 80},
         ContentMode::ScaleAspectFit,
         {200, 100},
         false,
         true},
        {"filled, cut on every side off whole pixels",
         {240, 330},
         {10, 20, 93, 128},
         ContentMode::ScaleAspectFill,
         {186, 256},
         false,
         true},
        {"filled, cut above and below",
         {50, 150},
         {20, 150, 100, 80},
         ContentMode::ScaleAspectFill,
         {200, 160},
         false,
         true},
        {"a copy for another place", {400, 300}, {20, 150, 60, 45}, ContentMode::ScaleToFill, {120, 90}, true, false},
        {"on half device pixels, moved to whole ones",
         {400, 300},
         {3.25, 150, 60, 45},
         ContentMode::ScaleToFill,
         {120, 90},
         false,
         true},
        {"past the window's left edge",
         {400, 300},
         {-10, 150, 60, 45},
         ContentMode::ScaleToFill,
         {120, 90},
         false,
         false},
        {"past the window's right edge",
         {400, 300},
         {290, 150, 60, 45},
         ContentMode::ScaleToFill,
         {120, 90},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = picture(c.picture);
        // The same pixels under another key: the direct drawing's own copies stay its own.
        testsupport::ImageScene direct(c.frame, c.mode);
        direct.view->setImage(image.copy());
        const QImage expected = direct.window.renderImage();

        testsupport::ImageScene marked(c.frame, c.mode);
        ScaledPiece piece = marked.view->scaledPieceForImage(image);
        EXPECT_EQ(piece.pixels, c.piece);
        if (piece.isNull())
            piece = {QSize(120, 90), QRectF(0, 0, 120, 90)};
        QImage copy(piece.pixels, QImage::Format_RGB32);
        copy.fill(mark);
        marked.view->setImage(image, c.elsewhere ? ScaledPiece{piece.pixels, piece.picture.translated(0.25, 0)} : piece,
                              copy);
        const QImage drawn = marked.window.renderImage();
        if (c.fromCopy) {
            const QPoint middle = (c.frame.intersected(QRectF(0, 0, 320, 568)).center() * 2).toPoint();
            EXPECT_EQ(drawn.pixelColor(middle), mark);
            // Another picture meanwhile, then this one again, as a rebound cell shows it:
            // still from the copy, and so is another view showing it at the same place.
            marked.view->setImage(picture(QSize(30, 30)));
            marked.view->setImage(image);
            EXPECT_EQ(marked.window.renderImage().pixelColor(middle), mark);
            testsupport::ImageScene other(c.frame, c.mode);
            other.view->setImage(image);
            EXPECT_EQ(other.window.renderImage().pixelColor(middle), mark);
            // The copy as made for that place lands on the pixels of the direct drawing.
            testsupport::ImageScene given(c.frame, c.mode);
            given.view->setImage(image, piece, scaledAsDrawn(image, piece));
            EXPECT_EQ(given.window.renderImage(), expected);
            EXPECT_EQ(given.window.renderImage(), expected);
        } else {
            EXPECT_EQ(drawn, expected);
        }
        // Drawn at another size later: the picture itself again.
        direct.view->setFrame(c.frame.adjusted(0, 0, 10, 6));
        marked.view->setFrame(c.frame.adjusted(0, 0, 10, 6));
        EXPECT_EQ(marked.window.renderImage(), direct.window.renderImage());
    }
}

TEST_F(RenderTest, APictureBetweenDevicePixelsIsScaledOnceOntoWholePixels)
{
    // The window's scene drawn as a desktop window shows it: at 1.75 (a 1080-pixel
    // screen) most points fall between pixels; at 2 a place of a fraction of a point does.
    const auto frameAt = [](testsupport::ImageScene& scene, double scale) {
        QImage frame(qRound(320 * scale), qRound(568 * scale), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        scene.window.scene()->render(&painter, QRectF(frame.rect()), QRectF(0, 0, 320, 568));
        return frame;
    };
    QImage picture(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            picture.setPixelColor(x, y, QColor(120 + x % 100, 200 - y % 100, 90));
    const QColor background(20, 30, 40);
    const struct {
        const char* name;
        double scale;
        QRectF frame;
        ContentMode mode;
        QRect pixels;  // where it lands: each edge on the nearest whole pixel
    } cases[] = {
        {"scaled to fill", 1.75, {10.3, 20.1, 60, 45}, ContentMode::ScaleToFill, {18, 35, 105, 79}},
        {"filled and clipped", 1.75, {30.5, 100.5, 93, 128}, ContentMode::ScaleAspectFill, {53, 176, 163, 224}},
        {"a whole scale, a place between pixels", 2, {10.3, 20.1, 60, 45}, ContentMode::ScaleToFill, {21, 40, 120, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ImageScene scene(c.frame, c.mode);
        scene.view->setImage(picture);
        const QImage first = frameAt(scene, c.scale);
        // Scaled once, at the first frame, and copied from then on.
        EXPECT_EQ(scene.view->scaledCopySize(), c.pixels.size());
        EXPECT_EQ(frameAt(scene, c.scale), first);
        // No edge blended with the background: the pixels outside are the background's.
        const QPoint middle = c.pixels.center();
        for (const QPoint& outside :
             {QPoint(c.pixels.left() - 1, middle.y()), QPoint(c.pixels.right() + 1, middle.y()),
              QPoint(middle.x(), c.pixels.top() - 1), QPoint(middle.x(), c.pixels.bottom() + 1)})
            EXPECT_EQ(first.pixelColor(outside), background) << outside.x() << "," << outside.y();
        for (const QPoint& inside : {QPoint(c.pixels.left(), middle.y()), QPoint(c.pixels.right(), middle.y()),
                                     QPoint(middle.x(), c.pixels.top()), QPoint(middle.x(), c.pixels.bottom())})
            EXPECT_NE(first.pixelColor(inside), background) << inside.x() << "," << inside.y();
    }
}

// A picture scaled ahead (on a worker) for a window shown at 1.75 is scaled for the
// pixels it lands on there, and its first frame there copies it.
TEST_F(RenderTest, APictureScaledAheadForAWindowShownAtAScaleServesItsFirstFrameThere)
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    testsupport::ImageScene scene(QRectF(10.3, 20.1, 60, 45), ContentMode::ScaleToFill);
    QGraphicsView shown(scene.window.scene());
    shown.setTransform(QTransform::fromScale(1.75, 1.75));
    const ScaledPiece piece = scene.view->scaledPieceForImage(picture);
    EXPECT_EQ(piece.pixels, QSize(105, 79));
    QImage copy(piece.pixels, QImage::Format_RGB32);
    const QColor mark(255, 0, 255);
    copy.fill(mark);
    scene.view->setImage(picture, piece, copy);
    QImage frame(560, 994, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    scene.window.scene()->render(&painter, QRectF(frame.rect()), QRectF(0, 0, 320, 568));
    painter.end();
    EXPECT_EQ(frame.pixelColor(QRect(18, 35, 105, 79).center()), mark);
}

TEST_F(RenderTest, AScaledCopyBelongsToTheLaunchThatMadeIt)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    const QRectF frame(20, 150, 60, 45);
    const QColor mark(255, 0, 255);
    const QPoint middle = (frame.center() * 2).toPoint();
    {
        testsupport::ImageScene marked(frame, ContentMode::ScaleToFill);
        const ScaledPiece piece = marked.view->scaledPieceForImage(image);
        ASSERT_FALSE(piece.isNull());
        QImage copy(piece.pixels, QImage::Format_RGB32);
        copy.fill(mark);
        marked.view->setImage(image, piece, copy);
        testsupport::ImageScene other(frame, ContentMode::ScaleToFill);
        other.view->setImage(image);
        ASSERT_EQ(other.window.renderImage().pixelColor(middle), mark);
    }
    relaunch();
    testsupport::ImageScene later(frame, ContentMode::ScaleToFill);
    later.view->setImage(image);
    EXPECT_EQ(later.window.renderImage().pixelColor(middle), QColor(40, 90, 160));
}

}  // namespace

namespace {

// A window shown in its view as on a desktop, at a scale: the view keeps its pixels from
// one frame to the next and repaints only what the scene tells it has changed.
class ShownWindow {
public:
    explicit ShownWindow(double scale)
    {
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        root->view()->setBackgroundColor(QColor(17, 17, 17));
        view.reset(makeOccludingGraphicsView(&window));
        Window::prepareGraphicsView(view.get());
        view->setTransform(QTransform::fromScale(scale, scale));
        view->setSceneRect(QRectF(0, 0, 320, 568));
        view->setFixedSize(qRound(320 * scale), qRound(568 * scale));
        view->show();
        exposed = testsupport::waitUntil([this] { return view->windowHandle()->isExposed(); });
        // The scene's first account to the view came while all of it was due: a frame
        // after a change of every view settles that.
        nextFrame();
        root->view()->setNeedsDisplay();
        nextFrame();
    }
    // The work waiting in the event loop (the layout pass, the scene telling the view
    // what changed, and what these lead to), then a frame.
    void nextFrame()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
        frameNow();
    }
    // A frame at once, of what the view was told is due: a desktop's frame may come
    // before the work waiting in the loop.
    void frameNow()
    {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(view.get(), &request);
    }
    [[nodiscard]] QImage shown() const
    {
        const auto* pixels = dynamic_cast<const QImage*>(view->backingStore()->paintDevice());
        return pixels ? pixels->convertToFormat(QImage::Format_RGB32) : QImage();
    }
    [[nodiscard]] QImage fullPaint() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    Window window;
    ViewController* root = new ViewController();
    std::unique_ptr<QGraphicsView> view;
    bool exposed = false;
};

// Where two frames of the same size differ (null when nowhere).
QRect differingPixels(const QImage& a, const QImage& b)
{
    QRect area;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

// Puts its one subview at a place of its own in each layout pass, as screens lay out
// their parts.
class Shelf final : public View {
public:
    using View::View;
    void layoutSubviews() override
    {
        if (!subviews().isEmpty())
            subviews().constFirst()->setFrame(QRectF(x, 10, 60, 30));
    }
    double x = 10;
};

// The window's view repaints a part at a time. After a view moved, changed its size, its
// text or its picture, or came into a frame before the layout pass, the window shows what
// a full paint of the same views shows: nothing of an earlier frame stays.
TEST_F(RenderTest, TheWindowShowsWhatAFullPaintShowsAfterEachChange)
{
    const QString title = QStringLiteral("重新加载");
    QImage picture(180, 180, QImage::Format_RGB32);
    picture.setDevicePixelRatio(2);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(x, 255 - y, 120));
    const auto labelIn = [&](View* holder, const QRectF& frame) {
        auto* label = new Label(frame, holder);
        label->setTextColor(Qt::white);
        label->setText(title);
        return label;
    };
    // The reload button of a failure view, its title placed by the layout pass.
    const auto buttonIn = [&](View* holder) {
        auto* button = new Button(Button::Type::Custom);
        button->setFrame(QRectF(102.5, 351, 115, 30));
        button->setBackgroundColor(QColor(60, 60, 60));
        button->setTitle(title);
        button->setTitleFont(Font::systemFont(14));
        holder->addSubview(button);
        return button;
    };
    struct Case {
        const char* name;
        // Builds in root, lets the window draw, and changes what it drew.
        std::function<void(View* root, ShownWindow& window)> run;
    } const cases[] = {
        {"a label of no size, drawn with its surroundings, given its size",
         [&](View* root, ShownWindow& w) {
             Label* label = labelIn(root, QRectF(102.5, 351, 0, 0));
             w.view->viewport()->update();
             w.nextFrame();
             label->setFrame(QRectF(132, 357.5, 56, 17));
         }},
        {"a label lower than its lines, moved",
         [&](View* root, ShownWindow& w) {
             Label* label = labelIn(root, QRectF(40, 200, 60, 8));
             label->setNumberOfLines(2);
             label->setText(title + title);
             w.view->viewport()->update();
             w.nextFrame();
             label->setFrame(QRectF(140, 260, 60, 8));
         }},
        {"a button in a frame before the layout pass",
         [&](View* root, ShownWindow& w) {
             Button* button = buttonIn(root);
             // Its part of the window was due already (what it takes the place of).
             w.view->viewport()->update();
             w.frameNow();
             EXPECT_FALSE(button->needsLayout());
         }},
        {"a view a layout pass moves, in a frame before that pass",
         [&](View* root, ShownWindow& w) {
             auto* shelf = new Shelf(QRectF(0, 420, 320, 50), root);
             new View(QRectF(), shelf);
             shelf->subviews().constFirst()->setBackgroundColor(Qt::white);
             w.nextFrame();
             shelf->x = 200;
             shelf->setNeedsLayout();
             w.view->viewport()->update(QRect(0, 0, 20, 20));
             w.frameNow();
         }},
        {"a view moved, in a frame before the view hears of it",
         [&](View* root, ShownWindow& w) {
             auto* box = new View(QRectF(10, 430, 60, 30), root);
             box->setBackgroundColor(Qt::white);
             w.nextFrame();
             w.view->viewport()->update(QRect(0, 0, 20, 20));
             box->setFrame(QRectF(200, 430, 60, 30));
             w.frameNow();
         }},
        {"a button given a longer title, then a shorter one",
         [&](View* root, ShownWindow& w) {
             Button* button = buttonIn(root);
             w.nextFrame();
             button->setTitle(title + title);
             w.nextFrame();
             button->setTitle(QStringLiteral("加载"));
         }},
        {"a view drawn smaller about its centre",
         [&](View* root, ShownWindow& w) {
             auto* view = new View(QRectF(100, 100, 100, 100), root);
             view->setBackgroundColor(Qt::white);
             view->setBounds(QRectF(-20, -20, 140, 140));
             w.nextFrame();
             view->setBounds(QRectF(0, 0, 100, 100));
         }},
        {"a picture larger than its view, moved",
         [&](View* root, ShownWindow& w) {
             auto* view = new ImageView(QRectF(60, 300, 40, 40), root);
             view->setContentMode(ContentMode::Center);
             view->setImage(picture);
             w.nextFrame();
             view->setFrame(QRectF(200, 420, 40, 40));
         }},
        {"a view with a label hidden",
         [&](View* root, ShownWindow& w) {
             auto* holder = new View(QRectF(0, 300, 320, 100), root);
             labelIn(holder, QRectF(20, 20, 200, 30));
             w.nextFrame();
             holder->setHidden(true);
         }},
    };
    for (const double scale : {1.5, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            ShownWindow window(scale);
            ASSERT_TRUE(window.exposed);
            c.run(window.root->view(), window);
            window.nextFrame();
            const QImage shown = window.shown();
            ASSERT_FALSE(shown.isNull());
            const QRect stale = differingPixels(shown, window.fullPaint());
            EXPECT_TRUE(stale.isNull()) << "pixels of an earlier frame at (" << stale.x() << ", " << stale.y() << ") "
                                        << stale.width() << " x " << stale.height();
        }
    }
}

}  // namespace
