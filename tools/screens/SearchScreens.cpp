// The search page (hot words, history, results with their highlights, suggestions, no
// result) and the filter page (panel open, collapsed, opened on preset values, a
// selection without rows), fed by the service stand-in started for these looks.

#include "Screens.h"

#include "search/KPRetrievalController.h"
#include "search/KPRetrievalManager.h"
#include "search/KPRetrievalModel.h"
#include "search/KPRetrievalViewController.h"
#include "search/KPSearchViewController.h"
#include "shell/KPRouter.h"
#include "ui/KPPulledTableView.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TestDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

using namespace screens;

namespace {

// Runs the event loop until done holds (or a few seconds pass).
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Lets the pictures arrive and fade in.
void settlePictures()
{
    waitFor([] { return false; }, 900);
    platform::TestDriver::layoutAll();
}

// The stand-in beside this tool in the build tree, pointed at by the client's roots
// while the looks are made.
class StandIn {
public:
    bool start()
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../service-standin/service-standin");
        if (!QFileInfo::exists(program)) {
            std::fprintf(stderr, "search looks: build the service-standin target first\n");
            return false;
        }
        m_process = std::make_unique<QProcess>();
        m_process->start(program, {QStringLiteral("--port"), QStringLiteral("0")});
        if (!m_process->waitForStarted(5000) || !waitFor([this] { return m_process->canReadLine(); }))
            return false;
        const QJsonObject ports = QJsonDocument::fromJson(m_process->readLine()).object();
        qputenv("KP_CATALOGUE_ROOT", ports.value(QStringLiteral("catalogueRoot")).toString().toUtf8());
        qputenv("KP_STORE_ROOT", ports.value(QStringLiteral("storeRoot")).toString().toUtf8());
        qputenv("KP_EXTRA_CA_FILE", ports.value(QStringLiteral("caFile")).toString().toUtf8());
        return true;
    }
    ~StandIn()
    {
        if (m_process) {
            m_process->closeWriteChannel();
            m_process->terminate();
            m_process->waitForFinished(3000);
        }
    }

private:
    std::unique_ptr<QProcess> m_process;
};

KPSearchViewController* openSearch(KPNavigationController* navigation)
{
    KPRouter::openSearch(static_cast<KPViewController*>(navigation->topViewController()));
    platform::TestDriver::layoutAll();
    auto* presented = qobject_cast<platform::NavigationController*>(navigation->presentedViewController());
    auto* page = presented ? qobject_cast<KPSearchViewController*>(presented->topViewController()) : nullptr;
    if (page)
        waitFor([page] { return page->hotWordView() && !page->hotWordView()->listData().isEmpty(); });
    return page;
}

void search(KPSearchViewController* page, const QString& text, int kind)
{
    page->searchBar()->setSearchKey(text);
    waitFor([page, kind] { return page->shownKind() == kind; });
    settlePictures();
}

KPRetrievalViewController* openFilter(KPNavigationController* navigation,
                                      const QList<KPRouter::FilterPreset>& presets = {})
{
    KPRouter::openFilter(static_cast<KPViewController*>(navigation->topViewController()), presets);
    platform::TestDriver::layoutAll();
    auto* page = qobject_cast<KPRetrievalViewController*>(navigation->topViewController());
    if (!page)
        return nullptr;
    waitFor([page] {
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
    StandIn standIn;
    if (!standIn.start())
        return;
    KPRetrievalManager::shareInstance().requestRetrievalCondition();
    waitFor([] { return KPRetrievalManager::shareInstance().hasConditions(); });

    shots.shoot(QStringLiteral("search_hotwords"), [](platform::Window*, KPNavigationController* navigation) {
        openSearch(navigation);
    });
    shots.shoot(QStringLiteral("search_history"), [](platform::Window*, KPNavigationController* navigation) {
        KPSearchViewController* page = openSearch(navigation);
        if (!page)
            return;
        for (const char* text : {"刑侦", "星海远航", "night", "长安"})
            page->searchController()->searchRecordManger().addOneRecord(QString::fromUtf8(text));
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
    shots.shoot(QStringLiteral("search_suggestions"), [](platform::Window*, KPNavigationController* navigation) {
        if (KPSearchViewController* page = openSearch(navigation))
            search(page, QStringLiteral("科幻"), KPSearchController::ResultTable);
    });
    shots.shoot(QStringLiteral("search_no_result"), [](platform::Window*, KPNavigationController* navigation) {
        if (KPSearchViewController* page = openSearch(navigation))
            search(page, QStringLiteral("不存在的片名"), KPSearchController::NoResult);
    });

    shots.shoot(QStringLiteral("filter_open"), [](platform::Window*, KPNavigationController* navigation) {
        openFilter(navigation);
    });
    shots.shoot(QStringLiteral("filter_collapsed"), [](platform::Window*, KPNavigationController* navigation) {
        if (KPRetrievalViewController* page = openFilter(navigation, {{QStringLiteral("category"), QStringLiteral("1")},
                                                                     {QStringLiteral("order_by"), QStringLiteral("2")}})) {
            page->hideRetrievalView();
            settlePictures();
        }
    });
    shots.shoot(QStringLiteral("filter_presets"), [](platform::Window*, KPNavigationController* navigation) {
        openFilter(navigation, {{QStringLiteral("top_category"), QStringLiteral("2")},
                                {QStringLiteral("area"), QStringLiteral("1")}});
    });
    shots.shoot(QStringLiteral("filter_empty"), [](platform::Window*, KPNavigationController* navigation) {
        openFilter(navigation, {{QStringLiteral("top_category"), QStringLiteral("16")},
                                {QStringLiteral("year"), QStringLiteral("1")}});
    });
}
