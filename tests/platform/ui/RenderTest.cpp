// Rendering: a window draws itself at the device scale, Chinese text included, in the
// CJK font.

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Renders windows to images and counts dark pixels to tell what was drawn and where. Views are
// laid out in points but the images are measured in pixels at scale two, so a view's frame is
// doubled to find it in the image. One test follows a label's text through the window image, a
// saved PNG and the label's own image; the other looks for black squares on white.
class RenderTest : public testsupport::Test {};

// The area is in image pixels and must lie inside the image. QRect's bottom() and right() are the
// last row and column inside it, hence the <= in both loops.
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
    // The label's frame (20, 100, 280, 40) in points covers (40, 200, 560, 80) in pixels.
    EXPECT_GT(inLabel, 500);
    EXPECT_EQ(darkPixels(image, QRect(40, 300, 560, 80)), 0);
    // Text is drawn from the left edge of the label.
    EXPECT_GT(darkPixels(image, QRect(40, 200, 60, 80)), 0);
    // Four glyphs at 24 points take about 4 * 48 = 192 pixels, ending near x = 232, well short of
    // 500.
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
    // 100 points square is 200 pixels square, and every pixel must be dark.
    EXPECT_EQ(darkPixels(image, QRect(0, 0, 200, 200)), 200 * 200);
    EXPECT_EQ(darkPixels(image, QRect(200, 0, 200, 200)), 0);
    EXPECT_EQ(darkPixels(image, QRect(400, 0, 200, 200)), 0);
}

}  // namespace
