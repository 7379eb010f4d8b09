/*
 * Puts a progress overlay or a short text tip on a view, keeping no state of its own. Both kinds
 * first hide the overlay the view already holds, then add a new one through addOverlay, which
 * arranges for it to be deleted once hidden. The calls without a view use the last window and do
 * nothing when there is none.
 */
#include "ui/KPHubView.h"

#include "platform/ui/Window.h"
#include "platform/ui/overlays/ProgressHUD.h"

#include <QPointer>

namespace {

platform::View* lastWindow()
{
    const QList<platform::Window*> windows = platform::Window::windows();
    return windows.isEmpty() ? nullptr : windows.last();
}

// An overlay that leaves its view when hidden; nothing else holds it, so it goes too.
platform::ProgressHUD* addOverlay(platform::View* view)
{
    auto* hud = new platform::ProgressHUD(view);
    hud->setRemoveFromSuperViewOnHide(true);
    // The overlay may be destroyed with its view before the completion runs. Deletion is deferred
    // because the completion is called on the overlay's own behalf.
    QPointer<platform::ProgressHUD> guard(hud);
    hud->setCompletion([guard] {
        if (guard)
            guard->deleteLater();
    });
    view->addSubview(hud);
    return hud;
}

}  // namespace

void KPHubView::showLoadingView()
{
    showLoadingView(QString());
}

void KPHubView::showLoadingView(const QString& text)
{
    showLoadingToView(lastWindow(), text);
}

void KPHubView::showLoadingToView(platform::View* view, const QString& text)
{
    if (!view)
        return;
    // Must come before the new overlay is added, or the lookup by view could find and hide the new
    // one.
    hideLoadingView(view);
    platform::ProgressHUD* hud = addOverlay(view);
    hud->setUserInteractionEnabled(false);
    hud->setMinSize(QSizeF(105, 105));
    hud->setMode(platform::ProgressHUD::Mode::Indeterminate);
    hud->setLabelText(text);
    hud->show(true);
}

void KPHubView::showTipMessage(const QString& text)
{
    showTipToView(lastWindow(), text);
}

void KPHubView::showTipToView(platform::View* view, const QString& text, double seconds)
{
    if (!view)
        return;
    hideLoadingView(view);
    platform::ProgressHUD* hud = addOverlay(view);
    hud->setTransform(QTransform());
    hud->setUserInteractionEnabled(false);
    hud->setMinSize(QSizeF(140, 60));
    hud->setMode(platform::ProgressHUD::Mode::Text);
    // The message goes in the details label, which takes the main label's font.
    hud->setDetailsLabelFont(hud->labelFont());
    hud->setDetailsLabelText(text);
    hud->show(true);
    hud->hide(true, seconds);
}

void KPHubView::hideLoadingView(platform::View* view)
{
    hideLoadingView(view, true);
}

void KPHubView::hideLoadingView(platform::View* view, bool animated)
{
    if (!view)
        return;
    platform::ProgressHUD* hud = platform::ProgressHUD::HUDForView(view);
    if (!hud)
        return;
    // Set again because the overlay found may come from other code that did not ask for removal.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
}
