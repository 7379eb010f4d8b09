/*
 * Takes the user to the search page or the filter page, and hands out a filter page for another
 * page to embed. Each route records its name with note first. Search is presented in a navigation
 * stack of its own, while the filter is pushed on the caller's stack.
 */
#include "ui/KPRouter.h"

#include "search/KPRetrievalViewController.h"
#include "search/KPSearchViewController.h"
#include "ui/KPNavigationController.h"

#include "platform/ui/Window.h"
#include "platform/ui/controllers/NavigationController.h"

namespace KPRouter {

void openSearch(KPViewController* from)
{
    note(QStringLiteral("search"));
    if (!from)
        return;
    platform::Window* window = from->isViewLoaded() ? from->view()->window() : nullptr;
    if (!window)
        window = platform::Window::keyWindow();
    // Presenting from the window's root puts the page over the whole window; from itself is the
    // fallback when no window or no root is found.
    platform::ViewController* root = window ? window->rootViewController() : nullptr;
    if (!root)
        root = from;
    auto* navigation = new KPNavigationController(new KPSearchViewController());
    root->presentViewController(navigation, false, [] {});
}

void openFilter(KPViewController* from, const QList<FilterPreset>& presets)
{
    QVariantMap args;
    // Two presets with one listKey leave only the last in these noted arguments, but both go into
    // retrievalSelArray below, in their order.
    for (const FilterPreset& preset : presets)
        args.insert(preset.listKey, preset.itemID);
    note(QStringLiteral("filter"), args);
    platform::NavigationController* navigation = from ? from->navigationController() : nullptr;
    if (!navigation)
        return;
    KPRetrievalViewController* filter = nullptr;
    if (presets.isEmpty()) {
        filter = new KPRetrievalViewController();
    } else {
        KPRetrievalVCModel vcModel;
        for (const FilterPreset& preset : presets) {
            KPRetrievalSelModel selection;
            selection.listKey = preset.listKey;
            selection.itemID = preset.itemID;
            vcModel.retrievalSelArray.append(selection);
        }
        filter = new KPRetrievalViewController(vcModel);
    }
    navigation->pushViewController(filter, true);
}

KPViewController* makeEmbeddedFilter()
{
    note(QStringLiteral("embeddedFilter"));
    auto* filter = new KPRetrievalViewController();
    filter->setIsPresent(true);
    return filter;
}

}  // namespace KPRouter
