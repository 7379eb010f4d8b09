/*
 * Draws views and images into off-screen bitmaps and hands them back as images. Drawing runs
 * through beginImageContextWithSize, a painter and endImageContext; the sized, cropped and file
 * variants start from the plain imageFromView snapshot. A null view gives a null image there,
 * which the variants pass on as a null image or an empty path.
 */
#include "ui/TQImage.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/views/View.h"

#include <QPainter>
#include <QSaveFile>

#include <cmath>

TQImage::ImageContext TQImage::beginImageContextWithSize(const QSizeF& size)
{
    // A screen scale of 3 also falls to 1: a view 100 points wide gives 200 pixels at scale 2 but
    // 100 at scale 3.
    const bool retina = platform::DeviceProfile::current().scale == 2.0;
    const double scale = retina ? 2.0 : 1.0;
    // Rounded up to whole pixels: 10.3 points at scale 2 is 20.6, so 21. The minimum of 1 keeps an
    // empty size from making a null bitmap, which a painter cannot draw on.
    const QSize pixels(std::max(1, int(std::ceil(size.width() * scale))),
                       std::max(1, int(std::ceil(size.height() * scale))));
    ImageContext context;
    context.bitmap = QImage(pixels, retina ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    context.bitmap.fill(retina ? QColor(Qt::black) : QColor(Qt::transparent));
    context.bitmap.setDevicePixelRatio(scale);
    return context;
}

QImage TQImage::endImageContext(ImageContext& context)
{
    QImage image = std::move(context.bitmap);
    context.bitmap = QImage();
    return image;
}

QImage TQImage::imageFromView(platform::View* view)
{
    if (!view)
        return {};
    ImageContext context = beginImageContextWithSize(view->bounds().size());
    const bool wasHidden = view->isHidden();
    view->setHidden(false);
    {
        // The inner block ends the painter before endImageContext moves the bitmap away.
        QPainter painter(&context.bitmap);
        painter.drawImage(QPointF(0, 0), view->renderToImage(context.bitmap.devicePixelRatio()));
    }
    QImage image = endImageContext(context);
    view->setHidden(wasHidden);
    return image;
}

QImage TQImage::imageFromView(platform::View* view, const QSizeF& size)
{
    QImage image = imageFromView(view);
    // A null view leaves here too; scaling its null image would return a blank bitmap instead.
    if (!view || view->bounds().size() == size)
        return image;
    return imageWithImage(image, size);
}

QImage TQImage::imageWithImage(const QImage& image, const QSizeF& size)
{
    ImageContext context = beginImageContextWithSize(size);
    {
        QPainter painter(&context.bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), size), image);
    }
    return endImageContext(context);
}

QImage TQImage::imageFromView(platform::View* view, const QRectF& clipRect)
{
    const QImage snapshot = imageFromView(view);
    if (snapshot.isNull())
        return {};
    // The crop keeps the rectangle's x: starting at the left edge whatever x says would
    // hand back the wrong part of the view.
    const double s = snapshot.devicePixelRatio();
    // Rounds outwards, then drops what lies outside the snapshot, which copy would otherwise pad.
    // At scale 2, x 10.25 and width 20.5 span 20.5 to 61.5, giving 42 pixels from 20 on.
    const QRect pixels = QRectF(clipRect.x() * s, clipRect.y() * s, clipRect.width() * s, clipRect.height() * s)
                             .toAlignedRect()
                             .intersected(snapshot.rect());
    if (pixels.isEmpty())
        return {};
    QImage cropped = snapshot.copy(pixels);
    cropped.setDevicePixelRatio(1.0);
    return cropped;
}

QString TQImage::screenshotImagePathFromView(platform::View* view)
{
    const QImage snapshot = imageFromView(view);
    if (snapshot.isNull())
        return {};
    const QString folder = platform::Paths::cachesFolder();
    if (folder.isEmpty())
        return {};
    const QString path = folder + QStringLiteral("/tmpScreenShot.jpg");
    // The data replaces the old file only on commit, so a failed save leaves the previous
    // screenshot in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // A path to a file that was never written would be a failure passed off as success.
    if (!snapshot.save(&file, "JPG", 100) || !file.commit())
        return {};
    return path;
}
