#include "platform/ui/views/View.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/gestures/GestureRecognizer.h"
#include "platform/ui/views/AnimationEngine.h"
#include "platform/ui/views/FillBands.h"
#include "platform/ui/views/LayerAnimation.h"
#include "platform/ui/views/ViewOcclusion.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

QColor mix(const QColor& a, const QColor& b, double t)
{
    const QColor from = a.isValid() ? a : QColor(b.red(), b.green(), b.blue(), 0);
    const QColor to = b.isValid() ? b : QColor(from.red(), from.green(), from.blue(), 0);
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

QTransform mixTransform(const QTransform& a, const QTransform& b, double t)
{
    return QTransform(a.m11() + (b.m11() - a.m11()) * t, a.m12() + (b.m12() - a.m12()) * t,
                      a.m21() + (b.m21() - a.m21()) * t, a.m22() + (b.m22() - a.m22()) * t,
                      a.dx() + (b.dx() - a.dx()) * t, a.dy() + (b.dy() - a.dy()) * t);
}

QRectF mixRect(const QRectF& a, const QRectF& b, double t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                  a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
}

bool g_layoutFlushPending = false;

// Records an animatable change; the closure is built only when an animation block
// takes it, since most changes are not animated.
// Views mostly leave from the top or the bottom of their siblings: look there first.
void takeSubview(QList<View*>& subviews, View* view)
{
    if (subviews.isEmpty())
        return;
    if (subviews.constLast() == view)
        subviews.removeLast();
    else if (subviews.constFirst() == view)
        subviews.removeFirst();
    else
        subviews.removeOne(view);
}

template <class Apply>
bool track(View* view, const QString& property, Apply&& apply)
{
    AnimationEngine& engine = AnimationEngine::instance();
    if (!engine.isRecording()) {
        engine.interrupt(view, property);
        return false;
    }
    return engine.addTrack(view, property, std::forward<Apply>(apply));
}

}  // namespace

View::View(const QRectF& frame, View* superview)
{
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
    setAcceptedMouseButtons(Qt::NoButton);
    m_center = frame.center();
    m_bounds = QRectF(QPointF(0, 0), frame.size());
    m_pres.center = m_center;
    m_pres.bounds = m_bounds;
    m_pres.alpha = 1;
    applyPresentationGeometry(m_center, m_bounds, m_transform);
    if (superview)
        superview->addSubview(this);
}

View::~View()
{
    AnimationEngine::instance().interruptAll(this);
    dropFirstResponder();
    while (!m_subviews.isEmpty()) {
        View* child = m_subviews.takeLast();
        delete child;
    }
    if (View* parent = superview())
        takeSubview(parent->m_subviews, this);
}

QString View::className() const
{
    return QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1);
}

// --- Geometry ---

QTransform View::modelToSuperview() const
{
    const QPointF bc = m_bounds.center();
    return QTransform::fromTranslate(-bc.x(), -bc.y()) * m_transform * QTransform::fromTranslate(m_center.x(), m_center.y());
}

QTransform View::presentationToSuperview() const
{
    const QPointF bc = m_pres.bounds.center();
    return QTransform::fromTranslate(-bc.x(), -bc.y()) * m_pres.transform
           * QTransform::fromTranslate(m_pres.center.x(), m_pres.center.y());
}

QTransform View::modelToWindow() const
{
    QTransform t;
    for (const View* v = this; v; v = v->superview()) {
        if (qobject_cast<const Window*>(v))
            break;
        t = t * v->modelToSuperview();
    }
    return t;
}

QRectF View::frame() const
{
    if (m_transform.isIdentity())
        return QRectF(m_center.x() - m_bounds.width() / 2, m_center.y() - m_bounds.height() / 2, m_bounds.width(),
                      m_bounds.height());
    return modelToSuperview().mapRect(m_bounds);
}

void View::setFrame(const QRectF& frame)
{
    const QSizeF oldSize = m_bounds.size();
    const QPointF oldCenter = m_center;
    m_center = frame.center();
    m_bounds.setSize(QSizeF(std::max(0.0, frame.width()), std::max(0.0, frame.height())));
    if (oldSize == m_bounds.size() && oldCenter == m_center)
        return;
    const Presentation from = m_pres;
    const QPointF toCenter = m_center;
    const QRectF toBounds = m_bounds;
    if (!track(this, QStringLiteral("frame"), [this, from, toCenter, toBounds](double t) {
            m_pres.center = from.center + (toCenter - from.center) * t;
            m_pres.bounds = mixRect(from.bounds, toBounds, t);
            refreshPresentation();
        })) {
        AnimationEngine::instance().interrupt(this, QStringLiteral("center"));
        AnimationEngine::instance().interrupt(this, QStringLiteral("bounds"));
        m_pres.center = m_center;
        m_pres.bounds = m_bounds;
        refreshPresentation();
    }
    if (oldSize != m_bounds.size()) {
        resizeSubviews(oldSize);
        setNeedsLayout();
    }
    emit frameChanged();
}

void View::setBounds(const QRectF& bounds)
{
    const QRectF old = m_bounds;
    m_bounds = QRectF(bounds.topLeft(), QSizeF(std::max(0.0, bounds.width()), std::max(0.0, bounds.height())));
    if (old == m_bounds)
        return;
    const QRectF from = m_pres.bounds;
    const QRectF to = m_bounds;
    if (!track(this, QStringLiteral("bounds"), [this, from, to](double t) {
            m_pres.bounds = mixRect(from, to, t);
            refreshPresentation();
        })) {
        m_pres.bounds = m_bounds;
        refreshPresentation();
    }
    if (old.size() != m_bounds.size()) {
        resizeSubviews(old.size());
        setNeedsLayout();
        emit frameChanged();
    }
}

void View::setCenter(const QPointF& center)
{
    if (center == m_center)
        return;
    m_center = center;
    const QPointF from = m_pres.center;
    if (!track(this, QStringLiteral("center"), [this, from, center](double t) {
            m_pres.center = from + (center - from) * t;
            refreshPresentation();
        })) {
        m_pres.center = m_center;
        refreshPresentation();
    }
    emit frameChanged();
}

void View::setTransform(const QTransform& transform)
{
    m_transform = transform;
    const QTransform from = m_pres.transform;
    if (!track(this, QStringLiteral("transform"), [this, from, transform](double t) {
            m_pres.transform = mixTransform(from, transform, t);
            refreshPresentation();
        })) {
        m_pres.transform = m_transform;
        refreshPresentation();
    }
}

void View::applyGeometry()
{
    m_pres.center = m_center;
    m_pres.bounds = m_bounds;
    m_pres.transform = m_transform;
    refreshPresentation();
}

void View::applyPresentationGeometry(const QPointF& center, const QRectF& bounds, const QTransform& transform)
{
    setItemRect(drawingRect(bounds));
    const QPointF bc = bounds.center();
    setPos(center);
    QGraphicsItem::setTransform(QTransform::fromTranslate(-bc.x(), -bc.y()) * transform);
}

void View::setItemRect(const QRectF& rect)
{
    if (rect == m_itemRect)
        return;
    prepareGeometryChange();
    m_itemRect = rect;
}

void View::drawingRectChanged()
{
    setItemRect(drawingRect(m_pres.bounds));
    update();
}

void View::refreshPresentation()
{
    QPointF center = m_pres.center;
    QTransform transform = m_pres.transform;
    double alpha = m_pres.alpha;
    for (auto it = m_layerOverrides.constBegin(); it != m_layerOverrides.constEnd(); ++it) {
        QString key = it.key();
        const bool additive = key.endsWith(QLatin1Char('+'));
        if (additive)
            key.chop(1);
        const QVariant& v = it.value();
        if (key == QLatin1String("opacity"))
            alpha = additive ? alpha + v.toDouble() : v.toDouble();
        else if (key == QLatin1String("transform.rotation.z") || key == QLatin1String("transform.rotation"))
            transform = QTransform().rotateRadians(v.toDouble()) * transform;
        else if (key == QLatin1String("transform.scale"))
            transform = QTransform::fromScale(v.toDouble(), v.toDouble()) * transform;
        else if (key == QLatin1String("position"))
            center = additive ? center + v.toPointF() : v.toPointF();
        else if (key == QLatin1String("position.x"))
            center.setX(additive ? center.x() + v.toDouble() : v.toDouble());
        else if (key == QLatin1String("position.y"))
            center.setY(additive ? center.y() + v.toDouble() : v.toDouble());
    }
    applyPresentationGeometry(center, m_pres.bounds, transform);
    setOpacity(std::clamp(alpha, 0.0, 1.0));
    update();
}

void View::setLayerOverride(const QString& keyPath, const QVariant& value)
{
    if (!value.isValid()) {
        m_layerOverrides.remove(keyPath);
        m_layerOverrides.remove(keyPath + QLatin1Char('+'));
    } else {
        m_layerOverrides.insert(keyPath, value);
    }
    refreshPresentation();
}

QVariant View::layerBaseValue(const QString& keyPath) const
{
    if (keyPath == QLatin1String("opacity"))
        return m_pres.alpha;
    if (keyPath == QLatin1String("transform.scale"))
        return 1.0;
    if (keyPath == QLatin1String("position"))
        return m_pres.center;
    if (keyPath == QLatin1String("position.x"))
        return m_pres.center.x();
    if (keyPath == QLatin1String("position.y"))
        return m_pres.center.y();
    return 0.0;
}

View::Presentation View::presentation() const
{
    return m_pres;
}

void View::resizeSubviews(const QSizeF& oldSize)
{
    if (!m_autoresizesSubviews)
        return;
    const double dw = m_bounds.width() - oldSize.width();
    const double dh = m_bounds.height() - oldSize.height();
    for (View* child : m_subviews) {
        const unsigned mask = child->m_autoresizingMask;
        if (mask == AutoresizingNone)
            continue;
        QRectF f = child->frame();
        auto distribute = [](double delta, bool flexA, bool flexSize, bool flexB, double a, double size, double b,
                             double& outA, double& outSize) {
            const int flexible = int(flexA) + int(flexSize) + int(flexB);
            outA = a;
            outSize = size;
            if (flexible == 0)
                return;
            double total = (flexA ? a : 0) + (flexSize ? size : 0) + (flexB ? b : 0);
            if (total <= 0) {
                // Nothing to weigh by: share the change equally.
                const double share = delta / flexible;
                if (flexA)
                    outA += share;
                if (flexSize)
                    outSize += share;
                return;
            }
            if (flexA)
                outA += delta * a / total;
            if (flexSize)
                outSize += delta * size / total;
        };
        double x, w, y, h;
        const double right = oldSize.width() - f.right();
        const double bottom = oldSize.height() - f.bottom();
        distribute(dw, mask & AutoresizingFlexibleLeftMargin, mask & AutoresizingFlexibleWidth,
                   mask & AutoresizingFlexibleRightMargin, f.left(), f.width(), right, x, w);
        distribute(dh, mask & AutoresizingFlexibleTopMargin, mask & AutoresizingFlexibleHeight,
                   mask & AutoresizingFlexibleBottomMargin, f.top(), f.height(), bottom, y, h);
        child->setFrame(QRectF(x, y, std::max(0.0, w), std::max(0.0, h)));
    }
}

// --- Appearance ---

void View::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha && m_pres.alpha == alpha)
        return;
    m_alpha = alpha;
    const double from = m_pres.alpha;
    if (!track(this, QStringLiteral("alpha"), [this, from, alpha](double t) {
            m_pres.alpha = from + (alpha - from) * t;
            refreshPresentation();
        })) {
        m_pres.alpha = m_alpha;
        refreshPresentation();
    }
}

void View::setHidden(bool hidden)
{
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    setVisible(!hidden);
    if (hidden && Responder::firstResponder()) {
        if (auto* v = dynamic_cast<View*>(Responder::firstResponder()); v && (v == this || v->isDescendantOfView(this)))
            v->resignFirstResponder();
    }
}

void View::setClipsToBounds(bool clips)
{
    m_clipsToBounds = clips;
    setFlag(QGraphicsItem::ItemClipsChildrenToShape, clips || m_ellipseMask);
    drawingRectChanged();
}

void View::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    const QColor from = m_pres.backgroundColor;
    if (!track(this, QStringLiteral("backgroundColor"), [this, from, color](double t) {
            m_pres.backgroundColor = t >= 1.0 ? color : mix(from, color, t);
            update();
        })) {
        m_pres.backgroundColor = color;
        update();
    }
}

void View::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    drawingRectChanged();
}

QColor View::tintColor() const
{
    for (const View* v = this; v; v = v->superview())
        if (v->m_tintColor.isValid())
            return v->m_tintColor;
    return QColor(0, 122, 255);
}

void View::setTintColor(const QColor& color)
{
    m_tintColor = color;
    update();
}

void View::setCornerRadius(double radius)
{
    prepareGeometryChange();
    m_cornerRadius = std::max(0.0, radius);
    update();
}

void View::setBorderWidth(double width)
{
    m_borderWidth = std::max(0.0, width);
    update();
}

void View::setBorderColor(const QColor& color)
{
    m_borderColor = color;
    update();
}

void View::setMasksToEllipse(bool on)
{
    prepareGeometryChange();
    m_ellipseMask = on;
    setFlag(QGraphicsItem::ItemClipsChildrenToShape, m_clipsToBounds || on);
    update();
}

// --- Hierarchy ---

View* View::superview() const
{
    return dynamic_cast<View*>(parentItem());
}

Window* View::window() const
{
    const View* v = this;
    while (v) {
        if (auto* w = qobject_cast<const Window*>(v))
            return const_cast<Window*>(w);
        v = v->superview();
    }
    return nullptr;
}

void View::renumberStacking()
{
    for (int i = 0; i < m_subviews.size(); ++i)
        m_subviews[i]->setZValue(i);
}

void View::restackAt(int index)
{
    // Stacking values leave gaps, so that a view placed among many siblings moves
    // only itself; the siblings are renumbered only once a gap is used up.
    const int count = int(m_subviews.size());
    View* view = m_subviews[index];
    if (count == 1) {
        view->setZValue(0);
        return;
    }
    if (index == count - 1) {
        view->setZValue(m_subviews[index - 1]->zValue() + 1);
        return;
    }
    if (index == 0) {
        view->setZValue(m_subviews[1]->zValue() - 1);
        return;
    }
    const double below = m_subviews[index - 1]->zValue();
    const double above = m_subviews[index + 1]->zValue();
    const double middle = below + (above - below) / 2;
    if (middle > below && middle < above)
        view->setZValue(middle);
    else
        renumberStacking();
}

void View::attachSubview(View* view, int index)
{
    if (!view || view == this || isDescendantOfView(view))
        return;
    View* oldSuper = view->superview();
    if (oldSuper == this) {
        m_subviews.removeOne(view);
        const int at = std::clamp(index, 0, int(m_subviews.size()));
        m_subviews.insert(at, view);
        restackAt(at);
        setNeedsLayout();
        return;
    }
    Window* oldWindow = view->window();
    Window* newWindow = window();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->notifyWindowChange(oldWindow, newWindow);
    if (oldSuper) {
        oldSuper->willRemoveSubview(view);
        takeSubview(oldSuper->m_subviews, view);
    }
    const int at = std::clamp(index, 0, int(m_subviews.size()));
    m_subviews.insert(at, view);
    view->setParentItem(this);
    restackAt(at);
    if (oldWindow != newWindow) {
        std::function<void(View*)> did = [&did](View* v) {
            v->didMoveToWindow();
            if (v->m_viewController)
                v->m_viewController->viewDidMoveToWindow(v->window() != nullptr);
            for (View* c : QList<View*>(v->m_subviews))
                did(c);
        };
        did(view);
    }
    view->didMoveToSuperview();
    didAddSubview(view);
    view->setNeedsLayout();
    setNeedsLayout();
}

void View::notifyWindowChange(Window* oldWindow, Window* newWindow)
{
    Q_UNUSED(oldWindow);
    willMoveToWindow(newWindow);
    for (View* c : QList<View*>(m_subviews))
        c->notifyWindowChange(oldWindow, newWindow);
}

void View::addSubview(View* view)
{
    if (view && view->superview() == this) {
        // Added again: to the front, and told as any addition.
        bringSubviewToFront(view);
        didAddSubview(view);
        return;
    }
    attachSubview(view, int(m_subviews.size()));
}

void View::insertSubview(View* view, int index)
{
    attachSubview(view, index);
}

void View::insertSubviewAbove(View* view, View* sibling)
{
    const int i = m_subviews.indexOf(sibling);
    if (view && view->superview() == this && m_subviews.indexOf(view) < i)
        attachSubview(view, i);
    else
        attachSubview(view, i < 0 ? int(m_subviews.size()) : i + 1);
}

void View::insertSubviewBelow(View* view, View* sibling)
{
    const int i = m_subviews.indexOf(sibling);
    if (view && view->superview() == this && m_subviews.indexOf(view) < i)
        attachSubview(view, i - 1);
    else
        attachSubview(view, i < 0 ? 0 : i);
}

void View::removeFromSuperview()
{
    View* parent = superview();
    if (!parent) {
        if (scene() && !qobject_cast<Window*>(this))
            scene()->removeItem(this);
        return;
    }
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow)
        notifyWindowChange(oldWindow, nullptr);
    parent->willRemoveSubview(this);
    if (auto* responder = Responder::firstResponder()) {
        if (auto* v = dynamic_cast<View*>(responder); v && (v == this || v->isDescendantOfView(this)))
            v->resignFirstResponder();
    }
    takeSubview(parent->m_subviews, this);
    setParentItem(nullptr);
    if (scene())
        scene()->removeItem(this);
    parent->setNeedsLayout();
    if (oldWindow) {
        std::function<void(View*)> did = [&did](View* v) {
            v->didMoveToWindow();
            if (v->m_viewController)
                v->m_viewController->viewDidMoveToWindow(false);
            for (View* c : QList<View*>(v->m_subviews))
                did(c);
        };
        did(this);
    }
    didMoveToSuperview();
}

void View::removeAllSubviews()
{
    for (View* v : QList<View*>(m_subviews)) {
        v->removeFromSuperview();
        if (!v->parent())
            delete v;
    }
}

void View::bringSubviewToFront(View* view)
{
    if (!view || m_subviews.isEmpty() || m_subviews.constLast() == view || !m_subviews.removeOne(view))
        return;
    m_subviews.append(view);
    restackAt(int(m_subviews.size()) - 1);
}

void View::sendSubviewToBack(View* view)
{
    if (!view || m_subviews.isEmpty() || m_subviews.constFirst() == view || !m_subviews.removeOne(view))
        return;
    m_subviews.prepend(view);
    restackAt(0);
}

void View::exchangeSubviews(int index1, int index2)
{
    if (index1 < 0 || index2 < 0 || index1 >= m_subviews.size() || index2 >= m_subviews.size())
        return;
    if (index1 == index2)
        return;
    m_subviews.swapItemsAt(index1, index2);
    View* a = m_subviews[index1];
    View* b = m_subviews[index2];
    const double z = a->zValue();
    a->setZValue(b->zValue());
    b->setZValue(z);
}

bool View::isDescendantOfView(const View* view) const
{
    for (const View* v = this; v; v = v->superview())
        if (v == view)
            return true;
    return false;
}

View* View::viewWithTag(int tag) const
{
    if (m_tag == tag)
        return const_cast<View*>(this);
    for (View* child : m_subviews)
        if (View* found = child->viewWithTag(tag))
            return found;
    return nullptr;
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}

QVariant View::itemChange(GraphicsItemChange change, const QVariant& value)
{
    return QGraphicsObject::itemChange(change, value);
}

// --- Layout and drawing ---

void View::scheduleLayoutFlush()
{
    if (g_layoutFlushPending)
        return;
    g_layoutFlushPending = true;
    Dispatch::mainAsync(nullptr, [] {
        g_layoutFlushPending = false;
        for (Window* w : Window::windows())
            w->layoutAll();
    });
}

void View::markSubtreeForLayout()
{
    // Every ancestor of a marked view is marked, so the walk stops at the first one.
    for (View* v = superview(); v && !v->m_subtreeNeedsLayout; v = v->superview())
        v->m_subtreeNeedsLayout = true;
}

void View::setNeedsLayout()
{
    m_needsLayout = true;
    markSubtreeForLayout();
    scheduleLayoutFlush();
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        m_needsLayout = false;
        ViewController* vc = m_viewController;
        if (vc)
            vc->viewWillLayoutSubviews();
        layoutSubviews();
        if (vc && m_viewController == vc)
            vc->viewDidLayoutSubviews();
    }
    // A child's layout may mark a sibling: a few more rounds take those in this pass
    // too; anything marked later waits for the next pass.
    for (int round = 0; round < 4 && m_subtreeNeedsLayout; ++round) {
        m_subtreeNeedsLayout = false;
        QVarLengthArray<QPointer<View>, 16> marked;
        for (View* child : std::as_const(m_subviews))
            if (child->m_needsLayout || child->m_subtreeNeedsLayout)
                marked.append(child);
        for (const QPointer<View>& child : marked)
            if (child && child->superview() == this)
                child->layoutIfNeeded();
    }
}

void View::layoutSubviews() {}

void View::drawRect(QPainter*, const QRectF&) {}

void View::setNeedsDisplay()
{
    update();
}

QSizeF View::sizeThatFits(const QSizeF&) const
{
    return m_bounds.size();
}

void View::sizeToFit()
{
    const QSizeF size = sizeThatFits(m_bounds.size());
    const QRectF f = frame();
    setFrame(QRectF(f.topLeft(), size));
}

QRectF View::boundingRect() const
{
    return m_itemRect;
}

QPainterPath View::shape() const
{
    const QRectF r = m_pres.bounds;
    if (r == m_shapeRect && m_cornerRadius == m_shapeRadius && m_ellipseMask == m_shapeEllipse)
        return m_shapePath;
    QPainterPath path;
    if (m_ellipseMask)
        path.addEllipse(r);
    else if (m_cornerRadius > 0)
        path.addRoundedRect(r, m_cornerRadius, m_cornerRadius);
    else
        path.addRect(r);
    m_shapePath = path;
    m_shapeRect = r;
    m_shapeRadius = m_cornerRadius;
    m_shapeEllipse = m_ellipseMask;
    return path;
}

void View::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (ViewOcclusion::coveredInSnapshot(this))
        return;
    const QRectF r = m_pres.bounds;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const bool rounded = m_cornerRadius > 0 || m_ellipseMask;
    if (rounded && (m_clipsToBounds || m_ellipseMask))
        painter->setClipPath(shape(), Qt::IntersectClip);
    else if (m_clipsToBounds)
        painter->setClipRect(r, Qt::IntersectClip);
    if (m_pres.backgroundColor.isValid() && m_pres.backgroundColor.alpha() > 0
        && !ViewOcclusion::backgroundHidden(this, painter, r)) {
        if (rounded) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(m_pres.backgroundColor);
            painter->drawPath(shape());
        } else {
            fillRectInBands(painter, r, m_pres.backgroundColor);
        }
    }
    drawRect(painter, r);
    if (m_borderWidth > 0) {
        // Out of this view's own clip, but still inside its ancestors' clips.
        painter->restore();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPen pen(m_borderColor, m_borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const double half = m_borderWidth / 2;
        const QRectF inner = r.adjusted(half, half, -half, -half);
        if (m_ellipseMask)
            painter->drawEllipse(inner);
        else if (m_cornerRadius > 0)
            painter->drawRoundedRect(inner, std::max(0.0, m_cornerRadius - half), std::max(0.0, m_cornerRadius - half));
        else
            painter->drawRect(inner);
    }
    painter->restore();
}

// --- Touches ---

bool View::takesTouches() const
{
    return !m_hidden && m_userInteractionEnabled && std::max(m_alpha, m_pres.alpha) >= 0.01;
}

View* View::hitTest(const QPointF& point)
{
    if (!takesTouches())
        return nullptr;
    if (!pointInside(point))
        return nullptr;
    for (int i = int(m_subviews.size()) - 1; i >= 0; --i) {
        View* child = m_subviews[i];
        // Where it is drawn first: the place it is going holds nothing yet to tap.
        const QTransform model = child->modelToSuperview();
        const QTransform drawn = child->presentationToSuperview();
        if (drawn != model) {
            if (View* hit = child->hitTest(drawn.inverted().map(point)))
                return hit;
        }
        if (View* hit = child->hitTest(model.inverted().map(point)))
            return hit;
    }
    return this;
}

bool View::pointInside(const QPointF& point) const
{
    return m_bounds.contains(point);
}

Responder* View::nextResponder() const
{
    if (m_viewController)
        return m_viewController;
    return superview();
}

void View::addGestureRecognizer(GestureRecognizer* recognizer)
{
    if (!recognizer)
        return;
    for (const auto& r : m_recognizers)
        if (r == recognizer)
            return;
    if (View* old = recognizer->view(); old && old != this)
        old->removeGestureRecognizer(recognizer);
    m_recognizers.append(recognizer);
    if (!recognizer->parent())
        recognizer->setParent(this);
    recognizer->attachToView(this);
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer)
{
    for (int i = 0; i < m_recognizers.size(); ++i) {
        if (m_recognizers[i] == recognizer) {
            m_recognizers.removeAt(i);
            recognizer->attachToView(nullptr);
            return;
        }
    }
}

QList<GestureRecognizer*> View::gestureRecognizers() const
{
    QList<GestureRecognizer*> out;
    for (const auto& r : m_recognizers)
        if (r)
            out.append(r);
    return out;
}

bool View::endEditing(bool force)
{
    Q_UNUSED(force);
    if (auto* v = dynamic_cast<View*>(Responder::firstResponder()); v && v->isDescendantOfView(this)) {
        v->resignFirstResponder();
        return true;
    }
    return false;
}

// --- Conversion ---

QPointF View::convertPointToView(const QPointF& point, const View* view) const
{
    const QPointF windowPoint = modelToWindow().map(point);
    if (!view)
        return windowPoint;
    return view->modelToWindow().inverted().map(windowPoint);
}

QPointF View::convertPointFromView(const QPointF& point, const View* view) const
{
    const QPointF windowPoint = view ? view->modelToWindow().map(point) : point;
    return modelToWindow().inverted().map(windowPoint);
}

QRectF View::convertRectToView(const QRectF& rect, const View* view) const
{
    QTransform t = modelToWindow();
    if (view)
        t = t * view->modelToWindow().inverted();
    return t.mapRect(rect);
}

QRectF View::convertRectFromView(const QRectF& rect, const View* view) const
{
    QTransform t = view ? view->modelToWindow() : QTransform();
    t = t * modelToWindow().inverted();
    return t.mapRect(rect);
}

// --- Animations ---

void View::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                   const std::function<void(bool)>& completion)
{
    AnimationEngine& engine = AnimationEngine::instance();
    engine.begin(duration, delay, options, completion);
    if (animations)
        animations();
    engine.commit();
}

void View::animate(double duration, const std::function<void()>& animations,
                   const std::function<void(bool)>& completion)
{
    animate(duration, 0, AnimationNone, animations, completion);
}

void View::performWithoutAnimation(const std::function<void()>& fn)
{
    AnimationEngine::instance().pushDisabled();
    if (fn)
        fn();
    AnimationEngine::instance().popDisabled();
}

void View::setAnimationsEnabled(bool enabled)
{
    AnimationEngine::instance().setEnabled(enabled);
}

bool View::areAnimationsEnabled()
{
    return AnimationEngine::instance().isEnabled();
}

bool View::isAnimating() const
{
    return AnimationEngine::instance().isAnimating(this);
}

bool View::animateProperty(const QString& property, std::function<void(double)> apply)
{
    auto wrapped = [apply](double t) { apply(t); };
    if (AnimationEngine::instance().addTrack(this, property, wrapped))
        return true;
    apply(1.0);
    return false;
}

void View::addAnimation(const QString& key, const LayerAnimation& animation)
{
    AnimationEngine::instance().addLayerAnimation(this, key, animation);
}

void View::removeAnimation(const QString& key)
{
    AnimationEngine::instance().removeLayerAnimation(this, key, false);
}

void View::removeAllAnimations()
{
    AnimationEngine::instance().interruptAll(this);
    applyGeometry();
    m_pres.alpha = m_alpha;
    m_pres.backgroundColor = m_backgroundColor;
    refreshPresentation();
}

QStringList View::animationKeys() const
{
    return AnimationEngine::instance().layerKeys(this);
}

// --- Snapshot ---

QImage View::renderToImage(double scale) const
{
    const_cast<View*>(this)->layoutIfNeeded();
    if (scale <= 0)
        scale = DeviceProfile::current().scale;
    const QSizeF size = m_bounds.size();
    QImage image(qMax(1, qRound(size.width() * scale)), qMax(1, qRound(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Draw this view and its subviews in bounds coordinates, hidden or not.
    std::function<void(const View*, const QTransform&)> draw = [&](const View* v, const QTransform& t) {
        painter.save();
        painter.setTransform(t);
        painter.setOpacity(painter.opacity() * v->opacity());
        const_cast<View*>(v)->paint(&painter, nullptr, nullptr);
        if (v->flags() & QGraphicsItem::ItemClipsChildrenToShape)
            painter.setClipPath(v->shape(), Qt::IntersectClip);
        QList<View*> children = v->m_subviews;
        for (const View* c : children) {
            if (c->m_hidden)
                continue;
            const QTransform ct = c->QGraphicsItem::transform() * QTransform::fromTranslate(c->pos().x(), c->pos().y()) * t;
            draw(c, ct);
        }
        painter.restore();
    };
    const QRectF b = m_pres.bounds;
    painter.setOpacity(1.0);
    draw(this, QTransform::fromTranslate(-b.x(), -b.y()));
    painter.end();
    return image;
}

}  // namespace platform

#include "moc_View.cpp"
