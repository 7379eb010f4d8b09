/*
 * Fits a picture whole into a canvas, and renders a view at one pixel per point.
 */
#include "ui/ImageWithUIView.h"

#include "platform/ui/views/View.h"

#include <QPainter>

#include <algorithm>

QImage ImageWithUIView::scaleToSize(const QImage& image, const QSizeF& size)
{
    const QSize canvasSize = size.toSize();
    if (canvasSize.isEmpty())
        return {};
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // Leaving here also keeps the ratios below from dividing by a zero width or height.
    if (image.isNull())
        return canvas;

    const float verticalRatio = float(size.height()) / float(image.height());
    const float horizontalRatio = float(size.width()) / float(image.width());
    // The smaller ratio lets both sides fit: 200 x 100 into 100 x 100 takes 0.5, is drawn 100 x 50
    // and starts at top 25.
    const float scale = std::min(verticalRatio, horizontalRatio);
    const double drawnWidth = double(image.width() * scale);
    const double drawnHeight = double(image.height() * scale);
    const int left = int((size.width() - drawnWidth) / 2);
    const int top = int((size.height() - drawnHeight) / 2);

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(left, top, drawnWidth, drawnHeight), image);
    return canvas;
}

QImage ImageWithUIView::imageWithUIView(const platform::View* view)
{
    return view ? view->renderToImage(1.0) : QImage();
}
