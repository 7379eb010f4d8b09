#include "platform/ui/controllers/ScreenCheck.h"

#include "platform/ui/Window.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/views/View.h"

#include <utility>

namespace platform::ScreenCheck {

namespace {

std::function<void(const QString&)>& reported()
{
    static std::function<void(const QString&)> report;
    return report;
}

// The screens of the window from its root up the presentations; empty while one of them
// is still being presented or dismissed, or a stack among them slides.
QList<ViewController*> screensAtRest(Window* window)
{
    QList<ViewController*> screens;
    for (ViewController* c = window->rootViewController(); c && !screens.contains(c);
         c = c->presentedViewController()) {
        auto* stack = qobject_cast<NavigationController*>(c);
        if (c->isBeingPresented() || c->isBeingDismissed() || (stack && stack->isTransitioning()))
            return {};
        screens.append(c);
    }
    return screens;
}

}  // namespace

void setReport(std::function<void(const QString&)> report)
{
    reported() = std::move(report);
}

bool isOn()
{
    return bool(reported());
}

void report(const QString& disagreement)
{
    if (reported() && !disagreement.isEmpty())
        reported()(disagreement);
}

QString windowDisagreement(Window* window)
{
    if (!window || window->isHidden())
        return {};
    const QList<ViewController*> screens = screensAtRest(window);
    if (screens.isEmpty())
        return {};
    // Every page a stack of the window holds, and every screen: a tap must reach none of
    // them but the front one.
    QList<ViewController*> pages = screens;
    for (ViewController* screen : screens) {
        if (auto* stack = qobject_cast<NavigationController*>(screen)) {
            if (QString disagreement = stack->screenDisagreement(); !disagreement.isEmpty())
                return disagreement;
            pages << stack->viewControllers();
        }
    }
    for (qsizetype i = 0; i + 1 < screens.size(); ++i) {
        const ModalPresentationStyle style = screens[i + 1]->modalPresentationStyle();
        const bool fullScreen = style == ModalPresentationStyle::FullScreen
                                || style == ModalPresentationStyle::PageSheet
                                || style == ModalPresentationStyle::FormSheet;
        if (fullScreen && screens[i]->isViewLoaded() && screens[i]->view()->window() == window)
            return QStringLiteral("%1 stays in the window under %2")
                .arg(screens[i]->className(), screens[i + 1]->className());
    }
    ViewController* front = screens.last();
    if (auto* stack = qobject_cast<NavigationController*>(front); stack && stack->topViewController())
        front = stack->topViewController();
    if (!front->isViewLoaded())
        return {};
    View* page = front->view();
    if (page->window() != window)
        return QStringLiteral("%1 is not in the window").arg(front->className());
    const QRectF shown = page->convertRectToView(page->bounds(), nullptr).intersected(window->bounds());
    if (shown.isEmpty())
        return QStringLiteral("%1 lies outside the window").arg(front->className());
    View* hit = window->hitTestWindowPoint(shown.center());
    if (hit && (hit == page || hit->isDescendantOfView(page)))
        return {};
    // The first screen on the way out from what was hit decides: another page, or a stack's
    // view itself below its bar, is wrong; what is laid over a stack's bars is not a page.
    View* from = nullptr;
    for (View* v = hit; v; from = v, v = v->superview()) {
        ViewController* owner = v->owningViewController();
        if (!owner)
            continue;
        if (auto* stack = qobject_cast<NavigationController*>(owner); stack && from) {
            const QList<View*> subviews = v->subviews();
            if (subviews.indexOf(from) > subviews.indexOf(stack->navigationBar()) && from != stack->toolbar())
                return {};
        }
        if (!pages.contains(owner))
            return {};
        return QStringLiteral("a tap at the middle of %1 reaches %2 of %3")
            .arg(front->className(), QString::fromLatin1(hit->metaObject()->className()), owner->className());
    }
    return hit ? QString() : QStringLiteral("a tap at the middle of %1 reaches nothing").arg(front->className());
}

void check(Window* window)
{
    if (isOn())
        report(windowDisagreement(window));
}

}  // namespace platform::ScreenCheck
