/*
 * Ties the bar and the edge swipe to whichever screen is being shown. Once viewDidLoad has made
 * the controller its own delegate, each transition reports back twice: the "will show" call sets
 * the bar's visibility, and the "did show" call decides whether the swipe may run. Both look the
 * screen's class name up in a set, so the sets should be filled before the screens concerned are
 * pushed. Rotation questions are passed to the top screen.
 */
#include "ui/KPNavigationController.h"

#include "ui/KPSystemVersion.h"

#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/gestures/PanGestureRecognizer.h"
#include "platform/ui/text/Font.h"

KPNavigationController::KPNavigationController(platform::ViewController* rootViewController, QObject* parent)
    : platform::NavigationController(rootViewController, parent)
{
}

bool KPNavigationController::hasInteractivePopGesture()
{
    return KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0;
}

platform::ViewController* KPNavigationController::rootViewController() const
{
    const QList<platform::ViewController*> stack = viewControllers();
    return stack.isEmpty() ? nullptr : stack.first();
}

void KPNavigationController::viewDidLoad()
{
    platform::NavigationController::viewDidLoad();
    // Without this the two "show" callbacks below would not arrive, and neither set would have an
    // effect.
    setDelegate(this);
    platform::NavigationBar* bar = navigationBar();
    bar->setTitleFont(platform::Font::systemFont(20));
    bar->setTitleColor(QColor(203, 203, 203));
    bar->setBarStyle(platform::NavigationBar::BarStyle::Black);
    // The platform's swipe starts enabled; this system has none before 7.0 and none on
    // the root screen.
    if (!hasInteractivePopGesture())
        interactivePopGestureRecognizer()->setEnabled(false);
    else if (viewControllers().size() <= 1)
        interactivePopGestureRecognizerEnabled(false);
}

void KPNavigationController::pushViewController(platform::ViewController* controller, bool animated)
{
    // Turned off before the base class starts the push. Done afterwards, it could undo the
    // decision of a "did show" call that came during the push.
    if (hasInteractivePopGesture())
        interactivePopGestureRecognizer()->setEnabled(false);
    platform::NavigationController::pushViewController(controller, animated);
}

// Switches the recognizer and its delegate together, so this controller is the gesture's delegate
// only while the swipe is on.
void KPNavigationController::interactivePopGestureRecognizerEnabled(bool enabled)
{
    if (!hasInteractivePopGesture())
        return;
    platform::PanGestureRecognizer* gesture = interactivePopGestureRecognizer();
    gesture->setDelegate(enabled ? this : nullptr);
    gesture->setEnabled(enabled);
}

void KPNavigationController::navigationControllerWillShowViewController(platform::NavigationController*,
                                                                        platform::ViewController* viewController,
                                                                        bool animated)
{
    // A null screen counts as not listed, so the bar is shown.
    const bool hidden = viewController && m_barHiddenSet.contains(viewController->className());
    setNavigationBarHidden(hidden, animated);
}

void KPNavigationController::navigationControllerDidShowViewController(platform::NavigationController*,
                                                                       platform::ViewController* viewController,
                                                                       bool)
{
    // The root is tested first, so it has no swipe whether listed or not. After a pop from the
    // second screen to the first, this is what turns the swipe off again.
    if (viewController == rootViewController())
        interactivePopGestureRecognizerEnabled(false);
    else if (viewController && m_disInteractivePopGestureSet.contains(viewController->className()))
        interactivePopGestureRecognizerEnabled(false);
    else
        interactivePopGestureRecognizerEnabled(true);
}

// Keeps the base class's finding if there is one, and adds its own check only when that is empty.
QString KPNavigationController::screenDisagreement()
{
    QString disagreement = platform::NavigationController::screenDisagreement();
    platform::ViewController* top = topViewController();
    platform::NavigationBar* bar = navigationBar();
    // While the bar slides, its presented centre differs from that of its frame; the check waits
    // until the two meet.
    const bool barSlides = bar->presentation().center != bar->frame().center();
    // Judged only at rest, with a loaded view and a top screen. A listed screen with its bar still
    // visible yields "the bar is shown over" and its class name.
    if (disagreement.isEmpty() && top && isViewLoaded() && !isTransitioning() && !barSlides
        && isNavigationBarHidden() != m_barHiddenSet.contains(top->className()))
        disagreement =
            QStringLiteral("the bar is %1 over %2")
                .arg(isNavigationBarHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"), top->className());
    return disagreement;
}

bool KPNavigationController::shouldAutorotate() const
{
    // An empty stack has no top screen, so the base class answers; the same holds for the
    // orientations below.
    platform::ViewController* top = topViewController();
    return top ? top->shouldAutorotate() : platform::NavigationController::shouldAutorotate();
}

unsigned KPNavigationController::supportedInterfaceOrientations() const
{
    platform::ViewController* top = topViewController();
    return top ? top->supportedInterfaceOrientations() : platform::NavigationController::supportedInterfaceOrientations();
}

#include "moc_KPNavigationController.cpp"
