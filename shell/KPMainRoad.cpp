/*
 * Drives the client through its screens in one process and saves pictures of the window on the
 * way. run() makes the account, launches twice and walks the screens of the second launch: a step
 * acts through TestDriver, waits in waitFor() and ends in shoot() or fail(). The waits process
 * events on the calling thread, so replies and timers are delivered inside them and the steps can
 * be written one after another. The first step that fails ends the walk; quit() then takes the
 * application down, as it must between two launches.
 */
#include "shell/KPMainRoad.h"

#include "album/KPAlbumControl.h"
#include "album/KPAlbumDetailsTitleView.h"
#include "album/KPAlbumDetailsView.h"
#include "album/KPAlbumViewController.h"
#include "catalogue/KPColumnListViewController.h"
#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendTableViewCell.h"
#include "catalogue/KPRecommendViewController.h"
#include "personal/KPProfileViewController.h"
#include "player/KPPlayerLayerView.h"
#include "player/KPVideoPlayerViewController.h"
#include "search/KPSearchBar.h"
#include "search/KPSearchViewController.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "service/KPVariantList.h"
#include "service/KPWatchingRecordManager.h"
#include "shell/AppDelegate.h"
#include "ui/KPNavigationBarView.h"
#include "ui/KPNavigationController.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPRouter.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Services.h"
#include "platform/media/QueuePlayer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/text/TextField.h"
#include "platform/ui/views/Label.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>


namespace {

using platform::TestDriver;

// The account, the watch record and the saved user share this passport; a record under another one
// would not belong to the viewer who starts the film.
const QString kPassport = QStringLiteral("13800138000");
const QString kAlbumId = QStringLiteral("1001");
const QString kFeatureId = QStringLiteral("100101");
// Used twice: posted as the position of the watch record, and compared with the player's time once
// the film runs.
constexpr double kResumeSeconds = 4;

// Runs the event loop until done holds, or timeoutMs passes. The road drives the
// process clock itself (as the tests do), at the pace of real time.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000)
{
    // The condition is tested before the time, so one that already holds returns true without
    // processing an event, and one that comes true in the last pass still counts.
    QElapsedTimer timer;
    timer.start();
    qint64 last = 0;
    while (!done()) {
        const qint64 now = timer.elapsed();
        if (now > timeoutMs)
            return false;
        // A virtual clock stands still unless moved, and timers that follow it would too. It gets
        // the real time since the pass before: passes at 40 ms and 66 ms advance it by 26.
        if (platform::Clock::isVirtual())
            platform::Clock::advance(now - last);
        last = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Events may have changed views; they are laid out before done() looks at them again.
        TestDriver::layoutAll();
        QThread::msleep(5);
    }
    return true;
}

void pause(int ms)
{
    // The condition never holds, so the wait runs its full time while events, layout and the clock
    // go on. A plain sleep would freeze the page instead.
    waitFor([] { return false; }, ms);
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool rowsShown(KPRecommendViewController* home)
{
    // No list yet and an empty list both count as not shown.
    const auto rows = home ? home->recommendController()->arrayForCell() : std::nullopt;
    return rows && !rows->isEmpty();
}

// The films of the my-films shelf the home page shows (0 without the shelf).
int shelfFilmCount(KPRecommendViewController* home)
{
    const auto rows = home ? home->recommendController()->arrayForCell() : std::nullopt;
    int count = 0;
    for (const QVariant& row : rows.value_or(QVariantList())) {
        // Rows of other kinds are passed over; the films of the shelf's groups are added up, so
        // groups of 2 and 3 films give 5.
        if (const auto* shelf = KPVariantList::as<KPMyMovieListModel>(row)) {
            for (const KPMyMovieGroup& group : shelf->myMoviesDic.value_or(KPMyMoviesDic()))
                count += int(group.films.size());
        }
    }
    return count;
}

// Taps the custom view of a bar item; false when there is none or it is covered.
bool tapItem(platform::BarButtonItem* item)
{
    return item && item->customView() && TestDriver::tap(item->customView());
}

bool tapBack(platform::ViewController* screen)
{
    // Works for screens whose back button is the custom view of the left bar item; a null screen
    // gives false.
    return screen && tapItem(screen->navigationItem()->leftBarButtonItem());
}

}  // namespace

KPMainRoad::KPMainRoad(QString outFolder, QString controlRoot)
    : m_out(std::move(outFolder))
    , m_control(std::move(controlRoot))
{
    // Paths such as "account/accounts" are appended as they are, so the root must end in a slash.
    if (!m_control.endsWith(QLatin1Char('/')))
        m_control += QLatin1Char('/');
}

KPMainRoad::~KPMainRoad()
{
    // Covers an object destroyed while a launch is still up; after run() there is nothing left to
    // do.
    quit();
}

bool KPMainRoad::homeHasRows(const AppDelegate& delegate)
{
    return rowsShown(delegate.homeViewController());
}

void KPMainRoad::whenHomeShows(AppDelegate* delegate, std::function<void()> then)
{
    // Polls ten times a second. The timer is the delegate's child and the delegate is also the
    // connection's context, so the polling ends with the delegate and then is not called.
    auto* timer = new QTimer(delegate);
    auto done = std::make_shared<std::function<void()>>(std::move(then));
    QPointer<AppDelegate> guard(delegate);
    QObject::connect(timer, &QTimer::timeout, delegate, [guard, timer, done] {
        if (!guard || !guard->isLaunchPictureGone() || !rowsShown(guard->homeViewController()))
            return;
        // Stopped before the callback: it may run an event loop of its own, where another timeout
        // would call it a second time. The timer is inside its own signal here, hence
        // deleteLater() and not delete.
        timer->stop();
        timer->deleteLater();
        if (*done)
            (*done)();
    });
    timer->start(100);
}

bool KPMainRoad::post(const QString& path, const QByteArray& body, QByteArray* answer)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(m_control + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, body);
    // The request is carried by this thread's event loop, so waiting here is what lets it finish.
    // After 5 seconds it counts as failed.
    const bool finished = waitFor([reply] { return reply->isFinished(); }, 5000);
    const bool ok = finished && reply->error() == QNetworkReply::NoError;
    // Filled on failure too, with whatever was received; callers go by the returned flag.
    if (answer)
        *answer = reply->readAll();
    // Ends a request that ran out of time. The reply is deleted while its manager, a local of this
    // method, still exists.
    reply->abort();
    delete reply;
    return ok;
}

// A viewer who signed in on an earlier day: coins to spend, and half of the film seen.
bool KPMainRoad::prepareAccount()
{
    QByteArray reply;
    const QJsonArray coins{QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("name"), QStringLiteral("影币")},
                                       {QStringLiteral("count"), 200}}};
    if (!post(QStringLiteral("account/accounts"),
              json({{QStringLiteral("passport"), kPassport},
                    {QStringLiteral("pwd"), QStringLiteral("road-123456")},
                    {QStringLiteral("nickname"), QStringLiteral("影迷小王")},
                    {QStringLiteral("privileges"), coins}}),
              &reply))
        return false;
    // A body that is not a JSON object, or has no token, leaves this empty, and the check below
    // fails the step before a record is posted.
    const QString token = QJsonDocument::fromJson(reply).object().value(QStringLiteral("auth_token")).toString();
    const QJsonArray records{QJsonObject{{QStringLiteral("aid"), kAlbumId},
                                         {QStringLiteral("vid"), kFeatureId},
                                         {QStringLiteral("episode_time_position"), QString::number(kResumeSeconds)}}};
    if (token.isEmpty()
        || !post(QStringLiteral("account/records"), json({{QStringLiteral("passport"), kPassport},
                                                          {QStringLiteral("catalog"), 1},
                                                          {QStringLiteral("videos"), records}})))
        return false;
    // The user is set and saved before the first launch, with the token the service has just
    // issued. A failed save fails the whole preparation.
    auto info = std::make_shared<KPUserInfo>();
    info->passport = kPassport;
    info->authToken = token;
    info->nickname = QStringLiteral("影迷小王");
    KPUser::shareInstance().setUserInfo(info);
    return KPUser::shareInstance().saveUserInfo();
}

bool KPMainRoad::launch()
{
    // The previous delegate must be gone by now: the assignment would destroy it only after the
    // new one had been constructed, and two would exist at once.
    m_delegate = std::make_unique<AppDelegate>();
    m_delegate->didFinishLaunchingWithOptions({});
    TestDriver::layoutAll();
    return true;
}

void KPMainRoad::quit()
{
    // Makes a second call harmless: run() ends with one and the destructor makes another.
    if (!m_delegate)
        return;
    // The order matters. The delegate goes first, then the objects it left to deleteLater(), then
    // the pool's running work is waited for, then events posted meanwhile are delivered. The
    // shared services are reset last, when those steps can no longer need them.
    m_delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    platform::Services::reset();
}

bool KPMainRoad::shoot(const QString& name)
{
    // Changes made since the last wait are laid out first, so that the picture shows them.
    TestDriver::layoutAll();
    const QString path = m_out + QLatin1Char('/') + name + QStringLiteral(".png");
    // A missing delegate or window is reported like a failed write; the path joins the result only
    // once the file is saved.
    if (!m_delegate || !m_delegate->window() || !m_delegate->window()->savePNG(path))
        return fail(QStringLiteral("writing ") + path);
    m_written.append(path);
    return true;
}

bool KPMainRoad::fail(const QString& step)
{
    // Keeps the first failure, the one nearest the cause. Returning false lets a step write
    // "return fail(...)".
    if (m_error.isEmpty())
        m_error = step;
    return false;
}

QStringList KPMainRoad::run()
{
    // Without the folder no picture could be saved, so nothing is launched and the returned list
    // is empty.
    if (!QDir().mkpath(m_out)) {
        fail(QStringLiteral("making ") + m_out);
        return m_written;
    }
    // The walk is a lambda so that a step can leave it with a plain return and still reach the
    // quit() below.
    auto run = [this]() -> bool {
        if (!prepareAccount())
            return fail(QStringLiteral("the stand-in's road account (is the service the bundled stand-in?)"));

        // A first launch fills the cache of the home page; the road starts on the next.
        launch();
        if (!waitFor([this] { return rowsShown(m_delegate->homeViewController()); }))
            return fail(QStringLiteral("the home page of the first launch"));
        // The stored page is meant to be read by a fresh application, so the first one is taken
        // down completely.
        quit();

        // The service answers slowly now: the home page shows the stored page first.
        (void)post(QStringLiteral("catalogue/fault"), json({{QStringLiteral("path"), QStringLiteral("channel")},
                                                             {QStringLiteral("mode"), QStringLiteral("slow")},
                                                             {QStringLiteral("ms"), 9000},
                                                             {QStringLiteral("times"), 1}}));
        // The delay above must be set before this launch asks for the channel. Its 9 seconds leave
        // time for the pictures of the stored page, and the 20 second wait for the fresh one
        // outlasts them.
        launch();
        AppDelegate* app = m_delegate.get();
        KPLauncherImageViewController* picture = app->lanucherImgViewVC();
        if (!waitFor([picture] { return !picture->lanucherImgView()->isHidden() && picture->isShowCountdownRunning(); }))
            return fail(QStringLiteral("the launch picture"));
        // Time for the picture to settle while its countdown is still running.
        pause(600);
        if (!shoot(QStringLiteral("01-launch-picture")))
            return false;

        KPRecommendViewController* home = app->homeViewController();
        // The rows are checked once, without waiting: they must already be there when the launch
        // picture goes, which the delayed reply makes a check of the cache.
        if (!waitFor([app] { return app->isLaunchPictureGone(); }) || !rowsShown(home))
            return fail(QStringLiteral("the home page from the cache"));
        pause(800);
        if (!shoot(QStringLiteral("02-home-cached")))
            return false;
        if (!waitFor([home] { return !home->pullTableView()->reloading(); }, 20000))
            return fail(QStringLiteral("the fresh home page"));
        // The start renewed the session's token while the page asked for the shelf.
        if (!waitFor([home] { return shelfFilmCount(home) > 0; }, 8000))
            return fail(QStringLiteral("the my-films shelf of the signed-in start"));
        // Kept for shelfFilms(), which can be read after the application is gone.
        m_shelfFilms = shelfFilmCount(home);
        pause(1200);
        if (!shoot(QStringLiteral("03-home-fresh")))
            return false;

        // The "more" of the first section: its column list.
        KPNavigationController* stack = app->navigationController();
        KPRecommendTableViewCell* row = nullptr;
        // The highest on screen: the views are found in drawing order, not the list's.
        double top = 1e9;
        for (auto* cell : TestDriver::findViews<KPRecommendTableViewCell>(home->view())) {
            // Cells without a section or with a hidden button cannot be tapped and are left out.
            if (!cell->sectionModel() || !TestDriver::isShown(cell->moreButton()))
                continue;
            // Cells are compared in window coordinates, as positions inside their own parents say
            // nothing about order. With buttons at 620 and 240, the one at 240 wins.
            const double y = cell->moreButton()->convertPointToView(QPointF(0, 0), nullptr).y();
            if (y < top) {
                top = y;
                row = cell;
            }
        }
        if (!row || !TestDriver::tap(row->moreButton()))
            return fail(QStringLiteral("the first section's more button"));
        // The tap must have pushed the list by the time it returns; another screen on top makes
        // this null, which the check below reports.
        auto* column = qobject_cast<KPColumnListViewController*>(stack->topViewController());
        // Asks the table anew at each call, because a reload can replace the cell. Null means no
        // list, no rows yet, or no cell for the first row.
        auto firstRow = [column]() -> platform::TableViewCell* {
            KPPulledTableView* table = column ? column->tableView() : nullptr;
            return table && table->numberOfRowsInSection(0) > 0
                ? table->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0))
                : nullptr;
        };
        if (!column || !waitFor([&firstRow] { return firstRow() != nullptr; }))
            return fail(QStringLiteral("the column list"));
        // The list has its first page and stands still.
        waitFor([column] { return !column->tableView()->reloading() && !platform::ScrollView::anyScrolling(); });
        pause(1200);
        if (!shoot(QStringLiteral("04-column-list")))
            return false;

        // Its first poster: the album page. A tap while the list still settles only
        // stops it, as a finger's would: tap again then.
        KPAlbumViewController* album = nullptr;
        // Up to four taps, each given 1.5 seconds to bring the album page. The cell and its
        // position are looked up again for each, as the list may have moved.
        for (int attempt = 0; attempt < 4 && !album; ++attempt) {
            platform::TableViewCell* first = firstRow();
            if (!first)
                return fail(QStringLiteral("the column's first poster"));
            // A point 80 from the cell's left edge and halfway down, which falls on the first
            // poster and not between two.
            const QPointF at = first->convertPointToView(QPointF(80, first->bounds().height() / 2), nullptr);
            TestDriver::tapWindow(m_delegate->window(), at);
            // Stores the page as it finds it, so a successful wait leaves album set and ends the
            // loop.
            waitFor([&album, stack] {
                album = qobject_cast<KPAlbumViewController*>(stack->topViewController());
                return album != nullptr;
            }, 1500);
        }
        if (!album)
            return fail(QStringLiteral("the album page"));
        // Shared with the connection, which lasts as long as the album page and can outlive this
        // lambda's locals when the walk stops early.
        auto barBuilt = std::make_shared<int>(0);
        QObject::connect(album->control(), &KPAlbumControl::purchaseBarBuilt, album, [barBuilt](bool) { ++*barBuilt; });
        if (!waitFor([barBuilt] { return *barBuilt > 0; }))
            return fail(QStringLiteral("the album page's purchase bar"));
        pause(1500);
        if (!shoot(QStringLiteral("05-album")))
            return false;

        // Bought with coins: the exchange, its confirmation, the bar that follows.
        platform::View* exchange = TestDriver::findViewByText(QStringLiteral("兑换本片"), album->purchaseBtnView());
        if (!exchange || !TestDriver::tap(exchange))
            return fail(QStringLiteral("the exchange button"));
        // The confirmation has to be up as soon as the tap returns; there is no wait for it.
        platform::AlertView* confirm = platform::AlertView::topAlert();
        if (!confirm)
            return fail(QStringLiteral("the exchange's confirmation"));
        pause(300);
        if (!shoot(QStringLiteral("06-exchange-confirm")))
            return false;
        // The bar is built again after the exchange, so the count is what tells the new bar from
        // the old: if it stands at 1 here, the wait ends at 2. It is read before the tap, or a
        // quick rebuild would be missed.
        const int before = *barBuilt;
        confirm->tapButtonAtIndex(confirm->firstOtherButtonIndex());
        if (!waitFor([barBuilt, before] { return *barBuilt > before; }))
            return fail(QStringLiteral("the bar after the exchange"));
        pause(400);
        if (!shoot(QStringLiteral("07-film-bought")))
            return false;

        // The feature resumes where the last viewing stopped.
        // The tip of the exchange goes first; a tap while the page moves only stops it.
        pause(2200);
        bool asked = false;
        for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
            waitFor([] { return !platform::ScrollView::anyScrolling(); }, 3000);
            // A longer route trace is the sign that the tap started something and did not merely
            // stop the scrolling. If it stays as long as it was, the tap is repeated, three times
            // at most; after that the wait for the player decides.
            const qsizetype before = KPRouter::trace().size();
            if (!TestDriver::tap(album->detailsView()->titleView()->issuePlayBtn()))
                return fail(QStringLiteral("the play button"));
            asked = waitFor([before] { return KPRouter::trace().size() > before; }, 1500);
        }
        KPVideoPlayerViewController* player = nullptr;
        const bool playing = waitFor(
            [&player] {
                // Looked up in each pass, since the player appears some time after the tap and its
                // queue later still. The time must reach 4 + 0.8 = 4.8 seconds, past the recorded
                // position, so the film is moving and not just placed there.
                player = KPVideoPlayerViewController::visiblePlayer();
                platform::QueuePlayer* queue = player && player->playerView() ? player->playerView()->queuePlayer() : nullptr;
                return queue && queue->currentTime().seconds() >= kResumeSeconds + 0.8;
            },
            30000);
        if (!playing) {
            // Tells a player that never came from one that stood still: the message gives its last
            // position, or -1 when there was no queue.
            platform::QueuePlayer* queue = player && player->playerView() ? player->playerView()->queuePlayer() : nullptr;
            return fail(QStringLiteral("the player resuming the film (player %1, at %2 s)")
                            .arg(player ? QStringLiteral("shown") : QStringLiteral("absent"))
                            .arg(queue ? queue->currentTime().seconds() : -1));
        }
        if (!shoot(QStringLiteral("08-player-resumed")))
            return false;

        // Back: the player, the album page and the column list go.
        player->tapBackButton();
        // The screens below can be tapped only after the player has left.
        if (!waitFor([] { return KPVideoPlayerViewController::visiblePlayer() == nullptr; }))
            return fail(QStringLiteral("closing the player"));
        pause(300);
        // The album page draws its own bar over its picture.
        if (!album->navBarView() || !TestDriver::tap(album->navBarView()->backButton())
            || !waitFor([stack, column] { return stack->topViewController() == column; }))
            return fail(QStringLiteral("back from the album page"));
        // The column list uses the ordinary navigation bar, so its back button is reached through
        // the bar item.
        if (!tapBack(column) || !waitFor([stack, home] { return stack->topViewController() == home; }))
            return fail(QStringLiteral("back to the home page"));
        pause(500);
        if (!shoot(QStringLiteral("09-back-home")))
            return false;

        // Search, from the home page's bar.
        const QList<platform::BarButtonItem*> items = home->navigationItem()->rightBarButtonItems();
        // The size check also covers the profile button, taken from index 1 of this same list
        // further down.
        if (items.size() < 3 || !tapItem(items.at(2)))
            return fail(QStringLiteral("the search button"));
        KPSearchViewController* search = nullptr;
        if (!waitFor([&search, stack] {
                // Search is presented over the stack in a navigation controller of its own, so the
                // stack's top screen does not change. The wait also asks for the search bar, which
                // is typed into next.
                auto* presented = qobject_cast<platform::NavigationController*>(stack->presentedViewController());
                search = presented ? qobject_cast<KPSearchViewController*>(presented->topViewController()) : nullptr;
                return search && search->searchBar();
            }))
            return fail(QStringLiteral("the search page"));
        TestDriver::typeText(search->searchBar()->textField(), QStringLiteral("夜"));
        TestDriver::pressReturn(search->searchBar()->textField());
        pause(2500);
        if (!shoot(QStringLiteral("10-search")))
            return false;
        // The search page must be dismissed before the home page's bar can be tapped again.
        if (!TestDriver::tap(search->rightBtn()) || !waitFor([stack] { return stack->presentedViewController() == nullptr; }))
            return fail(QStringLiteral("closing the search page"));

        // The viewer's own page.
        if (!tapItem(items.at(1)) || !waitFor([stack] {
                return qobject_cast<KPProfileViewController*>(stack->topViewController()) != nullptr;
            }))
            return fail(QStringLiteral("the profile page"));
        pause(1500);
        return shoot(QStringLiteral("11-profile"));
    };
    // The result is not needed here: fail() has already kept the step's name for error().
    run();
    // Runs after success and failure alike; the list returned holds the pictures saved up to that
    // point.
    quit();
    return m_written;
}
