/*
 * Runs the life of a screen: it builds and releases the view, pairs the appearance calls, and
 * keeps the links between containers, children and presented screens. Presentation links sit on
 * the outermost container, so a child and its container find the same ones. Presenting and
 * dismissing both begin the two appearance transitions, move or fade a view, and finish in a done
 * closure that ends the transitions and updates the links. Hooks and completions may delete
 * controllers, so much of the code holds guarded pointers and checks them after calling out.
 */
#include "platform/ui/controllers/ViewController.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/ScreenCheck.h"
#include "platform/ui/views/View.h"

#include <QDebug>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

namespace platform {

namespace {

// Holds plain pointers, which stay valid because the constructor adds the controller and the
// destructor takes it out.
QList<ViewController*>& registry()
{
    static QList<ViewController*> all;
    return all;
}

constexpr double kTransitionSeconds = 0.35;

}  // namespace

ViewController::ViewController(QObject* parent) : QObject(parent)
{
    registry().append(this);
}

ViewController::~ViewController()
{
    registry().removeAll(this);
    dropFirstResponder();
    if (m_presenting && m_presenting->m_presented == this)
        m_presenting->m_presented = nullptr;
    if (m_parent)
        m_parent->m_children.removeAll(this);
    // A child that has been given another parent meanwhile keeps that link; the check clears the
    // ones that still point here.
    for (ViewController* child : m_children)
        if (child->m_parent == this)
            child->m_parent = nullptr;
    if (m_view && m_view->parent() == this) {
        // m_view is emptied before the delete, so code that runs while the view goes down finds no
        // view here.
        View* v = m_view;
        m_view = nullptr;
        delete v;
    }
}

QString ViewController::className() const
{
    // The C++ type, not the meta-object: a subclass that forgot Q_OBJECT would answer
    // its parent's name and be taken for it.
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
    // If demangling fails, the meta-object's name serves as a fallback, with the limit described
    // above.
    QString name = status == 0 && demangled ? QString::fromLatin1(demangled.get())
                                            : QString::fromLatin1(metaObject()->className());
    // Template arguments go first because they may hold "::" themselves: "app::Screen<app::Item>"
    // becomes "app::Screen" and then "Screen". Splitting first would leave "Item>".
    name.truncate(name.indexOf(QLatin1Char('<')) < 0 ? name.size() : name.indexOf(QLatin1Char('<')));
    return name.section(QStringLiteral("::"), -1);
}

View* ViewController::view()
{
    loadViewIfNeeded();
    return m_view;
}

void ViewController::loadViewIfNeeded()
{
    // loadView may ask for view() itself. The flag stops that from starting a second load; the
    // caller gets what has been set so far, which is null before setView.
    if (m_view || m_loadingView)
        return;
    m_loadingView = true;
    loadView();
    // Covers a subclass whose loadView sets nothing, so viewDidLoad runs with a view in place.
    if (!m_view)
        setView(new View(QRectF(QPointF(0, 0), DeviceProfile::current().screenSize)));
    m_loadingView = false;
    viewDidLoad();
}

void ViewController::setView(View* view)
{
    if (m_view == view)
        return;
    // The old view is unhooked before it is deleted, and it is deleted only while this controller
    // is its QObject parent; a view that has passed to another owner is just let go.
    if (View* old = m_view) {
        m_view = nullptr;
        old->setOwningViewController(nullptr);
        if (old->parent() == this) {
            old->removeFromSuperview();
            delete old;
        }
    }
    m_view = view;
    if (view) {
        // A view belongs to one controller at a time. The former one forgets it here and would
        // load a fresh view when next asked.
        if (ViewController* other = view->owningViewController(); other && other != this)
            other->m_view = nullptr;
        view->setParent(this);
        view->setOwningViewController(this);
    }
}

void ViewController::loadView()
{
    setView(new View(QRectF(QPointF(0, 0), DeviceProfile::current().screenSize)));
}

void ViewController::viewWillAppear(bool) {}
void ViewController::viewDidAppear(bool) {}
void ViewController::viewWillDisappear(bool) {}
void ViewController::viewDidDisappear(bool) {}

void ViewController::didReceiveMemoryWarning()
{
    // A view in a window stays, and so does the state of a controller that has none loaded;
    // viewDidUnload runs only after a real release.
    if (!m_view || m_view->window())
        return;
    setView(nullptr);
    viewDidUnload();
}

void ViewController::simulateMemoryWarning()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kApplicationDidReceiveMemoryWarningNotification));
    // A handler may delete or create controllers, which changes the registry. The loop therefore
    // walks a guarded copy, taken after the notification's observers have run.
    QList<QPointer<ViewController>> all;
    for (ViewController* vc : registry())
        all.append(vc);
    for (const auto& vc : all)
        if (vc)
            vc->didReceiveMemoryWarning();
}

QList<ViewController*> ViewController::appearanceChildren() const
{
    QList<ViewController*> out;
    if (!m_view)
        return out;
    // Asks isViewLoaded() first, so a child that has not been shown yet does not get its view
    // built just for this test.
    for (ViewController* child : m_children)
        if (child->isViewLoaded() && child->m_view->isDescendantOfView(m_view))
            out.append(child);
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        // Only the same direction is ignored. A screen still Appearing can turn to Disappearing,
        // in which case viewDidAppear is skipped for it.
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        // Loading comes before the state change and the hook, so viewDidLoad runs ahead of
        // viewWillAppear.
        loadViewIfNeeded();
        m_appearance = Appearance::Appearing;
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
    }
    m_animatedTransition = animated;
    // viewWillAppear and viewWillDisappear are overridable and may delete this controller; past
    // that point no member may be touched without the check.
    QPointer<ViewController> self(this);
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    if (!self)
        return;
    // The children told now are remembered, so endAppearanceTransition reaches the same ones even
    // if views have been added or removed in between.
    m_forwarded.clear();
    if (shouldAutomaticallyForwardAppearanceMethods()) {
        for (ViewController* child : appearanceChildren()) {
            m_forwarded.append(child);
            child->beginAppearanceTransition(appearing, animated);
        }
    }
}

void ViewController::endAppearanceTransition()
{
    QPointer<ViewController> self(this);
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_animatedTransition);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_animatedTransition);
    } else {
        // No transition is running, so an extra call does nothing. This lets a caller end a
        // transition that was already ended.
        return;
    }
    if (!self)
        return;
    // Works on a copy, since a child's hook may begin a new transition here, and that rewrites
    // m_forwarded.
    const auto forwarded = m_forwarded;
    m_forwarded.clear();
    for (const auto& child : forwarded)
        if (child)
            child->endAppearanceTransition();
}

void ViewController::viewDidMoveToWindow(bool inWindow)
{
    if (!m_parent)
        return;
    // While the parent is itself in transition nothing happens here, as it forwards the calls to
    // its children. When a full-screen presentation takes the parent's view out, a child it has
    // told is already Disappearing, so the second branch does not tell it twice.
    if (inWindow && m_appearance == Appearance::Disappeared &&
        m_parent->m_appearance == Appearance::Appeared) {
        beginAppearanceTransition(true, false);
        endAppearanceTransition();
    } else if (!inWindow && m_appearance == Appearance::Appeared) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
}

void ViewController::setTitle(const QString& title)
{
    m_title = title;
    if (m_navigationItem)
        m_navigationItem->setTitle(title);
    emit titleChanged(title);
}

NavigationItem* ViewController::navigationItem()
{
    // Made on first request with the title of that moment; from then on setTitle keeps it in step.
    if (!m_navigationItem)
        m_navigationItem = new NavigationItem(m_title, this);
    return m_navigationItem;
}

NavigationController* ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller asked about itself reports an
    // enclosing one or null.
    for (ViewController* c = m_parent; c; c = c->m_parent)
        if (auto* nav = qobject_cast<NavigationController*>(c))
            return nav;
    return nullptr;
}

QList<BarButtonItem*> ViewController::toolbarItems() const
{
    QList<BarButtonItem*> out;
    for (const auto& item : m_toolbarItems)
        if (item)
            out.append(item);
    return out;
}

void ViewController::setToolbarItems(const QList<BarButtonItem*>& items, bool)
{
    m_toolbarItems.clear();
    for (BarButtonItem* item : items) {
        // Items without a parent become owned by this controller; those that have one keep their
        // owner. Null entries are stored but filtered out by toolbarItems().
        if (item && !item->parent())
            item->setParent(this);
        m_toolbarItems.append(item);
    }
}

ViewController* ViewController::presentationContext()
{
    ViewController* c = this;
    while (c->m_parent)
        c = c->m_parent;
    return c;
}

ViewController* ViewController::presentedViewController() const
{
    const ViewController* c = this;
    while (c->m_parent)
        c = c->m_parent;
    return c->m_presented;
}

ViewController* ViewController::presentingViewController() const
{
    const ViewController* c = this;
    while (c->m_parent)
        c = c->m_parent;
    return c->m_presenting;
}

void ViewController::runTransition(bool animated, QObject* context, std::function<void()> done)
{
    if (!animated) {
        done();
        return;
    }
    QPointer<QObject> guard(context);
    View::animate(kTransitionSeconds, 0, AnimationCurveEaseInOut, [] {}, [guard, done](bool) {
        if (guard)
            done();
    });
}

void ViewController::presentViewController(ViewController* controller, bool animated, std::function<void()> completion)
{
    if (!controller || controller == this)
        return;
    // A controller can have one presenter or one container. Taking it from either here would leave
    // the other side with a stale link.
    if (controller->m_presenting || controller->m_parent) {
        qWarning("presentViewController: the controller is already shown elsewhere");
        return;
    }
    ViewController* presenter = presentationContext();
    // A screen on its way out (the asker's own, or one over it) takes nothing on top,
    // which would go with it: the presentation waits until it is gone and then goes
    // over the screen that remains.
    ViewController* leaving = nullptr;
    // The loop runs on without stopping, so it ends with the lowest screen that is leaving. If A
    // shows B, B shows C and B is going, a request from C finds B and waits to present over A.
    for (ViewController* c = presenter; c; c = c->m_presenting)
        if (c->m_beingDismissed)
            leaving = c;
    for (ViewController* c = presenter->m_presented; c && !leaving; c = c->m_presented)
        if (c->m_beingDismissed)
            leaving = c;
    if (leaving && leaving->m_presenting) {
        QPointer<ViewController> remains(leaving->m_presenting);
        QPointer<ViewController> waiting(controller);
        // Held by the screen it will go over meanwhile, so it goes with it if that goes.
        if (!controller->parent())
            controller->setParent(remains);
        // The dismissal runs this after it has cleared its links and flag, so the repeated call
        // does not find the same screen leaving again.
        leaving->m_dismissCompletions.append([remains, waiting, animated, completion] {
            if (remains && waiting)
                remains->presentViewController(waiting, animated, completion);
        });
        return;
    }
    // Present on top of whatever the context already presents.
    while (presenter->m_presented)
        presenter = presenter->m_presented;
    Window* window = presenter->isViewLoaded() ? presenter->m_view->window() : nullptr;
    if (!window)
        window = Window::keyWindow();
    if (!window) {
        qWarning("presentViewController: no window to present in");
        return;
    }
    // The links are set before view() is called, so viewDidLoad can already ask for its
    // presentingViewController. Ownership passes to the presenter at the same time.
    presenter->m_presented = controller;
    controller->m_presenting = presenter;
    controller->setParent(presenter);
    controller->m_beingPresented = true;
    View* view = controller->view();
    const QRectF target = window->bounds();
    const bool fullScreen = controller->m_presentationStyle == ModalPresentationStyle::FullScreen ||
                            controller->m_presentationStyle == ModalPresentationStyle::PageSheet ||
                            controller->m_presentationStyle == ModalPresentationStyle::FormSheet;
    presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    const bool slide = animated && controller->m_transitionStyle == ModalTransitionStyle::CoverVertical &&
                       !Testing::instantAnimations();
    const bool fade = animated && controller->m_transitionStyle == ModalTransitionStyle::CrossDissolve &&
                      !Testing::instantAnimations();
    // In a 320 by 480 window a sliding view starts at y = 480 and ends at 0. Other styles, and
    // instant animations, start at the final frame.
    view->setFrame(slide ? target.translated(0, target.height()) : target);
    if (fade)
        view->setAlpha(0);
    window->addSubview(view);
    QPointer<ViewController> presented(controller);
    QPointer<ViewController> presenting(presenter);
    auto done = [presented, presenting, fullScreen, completion] {
        if (!presented)
            return;
        presented->m_beingPresented = false;
        // Dismissed before it was fully up: the dismissal ends the appearance calls and
        // keeps the presenter's view, which it has put back already.
        if (presented->m_beingDismissed || presented->m_presenting != presenting) {
            if (completion)
                completion();
            return;
        }
        presented->endAppearanceTransition();
        if (presenting) {
            if (fullScreen && presenting->isViewLoaded()) {
                View* pv = presenting->m_view;
                // Superview and index are noted before the removal, so the dismissal can put the
                // view back in the same layer. The removal waits for the end of the animation,
                // because the presenter is still visible behind the incoming view until then.
                presenting->m_savedSuperview = pv->superview();
                presenting->m_savedIndex = pv->superview() ? int(pv->superview()->subviews().indexOf(pv)) : 0;
                pv->removeFromSuperview();
            }
            presenting->endAppearanceTransition();
        }
        if (completion)
            completion();
        // Checked again because the completion may have deleted the controller or released its
        // view.
        if (presented && presented->isViewLoaded())
            ScreenCheck::check(presented->m_view->window());
    };
    if (!animated) {
        done();
        return;
    }
    View::animate(kTransitionSeconds, 0, AnimationCurveEaseInOut, [view, target, fade] {
        view->setFrame(target);
        if (fade)
            view->setAlpha(1);
    }, [done](bool) { done(); });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    ViewController* context = presentationContext();
    ViewController* presenter = nullptr;
    ViewController* presented = nullptr;
    // What the context presents takes precedence over the context itself. If A shows B and B shows
    // C, asking B dismisses C; asking C, which presents nothing, also dismisses C.
    if (context->m_presented) {
        presenter = context;
        presented = context->m_presented;
    } else if (context->m_presenting) {
        presenter = context->m_presenting;
        presented = context;
    }
    // With nothing to dismiss the completion still runs, so a caller that continues from it is not
    // left waiting.
    if (!presenter || !presented) {
        if (completion)
            completion();
        return;
    }
    // Asked again while it goes (a control of the screen still fading out): it goes
    // once, and this completion follows that one.
    if (presented->m_beingDismissed) {
        if (completion)
            presented->m_dismissCompletions.append(std::move(completion));
        return;
    }
    // Everything presented above goes at once.
    if (presented->m_presented)
        presented->m_presented->dismissViewController(false);
    presented->m_beingDismissed = true;
    presented->beginAppearanceTransition(false, animated);
    if (!presenter->isViewLoaded() || !presenter->m_view->superview()) {
        View* target = presenter->m_savedSuperview;
        // The remembered superview may have been deleted, or not set at all if the presenter's
        // view was not taken out; the place where the presented view sits is used instead.
        if (!target && presented->isViewLoaded())
            target = presented->m_view->superview();
        if (target) {
            // A view released while covered is built again here.
            View* pv = presenter->view();
            // Directly in a window the view takes the window's present size, which may have
            // changed while it was covered. Inside another view it keeps its frame.
            if (qobject_cast<Window*>(target))
                pv->setFrame(target->bounds());
            // Going back at its old index keeps it under the leaving view: at index 0 with B in
            // the window the order becomes A, B, and B slides away over A.
            target->insertSubview(pv, presenter->m_savedIndex);
        }
    }
    presenter->beginAppearanceTransition(true, animated);
    QPointer<ViewController> gone(presented);
    QPointer<ViewController> back(presenter);
    auto done = [gone, back, completion] {
        QList<std::function<void()>> waiting;
        if (back)
            back->endAppearanceTransition();
        if (gone) {
            // The waiting completions are taken out first, so they run once and still run if the
            // completion deletes the dismissed controller.
            waiting = std::exchange(gone->m_dismissCompletions, {});
            if (gone->isViewLoaded())
                gone->m_view->removeFromSuperview();
            gone->endAppearanceTransition();
            gone->m_beingDismissed = false;
            if (back && back->m_presented == gone)
                back->m_presented = nullptr;
            // Links and ownership are undone before any completion runs, so a completion may
            // present this controller again or another one over the presenter. releaseWhenUnused
            // decides later, and so sees what the completion did.
            gone->m_presenting = nullptr;
            if (gone->parent() == back)
                gone->setParent(nullptr);
            gone->releaseWhenUnused();
        }
        if (completion)
            completion();
        for (const auto& next : waiting)
            next();
        if (back && back->isViewLoaded())
            ScreenCheck::check(back->m_view->window());
    };
    if (!animated || Testing::instantAnimations() || !presented->isViewLoaded()) {
        // An animated request under instant animations still gets its end through View::animate
        // instead of calling done here.
        if (animated && Testing::instantAnimations())
            View::animate(kTransitionSeconds, [] {}, [done](bool) { done(); });
        else
            done();
        return;
    }
    View* view = presented->m_view;
    const bool fade = presented->m_transitionStyle == ModalTransitionStyle::CrossDissolve;
    const QRectF f = view->frame();
    View::animate(kTransitionSeconds, 0, AnimationCurveEaseInOut, [view, f, fade] {
        if (fade)
            view->setAlpha(0);
        else
            view->setFrame(f.translated(0, f.height()));
    }, [done, view, f, fade, gone](bool) {
        // Puts back the frame or alpha changed by the animation, so the same view can be shown
        // again later. It is skipped if the controller has gone or holds a different view by now.
        if (gone && gone->isViewLoaded() && gone->m_view == view) {
            View::performWithoutAnimation([view, f, fade] {
                if (fade)
                    view->setAlpha(1);
                else
                    view->setFrame(f);
            });
        }
        done();
    });
}

void ViewController::addChildViewController(ViewController* child)
{
    if (!child || child == this)
        return;
    if (child->m_parent == this)
        return;
    if (child->m_parent)
        child->removeFromParentViewController();
    // Runs before the links change, so the child still has no parent controller when it is told.
    child->willMoveToParentViewController(this);
    m_children.append(child);
    child->m_parent = this;
    if (child->parent() != this)
        child->setParent(this);
}

void ViewController::removeFromParentViewController()
{
    ViewController* parent = m_parent;
    if (!parent)
        return;
    parent->m_children.removeAll(this);
    m_parent = nullptr;
    // Ownership is dropped only if the parent held it. Afterwards the child may have no owner, and
    // whoever removed it has to keep it, delete it or call releaseWhenUnused.
    if (QObject::parent() == parent)
        setParent(nullptr);
    didMoveToParentViewController(nullptr);
}

void ViewController::willMoveToParentViewController(ViewController*) {}

void ViewController::didMoveToParentViewController(ViewController*) {}

void ViewController::setEditing(bool editing, bool)
{
    m_editing = editing;
}

Responder* ViewController::nextResponder() const
{
    // The chain goes through the view tree first; the parent controller steps in when the view is
    // not loaded or not placed.
    if (m_view && m_view->superview())
        return m_view->superview();
    if (m_parent)
        return m_parent;
    return nullptr;
}

QList<ViewController*> ViewController::allViewControllers()
{
    return registry();
}

void ViewController::releaseWhenUnused()
{
    QPointer<ViewController> self(this);
    // The conditions are tested when the queued call runs, not now, so a controller taken up again
    // in the meantime survives. The guard covers one that was deleted before that.
    Dispatch::mainAsync(nullptr, [self] {
        if (!self)
            return;
        if (self->parent() || self->m_parent || self->m_presenting)
            return;
        if (self->m_view && self->m_view->window())
            return;
        // A window's root controller may have no parent, no presenter and no loaded view, so the
        // windows are asked directly.
        for (Window* w : Window::windows())
            if (w->rootViewController() == self)
                return;
        delete self.data();
    });
}

}  // namespace platform

#include "moc_ViewController.cpp"
