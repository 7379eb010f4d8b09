#pragma once
// A one-pixel picture of a colour, for stretching as a plain background.

#include <QColor>
#include <QImage>

class ImageWithColor final {
public:
    ImageWithColor() = delete;

    // A 1 x 1 point picture at scale 1 filled with the colour.
    [[nodiscard]] static QImage createImageWithColor(const QColor& color);
};
