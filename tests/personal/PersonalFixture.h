#pragma once
// Tests of the personal pages against the service stand-in: the store fixture's
// signed-in buyer and window, plus ways to reach the page on top, tap rows and read
// the overlays of a screen.

#include "tests/store/StoreFixture.h"

#include "ui/KPHubView.h"
#include "ui/KPRouter.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

namespace personaltest {

class PersonalFixture : public storetest::StoreFixture {
protected:
    // The screen on top of the fixture's navigation stack, as T (null otherwise).
    template <class T>
    T* top()
    {
        platform::TestDriver::settle();
        platform::TestDriver::layoutAll();
        return qobject_cast<T*>(screen()->navigationController()->topViewController());
    }
    // Runs the router entries of the tap and gives back their routes.
    static QStringList routes()
    {
        QStringList names;
        for (const KPRouter::Request& request : KPRouter::trace())
            names << request.route;
        return names;
    }
    static bool tapRow(platform::TableView* table, int section, int row)
    {
        platform::TableViewCell* cell = table->cellForRowAtIndexPath(platform::IndexPath::forRow(row, section));
        if (!cell)
            return false;
        const bool ok = platform::TestDriver::tap(cell);
        platform::TestDriver::settle();
        return ok;
    }
    // The text of the newest overlay on a view (a tip or a loading label), "" without one.
    static QString overlayText(platform::View* view)
    {
        const QList<platform::ProgressHUD*> huds = platform::ProgressHUD::allHUDsForView(view);
        if (huds.isEmpty())
            return QString();
        platform::ProgressHUD* hud = huds.last();
        return hud->detailsLabelText().isEmpty() ? hud->labelText() : hud->detailsLabelText();
    }
    static QString tipOf(KPViewController* page)
    {
        return page->alertMessageHUD() ? page->alertMessageHUD()->detailsLabelText() : QString();
    }
    // The loading overlay is hidden through a timer of the virtual clock: fire what is due.
    static bool isLoading(KPViewController* page)
    {
        platform::Clock::advance(0);
        return page->loadingProgressHUD() && page->loadingProgressHUD()->isShown();
    }
    // Waits until the stand-in saw n requests to path.
    static bool waitForRequests(const QString& path, int n = 1)
    {
        return testsupport::waitUntil([&] { return standIn().requestCount(path) >= n; }, 8000);
    }
};

}  // namespace personaltest
