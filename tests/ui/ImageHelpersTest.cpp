// The image helpers on real pixels: box sizes, blur with edge extension, saturation,
// tint, mask and the one-pixel colour picture.

#include "ui/ImageEffects.h"
#include "ui/ImageWithColor.h"

#include "tests/ui/UiTestSupport.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using ImageHelpersTest = uitest::UiTest;

// A picture of points x points at the given scale filled with one colour.
QImage solid(QSizeF points, double scale, QColor color)
{
    QImage image((points * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    image.setDevicePixelRatio(scale);
    return image;
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// Straightforward n x n average with the edge pixel repeated beyond the border.
QImage referenceBox(const QImage& in, int n)
{
    QImage out(in.size(), in.format());
    const int half = n / 2;
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int dy = -half; dy <= half; ++dy)
                for (int dx = -half; dx <= half; ++dx) {
                    const QRgb p = in.pixel(std::clamp(x + dx, 0, in.width() - 1),
                                            std::clamp(y + dy, 0, in.height() - 1));
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    sum[3] += qAlpha(p);
                }
            const int area = n * n;
            out.setPixel(x, y, qRgba(sum[0] / area, sum[1] / area, sum[2] / area, sum[3] / area));
        }
    return out;
}

TEST_F(ImageHelpersTest, BoxSizeGrowsWithRadiusAndScaleAndIsAlwaysOdd)
{
    struct Case {
        double radius;
        double scale;
        int box;
    };
    // R = radius x scale; floor(R x 3 x sqrt(2 pi) / 4 + 0.5), made odd.
    const Case cases[] = {
        {20, 2, 75},   // 75.7 floored, already odd
        {20, 1, 39},   // 38 made odd
        {60, 2, 227},  // 226.1 -> 226 -> 227
        {10, 2, 39},
        {30, 2, 113},  // 113.3 -> 113
        {0.1, 1, 1},   // 0 made odd
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageEffects::boxSizeForRadius(c.radius, c.scale), c.box) << c.radius << " @" << c.scale;
}

TEST_F(ImageHelpersTest, SaturationMatrixIsIdentityAtFactorOneAndRoundsHalvesAway)
{
    const auto identity = ImageEffects::saturationMatrix(1.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(identity[size_t(i * 4 + j)], i == j ? 256 : 0) << i << "," << j;

    // Factor 0 keeps only the luminance weights: 0.0722, 0.7152 and 0.2126 of 256.
    const auto grey = ImageEffects::saturationMatrix(0.0);
    EXPECT_EQ(grey[0], 18);   // 18.48
    EXPECT_EQ(grey[4], 183);  // 183.09
    EXPECT_EQ(grey[8], 54);   // 54.43
    EXPECT_EQ(grey[15], 256);
    // Factor -1 (the tint look): 0.0722 - 0.9278 = -0.8556 -> -219.03.
    EXPECT_EQ(ImageEffects::saturationMatrix(-1.0)[0], -219);
}

TEST_F(ImageHelpersTest, RefusesEmptyAndTooSmallPicturesAndEmptyMasks)
{
    setScale(2);
    const QImage picture = solid({10, 10}, 2, Qt::red);
    EXPECT_TRUE(ImageEffects::applyBlurWithRadius(QImage(), 5, QColor(), 1.8).isNull());
    // One pixel at scale 2 is half a point wide.
    EXPECT_TRUE(ImageEffects::applyBlurWithRadius(solid({0.5, 10}, 2, Qt::red), 5, QColor(), 1.8).isNull());
    EXPECT_TRUE(ImageEffects::applyBlurWithRadius(picture, 5, QColor(), 1.8, QImage()).isNull());
    EXPECT_TRUE(ImageEffects::applyDarkEffect(QImage()).isNull());
    EXPECT_FALSE(ImageEffects::applyBlurWithRadius(picture, 5, QColor(), 1.8).isNull());
}

TEST_F(ImageHelpersTest, NoBlurNoSaturationReturnsTheSourceRedrawnAtScreenScale)
{
    setScale(2);
    QImage source(16, 12, QImage::Format_ARGB32_Premultiplied);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            source.setPixel(x, y, qRgb(rng->bounded(256), rng->bounded(256), rng->bounded(256)));
    source.setDevicePixelRatio(2);

    const QImage result = ImageEffects::applyBlurWithRadius(source, 0, QColor(), 1.0);
    ASSERT_EQ(result.size(), QSize(16, 12));
    EXPECT_DOUBLE_EQ(result.devicePixelRatio(), 2.0);
    EXPECT_EQ(result.deviceIndependentSize(), QSizeF(8, 6));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(result.pixel(x, y), source.pixel(x, y)) << x << "," << y;
}

TEST_F(ImageHelpersTest, BlurExtendsEdgesSoAPlainPictureStaysPlain)
{
    setScale(2);
    const QColor colour(200, 100, 50);
    // Radius 8 points: a box far wider than the 40 x 24 pixel picture.
    const QImage result = ImageEffects::applyBlurWithRadius(solid({20, 12}, 2, colour), 8, QColor(), 1.0);
    ASSERT_EQ(result.size(), QSize(40, 24));
    for (const QPoint p : {QPoint(0, 0), QPoint(39, 23), QPoint(20, 12), QPoint(0, 23), QPoint(39, 0)})
        EXPECT_EQ(result.pixel(p), colour.rgb()) << p.x() << "," << p.y();
}

TEST_F(ImageHelpersTest, BlurIsThreeBoxPassesOfTheComputedSize)
{
    setScale(1);
    // R = 2.4 gives floor(4.51 + 0.5) = 5.
    ASSERT_EQ(ImageEffects::boxSizeForRadius(2.4, 1), 5);
    QImage source(21, 13, QImage::Format_ARGB32_Premultiplied);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(rng->bounded(256), rng->bounded(256), rng->bounded(256)));

    const QImage expected = referenceBox(referenceBox(referenceBox(source, 5), 5), 5);
    const QImage result = ImageEffects::applyBlurWithRadius(source, 2.4, QColor(), 1.0);
    ASSERT_EQ(result.size(), source.size());
    int worst = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            worst = std::max(worst, channelDistance(result.pixel(x, y), expected.pixel(x, y)));
    // The reference truncates each pass; the blur may round: a few steps apart at most.
    EXPECT_LE(worst, 3);
    // And it did blur: a random picture is far from itself blurred.
    EXPECT_GT(channelDistance(result.pixel(10, 6), source.pixel(10, 6)) +
                  channelDistance(result.pixel(3, 3), source.pixel(3, 3)),
              0);
}

TEST_F(ImageHelpersTest, SaturationFactorZeroTurnsRedIntoItsLuminanceGreyWithoutBlur)
{
    setScale(1);
    const QImage result = ImageEffects::applyBlurWithRadius(solid({4, 4}, 1, QColor(255, 0, 0)), 0, QColor(), 0.0);
    const QRgb p = result.pixel(2, 2);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
    EXPECT_NEAR(qRed(p), 0.2126 * 255, 1.5);
    EXPECT_EQ(qAlpha(p), 255);
}

TEST_F(ImageHelpersTest, MaskLetsTheEffectThroughOnlyWhereItIsWhite)
{
    setScale(1);
    QImage mask(8, 8, QImage::Format_RGB32);
    mask.fill(Qt::black);
    {
        QPainter painter(&mask);
        painter.fillRect(0, 0, 4, 8, Qt::white);
    }
    const QImage result = ImageEffects::applyBlurWithRadius(solid({8, 8}, 1, QColor(255, 0, 0)), 1, QColor(), 0.0, mask);
    const QRgb left = result.pixel(1, 4);
    const QRgb right = result.pixel(6, 4);
    EXPECT_NEAR(qRed(left), 54, 2);
    EXPECT_EQ(qRed(left), qBlue(left));
    EXPECT_EQ(right, qRgb(255, 0, 0));
}

TEST_F(ImageHelpersTest, TintIsLaidOverTheWholePicture)
{
    setScale(1);
    const QImage result =
        ImageEffects::applyBlurWithRadius(solid({6, 6}, 1, Qt::white), 0, QColor(0, 0, 255, 128), 1.0);
    const QRgb p = result.pixel(3, 3);
    EXPECT_NEAR(qRed(p), 127, 1);
    EXPECT_NEAR(qGreen(p), 127, 1);
    EXPECT_EQ(qBlue(p), 255);
}

TEST_F(ImageHelpersTest, LooksOverPlainPictures)
{
    setScale(2);
    const QImage grey = solid({30, 20}, 2, QColor(120, 120, 120));
    // The dark look has a clear tint: a grey picture keeps its grey.
    const QRgb dark = ImageEffects::applyDarkEffect(grey).pixel(30, 20);
    EXPECT_NEAR(qRed(dark), 120, 1);
    EXPECT_NEAR(qGreen(dark), 120, 1);
    EXPECT_NEAR(qBlue(dark), 120, 1);

    // A grey tint colour stays grey at alpha 0.6: 0.4 x 255 + 0.6 x 128 over white.
    const QImage white = solid({30, 20}, 2, Qt::white);
    const QRgb tinted = ImageEffects::applyTintEffectWithColor(white, QColor(128, 128, 128)).pixel(30, 20);
    EXPECT_NEAR(qRed(tinted), 0.4 * 255 + 0.6 * 128, 2);
    EXPECT_EQ(qRed(tinted), qGreen(tinted));
    EXPECT_EQ(qGreen(tinted), qBlue(tinted));

    // White at alpha 0.3 brightens; white 0.97 at 0.82 brightens more.
    const QRgb light = ImageEffects::applyLightEffect(grey).pixel(30, 20);
    const QRgb extraLight = ImageEffects::applyExtraLightEffect(grey).pixel(30, 20);
    EXPECT_NEAR(qRed(light), 0.7 * 120 + 0.3 * 255, 2);
    EXPECT_NEAR(qRed(extraLight), 0.18 * 120 + 0.82 * 0.97 * 255, 2);
}

// A backdrop is drawn at every frame: opaque, it comes without an alpha channel, which
// the raster engine copies instead of blending; with see-through pixels it keeps it.
TEST_F(ImageHelpersTest, AnOpaqueLookComesWithoutAlphaAndKeepsItsPixels)
{
    setScale(2);
    const QImage grey = solid({30, 20}, 2, QColor(120, 120, 120));
    const QImage dark = ImageEffects::applyDarkEffect(grey);
    EXPECT_EQ(dark.format(), QImage::Format_RGB32);
    EXPECT_NEAR(qRed(dark.pixel(30, 20)), 120, 1);
    const QImage light = ImageEffects::applyLightEffect(grey);
    EXPECT_EQ(light.format(), QImage::Format_RGB32);
    EXPECT_NEAR(qRed(light.pixel(30, 20)), 0.7 * 120 + 0.3 * 255, 2);

    QImage holed = solid({30, 20}, 2, QColor(120, 120, 120));
    holed.setPixel(0, 0, qRgba(0, 0, 0, 0));
    EXPECT_EQ(ImageEffects::applyBlurWithRadius(holed, 0, QColor(), 1.0).format(), QImage::Format_ARGB32_Premultiplied);
}

TEST_F(ImageHelpersTest, OnePixelColourPicture)
{
    const QImage image = ImageWithColor::createImageWithColor(QColor(10, 20, 30));
    ASSERT_EQ(image.size(), QSize(1, 1));
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 1.0);
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));
}

}  // namespace
