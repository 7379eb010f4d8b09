#pragma once
// The navigation stack of the window, and of each screen shown modally with a bar of
// its own. Hides the bar for screens whose class name is listed, keeps the edge swipe
// off while a push runs and on the root screen, and rotates as its top screen says.
// It is its own navigation delegate. Main thread only.

#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/gestures/GestureRecognizer.h"

#include <QSet>
#include <QString>

class KPNavigationController : public platform::NavigationController,
                               public platform::NavigationControllerDelegate,
                               public platform::GestureRecognizerDelegate {
    Q_OBJECT
public:
    explicit KPNavigationController(platform::ViewController* rootViewController = nullptr,
                                    QObject* parent = nullptr);

    // Exact class names (a subclass is not covered by its parent's name) of the screens
    // shown without the bar, and of those on which the edge swipe is off.
    [[nodiscard]] QSet<QString>& barHiddenSet() { return m_barHiddenSet; }
    void setBarHiddenSet(const QSet<QString>& set) { m_barHiddenSet = set; }
    [[nodiscard]] QSet<QString>& disInteractivePopGestureSet() { return m_disInteractivePopGestureSet; }
    void setDisInteractivePopGestureSet(const QSet<QString>& set) { m_disInteractivePopGestureSet = set; }

    // The first screen of the stack, or null when it is empty.
    [[nodiscard]] platform::ViewController* rootViewController() const;

    // The edge swipe stays off until the pushed screen has been shown.
    void pushViewController(platform::ViewController* controller, bool animated) override;
    // Does nothing on systems before 7.0, which have no edge swipe.
    void interactivePopGestureRecognizerEnabled(bool enabled);
    [[nodiscard]] static bool hasInteractivePopGesture();

    void navigationControllerWillShowViewController(platform::NavigationController* navigationController,
                                                    platform::ViewController* viewController,
                                                    bool animated) override;
    void navigationControllerDidShowViewController(platform::NavigationController* navigationController,
                                                   platform::ViewController* viewController,
                                                   bool animated) override;

    [[nodiscard]] bool shouldAutorotate() const override;
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;

    void viewDidLoad() override;
    // Also: the bar is hidden exactly over the listed screens.
    [[nodiscard]] QString screenDisagreement() override;

private:
    QSet<QString> m_barHiddenSet;
    QSet<QString> m_disInteractivePopGestureSet;
};
