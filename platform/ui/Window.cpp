#include "platform/ui/Window.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/gestures/GestureRecognizer.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ViewOcclusion.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QPainter>

#include <cmath>
#include <utility>

namespace platform {

namespace {

QList<Window*>& windowList()
{
    static QList<Window*> list;
    return list;
}

QPointer<Window> g_keyWindow;

constexpr double kTapInterval = 0.35;  // seconds between taps of one multi-tap
constexpr double kTapDistance = 25;  // points between taps of one multi-tap
// Seconds from a click's release within which a click at its place belongs to it, as
// the second of a double click (a desktop's double-click time, and a little more).
constexpr double kDoubleClickTime = 0.5;

// The page a view belongs to: the top of the stack whose bar holds it, else the screen
// whose view holds it (a child screen counts as its parent's page).
ViewController* pageOf(View* view)
{
    for (View* v = view; v; v = v->superview()) {
        ViewController* owner = v->owningViewController();
        if (!owner)
            continue;
        if (auto* stack = qobject_cast<NavigationController*>(owner))
            return stack->topViewController() ? stack->topViewController() : stack;
        while (owner->parentViewController() && !qobject_cast<NavigationController*>(owner->parentViewController()))
            owner = owner->parentViewController();
        return owner;
    }
    return nullptr;
}

// Turns the scene's mouse and key events into touches and keys of the window.
class WindowScene final : public QGraphicsScene {
public:
    WindowScene(Window* window) : QGraphicsScene(window), m_window(window) {}

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        // A press while one seems held means that one's release went elsewhere (another
        // window, a view changed under the finger): the window cancels it for this one.
        if (event->button() != Qt::LeftButton)
            return;
        event->accept();
        const QPointF point = m_window->mapFromScene(event->scenePos());
        // The second click of a double click whose first opened a page, or closed one,
        // meets another page than the first did: it was meant for the first's, and goes
        // nowhere (one page opens; the new page's control under it is not pressed).
        ViewController* page = pageOf(m_window->hitTestWindowPoint(point));
        const bool follows = event->timestamp() > 0 && m_lastRelease > 0
                             && event->timestamp() - m_lastRelease <= kDoubleClickTime * 1000
                             && QLineF(m_lastReleasePoint, point).length() <= kTapDistance;
        if (follows && page != m_lastPage) {
            m_dropped = true;
            return;
        }
        m_dropped = false;
        m_lastPage = page;
        m_down = true;
        // Taps are counted by when the person made them, as the events say: a busy client
        // that gets to two taps a second apart at once must not take them for a double
        // tap. Events without a time are counted by the clock.
        int taps = 0;
        if (event->timestamp() > 0) {
            const bool again = m_lastRelease > 0 && event->timestamp() - m_lastRelease <= kTapInterval * 1000
                               && QLineF(m_lastReleasePoint, point).length() <= kTapDistance;
            taps = again ? m_lastTaps + 1 : 1;
        }
        m_taps = taps;
        m_window->sendTouch(Touch::Phase::Began, point, taps);
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override { mousePressEvent(event); }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override
    {
        if (!m_down)
            return;
        event->accept();
        if (!(event->buttons() & Qt::LeftButton)) {
            // Released where this scene did not see it: the touch ends without acting.
            m_down = false;
            m_window->sendTouch(Touch::Phase::Cancelled, m_window->mapFromScene(event->scenePos()));
            return;
        }
        m_window->sendTouch(Touch::Phase::Moved, m_window->mapFromScene(event->scenePos()));
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && std::exchange(m_dropped, false))
            event->accept();
        if (event->button() != Qt::LeftButton || !m_down)
            return;
        m_down = false;
        event->accept();
        const QPointF point = m_window->mapFromScene(event->scenePos());
        if (event->timestamp() > 0) {
            m_lastRelease = event->timestamp();
            m_lastReleasePoint = point;
            m_lastTaps = m_taps;
        }
        m_window->sendTouch(Touch::Phase::Ended, point);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (auto* view = dynamic_cast<View*>(Responder::firstResponder()); view && view->scene() == this) {
            sendEvent(view, event);
            return;
        }
        QGraphicsScene::keyPressEvent(event);
    }
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        if (auto* view = dynamic_cast<View*>(Responder::firstResponder()); view && view->scene() == this) {
            sendEvent(view, event);
            return;
        }
        QGraphicsScene::inputMethodEvent(event);
    }

private:
    Window* m_window;
    bool m_down = false;
    // The touch's tap count, and the last release, in the events' own milliseconds.
    int m_taps = 0;
    quint64 m_lastRelease = 0;
    QPointF m_lastReleasePoint;
    int m_lastTaps = 0;
    // The page the last press met, and whether the press held now was dropped.
    QPointer<ViewController> m_lastPage;
    bool m_dropped = false;
};

bool simultaneous(GestureRecognizer* a, GestureRecognizer* b)
{
    if (a->delegate() && a->delegate()->gestureRecognizerShouldRecognizeSimultaneously(a, b))
        return true;
    return b->delegate() && b->delegate()->gestureRecognizerShouldRecognizeSimultaneously(b, a);
}

}  // namespace

Window::Window(const QRectF& frame)
    : View(frame.isEmpty() ? QRectF(QPointF(0, 0), DeviceProfile::current().screenSize) : frame)
{
    m_scene = new WindowScene(this);
    m_scene->setSceneRect(QRectF(QPointF(0, 0), bounds().size()));
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_scene->addItem(this);
    setHidden(true);
    windowList().append(this);
}

Window::~Window()
{
    cancelTouch();
    windowList().removeAll(this);
    if (g_keyWindow == this)
        g_keyWindow = windowList().isEmpty() ? nullptr : windowList().last();
    delete m_graphicsView;
    m_graphicsView = nullptr;
    if (m_rootViewController) {
        ViewController* root = m_rootViewController;
        m_rootViewController = nullptr;
        if (root->parent() == this)
            delete root;
    }
}

void Window::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
    fitSceneToBounds();
    if (m_rootViewController && m_rootViewController->isViewLoaded())
        m_rootViewController->view()->setFrame(bounds());
}

void Window::fitSceneToBounds()
{
    const QRectF rect(QPointF(0, 0), bounds().size());
    if (m_scene)
        m_scene->setSceneRect(rect);
    if (!m_graphicsView)
        return;
    // The view shows exactly the scene: a scene rectangle of another size would be
    // centred in it, and a size without the view's scale cuts the drawing off.
    m_graphicsView->setSceneRect(rect);
    const QTransform scale = m_graphicsView->transform();
    m_graphicsView->setFixedSize(QSizeF(rect.width() * scale.m11(), rect.height() * scale.m22()).toSize());
}

void Window::setRootViewController(ViewController* controller)
{
    if (controller == m_rootViewController)
        return;
    const bool shown = !isHidden();
    ViewController* old = m_rootViewController;
    if (old) {
        if (shown)
            old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        if (shown)
            old->endAppearanceTransition();
        m_rootViewController = nullptr;
        if (old->parent() == this)
            old->setParent(nullptr);
        old->releaseWhenUnused();
    }
    m_rootViewController = controller;
    if (!controller)
        return;
    if (controller->parent() != this)
        controller->setParent(this);
    View* view = controller->view();
    view->setFrame(bounds());
    if (shown)
        controller->beginAppearanceTransition(true, false);
    insertSubview(view, 0);
    if (shown)
        controller->endAppearanceTransition();
}

void Window::makeKeyAndVisible()
{
    makeKeyWindow();
    if (isHidden()) {
        const bool hasRoot = m_rootViewController != nullptr;
        if (hasRoot)
            m_rootViewController->beginAppearanceTransition(true, false);
        setHidden(false);
        if (hasRoot)
            m_rootViewController->endAppearanceTransition();
    }
    if (hasDisplay() && !m_graphicsView) {
        m_graphicsView = makeOccludingGraphicsView(this);
        prepareGraphicsView(m_graphicsView);
        m_graphicsView->setFixedSize(bounds().size().toSize());
        m_graphicsView->setSceneRect(QRectF(QPointF(0, 0), bounds().size()));
        m_graphicsView->setWindowTitle(QGuiApplication::applicationDisplayName());
        m_graphicsView->show();
    }
    layoutAll();
}

void Window::prepareGraphicsView(QGraphicsView* view)
{
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    view->setBackgroundBrush(Qt::black);
    // The black brush covers every pixel of each frame: the viewport's own fill of
    // the same pixels under it would be lost work.
    view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void Window::makeKeyWindow()
{
    g_keyWindow = this;
    if (m_graphicsView)
        m_graphicsView->activateWindow();
}

bool Window::isKeyWindow() const
{
    return g_keyWindow == this;
}

void Window::setWindowLevel(double level)
{
    m_level = level;
    if (m_graphicsView)
        m_graphicsView->raise();
}

QList<Window*> Window::windows()
{
    return windowList();
}

Window* Window::keyWindow()
{
    return g_keyWindow;
}

bool Window::hasDisplay()
{
    const QString name = QGuiApplication::platformName();
    return !name.isEmpty() && name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

void Window::layoutAll()
{
    layoutIfNeeded();
}

QImage Window::renderImage() const
{
    const_cast<Window*>(this)->layoutAll();
    const double scale = DeviceProfile::current().scale;
    const QSizeF size = bounds().size();
    QImage image(qMax(1, qRound(size.width() * scale)), qMax(1, qRound(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // The window draws even while hidden (a snapshot of what it would show).
    const bool wasHidden = !isVisible();
    if (wasHidden)
        const_cast<Window*>(this)->setVisible(true);
    // Under a view that fills the whole window opaquely nothing shows: neither the
    // views drawn before it nor the image's first fill.
    const ViewOcclusion occlusion(m_scene, const_cast<Window*>(this), QRectF(QPointF(0, 0), size),
                                  QTransform::fromScale(scale, scale));
    if (!occlusion.coversArea())
        image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    m_scene->render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    if (wasHidden)
        const_cast<Window*>(this)->setVisible(false);
    painter.end();
    return image;
}

QImage Window::renderView(const View* view) const
{
    const QImage whole = renderImage();
    if (!view || view == this)
        return whole;
    const double scale = whole.devicePixelRatio();
    const QRectF r = view->convertRectToView(view->bounds(), nullptr).intersected(bounds());
    const QRect pixels(qRound(r.x() * scale), qRound(r.y() * scale), qRound(r.width() * scale),
                       qRound(r.height() * scale));
    QImage part = whole.copy(pixels);
    part.setDevicePixelRatio(scale);
    return part;
}

bool Window::savePNG(const QString& path) const
{
    return renderImage().save(path, "PNG");
}

void Window::setFrontmostSubview(View* view)
{
    m_frontmost = view;
    if (view && view->superview() == this)
        bringSubviewToFront(view);
}

void Window::didAddSubview(View* subview)
{
    View::didAddSubview(subview);
    if (m_frontmost && subview != m_frontmost && m_frontmost->superview() == this)
        bringSubviewToFront(m_frontmost);
}

View* Window::hitTestWindowPoint(const QPointF& windowPoint)
{
    layoutAll();
    // A screen covered by a push or a presentation, or leaving, takes no taps from the
    // moment its slide starts, though still drawn: a second click meant for the control
    // that opened a screen must not open another.
    QList<View*> covered;
    for (ViewController* vc : ViewController::allViewControllers()) {
        if (!vc->isViewLoaded() || vc->view()->window() != this)
            continue;
        if (auto* stack = qobject_cast<NavigationController*>(vc))
            covered << stack->coveredPageViews();
        if (vc->parentViewController())
            continue;
        if (ViewController* presented = vc->presentedViewController()) {
            if (presented->isBeingDismissed())
                covered << (presented->isViewLoaded() ? presented->view() : nullptr);
            else
                covered << vc->view();
        }
    }
    QList<QPointer<View>> blocked;
    for (View* view : covered) {
        if (view && view->isUserInteractionEnabled()) {
            view->setUserInteractionEnabled(false);
            blocked.append(view);
        }
    }
    View* hit = hitTest(windowPoint);
    for (const auto& view : blocked) {
        if (view)
            view->setUserInteractionEnabled(true);
    }
    return hit;
}

bool Window::isTrackingRecognizer(const GestureRecognizer* r) const
{
    for (const auto& p : m_touchRecognizers)
        if (p == r)
            return true;
    return false;
}

bool Window::recognizerWillRecognize(GestureRecognizer* r)
{
    if (!isTrackingRecognizer(r))
        return true;
    for (const auto& other : m_touchRecognizers) {
        if (!other || other == r)
            continue;
        const auto s = other->state();
        if ((s == GestureRecognizer::State::Began || s == GestureRecognizer::State::Changed) &&
            !simultaneous(r, other))
            return false;
    }
    for (const auto& other : QList<QPointer<GestureRecognizer>>(m_touchRecognizers)) {
        if (!other || other == r)
            continue;
        if (other->state() == GestureRecognizer::State::Possible && !simultaneous(r, other))
            other->setState(GestureRecognizer::State::Failed);
    }
    if (r->cancelsTouchesInView() && m_touchActive && !m_touchCancelledInView) {
        m_touchCancelledInView = true;
        if (View* v = m_touch.view()) {
            Touch cancelled = m_touch;
            cancelled.setPhase(Touch::Phase::Cancelled);
            v->touchesCancelled(cancelled);
        }
    }
    return true;
}

void Window::sendTouch(Touch::Phase phase, const QPointF& windowPoint, int tapCount)
{
    if (phase == Touch::Phase::Began) {
        if (m_touchActive)
            cancelTouch();
        View* hit = hitTestWindowPoint(windowPoint);
        if (!hit)
            return;
        const double now = Clock::now() / 1000.0;
        if (tapCount <= 0) {
            const bool near = QLineF(m_lastTapPoint, windowPoint).length() <= kTapDistance;
            tapCount = (m_lastTapTime >= 0 && now - m_lastTapTime <= kTapInterval && near) ? m_lastTapCount + 1 : 1;
        }
        m_touch = Touch();
        m_touch.setPhase(Touch::Phase::Began);
        m_touch.setView(hit);
        m_touch.setWindow(this);
        m_touch.setTapCount(tapCount);
        m_touch.setTimestamp(now);
        m_touch.setLocation(windowPoint);
        m_touchActive = true;
        m_touchCancelledInView = false;
        m_touchRecognizers.clear();
        // A button's own tap wins over a single-tap recognizer of a view around it.
        const auto* button = qobject_cast<const Button*>(hit);
        const bool buttonTakesTap = button && button->isEnabled() && button->isUserInteractionEnabled();
        for (View* v = hit; v; v = v->superview()) {
            for (GestureRecognizer* r : v->gestureRecognizers()) {
                if (!r->isEnabled() || r->isWaitingForFailure())
                    continue;
                if (buttonTakesTap && v != hit) {
                    if (const auto* tap = qobject_cast<const TapGestureRecognizer*>(r); tap && tap->numberOfTapsRequired() == 1)
                        continue;
                }
                if (r->delegate() && !r->delegate()->gestureRecognizerShouldReceiveTouch(r, m_touch))
                    continue;
                m_touchRecognizers.append(r);
            }
        }
        deliver(Touch::Phase::Began);
        return;
    }
    if (!m_touchActive)
        return;
    m_touch.setPhase(phase);
    m_touch.setTimestamp(Clock::now() / 1000.0);
    m_touch.setLocation(windowPoint);
    deliver(phase);
    if (phase == Touch::Phase::Ended || phase == Touch::Phase::Cancelled) {
        if (phase == Touch::Phase::Ended) {
            m_lastTapPoint = windowPoint;
            m_lastTapTime = m_touch.timestamp();
            m_lastTapCount = m_touch.tapCount();
        }
        finishTouch();
    }
}

void Window::deliver(Touch::Phase phase)
{
    const Touch touch = m_touch;
    for (const auto& r : QList<QPointer<GestureRecognizer>>(m_touchRecognizers)) {
        if (!r || !r->isEnabled())
            continue;
        const auto s = r->state();
        if (s == GestureRecognizer::State::Failed || s == GestureRecognizer::State::Cancelled ||
            s == GestureRecognizer::State::Ended)
            continue;
        switch (phase) {
        case Touch::Phase::Began:
            r->touchesBegan(touch);
            break;
        case Touch::Phase::Moved:
        case Touch::Phase::Stationary:
            r->touchesMoved(touch);
            break;
        case Touch::Phase::Ended:
            r->touchesEnded(touch);
            break;
        case Touch::Phase::Cancelled:
            r->touchesCancelled(touch);
            break;
        }
    }
    if (m_touchCancelledInView)
        return;
    View* view = m_touch.view();
    if (!view)
        return;
    switch (phase) {
    case Touch::Phase::Began:
        view->touchesBegan(touch);
        break;
    case Touch::Phase::Moved:
    case Touch::Phase::Stationary:
        view->touchesMoved(touch);
        break;
    case Touch::Phase::Ended:
        view->touchesEnded(touch);
        break;
    case Touch::Phase::Cancelled:
        view->touchesCancelled(touch);
        break;
    }
}

void Window::finishTouch()
{
    m_touchActive = false;
    const auto recognizers = m_touchRecognizers;
    m_touchRecognizers.clear();
    for (const auto& r : recognizers) {
        if (!r)
            continue;
        const auto s = r->state();
        if (s == GestureRecognizer::State::Ended || s == GestureRecognizer::State::Failed ||
            s == GestureRecognizer::State::Cancelled)
            r->reset();
    }
}

void Window::cancelTouch()
{
    if (!m_touchActive)
        return;
    m_touch.setPhase(Touch::Phase::Cancelled);
    deliver(Touch::Phase::Cancelled);
    finishTouch();
}

}  // namespace platform

#include "moc_Window.cpp"
