#include "platform/ui/controllers/NavigationController.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/gestures/PanGestureRecognizer.h"
#include "platform/ui/views/View.h"

namespace platform {

namespace {
constexpr double kTransitionSeconds = 0.35;
constexpr double kStatusBarHeight = 20;
constexpr double kEdgeWidth = 20;
}  // namespace

void NavigationControllerDelegate::navigationControllerWillShowViewController(NavigationController*,
                                                                              ViewController*, bool)
{
}

void NavigationControllerDelegate::navigationControllerDidShowViewController(NavigationController*,
                                                                             ViewController*, bool)
{
}

NavigationController::NavigationController(ViewController* rootViewController, QObject* parent)
    : ViewController(parent)
{
    if (rootViewController) {
        addChildViewController(rootViewController);
        m_stack.append(rootViewController);
        rootViewController->didMoveToParentViewController(this);
    }
}

NavigationController::~NavigationController() = default;

QList<ViewController*> NavigationController::viewControllers() const
{
    return m_stack;
}

ViewController* NavigationController::topViewController() const
{
    return m_stack.isEmpty() ? nullptr : m_stack.last();
}

ViewController* NavigationController::visibleViewController() const
{
    if (ViewController* presented = presentedViewController()) {
        ViewController* top = presented;
        while (top->presentedViewController() && top->presentedViewController() != top)
            top = top->presentedViewController();
        if (auto* nav = qobject_cast<NavigationController*>(top))
            return nav->topViewController() ? nav->topViewController() : top;
        return top;
    }
    return topViewController();
}

void NavigationController::loadView()
{
    auto* container = new View(QRectF(QPointF(0, 0), DeviceProfile::current().screenSize));
    setView(container);
    (void)navigationBar();
    (void)toolbar();
    container->addSubview(m_bar);
    container->addSubview(m_toolbar);
    m_toolbar->setHidden(m_toolbarHidden);
    m_bar->setHidden(m_barHidden);
    (void)interactivePopGestureRecognizer();
    connect(container, &View::frameChanged, this, [this] { layoutContent(); });
    if (ViewController* top = topViewController()) {
        container->insertSubview(top->view(), 0);
    }
    layoutContent();
    refreshBarItems(false);
}

void NavigationController::didReceiveMemoryWarning()
{
    if (isViewLoaded() && !view()->window()) {
        if (m_bar)
            m_bar->removeFromSuperview();
        if (m_toolbar)
            m_toolbar->removeFromSuperview();
    }
    ViewController::didReceiveMemoryWarning();
}

NavigationBar* NavigationController::navigationBar()
{
    if (!m_bar) {
        m_bar = new NavigationBar(QRectF(0, kStatusBarHeight, DeviceProfile::current().screenSize.width(),
                                         NavigationBar::kHeight));
        m_bar->setParent(this);
        m_bar->setBackAction([this] { popViewController(true); });
    }
    return m_bar;
}

Toolbar* NavigationController::toolbar()
{
    if (!m_toolbar) {
        const QSizeF screen = DeviceProfile::current().screenSize;
        m_toolbar = new Toolbar(QRectF(0, screen.height() - Toolbar::kHeight, screen.width(), Toolbar::kHeight));
        m_toolbar->setParent(this);
        m_toolbar->setHidden(true);
    }
    return m_toolbar;
}

PanGestureRecognizer* NavigationController::interactivePopGestureRecognizer()
{
    if (!m_popGesture) {
        m_popGesture = new PanGestureRecognizer([this](GestureRecognizer*) { handleEdgePan(); }, this);
        m_popGesture->setEdgeWidth(kEdgeWidth);
        if (isViewLoaded())
            view()->addGestureRecognizer(m_popGesture);
    }
    if (isViewLoaded() && m_popGesture->view() != view())
        view()->addGestureRecognizer(m_popGesture);
    return m_popGesture;
}

void NavigationController::handleEdgePan()
{
    if (!m_popGesture || m_popGesture->state() != GestureRecognizer::State::Ended)
        return;
    if (m_stack.size() < 2 || m_transitioning)
        return;
    const QPointF t = m_popGesture->translationInView(view());
    const QPointF v = m_popGesture->velocityInView(view());
    if (t.x() > view()->bounds().width() / 3 || v.x() > 500)
        popViewController(true);
}

QRectF NavigationController::contentFrame() const
{
    if (!isViewLoaded())
        return QRectF(QPointF(0, 0), DeviceProfile::current().screenSize);
    QRectF r = const_cast<NavigationController*>(this)->view()->bounds();
    r.moveTopLeft(QPointF(0, 0));
    if (!m_barHidden && m_bar && !m_bar->isTranslucent())
        r.setTop(m_bar->frame().bottom());
    if (!m_toolbarHidden && m_toolbar && !m_toolbar->isTranslucent())
        r.setBottom(m_toolbar->frame().top());
    return r;
}

void NavigationController::layoutContent()
{
    if (!isViewLoaded())
        return;
    const QRectF b = view()->bounds();
    if (m_bar) {
        const double y = m_barHidden ? -NavigationBar::kHeight : kStatusBarHeight;
        m_bar->setFrame(QRectF(0, y, b.width(), NavigationBar::kHeight));
    }
    if (m_toolbar)
        m_toolbar->setFrame(QRectF(0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight));
    if (ViewController* top = topViewController(); top && top->isViewLoaded() && !m_transitioning)
        top->view()->setFrame(contentFrame());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (m_barHidden == hidden)
        return;
    m_barHidden = hidden;
    if (!isViewLoaded())
        return;
    if (!hidden)
        m_bar->setHidden(false);
    const QRectF b = view()->bounds();
    const QRectF target(0, hidden ? -NavigationBar::kHeight : kStatusBarHeight, b.width(), NavigationBar::kHeight);
    QPointer<NavigationBar> bar(m_bar);
    auto apply = [this, target] {
        m_bar->setFrame(target);
        if (ViewController* top = topViewController(); top && top->isViewLoaded() && !m_transitioning)
            top->view()->setFrame(contentFrame());
    };
    if (animated) {
        View::animate(0.2, 0, AnimationNone, apply, [bar, this](bool) {
            if (bar && m_barHidden)
                bar->setHidden(true);
        });
    } else {
        apply();
        m_bar->setHidden(hidden);
    }
}

void NavigationController::setToolbarHidden(bool hidden, bool animated)
{
    Q_UNUSED(animated);
    m_toolbarHidden = hidden;
    if (m_toolbar)
        m_toolbar->setHidden(hidden);
    layoutContent();
}

void NavigationController::refreshBarItems(bool animated)
{
    if (!m_bar)
        return;
    QList<NavigationItem*> items;
    for (ViewController* vc : m_stack)
        items.append(vc->navigationItem());
    m_bar->setItems(items, animated);
    if (m_toolbar) {
        ViewController* top = topViewController();
        m_toolbar->setItems(top ? top->toolbarItems() : QList<BarButtonItem*>());
    }
}

void NavigationController::pushViewController(ViewController* controller, bool animated)
{
    if (!controller || m_stack.contains(controller) || controller == this)
        return;
    ViewController* from = topViewController();
    addChildViewController(controller);
    m_stack.append(controller);
    transition(from, controller, animated, true, {});
}

ViewController* NavigationController::popViewController(bool animated)
{
    if (m_stack.size() < 2)
        return nullptr;
    ViewController* popped = m_stack.last();
    popped->willMoveToParentViewController(nullptr);
    m_stack.removeLast();
    transition(popped, m_stack.last(), animated, false, {popped});
    return popped;
}

QList<ViewController*> NavigationController::popToViewController(ViewController* controller, bool animated)
{
    const int index = int(m_stack.indexOf(controller));
    if (index < 0 || index == m_stack.size() - 1)
        return {};
    ViewController* from = m_stack.last();
    const QList<ViewController*> removed = m_stack.mid(index + 1);
    for (ViewController* vc : removed)
        vc->willMoveToParentViewController(nullptr);
    m_stack = m_stack.mid(0, index + 1);
    transition(from, controller, animated, false, removed);
    return removed;
}

QList<ViewController*> NavigationController::popToRootViewController(bool animated)
{
    if (m_stack.isEmpty())
        return {};
    return popToViewController(m_stack.first(), animated);
}

void NavigationController::setViewControllers(const QList<ViewController*>& controllers, bool animated)
{
    ViewController* from = topViewController();
    QList<ViewController*> removed;
    for (ViewController* vc : m_stack)
        if (!controllers.contains(vc))
            removed.append(vc);
    for (ViewController* vc : removed)
        vc->willMoveToParentViewController(nullptr);
    QList<ViewController*> added;
    for (ViewController* vc : controllers) {
        if (vc && !m_stack.contains(vc)) {
            addChildViewController(vc);
            added.append(vc);
        }
    }
    const bool wasInStack = from && controllers.contains(from);
    m_stack.clear();
    for (ViewController* vc : controllers)
        if (vc && !m_stack.contains(vc))
            m_stack.append(vc);
    ViewController* to = topViewController();
    if (to == from) {
        for (ViewController* vc : added)
            vc->didMoveToParentViewController(this);
        for (ViewController* vc : removed) {
            vc->removeFromParentViewController();
            vc->releaseWhenUnused();
        }
        refreshBarItems(false);
        return;
    }
    // Screens added below the new top are children at once.
    for (ViewController* vc : added)
        if (vc != to)
            vc->didMoveToParentViewController(this);
    transition(wasInStack ? from : from, to, animated, added.contains(to), removed);
}

void NavigationController::transition(ViewController* from, ViewController* to, bool animated, bool isPush,
                                      const QList<ViewController*>& removed)
{
    auto finishChildren = [this, isPush, to, removed] {
        if (isPush && to)
            to->didMoveToParentViewController(this);
        for (ViewController* vc : removed) {
            if (vc->parentViewController() == this)
                vc->removeFromParentViewController();
            vc->releaseWhenUnused();
        }
    };
    if (!isViewLoaded()) {
        refreshBarItems(false);
        finishChildren();
        return;
    }
    const bool onScreen = m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing;
    View* container = view();
    m_transitioning = true;
    if (to)
        to->setMovingToParent(isPush);
    if (from && removed.contains(from))
        from->setMovingFromParent(true);
    const QRectF frame = contentFrame();
    View* toView = to ? to->view() : nullptr;
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    if (m_delegate && to)
        m_delegate->navigationControllerWillShowViewController(this, to, animated);
    if (m_popGesture)
        m_popGesture->setEnabled(m_popGesture->isEnabled());
    const bool slide = animated && !Testing::instantAnimations() && from && from->isViewLoaded();
    const double width = frame.width();
    if (toView) {
        const int barIndex = m_bar ? int(container->subviews().indexOf(m_bar)) : -1;
        View* fromView = from && from->isViewLoaded() ? from->view() : nullptr;
        if (fromView && fromView->superview() == container) {
            if (isPush)
                container->insertSubviewAbove(toView, fromView);
            else
                container->insertSubviewBelow(toView, fromView);
        } else {
            container->insertSubview(toView, barIndex < 0 ? 0 : barIndex);
        }
        toView->setFrame(slide ? frame.translated(isPush ? width : -width * 0.3, 0) : frame);
    }
    refreshBarItems(animated);
    QPointer<ViewController> fromPtr(from);
    QPointer<ViewController> toPtr(to);
    auto done = [this, fromPtr, toPtr, onScreen, animated, finishChildren, frame] {
        if (fromPtr && fromPtr != toPtr && fromPtr->isViewLoaded() && fromPtr->view()->superview() == view()) {
            fromPtr->view()->removeFromSuperview();
            View::performWithoutAnimation([&] { fromPtr->view()->setFrame(frame); });
        }
        m_transitioning = false;
        if (toPtr && toPtr->isViewLoaded())
            toPtr->view()->setFrame(contentFrame());
        if (onScreen) {
            if (fromPtr)
                fromPtr->endAppearanceTransition();
            if (toPtr)
                toPtr->endAppearanceTransition();
        }
        if (fromPtr)
            fromPtr->setMovingFromParent(false);
        if (toPtr)
            toPtr->setMovingToParent(false);
        finishChildren();
        if (m_delegate && toPtr)
            m_delegate->navigationControllerDidShowViewController(this, toPtr, animated);
    };
    if (!animated) {
        done();
        return;
    }
    View* fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    View::animate(kTransitionSeconds, 0, AnimationCurveEaseInOut, [=] {
        if (toView)
            toView->setFrame(frame);
        if (fromView && slide)
            fromView->setFrame(frame.translated(isPush ? -width * 0.3 : width, 0));
    }, [done](bool) { done(); });
}

bool NavigationController::shouldAutorotate() const
{
    ViewController* top = topViewController();
    return top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

unsigned NavigationController::supportedInterfaceOrientations() const
{
    ViewController* top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

void NavigationController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    m_onScreen = true;
}

void NavigationController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    m_onScreen = false;
}

QList<ViewController*> NavigationController::appearanceChildren() const
{
    ViewController* top = topViewController();
    if (top && top->isViewLoaded())
        return {top};
    if (top && isViewLoaded())
        return {top};
    return {};
}

}  // namespace platform

#include "moc_NavigationController.cpp"
