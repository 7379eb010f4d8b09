#pragma once
// The in-app browser in a navigation stack of its own, for modal presentation: the
// browser is the root, with a Done button that dismisses the stack (on the right on a
// phone, on the left on a tablet). The stack takes the browser's title as its own when
// it comes on screen, and any title the browser gets later. Main thread only.

#include "ui/KPNavigationController.h"
#include "ui/KPWebViewController.h"

#include <QColor>
#include <QPointer>
#include <QUrl>

class KPModalWebViewController : public KPNavigationController, public KPWebViewControllerDelegate {
    Q_OBJECT
public:
    explicit KPModalWebViewController(const QString& address, QObject* parent = nullptr);
    explicit KPModalWebViewController(const QUrl& url, QObject* parent = nullptr);
    ~KPModalWebViewController() override;

    [[nodiscard]] KPWebViewController* webViewController() const { return m_webViewController; }
    void setWebViewController(KPWebViewController* controller) { m_webViewController = controller; }
    // Tint of the navigation bar, applied when the stack comes on screen.
    [[nodiscard]] QColor barsTintColor() const { return m_barsTintColor; }
    void setBarsTintColor(const QColor& color) { m_barsTintColor = color; }

    void viewWillAppear(bool animated) override;

private:
    QPointer<KPWebViewController> m_webViewController;
    QColor m_barsTintColor;
};
