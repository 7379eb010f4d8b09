/*
 * Keeps a stack of view controllers and shows the last one's view beneath a navigation bar and a
 * toolbar. Push, pop and replace change m_stack at once and pass the visible change to
 * transition(), which starts it or, while another is being started or ended, queues it in
 * m_waiting. startTransition() places the views, begins the appearance calls and runs the slide;
 * endTransitionsThrough() closes transitions by id. The screen is settled and departed controllers
 * are let go when no transition is left. Appearance and delegate calls may ask for more
 * transitions or destroy this object, hence the counters and QPointer checks.
 */
#include "platform/ui/controllers/NavigationController.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/ScreenCheck.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/gestures/PanGestureRecognizer.h"
#include "platform/ui/views/View.h"

#include <utility>

namespace platform {

namespace {
constexpr double kTransitionSeconds = 0.35;
// Top of the shown bar, which therefore spans 20 to 64 in the container.
constexpr double kStatusBarHeight = 20;
constexpr double kEdgeWidth = 20;
}  // namespace

// Both delegate calls do nothing by default, so a delegate overrides just what it needs.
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
    // The root joins without a transition, as there is no view to slide yet; loadView() inserts
    // its view later. A null root leaves the stack empty.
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

// Follows the chain of presented controllers to its end, stopping if one names itself. If the last
// is a navigation controller, its top page is the answer, or the controller itself when its stack
// is empty.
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
    // Set before the bars and the gesture, because interactivePopGestureRecognizer() attaches
    // itself only to a loaded view.
    setView(container);
    (void)navigationBar();
    (void)toolbar();
    // The bars may be older than this container: they are made on first use and put back here when
    // the view is loaded again.
    container->addSubview(m_bar);
    container->addSubview(m_toolbar);
    m_toolbar->setHidden(m_toolbarHidden);
    m_bar->setHidden(m_barHidden);
    (void)interactivePopGestureRecognizer();
    connect(container, &View::frameChanged, this, [this] { layoutContent(); });
    if (ViewController* top = topViewController()) {
        // Index 0 puts the page below both bars; coveredPageViews() and screenDisagreement() look
        // for pages there.
        container->insertSubview(top->view(), 0);
    }
    layoutContent();
    refreshBarItems(false);
}

void NavigationController::didReceiveMemoryWarning()
{
    // The bars are kept in members and reused by loadView(), so they leave the container before
    // the base class handles the warning. A view that is in a window keeps them.
    if (isViewLoaded() && !view()->window()) {
        if (m_bar)
            m_bar->removeFromSuperview();
        if (m_toolbar)
            m_toolbar->removeFromSuperview();
    }
    ViewController::didReceiveMemoryWarning();
}

// Made on first call, so its look can be set before the view is loaded. Its back button pops with
// a slide.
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

// Can be asked for before the view is loaded; loadView() calls it again to attach the gesture.
PanGestureRecognizer* NavigationController::interactivePopGestureRecognizer()
{
    if (!m_popGesture) {
        m_popGesture = new PanGestureRecognizer([this](GestureRecognizer*) { handleEdgePan(); }, this);
        m_popGesture->setEdgeWidth(kEdgeWidth);
        if (isViewLoaded())
            view()->addGestureRecognizer(m_popGesture);
    }
    // After a reload the recognizer still belongs to the old container and moves to the new one.
    if (isViewLoaded() && m_popGesture->view() != view())
        view()->addGestureRecognizer(m_popGesture);
    return m_popGesture;
}

void NavigationController::handleEdgePan()
{
    // The page does not follow the finger; the decision falls once, when the pan ends.
    if (!m_popGesture || m_popGesture->state() != GestureRecognizer::State::Ended)
        return;
    if (m_stack.size() < 2 || isTransitioning())
        return;
    const QPointF t = m_popGesture->translationInView(view());
    const QPointF v = m_popGesture->velocityInView(view());
    // On a view 320 wide, a drag of more than about 107 points pops, and so does a shorter one
    // that ends faster than 500 to the right.
    if (t.x() > view()->bounds().width() / 3 || v.x() > 500)
        popViewController(true);
}

// The area a page gets. Translucent bars lie over the page and take nothing from it; an opaque bar
// at 20 to 64 makes the page start at 64, and an opaque toolbar ends it at its own top.
QRectF NavigationController::contentFrame() const
{
    if (!isViewLoaded())
        return QRectF(QPointF(0, 0), DeviceProfile::current().screenSize);
    // view() is not const, hence the cast; the check above means the view is already loaded here.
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
        // A hidden bar waits just above the container, at -44, from where it can slide in.
        const double y = m_barHidden ? -NavigationBar::kHeight : kStatusBarHeight;
        m_bar->setFrame(QRectF(0, y, b.width(), NavigationBar::kHeight));
    }
    if (m_toolbar)
        m_toolbar->setFrame(QRectF(0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight));
    // During a slide the page's frame belongs to the animation; settleScreen() sets it at the end.
    if (ViewController* top = topViewController(); top && top->isViewLoaded() && !isTransitioning())
        top->view()->setFrame(contentFrame());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (m_barHidden == hidden)
        return;
    // Stored even without a view, as loadView() applies it later.
    m_barHidden = hidden;
    if (!isViewLoaded())
        return;
    // Shown before it slides in; when hiding, it disappears only after it has slid out.
    if (!hidden)
        m_bar->setHidden(false);
    const QRectF b = view()->bounds();
    const QRectF target(0, hidden ? -NavigationBar::kHeight : kStatusBarHeight, b.width(), NavigationBar::kHeight);
    QPointer<NavigationBar> bar(m_bar);
    auto apply = [this, target] {
        // The bar moves first, because contentFrame() reads its frame when the bar is opaque.
        m_bar->setFrame(target);
        if (ViewController* top = topViewController(); top && top->isViewLoaded() && !isTransitioning())
            top->view()->setFrame(contentFrame());
    };
    if (animated) {
        // The flag is read again at the end: a bar asked back during these 0.2 seconds must not be
        // hidden by the earlier request.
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
    // Showing or hiding an opaque toolbar changes the page's height.
    layoutContent();
}

void NavigationController::refreshBarItems(bool animated)
{
    if (!m_bar)
        return;
    QList<NavigationItem*> items;
    // The bar gets the items of the whole stack, since it names its back button after the one
    // below the top. The toolbar takes the top page's items alone and is emptied for an empty
    // stack.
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
    // A controller can be in the stack only once, and the stack cannot hold itself; such calls
    // change nothing.
    if (!controller || m_stack.contains(controller) || controller == this)
        return;
    ViewController* from = topViewController();
    // Taken back before the slide that left it ended: still a child, moving in again.
    if (controller->parentViewController() == this)
        controller->willMoveToParentViewController(this);
    addChildViewController(controller);
    // The stack changes before the slide, so topViewController() already names the new page when
    // the appearance calls run.
    m_stack.append(controller);
    transition(from, controller, animated, true, {});
}

ViewController* NavigationController::popViewController(bool animated)
{
    // The root stays: a stack of one page returns null.
    if (m_stack.size() < 2)
        return nullptr;
    ViewController* popped = m_stack.last();
    popped->willMoveToParentViewController(nullptr);
    m_stack.removeLast();
    transition(popped, m_stack.last(), animated, false, {popped});
    // Without a slide the popped controller may already have been passed to releaseWhenUnused(),
    // so a caller should not count on keeping it.
    return popped;
}

QList<ViewController*> NavigationController::popToViewController(ViewController* controller, bool animated)
{
    const int index = int(m_stack.indexOf(controller));
    // A controller that is not in the stack, or is already on top, leaves nothing to remove.
    if (index < 0 || index == m_stack.size() - 1)
        return {};
    ViewController* from = m_stack.last();
    // With A, B, C, D and a pop to B, C and D are removed but only D slides out; C leaves along
    // with it when the transition ends.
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

// Replaces the stack and works out from the difference who joins, who leaves and whether the top
// changes. Only a new top needs a transition; otherwise the parent calls and the release are done
// here directly.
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
        // Compared with the old stack, so this has to happen before m_stack is cleared.
        if (vc && !m_stack.contains(vc)) {
            addChildViewController(vc);
            added.append(vc);
        }
    }
    m_stack.clear();
    for (ViewController* vc : controllers)
        if (vc && !m_stack.contains(vc))
            m_stack.append(vc);
    ViewController* to = topViewController();
    if (to == from) {
        for (ViewController* vc : added)
            vc->didMoveToParentViewController(this);
        for (ViewController* vc : removed) {
            // One still drawn by a slide under way goes when the slide ends.
            if (isTransitioning()) {
                m_leaving.append(vc);
                continue;
            }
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
    // A top that was not in the old stack comes in as a push, one that was there as a pop: from A,
    // B to A, C pushes C, from A, B, C to A, B pops back to B.
    transition(from, to, animated, added.contains(to), removed);
}

void NavigationController::transition(ViewController* from, ViewController* to, bool animated, bool isPush,
                                      const QList<ViewController*>& removed)
{
    // Asked from an appearance call of a transition being started or ended: that one's
    // views are not in place yet, so this one waits until they are and then starts as
    // during its slide (or after it). The stack itself has changed already.
    if (m_starting > 0 || m_ending > 0) {
        Waiting waiting{from, to, animated, isPush, {}};
        for (ViewController* vc : removed)
            waiting.removed.append(vc);
        m_waiting.append(waiting);
        return;
    }
    QPointer<NavigationController> self(this);
    // While this is raised, transitions asked for by the calls below go to m_waiting instead of
    // starting inside this one.
    ++m_starting;
    startTransition(from, to, animated, isPush, removed);
    // The calls made meanwhile may have destroyed this controller, after which no member may be
    // touched, not even the counter.
    if (!self)
        return;
    startWaiting();
    if (!self)
        return;
    --m_starting;
    checkAtRest();
}

// Starts the queued transitions one by one. The caller must hold m_starting raised, so that
// requests made on the way are queued and not nested.
void NavigationController::startWaiting()
{
    QPointer<NavigationController> self(this);
    // In the order asked; those they ask in turn join the end.
    while (self && !m_waiting.isEmpty()) {
        // Taken out of the queue before it starts, since starting it can append more.
        const Waiting next = m_waiting.takeFirst();
        QList<ViewController*> gone;
        for (const auto& vc : next.removed) {
            // A controller may have been destroyed while its transition waited.
            if (vc)
                gone.append(vc);
        }
        startTransition(next.from, next.to, next.animated, next.isPush, gone);
    }
}

void NavigationController::startTransition(ViewController* from, ViewController* to, bool animated, bool isPush,
                                           const QList<ViewController*>& removed)
{
    // Ids only grow and steps are appended, so m_transitions stays sorted by id;
    // finishTransitionsThrough() relies on that.
    Transition step{++m_lastTransitionId, to, isPush, {}};
    for (ViewController* vc : removed)
        step.removed.append(vc);
    m_transitions.append(step);
    m_lastAnimated = animated;
    // With no view loaded there is nothing to place or animate, so the step ends at once and only
    // the items and parent calls are brought up to date.
    if (!isViewLoaded()) {
        refreshBarItems(false);
        endTransitionsThrough(step.id);
        return;
    }
    // Pages get appearance calls here only while the stack itself is appearing or has appeared.
    const bool onScreen = m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing;
    View* container = view();
    if (from) {
        // A screen pushed and left again before its slide ended is no longer on its way in.
        from->setMovingToParent(false);
        if (removed.contains(from))
            from->setMovingFromParent(true);
    }
    if (to)
        to->setMovingToParent(isPush);
    for (ViewController* vc : {from, to}) {
        // Listed once each, however many slides a page takes part in; settleScreen() clears their
        // moving flags and takes the left ones out.
        if (vc && !m_moved.contains(vc))
            m_moved.append(vc);
    }
    const QRectF frame = contentFrame();
    View* toView = to ? to->view() : nullptr;
    if (onScreen) {
        // A screen still on its way in or out turns back; each call begun ends when the
        // screen settles.
        for (const auto& [vc, appearing] : {std::pair{from, false}, std::pair{to, true}}) {
            if (!vc)
                continue;
            vc->beginAppearanceTransition(appearing, animated);
            if (!m_appearing.contains(vc))
                m_appearing.append(vc);
        }
    }
    if (m_delegate && to) {
        // Remembered so that a did-show follows. Several will-shows in overlapping slides lead to
        // one did-show, sent when the last has ended.
        m_showTold = true;
        m_delegate->navigationControllerWillShowViewController(this, to, animated);
    }
    // Without a loaded page to leave, or with instant animations, the new page is put straight
    // into place, though an animated call still ends through the completion below.
    const bool slide = animated && !Testing::instantAnimations() && from && from->isViewLoaded();
    const double width = frame.width();
    View* fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    if (toView) {
        // Still drawn from a slide under way, the view moves on from where it shows.
        const bool shown = toView->superview() == container;
        const bool barInside = m_bar && m_bar->superview() == container;
        // On a pop the returning page goes beneath the leaving one, which uncovers it. On a push
        // it goes directly below the bar and so above the old page.
        if (!isPush && fromView && fromView->superview() == container)
            container->insertSubviewBelow(toView, fromView);
        else if (barInside)
            container->insertSubviewBelow(toView, m_bar);
        else
            container->insertSubview(toView, shown ? int(container->subviews().indexOf(toView)) : 0);
        if (!slide)
            View::performWithoutAnimation([&] { toView->setFrame(frame); });
        else if (!shown)
            View::performWithoutAnimation(
                [&] { toView->setFrame(frame.translated(isPush ? width : -width * 0.3, 0)); });
    }
    // Changed at the start of the slide, so the bar already shows the new title while the pages
    // move.
    refreshBarItems(animated);
    if (!animated) {
        // Also ends earlier slides still running, since everything up to this id is closed.
        endTransitionsThrough(step.id);
        return;
    }
    QPointer<NavigationController> self(this);
    const quint64 id = step.id;
    View::animate(
        kTransitionSeconds, 0, AnimationCurveEaseInOut,
        [=] {
            if (toView)
                toView->setFrame(frame);
            if (fromView && slide)
                fromView->setFrame(frame.translated(isPush ? -width * 0.3 : width, 0));
        },
        [self, id](bool) {
            // Refers to the step by id, because by now it may have been closed by a later one.
            if (self)
                self->endTransitionsThrough(id);
        });
}

void NavigationController::endTransitionsThrough(quint64 id)
{
    QPointer<NavigationController> self(this);
    // Counted, not a flag: an appearance call made while finishing can lead back here.
    ++m_ending;
    finishTransitionsThrough(id);
    if (!self)
        return;
    --m_ending;
    // Only the outermost call goes on to the queue. When called from within a start, transition()
    // or the outer end does that.
    if (m_ending > 0 || m_starting > 0)
        return;
    ++m_starting;
    startWaiting();
    if (!self)
        return;
    --m_starting;
    checkAtRest();
}

void NavigationController::finishTransitionsThrough(quint64 id)
{
    QList<Transition> ended;
    // With steps 3, 4 and 5 open, ending 4 closes 3 and 4 and leaves 5. When the completion of 3
    // arrives later it finds nothing and returns.
    while (!m_transitions.isEmpty() && m_transitions.first().id <= id)
        ended.append(m_transitions.takeFirst());
    if (ended.isEmpty())
        return;
    // One asked from an appearance call and not started yet settles the screen itself.
    if (m_transitions.isEmpty() && m_waiting.isEmpty())
        settleScreen();
    for (const Transition& step : ended) {
        // A page pushed and already removed from this parent gets no did-move call.
        if (step.isPush && step.to && step.to->parentViewController() == this)
            step.to->didMoveToParentViewController(this);
        for (const auto& vc : step.removed) {
            // Collected, not released, as a later slide may still draw it.
            if (vc && !m_leaving.contains(vc))
                m_leaving.append(vc);
        }
    }
    // Also when a screen's appearance call asked for another transition meanwhile.
    if (!m_transitions.isEmpty() || !m_waiting.isEmpty())
        return;
    // Released only now: a screen left during a later slide is still drawn until it ends.
    for (const auto& vc : std::exchange(m_leaving, {})) {
        // A page pushed again before the slides ended is back in the stack and stays.
        if (!vc || m_stack.contains(vc))
            continue;
        if (vc->parentViewController() == this)
            vc->removeFromParentViewController();
        vc->releaseWhenUnused();
    }
    ViewController* top = topViewController();
    // Clearing the flag in the same step sends the call once per settled screen. It names the page
    // on top now, which need not be the one last announced.
    if (std::exchange(m_showTold, false) && m_delegate && top)
        m_delegate->navigationControllerDidShowViewController(this, top, m_lastAnimated);
}

// Brings the container to its resting state: pages that left are taken out, the top page is put in
// place, then the open appearance calls are ended. Views come first, so those calls find the final
// hierarchy.
void NavigationController::settleScreen()
{
    ViewController* top = topViewController();
    // Emptied before any outside code runs, so the loops below work on a list that cannot change
    // under them.
    const QList<QPointer<ViewController>> moved = std::exchange(m_moved, {});
    if (isViewLoaded()) {
        View* container = view();
        const QRectF frame = contentFrame();
        for (const auto& vc : moved) {
            // A page whose view has since been moved to another parent is left alone there.
            if (!vc || vc == top || !vc->isViewLoaded() || vc->view()->superview() != container)
                continue;
            View* gone = vc->view();
            gone->removeFromSuperview();
            // The slide left it off to one side; the frame is reset so that the page does not come
            // back displaced.
            View::performWithoutAnimation([&] { gone->setFrame(frame); });
        }
        if (top) {
            View* topView = top->view();
            // The top page's view need not be in the container yet, for example when its view was
            // loaded anew.
            if (topView->superview() != container) {
                if (m_bar && m_bar->superview() == container)
                    container->insertSubviewBelow(topView, m_bar);
                else
                    container->insertSubview(topView, 0);
            }
            View::performWithoutAnimation([&] { topView->setFrame(frame); });
        }
    }
    // The screens leaving end first, as in a single transition.
    const QList<QPointer<ViewController>> appearing = std::exchange(m_appearing, {});
    // Two passes over one list: first the pages that are disappearing, then the rest. Each page is
    // listed once, so each begun call gets one end.
    for (const bool leaving : {true, false}) {
        for (const auto& vc : appearing) {
            if (vc && (vc->m_appearance == Appearance::Disappearing) == leaving)
                vc->endAppearanceTransition();
        }
    }
    for (const auto& vc : moved) {
        if (!vc)
            continue;
        // Cleared after the appearance calls, which may still ask whether the page is moving in or
        // out.
        vc->setMovingFromParent(false);
        vc->setMovingToParent(false);
    }
}

// A self-check that does nothing unless ScreenCheck is on and no transition is running or waiting.
// The stack checks itself first; the check of the whole window follows only if that found nothing
// and the view is in a window.
void NavigationController::checkAtRest()
{
    if (!ScreenCheck::isOn() || isTransitioning() || m_starting > 0 || m_ending > 0 || !m_waiting.isEmpty())
        return;
    const QString disagreement = screenDisagreement();
    if (!disagreement.isEmpty())
        ScreenCheck::report(disagreement);
    else if (isViewLoaded() && view()->window())
        ScreenCheck::check(view()->window());
}

// Lists the views of other pages still lying in the container beneath the bars. It stops at the
// first bar, and views without an owning controller are passed over.
QList<View*> NavigationController::coveredPageViews()
{
    QList<View*> covered;
    if (!isViewLoaded())
        return covered;
    ViewController* top = topViewController();
    for (View* subview : view()->subviews()) {
        if (subview == m_bar || subview == m_toolbar)
            break;
        if (subview->owningViewController() && subview->owningViewController() != top)
            covered.append(subview);
    }
    return covered;
}

// Describes the first mismatch between the stack and what is on screen, or returns an empty
// string. An empty result also stands for "cannot tell now", as during a slide.
QString NavigationController::screenDisagreement()
{
    ViewController* top = topViewController();
    if (!top || !isViewLoaded() || isTransitioning() || m_starting > 0 || m_ending > 0 || !m_waiting.isEmpty())
        return {};
    // The bar still sliding in or out (asked by a transition before the last) is a slide too.
    if (m_bar && m_bar->presentation().center != m_bar->frame().center())
        return {};
    View* container = view();
    const QString name = top->className();
    // The pages' views lie below the bars; what others lay over them (a launch picture,
    // a progress view) lies above.
    const QList<View*> subviews = container->subviews();
    // Index of the bar, hence the number of views below it. With the bar outside the container all
    // subviews count as pages' ground.
    const qsizetype bars = m_bar && m_bar->superview() == container ? subviews.indexOf(m_bar) : subviews.size();
    QStringList pages;
    for (qsizetype i = 0; i < bars; ++i) {
        if (ViewController* owner = subviews[i]->owningViewController())
            pages << owner->className();
    }
    // Exactly one page may lie there, the top one. With A left under B the list is A, B and is
    // reported.
    if (pages != QStringList{name} || !top->isViewLoaded() || top->view()->superview() != container)
        return QStringLiteral("the stack's view holds the pages %1 with %2 on top")
            .arg(pages.join(QLatin1Char(' ')), name);
    View* page = top->view();
    // The drawn position differs from the frame while an animation runs, so both have to agree.
    if (page->frame() != contentFrame() || page->presentation().center != page->frame().center())
        return QStringLiteral("%1 is not at rest in its place").arg(name);
    const QPointF middle = page->frame().center();
    View* hit = container->hitTest(middle);
    if (!hit || !(hit == page || hit->isDescendantOfView(page))) {
        View* below = hit;
        // Climbs from the view that was hit to the container's direct child that holds it; for the
        // container itself or no hit this ends at null, and at becomes -1.
        while (below && below->superview() != container)
            below = below->superview();
        const qsizetype at = below ? subviews.indexOf(below) : -1;
        // A view above the bar, other than the toolbar, is an overlay and may take the tap. With
        // page, bar, toolbar and overlay at 0 to 3, a hit in the overlay passes and one in the
        // toolbar is reported.
        if (at <= bars || below == m_toolbar)
            return QStringLiteral("a tap at the middle of %1 reaches %2")
                .arg(name, hit ? QString::fromLatin1(hit->metaObject()->className()) : QStringLiteral("nothing"));
    }
    QList<NavigationItem*> items;
    for (ViewController* vc : m_stack)
        items.append(vc->navigationItem());
    // The order counts too, since the bar takes its back title from the last item but one.
    if (m_bar && m_bar->items() != items)
        return QStringLiteral("the bar does not hold the items of the stack under %1").arg(name);
    if (m_bar && m_bar->isHidden() != m_barHidden)
        return QStringLiteral("the bar is %1 over %2")
            .arg(m_bar->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"), name);
    return {};
}

// The top page decides about rotation, here and for the orientations below; an empty stack uses
// the base class's answer.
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

// Names just the top page, as the pages below it are not on screen. It is named once its own view
// or the stack's is loaded; before that the list is empty.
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
