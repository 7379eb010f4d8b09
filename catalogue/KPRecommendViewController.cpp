/*
 * Runs the home page's loading cycle: a cached load, then a pull-to-refresh whose network load is
 * sent as the pull starts and whose result waits in a shared PullAhead until the table asks for
 * data. reloadFromNetwork passes the end of a network load to loadSucceeded or loadFailed, which
 * close the pull and choose between the rows, a tip and a status view. The controller keeps the
 * rows while the views come and go, so a rebuilt table can be refilled without a new load.
 * m_bRefreshNetwork carries a session change over to the next viewWillAppear.
 */
#include "catalogue/KPRecommendViewController.h"

#include "catalogue/KPBannerView.h"
#include "catalogue/KPCatalogueReply.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendFooterView.h"
#include "common/KPCatalogueLook.h"
#include "service/KPError.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "ui/KPStatusView.h"
#include "ui/KPSystemVersion.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <functional>
#include <utility>

namespace {

const QColor kBackground(17, 17, 17);
constexpr double kBannerHeight = 180;
constexpr double kFooterHeight = 53;

}  // namespace

// A network load sent as a pull began, before the pull asked for its data.
struct KPRecommendViewController::PullAhead {
    // The controller's load it is; a later load replaces it.
    quint64 number = 0;
    // The pull asked for its data: the load's end is shown when it comes.
    bool asked = false;
    // The load's end, held until the pull asks.
    std::function<void()> ended;
};

KPRecommendViewController::KPRecommendViewController(QObject* parent) : KPViewController(parent)
{
    // Created before any view, because the table, the banner and the bar buttons are all handed a
    // raw pointer to it.
    m_recommendController = std::make_unique<KPRecommendController>(this);
    // Every new session record (sign-in, sign-out, a renewed token) reloads the page
    // at its next appearance; a shelf of the user who left goes at once, and a shelf
    // refused for a token just renewed is asked for again at once.
    connect(&KPUser::shareInstance(), &KPUser::userInfoChanged, this,
            [this](std::shared_ptr<KPUserInfo> oldInfo, std::shared_ptr<KPUserInfo> newInfo) {
                m_bRefreshNetwork = true;
                // A record without a token counts as signed out, so its passport is ignored and
                // the comparison below sees an empty string.
                const QString before = oldInfo && !oldInfo->authToken.isEmpty() ? oldInfo->passport : QString();
                const QString after = newInfo && !newInfo->authToken.isEmpty() ? newInfo->passport : QString();
                // In the second branch the two passports are equal and not empty, which means
                // oldInfo exists and had a token; that is why it is read there without a null
                // check.
                if (before != after)
                    m_recommendController->userChanged();
                else if (!after.isEmpty() && oldInfo->authToken != newInfo->authToken)
                    m_recommendController->sessionTokenChanged();
            });
}

KPRecommendViewController::~KPRecommendViewController()
{
    // The banner belongs to the table once it is its header; before that, to the page.
    if (m_bannerView && !m_bannerView->superview())
        delete m_bannerView;
}

KPPulledTableView* KPRecommendViewController::pullTableView() const
{
    return m_pullTableView;
}

KPBannerView* KPRecommendViewController::bannerView() const
{
    return m_bannerView;
}

void KPRecommendViewController::showBanner(bool shown)
{
    if (!m_bannerView)
        return;
    // The height goes to 180 or 0 before the banner is set as the header again, so the table
    // receives it at its new size.
    m_bannerView->setHidden(!shown);
    m_bannerView->setFrame(QRectF(0, 0, view()->bounds().width(), shown ? kBannerHeight : 0));
    if (m_pullTableView)
        m_pullTableView->setTableHeaderView(m_bannerView);
}

KPRecommendFooterView* KPRecommendViewController::footerView() const
{
    return m_footerView;
}

void KPRecommendViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    view()->setBackgroundColor(kBackground);
    createLogoAndButtonsOnNavigationBar();
    createTableView();
    createBannerView();
    // The view was rebuilt (after a memory warning) while the page's data is held.
    if (m_recommendController->arrayForCell() && !m_recommendController->arrayForCell()->isEmpty()) {
        // Needs the table and the banner to exist already. This path starts no load of its own; if
        // the session changed meanwhile, viewWillAppear sends one.
        m_recommendController->resumeSubviewsData();
        loadTabelViewFooter();
        return;
    }
    requestRecommendData();
}

void KPRecommendViewController::createLogoAndButtonsOnNavigationBar()
{
    platform::NavigationItem* item = navigationItem();
    const double space = KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0 ? -5 : 8;

    const QImage logoImage = KPUtility::imageWithName(QStringLiteral("logo"));
    // The logo is shown at half its size in points; a missing image gives an empty frame instead
    // of a failure.
    const QSizeF logoSize = logoImage.isNull() ? QSizeF() : platform::imageSizeInPoints(logoImage) * 0.5;
    auto* logo = new platform::ImageView(QRectF(QPointF(0, 0), logoSize));
    logo->setImage(logoImage);
    item->setLeftBarButtonItems({platform::BarButtonItem::fixedSpace(space, item), new platform::BarButtonItem(logo, item)});

    struct Spec {
        QRectF frame;
        double inset;
        const char* normal;
        const char* tap;
        void (KPRecommendController::*action)();
    };
    const double barHeight = 44;
    const Spec specs[] = {
        {QRectF(0, 0, 24, barHeight), 4, "profile_btn_normal@2x", "profile_btn_tap@2x",
         &KPRecommendController::tapProfileButtonAction},
        {QRectF(0, 0, 40, 40), 2, "search_btn_normal@2x", "search_btn_tap@2x",
         &KPRecommendController::tapSearchButtonAction},
        {QRectF(0, 0, 40, 40), 2, "filter_btn_normal@2x", "filter_btn_tap@2x",
         &KPRecommendController::tapFilterButtonAction},
    };
    QList<platform::BarButtonItem*> right{platform::BarButtonItem::fixedSpace(space, item)};
    for (const Spec& spec : specs) {
        auto* button = new platform::Button(platform::Button::Type::Custom);
        button->setFrame(spec.frame);
        // Equal and opposite side insets move the image without resizing it: with 4, both its left
        // and right edges go 4 points to the right.
        button->setContentEdgeInsets(platform::EdgeInsets{0, spec.inset, 0, -spec.inset});
        const QImage tap = KPUtility::imageWithName(QLatin1String(spec.tap));
        button->setImage(KPUtility::imageWithName(QLatin1String(spec.normal)), platform::ControlStateNormal);
        button->setImage(tap, platform::ControlStateHighlighted);
        button->setImage(tap, platform::ControlStateSelected);
        KPRecommendController* controller = m_recommendController.get();
        // Copied out of the table of specs, which ends with this function while the handler lives
        // on with the button.
        const auto action = spec.action;
        button->addTarget(
            platform::ControlEventTouchUpInside, [controller, action](platform::Control*) { (controller->*action)(); },
            this);
        right.append(new platform::BarButtonItem(button, item));
    }
    item->setRightBarButtonItems(right);
}

void KPRecommendViewController::createTableView()
{
    QRectF frame = view()->bounds();
    // Before 7.0 the frame is made 44 points shorter, so a page 480 points high gives a table of
    // 436; from 7.0 on, the table keeps the full height and is inset instead.
    if (KPSystemVersion::compareWith(QStringLiteral("7.0")) < 0)
        frame.setHeight(frame.height() - 44);
    auto* table = new KPPulledTableView(frame);
    table->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table->setBFooter(false);
    table->setOpenInsets(true);
    table->setBackgroundColor(kBackground);
    // Two delegates share the table: pulls come back to this page, through
    // tableView_beginToLoadData, while the table's ordinary delegate calls go to the controller.
    table->setPulledDelegate(this);
    table->setDelegate(m_recommendController.get());
    view()->addSubview(table);
    // Under the see-through bar the content starts below it, where a finished pull
    // leaves it, also before the first pull and when the table is built again.
    if (KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0) {
        table->setContentInset(platform::EdgeInsets(64, 0, 0, 0));
        // The offset has to be the negative of the top inset, or the first rows would start under
        // the bar.
        table->setContentOffset(QPointF(0, -64));
    }
    m_pullTableView = table;
}

void KPRecommendViewController::createBannerView()
{
    auto* banner = new KPBannerView(QRectF(0, 0, view()->bounds().width(), kBannerHeight));
    banner->setPageControlPosition(2);
    banner->setDelegate(m_recommendController.get());
    // The banner moves on by itself, as a cinema's front page does.
    banner->setAutoScroll(true);
    banner->setHidden(true);
    // The banner has no superview yet. It joins the table in showBanner or, failing that, when the
    // first pull asks for data.
    m_bannerView = banner;
}

void KPRecommendViewController::loadTabelViewFooter()
{
    // Called after a cached load and again after each successful network load, so a table that has
    // its footer keeps it.
    if (!m_pullTableView || m_pullTableView->tableFooterView())
        return;
    auto* footer = new KPRecommendFooterView(QRectF(0, 0, view()->bounds().width(), kFooterHeight));
    m_footerView = footer;
    m_pullTableView->setTableFooterView(footer);
}

void KPRecommendViewController::requestRecommendData()
{
    m_pullAhead.reset();
    showLoadingView(QString());
    QPointer<KPRecommendViewController> self(this);
    // Shared by both outcomes of the cached load: a missing cache is no error to show, since the
    // network is asked next in either case. The guarded pointer covers a reply that comes after
    // the page is gone.
    const auto pull = [self] {
        if (!self)
            return;
        self->hideLoadingView();
        self->startPull();
    };
    m_recommendController->sendRecommendDataRequest(
        platform::CachePolicy::ReturnCacheDataDontLoad,
        [self, pull] {
            if (self)
                self->loadTabelViewFooter();
            pull();
        },
        [pull](const platform::Error&) { pull(); });
}

// Sends the load first and starts the animation second, so the time the table takes to open is
// also spent loading. m_pullAhead has to be set before the animation starts, because
// tableView_beginToLoadData looks for it there.
void KPRecommendViewController::startPull()
{
    if (!m_pullTableView)
        return;
    // A pull already loading asks for nothing more: its load must not be replaced.
    if (!m_pullTableView->reloading()) {
        auto ahead = std::make_shared<PullAhead>();
        reloadFromNetwork(ahead);
        // Read right after sending, while the controller's latest load is still this one;
        // tableView_beginToLoadData compares it later to find out whether another load took its
        // place.
        ahead->number = m_recommendController->loadNumber();
        m_pullAhead = ahead;
    }
    m_pullTableView->startPullToRefreshWithAnimated(true);
}

void KPRecommendViewController::tableView_beginToLoadData(KPPulledTableView* tableView, int direction)
{
    if (!tableView->tableHeaderView() && m_bannerView)
        tableView->setTableHeaderView(m_bannerView);
    // Only direction 0 loads the page. Leaving here, before the exchange below, keeps a load sent
    // ahead for the pull it belongs to.
    if (direction != 0)
        return;
    // The load sent as this pull began, unless a later load replaced it.
    const std::shared_ptr<PullAhead> ahead = std::exchange(m_pullAhead, nullptr);
    // Three cases. If the load has ended, its held result is shown now. If it is still running and
    // current, say number 5 while loadNumber() is 5, asked is set and the result is shown on
    // arrival. If it has not ended and loadNumber() is already 6, it was replaced and a fresh load
    // is sent below.
    if (ahead && (ahead->ended || ahead->number == m_recommendController->loadNumber())) {
        ahead->asked = true;
        // The held function is taken out before it runs, so it cannot run twice, and the local
        // pointer keeps the PullAhead alive meanwhile.
        if (ahead->ended)
            std::exchange(ahead->ended, nullptr)();
        return;
    }
    reloadFromNetwork();
}

void KPRecommendViewController::reloadFromNetwork(const std::shared_ptr<PullAhead>& ahead)
{
    // A load of the page's own replaces one sent ahead of a pull.
    if (!ahead)
        m_pullAhead.reset();
    QPointer<KPRecommendViewController> self(this);
    // Noted at sending and compared on arrival: a count of 3 that has become 4 means the user
    // changed during the load, so its success must not clear m_bRefreshNetwork.
    const quint64 user = m_recommendController->userChangeCount();
    // Decides when an end is shown: a plain load shows it at once, and one sent ahead of a pull
    // stores it until asked is set. It holds ahead by shared pointer, so the state lasts until the
    // reply even if m_pullAhead is reset.
    const auto end = [ahead](std::function<void()> show) {
        if (ahead && !ahead->asked)
            ahead->ended = std::move(show);
        else
            show();
    };
    m_recommendController->sendRecommendDataRequest(
        platform::CachePolicy::ReloadIgnoringLocalCacheData,
        [self, user, end] {
            if (!self)
                return;
            const bool forCurrentUser = user == self->m_recommendController->userChangeCount();
            end([self, forCurrentUser] {
                if (self)
                    self->loadSucceeded(forCurrentUser);
            });
        },
        [self, end](const platform::Error& error) {
            if (!self)
                return;
            end([self, error] {
                if (self)
                    self->loadFailed(error);
            });
        });
}

void KPRecommendViewController::loadSucceeded(bool forCurrentUser)
{
    // A load begun before the user changed did not show the new user's page.
    if (forCurrentUser)
        m_bRefreshNetwork = false;
    hideLoadingView();
    if (m_pullTableView) {
        // Needed in loadFailed too: whichever way the load ends, the table has to be told, or its
        // pull would stay open.
        m_pullTableView->finishReloading();
        if (m_pullTableView->tableHeaderView())
            m_pullTableView->tableHeaderView()->setHidden(!m_recommendController->hasBanner());
    }
    loadTabelViewFooter();
    const std::optional<QVariantList>& rows = m_recommendController->arrayForCell();
    // The footer's line would cross the picture of the status view over an empty table.
    if (m_footerView)
        m_footerView->setHidden(!rows || rows->isEmpty());
    // Rows on the page also remove a status view left by an earlier failure or empty answer.
    if (rows && !rows->isEmpty()) {
        hideStatusView();
        return;
    }
    // The service answered with nothing to show.
    if (m_bannerView)
        m_bannerView->setHidden(true);
    // An empty answer is not an error, so one with code 6 is made up here to get the status view
    // for it; its text is then replaced below.
    KPStatusView* status = statusViewToView(
        m_pullTableView, platform::Error(QString::fromLatin1(KPError::kDomain), 6), [this] { retryFromCache(); });
    if (status)
        status->labTitle()->setText(QStringLiteral("暂时没有可看的影片，稍后再来看看吧"));
}

// Leaves m_bRefreshNetwork as it is, so a reload owed after a session change is tried again at the
// next appearance.
void KPRecommendViewController::loadFailed(const platform::Error& error)
{
    hideLoadingView();
    if (m_pullTableView)
        m_pullTableView->finishReloading();
    const std::optional<QVariantList>& rows = m_recommendController->arrayForCell();
    // Rows already held stay on the page and the failure is just a passing tip; the status view is
    // kept for an empty page.
    if (rows && !rows->isEmpty()) {
        if (m_pullTableView && m_pullTableView->tableHeaderView())
            m_pullTableView->tableHeaderView()->setHidden(!m_recommendController->hasBanner());
        showTipMessage(KPCatalogueReply::messageOf(error));
        return;
    }
    if (m_pullTableView && m_pullTableView->tableHeaderView())
        m_pullTableView->tableHeaderView()->setHidden(true);
    if (m_footerView)
        m_footerView->setHidden(true);
    KPStatusView* status = statusViewToView(m_pullTableView, error, [this] { retryFromCache(); });
    // The service answered: its own words, under the picture of a service without films.
    if (status && KPCatalogueReply::isEnvelopeError(error)) {
        status->imgView()->setImage(platform::Bundle::image(KPStatusView::imageNameForCode(6)));
        status->labTitle()->setText(error.localizedDescription());
    }
}

// The same two steps as requestRecommendData, cache and then pull, but without the loading
// overlay. Either outcome of the cached load leads to the pull.
void KPRecommendViewController::retryFromCache()
{
    m_pullAhead.reset();
    QPointer<KPRecommendViewController> self(this);
    const auto pull = [self] {
        if (self)
            self->startPull();
    };
    m_recommendController->sendRecommendDataRequest(
        platform::CachePolicy::ReturnCacheDataDontLoad, pull, [pull](const platform::Error&) { pull(); });
}

void KPRecommendViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    // The flag is not cleared here but in loadSucceeded, so a failed reload is repeated at the
    // next appearance. Without a loaded view there is no table to show the result.
    if (m_bRefreshNetwork && isViewLoaded())
        reloadFromNetwork();
    platform::Analytics::shared().beginLogPageView(QString::fromLatin1(kPageName));
}

void KPRecommendViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    // Closes the page view opened in viewWillAppear, so both calls must use the same name.
    platform::Analytics::shared().endLogPageView(QString::fromLatin1(kPageName));
}

void KPRecommendViewController::didReceiveMemoryWarning()
{
    // The views are dropped only while the page is off screen. The controller and its rows stay,
    // which lets viewDidLoad fill the new views from them.
    if (isViewLoaded() && !view()->window()) {
        for (platform::View* view : {static_cast<platform::View*>(m_bannerView), static_cast<platform::View*>(m_pullTableView)}) {
            if (!view)
                continue;
            view->removeFromSuperview();
            // Deletion waits for the event loop, so a call still running inside one of these views
            // can finish.
            view->deleteLater();
        }
        // A QPointer clears itself only when its object is deleted, which is still to come;
        // cleared now, the null checks elsewhere treat the views as gone at once.
        m_bannerView = nullptr;
        m_pullTableView = nullptr;
        m_footerView = nullptr;
    }
    KPViewController::didReceiveMemoryWarning();
}

void KPRecommendViewController::leftButtonClicked(platform::Control* sender)
{
    // While the filter page is open the button closes that page and goes no further; otherwise the
    // base class handles the tap.
    if (m_recommendController->retrievalViewController()) {
        m_recommendController->closeRetrieval();
        return;
    }
    KPViewController::leftButtonClicked(sender);
}

#include "moc_KPRecommendViewController.cpp"
