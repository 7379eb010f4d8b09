#pragma once
// Blurred, desaturated and tinted copies of a picture: the ready-made looks of the
// screens and the general operation behind them. Keeps no state: safe on any thread
// (the album page blurs on a queue of its own) while the source is not changed.

#include <QColor>
#include <QImage>

#include <array>
#include <optional>

class ImageEffects final {
public:
    ImageEffects() = delete;

    // Each returns a new picture at the screen's scale, or a null image (see
    // applyBlurWithRadius).
    [[nodiscard]] static QImage applyLightEffect(const QImage& image);
    [[nodiscard]] static QImage applyExtraLightEffect(const QImage& image);
    [[nodiscard]] static QImage applyDarkEffect(const QImage& image);
    // The colour at alpha 0.6 over a light blur; an invalid colour is used as it is.
    [[nodiscard]] static QImage applyTintEffectWithColor(const QImage& image, const QColor& tintColor);

    // radius in points (multiplied by the screen's scale); an invalid tintColor means
    // no tint, no maskImage no mask. Null when the picture is under 1 x 1 point or
    // empty, or when the mask given is empty. Without an alpha channel (RGB32) when no
    // pixel of it can be seen through, premultiplied ARGB32 otherwise.
    [[nodiscard]] static QImage applyBlurWithRadius(const QImage& image, double radius,
                                                    const QColor& tintColor,
                                                    double saturationDeltaFactor,
                                                    const std::optional<QImage>& maskImage = std::nullopt);

    // The odd box size in pixels of the three box passes that approximate a Gaussian
    // blur of radius points on a screen of that scale.
    [[nodiscard]] static int boxSizeForRadius(double radius, double scale);
    // The saturation matrix in 1/256 steps, rows by source channel in the bitmap's
    // byte order (blue, green, red, alpha), columns by result channel.
    [[nodiscard]] static std::array<qint16, 16> saturationMatrix(double saturationDeltaFactor);
};
