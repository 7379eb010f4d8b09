#pragma once
// A stack of screens with a navigation bar and an optional toolbar. The top screen's
// view fills the controller's view (under a translucent bar; below an opaque one);
// the others' views are out of the window. Pushes and pops run the appearance calls
// in the platform's order and tell the delegate before and after. An edge swipe from
// the left pops the top screen when the interactive pop gesture is enabled.
// A push or pop asked while another still slides starts from where the screens are
// drawn; the screen settles when the last of them ends: only the top screen's view
// stays, and every appearance call begun is ended then. One asked from an appearance
// call of another (a page that opens a page as it appears) starts once that one has
// placed its views and begun its slide (or settled), as if asked during it (or after). Only the top screen's view takes
// taps: one covered by a push or leaving takes none from the moment its slide starts. The stack owns its screens; a
// popped screen is released once the event loop turns after the last slide ends unless it was pushed or parented again
// (see ViewController). Difference from the phone: the status bar is not drawn; the bar sits at y 20.

#include "platform/ui/controllers/ViewController.h"

namespace platform {

class GestureRecognizer;
class NavigationBar;
class NavigationController;
class PanGestureRecognizer;
class Toolbar;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    // After the incoming screen's viewWillAppear.
    virtual void navigationControllerWillShowViewController(NavigationController* navigationController,
                                                            ViewController* viewController, bool animated);
    // After the incoming screen's viewDidAppear.
    virtual void navigationControllerDidShowViewController(NavigationController* navigationController,
                                                           ViewController* viewController, bool animated);
};

class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController* rootViewController = nullptr, QObject* parent = nullptr);
    ~NavigationController() override;

    [[nodiscard]] QList<ViewController*> viewControllers() const;
    void setViewControllers(const QList<ViewController*>& controllers, bool animated = false);
    [[nodiscard]] ViewController* topViewController() const;
    // The top screen, or what it presents.
    [[nodiscard]] ViewController* visibleViewController() const;

    virtual void pushViewController(ViewController* controller, bool animated);
    // Returns the popped screen (null on the root), which lives until the event loop
    // turns.
    virtual ViewController* popViewController(bool animated);
    QList<ViewController*> popToViewController(ViewController* controller, bool animated);
    QList<ViewController*> popToRootViewController(bool animated);
    // Whether a push or pop animation is running.
    [[nodiscard]] bool isTransitioning() const { return !m_transitions.isEmpty(); }

    [[nodiscard]] NavigationBar* navigationBar();
    [[nodiscard]] bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    [[nodiscard]] Toolbar* toolbar();
    [[nodiscard]] bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);

    [[nodiscard]] NavigationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(NavigationControllerDelegate* delegate) { m_delegate = delegate; }

    // The edge swipe that pops (enabled by default).
    [[nodiscard]] PanGestureRecognizer* interactivePopGestureRecognizer();

    // The top screen decides.
    [[nodiscard]] bool shouldAutorotate() const override;
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;

    void loadView() override;
    // The bar and toolbar outlive a released view.
    void didReceiveMemoryWarning() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    [[nodiscard]] QList<ViewController*> appearanceChildren() const override;

    // What of the screen disagrees with the stack, empty when they agree: at rest (no
    // slide runs), the stack's view holds the top page's view alone among its pages',
    // below the bars, in its place, taking a tap at its middle, and the bar holds the
    // stack's items. Checked after each settle when a screen check is set (tests).
    [[nodiscard]] virtual QString screenDisagreement();
    // The pages whose views are in the stack's view and take no taps (covered or leaving).
    [[nodiscard]] QList<View*> coveredPageViews();

private:
    // One push or pop under way.
    struct Transition {
        quint64 id = 0;
        QPointer<ViewController> to;
        bool isPush = false;
        QList<QPointer<ViewController>> removed;
    };

    // Runs at once, or after the transition whose appearance calls asked for it.
    void transition(ViewController* from, ViewController* to, bool animated, bool isPush,
                    const QList<ViewController*>& removed);
    void startTransition(ViewController* from, ViewController* to, bool animated, bool isPush,
                         const QList<ViewController*>& removed);
    // Once no transition runs or waits, a set screen check hears what disagrees.
    void checkAtRest();
    // Ends the transitions up to id, in the order they began; the last to end settles
    // the screen. Then those asked meanwhile start.
    void endTransitionsThrough(quint64 id);
    void finishTransitionsThrough(quint64 id);
    void startWaiting();
    void settleScreen();
    void layoutContent();
    void handleEdgePan();
    void refreshBarItems(bool animated);
    [[nodiscard]] QRectF contentFrame() const;

    QList<ViewController*> m_stack;
    NavigationBar* m_bar = nullptr;
    Toolbar* m_toolbar = nullptr;
    bool m_barHidden = false;
    bool m_toolbarHidden = true;
    NavigationControllerDelegate* m_delegate = nullptr;
    PanGestureRecognizer* m_popGesture = nullptr;
    QList<Transition> m_transitions;  // under way, oldest first
    // Asked while a transition was being started or ended (from appearance calls), in order.
    struct Waiting {
        QPointer<ViewController> from;
        QPointer<ViewController> to;
        bool animated = false;
        bool isPush = false;
        QList<QPointer<ViewController>> removed;
    };
    QList<Waiting> m_waiting;
    int m_starting = 0;  // transitions being started (nested through appearance calls)
    int m_ending = 0;    // endTransitionsThrough calls under way
    quint64 m_lastTransitionId = 0;
    bool m_lastAnimated = false;
    bool m_showTold = false;  // the delegate heard willShow of a transition not yet settled
    // Since the screen last settled: the screens whose views a transition moved, those
    // whose appearance calls began, and those taken off the stack.
    QList<QPointer<ViewController>> m_moved;
    QList<QPointer<ViewController>> m_appearing;
    QList<QPointer<ViewController>> m_leaving;
    bool m_onScreen = false;
};

}  // namespace platform
