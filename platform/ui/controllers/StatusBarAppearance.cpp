/*
 * Finds the one screen whose preference counts and passes that preference to the application's
 * status bar. The search goes from a window's root up its presentations, then down through
 * navigation stacks; without a window or root the bar is left as it was.
 */
#include "platform/ui/controllers/StatusBarAppearance.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/ViewController.h"

namespace platform {

ViewController* StatusBarAppearance::decidingController(ViewController* controller)
{
    Window* window = controller && controller->isViewLoaded() ? controller->view()->window() : nullptr;
    if (!window)
        window = Window::keyWindow();
    ViewController* deciding = window ? window->rootViewController() : nullptr;
    if (!deciding)
        return nullptr;
    while (ViewController* presented = deciding->presentedViewController())
        deciding = presented;
    // Loops because a stack's top screen may itself be a stack; an empty stack decides for itself.
    while (auto* navigation = qobject_cast<NavigationController*>(deciding)) {
        ViewController* top = navigation->topViewController();
        if (!top)
            break;
        deciding = top;
    }
    return deciding;
}

void StatusBarAppearance::setNeedsStatusBarAppearanceUpdate(ViewController* controller, bool animated)
{
    if (ViewController* deciding = decidingController(controller))
        Application::shared().setStatusBarHidden(deciding->prefersStatusBarHidden(), animated);
}

}  // namespace platform
