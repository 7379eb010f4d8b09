#include "platform/ui/views/Geometry.h"

#include "platform/foundation/Services.h"
#include "platform/ui/views/ImageBands.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <list>

namespace platform {

QSizeF imageSizeInPoints(const QImage& image)
{
    if (image.isNull())
        return QSizeF(0, 0);
    const double scale = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    return QSizeF(image.width() / scale, image.height() / scale);
}

QRectF contentRect(const QRectF& bounds, const QSizeF& size, ContentMode mode)
{
    const double w = size.width();
    const double h = size.height();
    const double bw = bounds.width();
    const double bh = bounds.height();
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        if (w <= 0 || h <= 0)
            return bounds;
        const double sx = bw / w;
        const double sy = bh / h;
        const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const QSizeF drawn(w * s, h * s);
        return QRectF(bounds.x() + (bw - drawn.width()) / 2, bounds.y() + (bh - drawn.height()) / 2,
                      drawn.width(), drawn.height());
    }
    case ContentMode::Center:
        return QRectF(bounds.x() + (bw - w) / 2, bounds.y() + (bh - h) / 2, w, h);
    case ContentMode::Top:
        return QRectF(bounds.x() + (bw - w) / 2, bounds.y(), w, h);
    case ContentMode::Bottom:
        return QRectF(bounds.x() + (bw - w) / 2, bounds.bottom() - h, w, h);
    case ContentMode::Left:
        return QRectF(bounds.x(), bounds.y() + (bh - h) / 2, w, h);
    case ContentMode::Right:
        return QRectF(bounds.right() - w, bounds.y() + (bh - h) / 2, w, h);
    case ContentMode::TopLeft:
        return QRectF(bounds.x(), bounds.y(), w, h);
    case ContentMode::TopRight:
        return QRectF(bounds.right() - w, bounds.y(), w, h);
    case ContentMode::BottomLeft:
        return QRectF(bounds.x(), bounds.bottom() - h, w, h);
    case ContentMode::BottomRight:
        return QRectF(bounds.right() - w, bounds.bottom() - h, w, h);
    }
    return bounds;
}

namespace {

// Fills target with the source part of image, tiling or stretching; snapped, the tiles
// are whole units.
void fillPart(QPainter* painter, const QRectF& target, const QImage& image, const QRectF& sourcePixels,
              ImageResizingMode mode, double pixelsPerUnitX, double pixelsPerUnitY, bool snap)
{
    if (target.width() <= 0 || target.height() <= 0 || sourcePixels.width() <= 0 || sourcePixels.height() <= 0)
        return;
    if (mode == ImageResizingMode::Stretch) {
        painter->drawImage(target, image, sourcePixels);
        return;
    }
    double tileW = sourcePixels.width() / pixelsPerUnitX;
    double tileH = sourcePixels.height() / pixelsPerUnitY;
    if (snap) {
        tileW = std::max(1.0, std::round(tileW));
        tileH = std::max(1.0, std::round(tileH));
    }
    painter->save();
    painter->setClipRect(target, Qt::IntersectClip);
    for (double y = target.top(); y < target.bottom() - 1e-9; y += tileH) {
        for (double x = target.left(); x < target.right() - 1e-9; x += tileW)
            painter->drawImage(QRectF(x, y, tileW, tileH), image, sourcePixels);
    }
    painter->restore();
}

// The nine parts of a stretchable picture over dst: the corners keep their size, the
// edges and the middle tile or stretch. sx and sy are dst's units per point.
void drawParts(QPainter* painter, const QRectF& dst, const QImage& image, const EdgeInsets& caps,
               ImageResizingMode mode, double sx, double sy, bool snap)
{
    const double s = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const double iw = image.width();
    const double ih = image.height();
    // Caps in pixels of the image and in units of dst.
    const double l = caps.left * s, r = caps.right * s, t = caps.top * s, b = caps.bottom * s;
    const double xs[4] = {0, l, iw - r, iw};
    const double ys[4] = {0, t, ih - b, ih};
    const auto edge = [snap](double v) { return snap ? std::round(v) : v; };
    const double tl = std::min(edge(caps.left * sx), dst.width());
    const double tr = std::min(edge(caps.right * sx), dst.width() - tl);
    const double tt = std::min(edge(caps.top * sy), dst.height());
    const double tb = std::min(edge(caps.bottom * sy), dst.height() - tt);
    const double xd[4] = {dst.left(), dst.left() + tl, dst.right() - tr, dst.right()};
    const double yd[4] = {dst.top(), dst.top() + tt, dst.bottom() - tb, dst.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF src(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]);
            const QRectF part(xd[col], yd[row], xd[col + 1] - xd[col], yd[row + 1] - yd[row]);
            const bool corner = row != 1 && col != 1;
            fillPart(painter, part, image, src, corner ? ImageResizingMode::Stretch : mode, s / sx, s / sy, snap);
        }
    }
}

// A stretchable picture put together at a size is the same at every frame (a button's
// background scrolled by), and putting it together cost more than drawing it: the last
// few are kept, by picture and size, most recently used first. A service; main thread.
class ComposedPictures {
public:
    struct Key {
        qint64 image;
        double ratio;
        EdgeInsets caps;
        ImageResizingMode mode;
        QSize pixels;
        QSizeF target;
        bool smooth;
        bool operator==(const Key&) const = default;
    };
    static ComposedPictures& instance() { return Services::get<ComposedPictures>(); }
    QImage find(const Key& key)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->key == key) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return it->picture;
            }
        }
        return {};
    }
    void insert(const Key& key, const QImage& picture)
    {
        ++m_made;
        m_entries.push_front({key, picture});
        m_bytes += picture.sizeInBytes();
        while (m_bytes > kMaxBytes && !m_entries.empty()) {
            m_bytes -= m_entries.back().picture.sizeInBytes();
            m_entries.pop_back();
        }
    }
    [[nodiscard]] qint64 made() const { return m_made; }

private:
    static constexpr qint64 kMaxBytes = 4LL * 1024 * 1024;
    struct Entry {
        Key key;
        QImage picture;
    };
    std::list<Entry> m_entries;
    qint64 m_bytes = 0;
    qint64 m_made = 0;
};

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

qint64 stretchablePicturesComposed()
{
    return ComposedPictures::instance().made();
}

void drawImage(QPainter* painter, const QRectF& target, const QImage& image, const EdgeInsets& caps,
               ImageResizingMode mode)
{
    if (image.isNull() || target.isEmpty())
        return;
    if (caps.isZero()) {
        painter->drawImage(target, image, QRectF(0, 0, image.width(), image.height()));
        return;
    }
    const QTransform device = painter->deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0) {
        drawParts(painter, target, image, caps, mode, 1, 1, false);
        return;
    }
    // Parts drawn one by one over the device meet at fractions of a pixel where the scale
    // is not whole, and each blends its edge with what lies below: a seam. They are put
    // together on whole pixels first and drawn as one picture, whose edges lie on whole
    // device pixels too, so that two pictures that meet neither overlap nor part.
    const QRectF onDevice = device.mapRect(target);
    const QRect pixels(QPoint(qRound(onDevice.left()), qRound(onDevice.top())),
                       QPoint(qRound(onDevice.right()) - 1, qRound(onDevice.bottom()) - 1));
    if (pixels.isEmpty())
        return;
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    const bool kept = onMainThread();
    const ComposedPictures::Key key{
        image.cacheKey(), image.devicePixelRatio(), caps, mode, pixels.size(), target.size(), smooth};
    QImage whole = kept ? ComposedPictures::instance().find(key) : QImage();
    if (whole.isNull()) {
        whole = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QPainter composer(&whole);
        composer.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        drawParts(&composer, QRectF(whole.rect()), image, caps, mode, pixels.width() / target.width(),
                  pixels.height() / target.height(), true);
        composer.end();
        if (kept)
            ComposedPictures::instance().insert(key, whole);
    }
    drawOnDevicePixels(painter, pixels, whole);
}

void drawImage(QPainter* painter, const QRectF& target, const ResizableImage& image)
{
    drawImage(painter, target, image.image, image.capInsets, image.mode);
}

}  // namespace platform
