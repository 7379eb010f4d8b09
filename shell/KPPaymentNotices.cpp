/*
 * Listens for credited receipts and shows a tip for those not yet told of. The tip goes to the
 * window, or to the visible screen when a progress overlay holds the window.
 */
#include "shell/KPPaymentNotices.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPReceiptManager.h"
#include "ui/KPHubView.h"
#include "ui/KPViewController.h"

#include "platform/ui/Window.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/overlays/ProgressHUD.h"

KPPaymentNotices::KPPaymentNotices(platform::Window* window, QObject* parent) : QObject(parent), m_window(window)
{
    connect(&KPPurchaseManager::shareInstance().receipts(), &KPReceiptManager::credited, this,
            [this](const QString&, bool told) {
                if (!told)
                    tell(KPReceiptManager::kConfirmedText);
            });
}

void KPPaymentNotices::tell(const QString& text) const
{
    // Null once the window is destroyed.
    if (!m_window)
        return;
    if (!platform::ProgressHUD::HUDForView(m_window)) {
        KPHubView::showTipToView(m_window, text);
        return;
    }
    platform::ViewController* top = m_window->rootViewController();
    // Follows presented screens to the last: a root presenting A, which presents B, gives B.
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    if (auto* navigation = qobject_cast<platform::NavigationController*>(top))
        top = navigation->visibleViewController();
    // A screen of another class shows no tip.
    if (auto* screen = qobject_cast<KPViewController*>(top))
        screen->showTipMessage(text);
}
