#include "platform/ui/views/ViewOcclusion.h"

#include "platform/foundation/Services.h"
#include "platform/ui/Window.h"
#include "platform/ui/views/ImageBands.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/View.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <utility>

namespace platform {

namespace {

// The views the snapshot being taken leaves out: set for the length of one snapshot and
// empty again after it, so no launch sees another's.
QSet<const View*>& covered()
{
    static QSet<const View*> views;
    return views;
}

// Device pixels: a coordinate this close to a whole one is taken as it (Qt 6.4.2's
// raster engine cannot tell them apart in its fixed point; listed in
// docs/ARCHITECTURE.md, "What the code knows of Qt").
constexpr double kWhole = 1e-6;

QRect innerPixels(const QRectF& r)
{
    return QRect(QPoint(int(std::ceil(r.left() - kWhole)), int(std::ceil(r.top() - kWhole))),
                 QPoint(int(std::floor(r.right() + kWhole)) - 1, int(std::floor(r.bottom() + kWhole)) - 1));
}

QRect outerPixels(const QRectF& r)
{
    return QRect(QPoint(int(std::floor(r.left() + kWhole)), int(std::floor(r.top() + kWhole))),
                 QPoint(int(std::ceil(r.right() - kWhole)) - 1, int(std::ceil(r.bottom() - kWhole)) - 1));
}

// What everyPixelOpaque found of the pictures of the launch, by their cache keys.
struct OpaqueScans {
    QHash<qint64, bool> byKey;
};

// everyPixelOpaque, scanned once for each picture: those from the network mostly have
// no alpha channel at all, blurred copies none or one that is opaque everywhere.
bool opaqueEverywhere(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    QHash<qint64, bool>& scanned = Services::get<OpaqueScans>().byKey;
    if (const auto found = scanned.constFind(image.cacheKey()); found != scanned.cend())
        return *found;
    const bool opaque = everyPixelOpaque(image);
    if (scanned.size() >= 256)
        scanned.clear();
    scanned.insert(image.cacheKey(), opaque);
    return opaque;
}

// Where an image view's own drawing lays a picture without see-through pixels (in
// bounds coordinates): however it is drawn (scaled directly, or a copy on the nearest
// whole pixels), every pixel wholly inside it is the picture's. Only views drawn by
// ImageView's own drawing (no class of their own that may draw otherwise).
QRectF opaquePicture(const View* view)
{
    const auto* imageView = qobject_cast<const ImageView*>(view);
    if (!imageView || imageView->metaObject() != &ImageView::staticMetaObject)
        return {};
    QImage image;
    if (const int frame = imageView->currentAnimationFrame(); frame >= 0)
        image = imageView->animationImages().value(frame);
    else if (imageView->isHighlighted() && !imageView->highlightedImage().isNull())
        image = imageView->highlightedImage();
    else if (!imageView->resizableImage().isResizable())
        image = imageView->image();
    if (image.isNull() || !opaqueEverywhere(image))
        return {};
    return contentRect(view->presentation().bounds, imageSizeInPoints(image), view->contentMode());
}

// The part of its bounds a view paints opaquely, every whole pixel of it: its picture,
// or with its background, when that counts and is opaque, all of it.
QRectF opaquePart(const View* view, bool withBackground)
{
    if (view->masksToEllipse() || (view->cornerRadius() > 0 && view->clipsToBounds()))
        return {};
    const View::Presentation p = view->presentation();
    if (withBackground && view->cornerRadius() <= 0 && p.backgroundColor.isValid() && p.backgroundColor.alpha() == 255)
        return p.bounds;
    return opaquePicture(view).intersected(p.bounds);
}

struct Walk {
    QRect pixels;              // the area's device pixels
    QTransform toDevice;       // from the scene
    QList<const View*> order;  // views in the scene's painting order
    qsizetype cover = -1;      // index in order of the topmost full cover
    bool sound = true;         // false: a case the walk does not model; cover nothing
};

// clipsOk: every clipping ancestor keeps the whole area.
void walk(const View* view, bool clipsOk, Walk& w)
{
    if (!w.sound)
        return;
    if (view->graphicsEffect() || view->cacheMode() != QGraphicsItem::NoCache ||
        (view->flags() & (QGraphicsItem::ItemStacksBehindParent | QGraphicsItem::ItemNegativeZStacksBehindParent))) {
        w.sound = false;
        return;
    }
    const QList<View*>& subviews = view->subviews();
    if (view->childItems().size() != subviews.size()) {
        w.sound = false;
        return;
    }
    if (!view->isVisible())
        return;
    w.order.append(view);
    const QTransform toDevice = view->sceneTransform() * w.toDevice;
    const bool upright = toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
    if (clipsOk && upright && view->effectiveOpacity() >= 1.0
        && innerPixels(toDevice.mapRect(opaquePart(view, true))).contains(w.pixels))
        w.cover = w.order.size() - 1;
    if (view->flags() & QGraphicsItem::ItemClipsChildrenToShape)
        clipsOk = clipsOk && upright && view->cornerRadius() <= 0 && !view->masksToEllipse()
                  && innerPixels(toDevice.mapRect(view->boundingRect())).contains(w.pixels);
    // The scene stacks siblings by their stacking value; the subviews keep theirs rising.
    for (qsizetype i = 0; i < subviews.size(); ++i) {
        if (i > 0 && !(subviews[i - 1]->zValue() < subviews[i]->zValue())) {
            w.sound = false;
            return;
        }
        walk(subviews[i], clipsOk, w);
    }
}

class WindowGraphicsView final : public QGraphicsView {
public:
    WindowGraphicsView(QGraphicsScene* scene, Window* window) : QGraphicsView(scene), m_window(window) {}

protected:
    bool event(QEvent* event) override
    {
        // A frame may come between a change and the work it left waiting in the event
        // loop. Views are placed first, as for a snapshot; then the scene tells this view
        // where the views it changed were drawn: painted before that, it forgets those
        // places, and what was drawn there stays on screen.
        if (event->type() == QEvent::UpdateRequest && m_window) {
            m_window->layoutAll();
            QCoreApplication::sendPostedEvents(scene(), QEvent::MetaCall);
        }
        return QGraphicsView::event(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        const QRectF area = viewportTransform().inverted().mapRect(QRectF(event->region().boundingRect()));
        const double ratio = devicePixelRatioF();
        const ViewOcclusion occlusion(scene(), m_window, area,
                                      viewportTransform() * QTransform::fromScale(ratio, ratio));
        m_covered = occlusion.coversArea();
        QGraphicsView::paintEvent(event);
        m_covered = false;
    }
    void drawBackground(QPainter* painter, const QRectF& rect) override
    {
        if (!m_covered)
            QGraphicsView::drawBackground(painter, rect);
    }

private:
    QPointer<Window> m_window;
    bool m_covered = false;
};

qsizetype countItems(const View* view)
{
    qsizetype n = 1;
    for (const View* child : view->subviews())
        n += countItems(child);
    return n;
}

}  // namespace

ViewOcclusion::ViewOcclusion(QGraphicsScene* scene, View* root, const QRectF& area, const QTransform& toDevice)
    : m_outer(std::exchange(covered(), {}))
{
    if (!scene || !root || root->scene() != scene || area.isEmpty() || toDevice.type() > QTransform::TxScale)
        return;
    Walk w;
    w.pixels = outerPixels(toDevice.mapRect(area));
    w.toDevice = toDevice;
    walk(root, true, w);
    // Any item that is not one of root's views paints where the walk cannot see it.
    if (!w.sound || w.cover < 0 || scene->items().size() != countItems(root))
        return;
    QSet<const View*>& set = covered();
    for (qsizetype i = 0; i < w.cover; ++i)
        set.insert(w.order[i]);
    m_covers = true;
}

ViewOcclusion::~ViewOcclusion()
{
    covered() = std::move(m_outer);
}

bool ViewOcclusion::coveredInSnapshot(const View* view)
{
    const QSet<const View*>& set = covered();
    return !set.isEmpty() && set.contains(view);
}

namespace {

// Whether view (drawn to the device through toDevice, inside clip) or a subview drawn
// over it paints every one of pixels opaquely. Only subviews whose bounds hold all of
// them are looked into, a few levels deep.
bool coveredFrom(const View* view, bool withBackground, const QTransform& toDevice, const QRect& clip,
                 const QRect& pixels, int depth)
{
    if (const QRectF own = opaquePart(view, withBackground);
        !own.isEmpty() && (innerPixels(toDevice.mapRect(own)) & clip).contains(pixels))
        return true;
    if (depth == 0)
        return false;
    QRect inside = clip;
    if (view->flags() & QGraphicsItem::ItemClipsChildrenToShape) {
        if (view->cornerRadius() > 0 || view->masksToEllipse())
            return false;
        inside &= innerPixels(toDevice.mapRect(view->boundingRect()));
    }
    for (const View* child : view->subviews()) {
        // Drawn after view, at full strength, straight onto the same device.
        if (!child->isVisible() || child->opacity() < 1.0 || child->graphicsEffect()
            || child->cacheMode() != QGraphicsItem::NoCache
            || (child->flags()
                & (QGraphicsItem::ItemStacksBehindParent | QGraphicsItem::ItemNegativeZStacksBehindParent
                   | QGraphicsItem::ItemClipsToShape)))
            continue;
        const QTransform toParent = child->itemTransform(view);
        if (toParent.type() > QTransform::TxScale)
            continue;
        const QTransform childToDevice = toParent * toDevice;
        if (!outerPixels(childToDevice.mapRect(child->boundingRect())).contains(pixels))
            continue;
        if (coveredFrom(child, true, childToDevice, inside, pixels, depth - 1))
            return true;
    }
    return false;
}

}  // namespace

bool ViewOcclusion::backgroundHidden(const View* view, const QPainter* painter, const QRectF& rect)
{
    const QTransform device = painter->deviceTransform();
    if (painter->opacity() < 1.0 || device.type() > QTransform::TxScale || view->graphicsEffect()
        || view->cacheMode() != QGraphicsItem::NoCache)
        return false;
    const QRect pixels = outerPixels(device.mapRect(rect));
    if (pixels.isEmpty())
        return false;
    // The view's own background is what would be left out: it does not count.
    constexpr int kLevels = 4;
    const QRect everywhere(QPoint(-(1 << 28), -(1 << 28)), QPoint(1 << 28, 1 << 28));
    return coveredFrom(view, false, device, everywhere, pixels, kLevels);
}

QGraphicsView* makeOccludingGraphicsView(Window* window)
{
    return new WindowGraphicsView(window->scene(), window);
}

}  // namespace platform
