/*
 * Blurs a picture with three box averages, shifts its saturation with a matrix, and paints source,
 * effect and tint over one another into a new bitmap. The ready-made looks only choose parameters;
 * applyBlurWithRadius does the work, letting two working bitmaps take turns as input and output.
 * The pixel loops read 32-bit premultiplied words, so both bitmaps need the format and size
 * makeContext gives them.
 */
#include "ui/ImageEffects.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/views/ImageBands.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kEpsilon = 1.1920928955078125e-07;  // single-precision epsilon

// An empty, not opaque bitmap of size points at the screen's scale: the stand-in of a
// drawing context, premultiplied ARGB with 4 bytes a pixel.
QImage makeContext(const QSizeF& size, double scale)
{
    // At least one pixel each way; 100.3 points at scale 2 round to 201 pixels.
    const QSize pixels(std::max(1, int(std::lround(size.width() * scale))),
                       std::max(1, int(std::lround(size.height() * scale))));
    QImage context(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before anything is blended onto
    // it.
    context.fill(Qt::transparent);
    context.setDevicePixelRatio(scale);
    return context;
}

void drawWhole(QImage& context, const QImage& image)
{
    QPainter painter(&context);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), context.deviceIndependentSize()), image);
}

// One n x n box average; pixels beyond the edges repeat the edge pixel. Exact
// integer sums: the horizontal pass keeps its totals, only the end result is divided.
void boxConvolve(const QImage& in, QImage& out, int n)
{
    const int w = in.width();
    const int h = in.height();
    // n must be odd: the window from -half to half then holds n pixels. An even n would sum n + 1
    // of them and the division by n * n would brighten the picture.
    const int half = n / 2;
    const quint32 area = quint32(n) * quint32(n);
    std::vector<quint32> rows(size_t(w) * size_t(h) * 4);

    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const quint32*>(in.constScanLine(y));
        auto channel = [line, w](int x, int c) {
            return (line[std::clamp(x, 0, w - 1)] >> (8 * c)) & 0xffu;
        };
        quint32 sum[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c)
            for (int k = -half; k <= half; ++k)
                sum[c] += channel(k, c);
        quint32* out4 = rows.data() + size_t(y) * size_t(w) * 4;
        // The window slides: each step adds the pixel entering on the right and drops the one
        // leaving on the left instead of summing n pixels again.
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                out4[x * 4 + c] = sum[c];
                sum[c] += channel(x + half + 1, c);
                sum[c] -= channel(x - half, c);
            }
        }
    }

    for (int x = 0; x < w; ++x) {
        auto total = [&rows, w, h, x](int y, int c) {
            return rows[(size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(x)) * 4 + size_t(c)];
        };
        // A row total reaches 255 * n, but the sum over n rows reaches 255 * n * n, which passes
        // 32 bits once n is above 4104.
        quint64 sum[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c)
            for (int k = -half; k <= half; ++k)
                sum[c] += total(k, c);
        for (int y = 0; y < h; ++y) {
            quint32 pixel = 0;
            for (int c = 0; c < 4; ++c) {
                // Adding half the area rounds to nearest. All four channels are summed and divided
                // alike, so no colour ends above its alpha.
                const quint32 value = quint32((sum[c] + area / 2) / area);
                pixel |= std::min(value, 255u) << (8 * c);
                sum[c] += total(y + half + 1, c);
                sum[c] -= total(y - half, c);
            }
            reinterpret_cast<quint32*>(out.scanLine(y))[x] = pixel;
        }
    }
}

// Multiplies each pixel, as a row of blue, green, red and alpha, by the matrix and takes out its
// factor of 256. With the matrix for 1.8, an opaque pixel of blue 200 alone gets blue 200 * 446 /
// 256 = 348, held at 255, and green -11, held at 0.
void matrixMultiply(const QImage& in, QImage& out, const std::array<qint16, 16>& matrix)
{
    for (int y = 0; y < in.height(); ++y) {
        const auto* src = reinterpret_cast<const quint32*>(in.constScanLine(y));
        auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            int channels[4];
            for (int c = 0; c < 4; ++c)
                channels[c] = int((src[x] >> (8 * c)) & 0xffu);
            int result[4];
            for (int j = 0; j < 4; ++j) {
                int sum = 0;
                for (int i = 0; i < 4; ++i)
                    sum += channels[i] * matrix[size_t(i * 4 + j)];
                result[j] = std::clamp(sum / 256, 0, 255);
            }
            // A premultiplied colour never exceeds its alpha.
            quint32 pixel = quint32(result[3]) << 24;
            for (int c = 0; c < 3; ++c)
                pixel |= quint32(std::min(result[c], result[3])) << (8 * c);
            dst[x] = pixel;
        }
    }
}

// The mask's alpha where it has one, else its grey level: white lets the effect through.
QImage maskAlpha(const QImage& mask)
{
    if (mask.hasAlphaChannel())
        return mask;
    const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    QImage alpha(grey.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* src = grey.constScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(alpha.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            dst[x] = qRgba(0, 0, 0, src[x]);
    }
    return alpha;
}

}  // namespace

QImage ImageEffects::applyLightEffect(const QImage& image)
{
    return applyBlurWithRadius(image, 30, QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.3f), 1.8);
}

QImage ImageEffects::applyExtraLightEffect(const QImage& image)
{
    return applyBlurWithRadius(image, 20, QColor::fromRgbF(0.97f, 0.97f, 0.97f, 0.82f), 1.8);
}

QImage ImageEffects::applyDarkEffect(const QImage& image)
{
    return applyBlurWithRadius(image, 60, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.0f), 1.8);
}

QImage ImageEffects::applyTintEffectWithColor(const QImage& image, const QColor& tintColor)
{
    QColor effectColor = tintColor;
    // An invalid colour has to stay invalid: that is how applyBlurWithRadius knows to leave the
    // tint out.
    if (tintColor.isValid()) {
        const QColor rgb = tintColor.toRgb();
        effectColor = QColor::fromRgbF(rgb.redF(), rgb.greenF(), rgb.blueF(), 0.6f);
    }
    return applyBlurWithRadius(image, 10, effectColor, -1.0);
}

int ImageEffects::boxSizeForRadius(double radius, double scale)
{
    const double pixels = radius * scale;
    int size = int(std::floor(pixels * 3.0 * 2.5066282746310002 / 4.0 + 0.5));
    // An even size moves up by one so that the window has a middle pixel: radius 10 at scale 2
    // gives 38 and so 39, radius 30 gives 113 as it is.
    if (size % 2 != 1)
        size += 1;
    return size;
}

// Scales each colour's distance from its grey: 0 gives grey, 1 leaves the colour, 1.8 strengthens
// it and -1 mirrors it to the other side. Apart from rounding, each colour column adds up to 256,
// so greys keep their level.
std::array<qint16, 16> ImageEffects::saturationMatrix(double s)
{
    const double entries[16] = {
        0.0722 + 0.9278 * s, 0.0722 - 0.0722 * s, 0.0722 - 0.0722 * s, 0,
        0.7152 - 0.7152 * s, 0.7152 + 0.2848 * s, 0.7152 - 0.7152 * s, 0,
        0.2126 - 0.2126 * s, 0.2126 - 0.2126 * s, 0.2126 + 0.7873 * s, 0,
        0,                   0,                   0,                   1,
    };
    std::array<qint16, 16> matrix{};
    for (size_t i = 0; i < 16; ++i)
        matrix[i] = qint16(std::lround(float(entries[i] * 256.0)));
    return matrix;
}

QImage ImageEffects::applyBlurWithRadius(const QImage& image, double radius, const QColor& tintColor,
                                         double saturationDeltaFactor,
                                         const std::optional<QImage>& maskImage)
{
    if (image.isNull())
        return {};
    const QSizeF size = image.deviceIndependentSize();
    if (size.width() < 1 || size.height() < 1)
        return {};
    if (maskImage && maskImage->isNull())
        return {};

    const double scale = platform::DeviceProfile::current().scale;
    const bool hasBlur = radius > kEpsilon;
    const bool hasSaturationChange = std::fabs(saturationDeltaFactor - 1.0) > kEpsilon;

    QImage effect;
    if (hasBlur || hasSaturationChange) {
        QImage input = makeContext(size, scale);
        drawWhole(input, image);
        QImage output = makeContext(size, scale);
        if (hasBlur) {
            // The three passes end in output; input is left with the second pass, which the matrix
            // step may overwrite.
            const int n = boxSizeForRadius(radius, scale);
            boxConvolve(input, output, n);
            boxConvolve(output, input, n);
            boxConvolve(input, output, n);
        }
        if (hasSaturationChange) {
            const auto matrix = saturationMatrix(saturationDeltaFactor);
            if (hasBlur)
                matrixMultiply(output, input, matrix);
            else
                matrixMultiply(input, output, matrix);
        }
        // Picks the bitmap written last.
        effect = (hasBlur && hasSaturationChange) ? input : output;
    }

    QImage result = makeContext(size, scale);
    const QRectF whole(QPointF(0, 0), size);
    // The source goes down first, so it shows where the mask takes the effect away.
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(whole, image);
    // A saturation change alone is drawn too: dropping it would ignore the request.
    if (!effect.isNull()) {
        // DestinationIn scales the effect by the mask's alpha. This painter must end with the
        // block, before effect is drawn as a source.
        if (maskImage) {
            QPainter clip(&effect);
            clip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            clip.setRenderHint(QPainter::SmoothPixmapTransform);
            clip.drawImage(QRectF(QPointF(0, 0), effect.deviceIndependentSize()), maskAlpha(*maskImage));
        }
        painter.drawImage(whole, effect);
    }
    // The tint covers the whole picture; the mask does not limit it.
    if (tintColor.isValid())
        painter.fillRect(whole, tintColor);
    // The painter has to let go of the bitmap before its pixels are reworked.
    painter.end();
    // A backdrop is drawn at every frame: without see-through pixels it is copied there.
    platform::dropOpaqueAlpha(result);
    return result;
}
