// The search page (hot words, history, results with their highlights, suggestions, no
// result) and the filter page (panel open, collapsed, opened on preset values, a
// selection without rows), fed by the service stand-in started for these looks.

#include "Screens.h"

#include "search/KPRetrievalController.h"
#include "search/KPRetrievalManager.h"
#include "search/KPRetrievalModel.h"
#include "search/KPRetrievalViewController.h"
#include "search/KPSearchViewController.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPRouter.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/views/ImageView.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

using namespace screens;

namespace {

// Lets the pictures arrive and fade in.
void settlePictures()
{
    pause(900);
    platform::TestDriver::layoutAll();
}

// Returns the search page, or null once a failure has been reported. The router presents the page
// inside a navigation controller of its own, so it is found through the presented controller and
// then that one's top controller, not on the stack passed in. If either cast fails the page is
// null and one failure covers both cases.
KPSearchViewController* openSearch(KPNavigationController* navigation)
{
    // The cast is not checked at run time, so the screen on top must already be a KPViewController
    // when a look calls this.
    KPRouter::openSearch(static_cast<KPViewController*>(navigation->topViewController()));
    platform::TestDriver::layoutAll();
    auto* presented = qobject_cast<platform::NavigationController*>(navigation->presentedViewController());
    auto* page = presented ? qobject_cast<KPSearchViewController*>(presented->topViewController()) : nullptr;
    if (!page) {
        fail(QStringLiteral("the search page"));
        return nullptr;
    }
    // The view is tested before its list because both are read afresh on each try. A list that
    // stays empty gives null, so a caller holding a page knows its hot words are in.
    if (!expect(QStringLiteral("the hot words"),
                [page] { return page->hotWordView() && !page->hotWordView()->listData().isEmpty(); }))
        return nullptr;
    return page;
}

// Sets the key on the page's own search bar, then waits until the page shows the kind of view
// asked for. The text has to be one the service answers with that kind, or the wait fails. The
// failure is reported by expect and the look still goes on to settle.
void search(KPSearchViewController* page, const QString& text, int kind)
{
    page->searchBar()->setSearchKey(text);
    // Only NoResult changes the label of a failed wait; any other kind is reported as "the
    // results". The comparison itself uses the exact kind given.
    expect(kind == KPSearchController::NoResult ? QStringLiteral("the no-result view") : QStringLiteral("the results"),
           [page, kind] { return page->shownKind() == kind; });
    settlePictures();
}

// Unlike the search page, the filter page is looked for on top of the same stack. Each preset is a
// pair of strings, a condition's name and its value, such as "area" and "1"; with the default
// empty list the page opens with nothing chosen beforehand.
KPRetrievalViewController* openFilter(KPNavigationController* navigation,
                                      const QList<KPRouter::FilterPreset>& presets = {})
{
    KPRouter::openFilter(static_cast<KPViewController*>(navigation->topViewController()), presets);
    platform::TestDriver::layoutAll();
    auto* page = qobject_cast<KPRetrievalViewController*>(navigation->topViewController());
    if (!page) {
        fail(QStringLiteral("the filter page"));
        return nullptr;
    }
    // An empty list counts as an answer just as a table model does, otherwise a selection without
    // rows would wait until it failed. The table must also have stopped reloading. The outcome is
    // not passed on: the page is returned even when this wait fails.
    expect(QStringLiteral("the filtered list"), [page] {
        const KPRetrievalController* controller = page->retrievalController();
        return (controller->tableModel() || controller->isEmptyList()) && page->retrievalTableView() &&
               !page->retrievalTableView()->reloading();
    });
    settlePictures();
    return page;
}

}  // namespace

SCREENS_SET(search)
{
    // Lives until the set returns, so one service answers all the looks below.
    StandIn standIn;
    if (!standIn.start()) {
        shots.failSet(QStringLiteral("the service stand-in"));
        return;
    }
    // The conditions sit in a shared instance, so they are asked for once here and awaited before
    // the first look. openFilter waits only for the filtered list, not for them. A failed wait is
    // reported, but the looks are still taken.
    KPRetrievalManager::shareInstance().requestRetrievalCondition();
    expect(QStringLiteral("the filter conditions"), [] { return KPRetrievalManager::shareInstance().hasConditions(); });

    shots.shoot(QStringLiteral("search_hotwords"), [](platform::Window*, KPNavigationController* navigation) {
        openSearch(navigation);
    });
    shots.shoot(QStringLiteral("search_history"), [](platform::Window*, KPNavigationController* navigation) {
        KPSearchViewController* page = openSearch(navigation);
        if (!page)
            return;
        // The words are stored straight in the page's record manager, so no search has to be run
        // for them. The literals are plain char strings and need fromUtf8 to keep the Chinese
        // words whole.
        for (const char* text : {"刑侦", "星海远航", "night", "长安"})
            page->searchController()->searchRecordManger().addOneRecord(QString::fromUtf8(text));
        // Focus comes last, so whatever the page does when the field gains it finds all four
        // records in place.
        page->searchBar()->textField()->becomeFirstResponder();
    });
    shots.shoot(QStringLiteral("search_results"), [](platform::Window*, KPNavigationController* navigation) {
        if (KPSearchViewController* page = openSearch(navigation))
            search(page, QStringLiteral("the"), KPSearchController::ResultTable);
    });
    shots.shoot(QStringLiteral("search_results_chinese"), [](platform::Window*, KPNavigationController* navigation) {
        if (KPSearchViewController* page = openSearch(navigation))
            search(page, QStringLiteral("夜"), KPSearchController::ResultTable);
    });
    // The wait is for ResultTable here too, so the suggestions are pictured on the same kind of
    // view as the two looks before.
    shots.shoot(QStringLiteral("search_suggestions"), [](platform::Window*, KPNavigationController* navigation) {
        if (KPSearchViewController* page = openSearch(navigation))
            search(page, QStringLiteral("科幻"), KPSearchController::ResultTable);
    });
    // With NoResult as the kind, a page that shows a results table instead fails the wait.
    shots.shoot(QStringLiteral("search_no_result"), [](platform::Window*, KPNavigationController* navigation) {
        if (KPSearchViewController* page = openSearch(navigation))
            search(page, QStringLiteral("不存在的片名"), KPSearchController::NoResult);
    });

    shots.shoot(QStringLiteral("filter_open"), [](platform::Window*, KPNavigationController* navigation) {
        openFilter(navigation);
    });
    // Presets are given so that the list is filtered by a selection. The panel is hidden only
    // after openFilter has waited for that list.
    shots.shoot(QStringLiteral("filter_collapsed"), [](platform::Window*, KPNavigationController* navigation) {
        if (KPRetrievalViewController* page = openFilter(navigation, {{QStringLiteral("category"), QStringLiteral("1")},
                                                                     {QStringLiteral("order_by"), QStringLiteral("2")}})) {
            page->hideRetrievalView();
            // A second settling, since the one inside openFilter ran before the panel was hidden.
            settlePictures();
        }
    });
    shots.shoot(QStringLiteral("filter_presets"), [](platform::Window*, KPNavigationController* navigation) {
        openFilter(navigation, {{QStringLiteral("top_category"), QStringLiteral("2")},
                                {QStringLiteral("area"), QStringLiteral("1")}});
    });
    // The wait in openFilter ends through isEmptyList() here, as this pair of presets selects no
    // rows.
    shots.shoot(QStringLiteral("filter_empty"), [](platform::Window*, KPNavigationController* navigation) {
        openFilter(navigation, {{QStringLiteral("top_category"), QStringLiteral("16")},
                                {QStringLiteral("year"), QStringLiteral("1")}});
    });
}
