/*
 * Fills one pixel with the colour, or with transparency when it is invalid.
 */
#include "ui/ImageWithColor.h"

QImage ImageWithColor::createImageWithColor(const QColor& color)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(color.isValid() ? color : QColor(Qt::transparent));
    return image;
}
