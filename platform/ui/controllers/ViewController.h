#pragma once
// A screen: its view made on first use (loadView, then viewDidLoad), the appearance
// calls, modal presentation, child controllers and the memory warning that releases an
// off-screen view. A controller is a QObject: a parent controller (navigation stack,
// container) owns its children; a presented controller is owned by its presenter
// while presented. A controller popped or dismissed and not taken again before the
// event loop turns is deleted then (as the phone releases it).
//
// Appearance order: push A -> B: A viewWillDisappear, B viewWillAppear, A
// viewDidDisappear, B viewDidAppear. present B over A: A viewWillDisappear, B
// viewWillAppear, B viewDidAppear, A viewDidDisappear, completion; dismiss: B
// viewWillDisappear, A viewWillAppear, A viewDidAppear, B viewDidDisappear,
// completion. A full-screen presentation takes the presenter's view out of the window
// until the dismissal. Transitions last 0.35 s when animated (on the process clock;
// instant with instant animations).

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/views/Responder.h"
#include "platform/ui/views/View.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace platform {

class NavigationController;
class NavigationItem;
class BarButtonItem;
class View;
class Window;

inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "ApplicationDidReceiveMemoryWarning";

enum InterfaceOrientation : int {
    InterfaceOrientationUnknown = 0,
    InterfaceOrientationPortrait = 1,
    InterfaceOrientationPortraitUpsideDown = 2,
    InterfaceOrientationLandscapeLeft = 4,
    InterfaceOrientationLandscapeRight = 3,
};

enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1u << 1,
    InterfaceOrientationMaskLandscapeLeft = 1u << 4,
    InterfaceOrientationMaskLandscapeRight = 1u << 3,
    InterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
    InterfaceOrientationMaskLandscape = (1u << 4) | (1u << 3),
    InterfaceOrientationMaskAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),
    InterfaceOrientationMaskAllButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),
};

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext, OverFullScreen };
// Default: dark content, for light bars; LightContent: light content, for dark bars;
// BlackOpaque: a system before 7.0's black bar with light content.
enum class StatusBarStyle { Default, LightContent, BlackOpaque };

class ViewController : public QObject, public Responder {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    // The screen's own class name without namespaces, from its C++ type, so it is exact
    // even for a subclass without Q_OBJECT.
    [[nodiscard]] QString className() const;

    // --- The view ---
    // Loads the view when needed (loadView, then viewDidLoad).
    [[nodiscard]] View* view();
    [[nodiscard]] bool isViewLoaded() const { return m_view != nullptr; }
    // Takes ownership of view; null releases the current one.
    void setView(View* view);
    // Default: a plain view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Called after a memory warning released the view.
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // Default: when the view is loaded and not in a window, it is released (rebuilt on
    // the next view()). Subclasses drop what they rebuild, then call this.
    virtual void didReceiveMemoryWarning();
    // Sends didReceiveMemoryWarning to every live controller and posts
    // kApplicationDidReceiveMemoryWarningNotification.
    static void simulateMemoryWarning();

    // Appearance state: whether the view is on screen (between did appear and will
    // disappear).
    [[nodiscard]] bool isVisible() const { return m_appearance == Appearance::Appeared; }
    [[nodiscard]] bool isBeingPresented() const { return m_beingPresented; }
    [[nodiscard]] bool isBeingDismissed() const { return m_beingDismissed; }
    [[nodiscard]] bool isMovingToParentViewController() const { return m_movingToParent; }
    [[nodiscard]] bool isMovingFromParentViewController() const { return m_movingFromParent; }
    // Containers call these around their children's transitions; repeated calls in the
    // same direction are ignored.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    [[nodiscard]] virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

    // --- Title and navigation ---
    [[nodiscard]] QString title() const { return m_title; }
    virtual void setTitle(const QString& title);
    [[nodiscard]] NavigationItem* navigationItem();
    [[nodiscard]] NavigationController* navigationController() const;
    [[nodiscard]] QList<BarButtonItem*> toolbarItems() const;
    void setToolbarItems(const QList<BarButtonItem*>& items, bool animated = false);
    [[nodiscard]] bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool on) { m_hidesBottomBar = on; }

    // --- Presentation ---
    // Asked while a presented screen (this one's, or one over it) is being dismissed, it
    // waits until that screen is gone and then presents over the screen that remains;
    // the completion follows that presentation.
    void presentViewController(ViewController* controller, bool animated, std::function<void()> completion = {});
    // Dismisses the controller this one presented, or this one when it was presented.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    [[nodiscard]] ViewController* presentedViewController() const;
    [[nodiscard]] ViewController* presentingViewController() const;
    [[nodiscard]] ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    [[nodiscard]] ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }

    // --- Children ---
    [[nodiscard]] ViewController* parentViewController() const { return m_parent; }
    [[nodiscard]] const QList<ViewController*>& childViewControllers() const { return m_children; }
    // Calls willMoveToParentViewController(this) on the child; the caller adds the
    // child's view and then calls didMoveToParentViewController(this).
    void addChildViewController(ViewController* child);
    // Calls didMoveToParentViewController(nullptr); the caller calls
    // willMoveToParentViewController(nullptr) and removes the view before.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);

    // --- Rotation and status bar ---
    [[nodiscard]] virtual bool shouldAutorotate() const { return true; }
    [[nodiscard]] virtual unsigned supportedInterfaceOrientations() const
    {
        return InterfaceOrientationMaskAllButUpsideDown;
    }
    [[nodiscard]] virtual bool shouldAutorotateToInterfaceOrientation(int orientation) const
    {
        return orientation == InterfaceOrientationPortrait;
    }
    [[nodiscard]] virtual int preferredInterfaceOrientationForPresentation() const
    {
        return InterfaceOrientationPortrait;
    }
    [[nodiscard]] virtual bool prefersStatusBarHidden() const { return false; }
    [[nodiscard]] virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }

    // --- Editing ---
    [[nodiscard]] bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);

    // Responder: the view's superview.
    [[nodiscard]] Responder* nextResponder() const override;

    // Every live controller (for the memory warning and tests).
    [[nodiscard]] static QList<ViewController*> allViewControllers();

    // Used by containers and the window.
    void setParentViewControllerInternal(ViewController* parent) { m_parent = parent; }
    void setPresentingInternal(ViewController* presenting) { m_presenting = presenting; }
    void setPresentedInternal(ViewController* presented) { m_presented = presented; }
    // The controllers whose views are on screen inside this one (the top of a stack).
    [[nodiscard]] virtual QList<ViewController*> appearanceChildren() const;
    void setMovingToParent(bool on) { m_movingToParent = on; }
    void setMovingFromParent(bool on) { m_movingFromParent = on; }
    // Called by the view tree when this controller's view enters or leaves a window: a
    // child of a shown parent appears or disappears with it.
    void viewDidMoveToWindow(bool inWindow);
    // Deletes this controller on the next event-loop turn unless by then it has a
    // parent, a presenter or a window again.
    void releaseWhenUnused();

signals:
    void titleChanged(const QString& title);

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void loadViewIfNeeded();
    [[nodiscard]] ViewController* presentationContext();
    static void runTransition(bool animated, QObject* context, std::function<void()> done);

    QPointer<View> m_view;
    QString m_title;
    NavigationItem* m_navigationItem = nullptr;
    QList<QPointer<BarButtonItem>> m_toolbarItems;
    bool m_hidesBottomBar = false;
    QPointer<ViewController> m_parent;
    QList<ViewController*> m_children;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_animatedTransition = false;
    bool m_beingPresented = false;
    bool m_beingDismissed = false;
    bool m_movingToParent = false;
    bool m_movingFromParent = false;
    bool m_editing = false;
    bool m_loadingView = false;
    QList<QPointer<ViewController>> m_forwarded;  // children told of the running transition
    QList<std::function<void()>> m_dismissCompletions;  // of dismissals asked while one runs
    QPointer<View> m_savedSuperview;  // where the view returns after a presentation
    int m_savedIndex = 0;
    friend class NavigationController;
    friend class Window;
};

}  // namespace platform
