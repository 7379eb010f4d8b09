#include "platform/ui/views/ImageView.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Services.h"
#include "platform/ui/views/ImageBands.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <list>
#include <utility>

namespace platform {

namespace {

// Scaled copies shared by every view, by picture and piece, most recently used first: a
// cell bound again to a picture another cell showed finds the copy made there. A
// service of the container; main thread.
class SharedCopies {
public:
    static SharedCopies& instance() { return Services::get<SharedCopies>(); }
    QImage find(qint64 image, const ScaledPiece& piece)
    {
        for (auto it = m_copies.begin(); it != m_copies.end(); ++it) {
            if (it->image == image && it->piece == piece) {
                m_copies.splice(m_copies.begin(), m_copies, it);
                return it->copy;
            }
        }
        return {};
    }
    void insert(qint64 image, const ScaledPiece& piece, const QImage& copy)
    {
        if (!find(image, piece).isNull())
            return;
        m_copies.push_front({image, piece, copy});
        m_bytes += copy.sizeInBytes();
        while (m_bytes > kMaxBytes && !m_copies.empty()) {
            m_bytes -= m_copies.back().copy.sizeInBytes();
            m_copies.pop_back();
        }
    }

private:
    // About two screens of posters.
    static constexpr qint64 kMaxBytes = 8LL * 1024 * 1024;
    struct Entry {
        qint64 image;
        ScaledPiece piece;
        QImage copy;
    };
    std::list<Entry> m_copies;
    qint64 m_bytes = 0;
};

QRectF onWholePixels(const QRectF& rect)
{
    return QRectF(QPointF(std::round(rect.left()), std::round(rect.top())),
                  QPointF(std::round(rect.right()), std::round(rect.bottom())));
}

// Where a picture lands on device pixels. At a scale of fractions (a desktop window's
// 1.5 or 1.75) most points fall between pixels, and every picture would be scaled again
// at every frame: there its edges go to the nearest whole pixels, less than half a
// pixel away, and it is scaled once to fill them, from its first drawing on. A whole
// scale leaves a picture placed at a fraction of a point between pixels as well.
struct Landing {
    QRectF picture;
    QRectF shownIn;
    bool moved = false;
};

Landing landOnPixels(const QRectF& picture, const QRectF& shownIn, bool fractionalScale)
{
    const bool between = fractionalScale || picture != onWholePixels(picture)
                         || (!shownIn.isNull() && shownIn != onWholePixels(shownIn));
    if (!between)
        return {picture, shownIn, false};
    return {onWholePixels(picture), shownIn.isNull() ? shownIn : onWholePixels(shownIn), true};
}

}  // namespace

ImageView::ImageView(const QRectF& frame, View* superview) : View(frame, superview)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const QImage& image, View* superview)
    : View(QRectF(QPointF(0, 0), imageSizeInPoints(image)), superview)
{
    setUserInteractionEnabled(false);
    m_image.image = image;
    drawingRectChanged();
}

ImageView::~ImageView()
{
    delete m_frameTimer;
}

void ImageView::setImage(const QImage& image)
{
    // A scaled copy stays: it stands only for the picture it was made from, which a
    // rebound cell may show again.
    m_image = ResizableImage{image, {}, ImageResizingMode::Stretch};
    drawingRectChanged();
}

void ImageView::setImage(const QImage& image, const ScaledPiece& piece, const QImage& scaled)
{
    setImage(image);
    if (image.isNull() || piece.isNull() || scaled.size() != piece.pixels)
        return;
    m_scaled = scaled;
    m_scaledFrom = image.cacheKey();
    m_scaledPiece = piece;
    SharedCopies::instance().insert(image.cacheKey(), piece, scaled);
}

ScaledPiece ImageView::scaledPieceForImage(const QImage& image) const
{
    if (image.isNull() || bounds().isEmpty() || m_image.isResizable())
        return {};
    // The pixels of the screen the window is shown on: a copy for the phone's own scale
    // would serve no frame of a desktop window at 1.5.
    double scale = DeviceProfile::current().scale;
    if (const QGraphicsScene* shown = scene(); shown && !shown->views().isEmpty()) {
        const QGraphicsView* view = shown->views().constFirst();
        if (const double onScreen = view->transform().m11() * view->devicePixelRatioF(); onScreen > 0)
            scale = onScreen;
    }
    const auto onDevice = [&](const QRectF& rect) {
        const QRectF inWindow = convertRectToView(rect, nullptr);
        return QRectF(inWindow.topLeft() * scale, inWindow.size() * scale);
    };
    const Landing landing = landOnPixels(onDevice(contentRect(bounds(), imageSizeInPoints(image), contentMode())),
                                         clipsToBounds() ? onDevice(bounds()) : QRectF(), scale != std::floor(scale));
    return scaledPiece(image.size(), landing.picture, landing.shownIn);
}

void ImageView::setImage(const ResizableImage& image)
{
    m_image = image;
    drawingRectChanged();
}

void ImageView::setHighlightedImage(const QImage& image)
{
    m_highlightedImage = image;
    drawingRectChanged();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    drawingRectChanged();
}

void ImageView::setAnimationImages(const QList<QImage>& images)
{
    stopAnimating();
    m_animationImages = images;
}

void ImageView::startAnimating()
{
    if (m_animationImages.isEmpty())
        return;
    if (!m_frameTimer) {
        m_frameTimer = new Timer();
        connect(m_frameTimer, &Timer::fired, this, [this] { advanceFrame(); });
    }
    m_animating = true;
    m_frame = 0;
    m_loops = 0;
    const double duration = m_animationDuration > 0 ? m_animationDuration : m_animationImages.size() / 30.0;
    m_frameTimer->start(duration / m_animationImages.size(), true);
    drawingRectChanged();
}

void ImageView::stopAnimating()
{
    if (m_frameTimer) {
        m_frameTimer->stop();
        m_frameTimer->deleteLater();
        m_frameTimer = nullptr;
    }
    m_animating = false;
    drawingRectChanged();
}

void ImageView::advanceFrame()
{
    if (m_animationImages.isEmpty()) {
        stopAnimating();
        return;
    }
    ++m_frame;
    if (m_frame >= m_animationImages.size()) {
        m_frame = 0;
        ++m_loops;
        if (m_repeatCount > 0 && m_loops >= m_repeatCount) {
            stopAnimating();
            return;
        }
    }
    drawingRectChanged();
}

QSizeF ImageView::sizeThatFits(const QSizeF&) const
{
    if (m_image.isNull())
        return QSizeF(0, 0);
    return imageSizeInPoints(m_image.image);
}

QSizeF ImageView::intrinsicContentSize() const
{
    if (m_image.isNull())
        return QSizeF(-1, -1);
    return imageSizeInPoints(m_image.image);
}

QImage ImageView::shownImage() const
{
    if (m_animating && !m_animationImages.isEmpty())
        return m_animationImages.value(m_frame);
    if (m_highlighted && !m_highlightedImage.isNull())
        return m_highlightedImage;
    return m_image.image;
}

bool ImageView::stretchesOwnImage() const
{
    return !m_animating && !(m_highlighted && !m_highlightedImage.isNull()) && m_image.isResizable();
}

QRectF ImageView::drawingRect(const QRectF& bounds) const
{
    const QImage image = shownImage();
    if (clipsToBounds() || image.isNull() || stretchesOwnImage())
        return bounds;
    return bounds.united(contentRect(bounds, imageSizeInPoints(image), contentMode()));
}

void ImageView::drawRect(QPainter* painter, const QRectF& rect)
{
    const QImage image = shownImage();
    if (image.isNull())
        return;
    if (stretchesOwnImage()) {
        drawImage(painter, rect, m_image);
        return;
    }
    const QRectF target = contentRect(rect, imageSizeInPoints(image), contentMode());
    painter->save();
    if (target.width() > rect.width() + 0.01 || target.height() > rect.height() + 0.01) {
        if (clipsToBounds())
            painter->setClipRect(rect, Qt::IntersectClip);
    }
    const bool ownImage = !m_animating && !(m_highlighted && !m_highlightedImage.isNull());
    if (!ownImage || !drawScaledOnce(painter, target, clipsToBounds() ? rect : QRectF(), image))
        drawImageInBands(painter, target, image, QRectF(0, 0, image.width(), image.height()));
    painter->restore();
}

namespace {

// Whether the raster engine, drawing a picture directly over pixels, draws every row of
// it from the left edge to the right edge of pixels. Qt 6.4.2's smooth scaling steps
// along a row from where the row's drawing starts, and its last pixels take another path
// than the rest, so a row cut on either side (by a clip or the device's edge) may differ
// in its last bit from a copy of the whole piece. Listed in docs/ARCHITECTURE.md ("What
// the code knows of Qt").
bool drawnWhole(QPainter* painter, const QRect& pixels)
{
    const QPaintDevice* device = painter->device();
    const double ratio = device->devType() == QInternal::Image ? 1.0 : device->devicePixelRatio();
    QRegion shown = QRegion(0, 0, qRound(device->width() * ratio), qRound(device->height() * ratio)) & pixels;
    if (painter->hasClipping())
        shown &= painter->deviceTransform().map(painter->clipRegion());
    return std::all_of(shown.begin(), shown.end(), [&](const QRect& r) {
        return r.left() == pixels.left() && r.right() == pixels.right();
    });
}

}  // namespace

// Smooth scaling in the raster engine costs more than the rest of a poster's cell, and
// it was done again at every frame: the piece of a picture a view shows on whole device
// pixels is scaled once for its place and then copied.
bool ImageView::drawScaledOnce(QPainter* painter, const QRectF& target, const QRectF& clip, const QImage& image)
{
    const QTransform device = painter->deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0
        || !painter->testRenderHint(QPainter::SmoothPixmapTransform))
        return false;
    const bool fractional = device.m11() != std::floor(device.m11()) || device.m22() != std::floor(device.m22());
    const Landing landing =
        landOnPixels(device.mapRect(target), clip.isNull() ? QRectF() : device.mapRect(clip), fractional);
    const QRectF& picture = landing.picture;
    const QRectF& shownIn = landing.shownIn;
    const ScaledPiece piece = scaledPiece(image.size(), picture, shownIn);
    if (piece.isNull()) {
        // Unscaled there: the picture itself, pixel for pixel. Through the painter's
        // scale the engine would still sample every pixel as for a stretch.
        if (!picture.isEmpty() && picture.size() == QSizeF(image.size())
            && (shownIn.isNull() || shownIn.contains(picture))) {
            drawOnDevicePixels(painter, picture.toRect(), image);
            return true;
        }
        return false;
    }
    const QRect pixels((picture.topLeft() - piece.picture.topLeft()).toPoint(), piece.pixels);
    const std::pair drawn(image.cacheKey(), piece);
    const bool first = std::exchange(m_drawnAt, drawn) != drawn && !landing.moved;
    if (m_scaled.isNull() || m_scaledFrom != image.cacheKey() || m_scaledPiece != piece) {
        QImage copy = SharedCopies::instance().find(image.cacheKey(), piece);
        if (copy.isNull()) {
            // A first drawing at a place is drawn directly: a start's first frame would
            // otherwise pay for the copies of every picture on it.
            if (first)
                return false;
            copy = scaledAsDrawn(image, piece);
            SharedCopies::instance().insert(image.cacheKey(), piece, copy);
        }
        m_scaled = copy;
        m_scaledFrom = image.cacheKey();
        m_scaledPiece = piece;
    }
    // A copy made before the picture's first drawing at its place stands for it only
    // where it lands on the same pixels.
    if (first && !drawnWhole(painter, pixels))
        return false;
    drawOnDevicePixels(painter, pixels, m_scaled);
    return true;
}

}  // namespace platform

#include "moc_ImageView.cpp"
