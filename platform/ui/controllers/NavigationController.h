#pragma once
// A stack of screens with a navigation bar and an optional toolbar. The top screen's
// view fills the controller's view (under a translucent bar; below an opaque one);
// the others' views are out of the window. Pushes and pops run the appearance calls
// in the platform's order and tell the delegate before and after. An edge swipe from
// the left pops the top screen when the interactive pop gesture is enabled.
// The stack owns its screens; a popped screen is released once the event loop turns
// unless it was pushed or parented again (see ViewController).
// Difference from the phone: the status bar is not drawn; the bar sits at y 20.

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
    [[nodiscard]] bool isTransitioning() const { return m_transitioning; }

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

private:
    void transition(ViewController* from, ViewController* to, bool animated, bool isPush,
                    const QList<ViewController*>& removed);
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
    bool m_transitioning = false;
    bool m_onScreen = false;
};

}  // namespace platform
