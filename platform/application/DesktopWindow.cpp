/*
 * Fits a phone-sized window to the desktop: it scales the drawing to the screen, turns wheel
 * movement into scroll offsets, announces when the window comes on or goes off screen, and keeps
 * the icon badge in the title. The constructor sets the scale and installs one event filter on the
 * viewport, the view and the native window. Wheel events are handled at once, while visibility
 * events only queue a check against the last known state.
 */
#include "platform/application/DesktopWindow.h"

#include "platform/application/IconBadge.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/lists/ScrollView.h"

#include <QGraphicsView>
#include <QGuiApplication>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace platform {

DesktopWindow::DesktopWindow(Window* window, const QString& title)
    : QObject(window)
    , m_window(window)
    , m_title(title)
{
    QGraphicsView* view = window->graphicsView();
    if (!view)
        return;
    const QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    // Room for the title bar and the desktop's panels.
    const double available = screen ? screen->availableGeometry().height() - 60 : window->bounds().height();
    // Without a screen the available height equals the window's own, which gives a scale of 1.
    m_scale = fittingScale(window->bounds().height(), available);
    view->setTransform(QTransform::fromScale(m_scale, m_scale));
    window->fitSceneToBounds();
    view->viewport()->installEventFilter(this);
    // Minimised, hidden or unmapped, the window is no longer exposed; its state and
    // visibility are watched too, for window managers that keep it mapped.
    view->installEventFilter(this);
    if (QWindow* handle = view->windowHandle())
        handle->installEventFilter(this);
    connect(&IconBadge::shared(), &IconBadge::numberChanged, this, [this] { updateTitle(); });
    updateTitle();
    // Only the starting value for later comparison; no notification is posted for it.
    m_shown = isShownOnScreen(window);
}

// A window without a graphics view counts as shown. Before a native window exists, being visible
// and not minimised is enough.
bool DesktopWindow::isShownOnScreen(const Window* window)
{
    const QGraphicsView* view = window ? window->graphicsView() : nullptr;
    if (!view)
        return true;
    const QWindow* handle = view->windowHandle();
    return view->isVisible() && !view->isMinimized() && (!handle || handle->isExposed());
}

void DesktopWindow::updateShown()
{
    const bool shown = isShownOnScreen(m_window);
    // One change can bring several events, each queuing a call; the first that finds a difference
    // posts, the others stop here.
    if (shown == m_shown)
        return;
    m_shown = shown;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kWindowShownOnScreenChangedNotification), m_window,
                                             {{QStringLiteral("shown"), shown}});
}

DesktopWindow::~DesktopWindow() = default;

double DesktopWindow::fittingScale(double logicalHeight, double availableHeight)
{
    if (logicalHeight <= 0 || availableHeight <= 0)
        return 1.0;
    // Whole and half steps keep the drawing sharp.
    const double fit = std::floor(availableHeight / logicalHeight * 4) / 4;
    return std::clamp(fit, 0.5, 2.0);
}

void DesktopWindow::updateTitle()
{
    if (m_window && m_window->graphicsView())
        m_window->graphicsView()->setWindowTitle(IconBadge::titleWithBadge(m_title, IconBadge::shared().number()));
}

bool DesktopWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        // Told after the event is handled, when the window's state says it.
        QMetaObject::invokeMethod(this, &DesktopWindow::updateShown, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    default:
        break;
    }
    if (event->type() != QEvent::Wheel || !m_window || !m_window->graphicsView())
        return QObject::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPointF scenePoint = m_window->graphicsView()->mapToScene(wheel->position().toPoint());
    // 120 units (one notch) move 40 points; a touchpad's pixel deltas move as far as the
    // fingers did.
    QPointF delta = wheel->pixelDelta().isNull() ? QPointF(wheel->angleDelta()) / 3.0
                                                 : QPointF(wheel->pixelDelta()) / m_scale;
    // Starts at the deepest view under the pointer and climbs until a scroll view has room along
    // the main axis, so a list too short to scroll passes the movement to the one around it. A
    // list already at its end still takes the event.
    for (View* view = m_window->hitTestWindowPoint(scenePoint); view; view = view->superview()) {
        auto* scroll = qobject_cast<ScrollView*>(view);
        if (!scroll || !scroll->isScrollEnabled())
            continue;
        const QPointF min = scroll->minimumContentOffset();
        const QPointF max = scroll->maximumContentOffset();
        // Equal movement on both axes counts as vertical.
        const bool vertical = std::abs(delta.y()) >= std::abs(delta.x());
        if (vertical && max.y() <= min.y())
            continue;
        if (!vertical && max.x() <= min.x())
            continue;
        // Turning the wheel up gives a positive delta and moves towards the start: from offset 20,
        // one notch gives -20, which is held at a minimum of 0.
        QPointF offset = scroll->contentOffset() - delta;
        offset.setX(std::clamp(offset.x(), min.x(), max.x()));
        offset.setY(std::clamp(offset.y(), min.y(), max.y()));
        scroll->setContentOffset(offset);
        return true;
    }
    // Consumed even when nothing scrolled, so that the graphics view does not scroll the whole
    // scene.
    return true;
}

}  // namespace platform

#include "moc_DesktopWindow.cpp"
