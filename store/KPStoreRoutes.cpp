/*
 * Opens the store's pages for the rest of the program by pushing a new page on the caller's
 * navigation stack. Each function calls note() with the route's name before it looks at the stack,
 * so a request is noted even when from is null or has no navigation controller and nothing opens.
 * The type passed in is handed unchanged to the page's constructor.
 */
#include "ui/KPRouter.h"

#include "store/KPActivateCardVC.h"
#include "store/KPCoinListViewController.h"
#include "store/KPPurchasedRecordsViewController.h"
#include "store/KPVIPListViewController.h"

#include "platform/ui/controllers/NavigationController.h"

namespace KPRouter {

void openVip(KPViewController* from, int launchType)
{
    note(QStringLiteral("vip"), {{QStringLiteral("launchType"), launchType}});
    if (from && from->navigationController())
        from->navigationController()->pushViewController(new KPVIPListViewController(launchType), true);
}

void openCoins(KPViewController* from, int launchType)
{
    note(QStringLiteral("coins"), {{QStringLiteral("launchType"), launchType}});
    if (from && from->navigationController())
        from->navigationController()->pushViewController(new KPCoinListViewController(launchType), true);
}

void openActivateCard(KPViewController* from, int type)
{
    note(QStringLiteral("activateCard"), {{QStringLiteral("type"), type}});
    if (from && from->navigationController())
        from->navigationController()->pushViewController(new KPActivateCardVC(type), true);
}

void openPurchasedRecords(KPViewController* from)
{
    note(QStringLiteral("purchasedRecords"));
    if (!from || !from->navigationController())
        return;
    // Created only after the check above, so no page is left without an owner when there is no
    // stack to take it.
    auto* page = new KPPurchasedRecordsViewController();
    page->setTitle(QStringLiteral("购买记录"));
    from->navigationController()->pushViewController(page, true);
}

}  // namespace KPRouter
