/*
 * Runs a browser screen around one web view, which is at once the screen's view and the source of
 * its load events. viewDidLoad sends the stored request through load(), and the web view answers
 * through the webView callbacks, which steer the loading view, the status view, the network
 * activity count and the buttons, and involve the optional delegate. The web view and the buttons
 * are made on first use and held in QPointers, so a memory warning off screen can drop them and a
 * later accessor call makes new ones. updateToolbarItems() lays the buttons out for phone and
 * tablet.
 */
#include "ui/KPWebViewController.h"

#include "service/KPAFDataSource.h"
#include "service/KPAppSetting.h"
#include "service/KPConfig.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/ProgressHUD.h"

#include <algorithm>

namespace {

constexpr double kArrowWidth = 18;
constexpr double kTabletSpace = 35;

// Spaces are made anew for every refresh; the ones of the previous set go.
void discardSpaces(const QList<platform::BarButtonItem*>& items, QObject* owner)
{
    // The parent test leaves alone any space that another object put into the list. Deletion is
    // deferred because the bar still holds these items: the callers run this just before they set
    // the new list.
    for (platform::BarButtonItem* item : items)
        if (item && (item->isFixedSpace() || item->isFlexibleSpace()) && item->parent() == owner)
            item->deleteLater();
}

// An empty or relative URL has no scheme and so fails the test as well.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

bool KPWebViewControllerDelegate::KPWebView_shouldStartLoadWithRequest_navigationType(
    platform::WebView*, const platform::URLRequest&, platform::WebViewDelegate::NavigationType)
{
    return true;
}
void KPWebViewControllerDelegate::KPWebViewDidStartLoad(platform::WebView*) {}
void KPWebViewControllerDelegate::KPWebViewDidFinishLoad(platform::WebView*) {}
bool KPWebViewControllerDelegate::KPWebView_didFailLoadWithError(platform::WebView*, const platform::Error&)
{
    return true;
}

KPWebViewController::KPWebViewController(const platform::URLRequest& request, QObject* parent)
    : KPViewController(parent), m_httpReqeust(request)
{
}

// Strict mode refuses a malformed address instead of repairing it: a bare space in the path makes
// the URL invalid, where tolerant mode would turn it into %20. The constructors only store the
// request; loading waits for viewDidLoad.
KPWebViewController::KPWebViewController(const QString& address, QObject* parent)
    : KPWebViewController(QUrl(address, QUrl::StrictMode), parent)
{
}

KPWebViewController::KPWebViewController(const QUrl& url, QObject* parent)
    : KPWebViewController(platform::URLRequest(url), parent)
{
}

KPWebViewController* KPWebViewController::initWithRequestHeaderWithURL(const QString& address, QObject* parent)
{
    platform::URLRequest request{QUrl(address, QUrl::StrictMode)};
    // The same header values as every request of the HTTP client.
    KPAFDataSource headers;
    // The headers have to be in place before the screen is made, since the constructor keeps its
    // own copy of the request.
    headers.addHeaderForRequest(request);
    return new KPWebViewController(request, parent);
}

KPWebViewController::~KPWebViewController()
{
    // Gives back this screen's share of the shared activity count if a load still holds it;
    // otherwise the count would stay one too high for the whole application.
    setNetworkActivity(false);
    if (m_webView) {
        // The delegate goes first, so that stopping the load cannot call back into a screen that
        // is being destroyed.
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
    }
}

bool KPWebViewController::isTablet()
{
    return platform::DeviceProfile::current().model.startsWith(QLatin1String("iPad"));
}

platform::WebView* KPWebViewController::webView()
{
    // The same web view is returned until it is destroyed or dropped by didReceiveMemoryWarning;
    // the QPointer then reads null and the next call builds another. Delegate and header hosts are
    // set here, before load() can hand it a request.
    if (!m_webView) {
        auto* webView = new platform::WebView(QRectF(QPointF(0, 0), platform::DeviceProfile::current().screenSize));
        webView->setDelegate(this);
        // The common headers, the device's id among them, are the service's alone.
        webView->setHeaderHosts(KPConfig::serviceRoots());
        webView->setScalesPageToFit(true);
        webView->setBackgroundColor(QColor());
        webView->setOpaque(false);
        // Owned by the screen until it becomes the screen's view.
        webView->setParent(this);
        m_webView = webView;
    }
    return m_webView;
}

platform::BarButtonItem* KPWebViewController::backBarButtonItem()
{
    // The item is a child of the screen and goes with it, which is why the callback can hold a
    // bare this. The other button accessors follow the same pattern.
    if (!m_backItem) {
        m_backItem = new platform::BarButtonItem(
            platform::Bundle::image(QStringLiteral("KPWebViewController.bundle/KPWebViewControllerBack")),
            platform::BarButtonItem::Style::Plain, [this](platform::BarButtonItem* item) { goBackClicked(item); },
            this);
        m_backItem->setWidth(kArrowWidth);
    }
    return m_backItem;
}

platform::BarButtonItem* KPWebViewController::forwardBarButtonItem()
{
    if (!m_forwardItem) {
        m_forwardItem = new platform::BarButtonItem(
            platform::Bundle::image(QStringLiteral("KPWebViewController.bundle/KPWebViewControllerNext")),
            platform::BarButtonItem::Style::Plain, [this](platform::BarButtonItem* item) { goForwardClicked(item); },
            this);
        m_forwardItem->setWidth(kArrowWidth);
    }
    return m_forwardItem;
}

platform::BarButtonItem* KPWebViewController::refreshBarButtonItem()
{
    if (!m_refreshItem) {
        m_refreshItem = new platform::BarButtonItem(
            platform::BarButtonItem::SystemItem::Refresh,
            [this](platform::BarButtonItem* item) { reloadClicked(item); }, this);
    }
    return m_refreshItem;
}

platform::BarButtonItem* KPWebViewController::stopBarButtonItem()
{
    // Stop and reload are two separate items that take turns in one slot; updateToolbarItems()
    // picks between them.
    if (!m_stopItem) {
        m_stopItem = new platform::BarButtonItem(
            platform::BarButtonItem::SystemItem::Stop, [this](platform::BarButtonItem* item) { stopClicked(item); },
            this);
    }
    return m_stopItem;
}

platform::BarButtonItem* KPWebViewController::actionBarButtonItem()
{
    if (!m_actionItem) {
        m_actionItem = new platform::BarButtonItem(
            platform::BarButtonItem::SystemItem::Action,
            [this](platform::BarButtonItem* item) { actionButtonClicked(item); }, this);
    }
    return m_actionItem;
}

void KPWebViewController::loadURL(const QUrl& url)
{
    load(platform::URLRequest(url));
}

// Shared by viewDidLoad, loadURL and the reload button of the status view. m_httpReqeust is not
// touched here, so webViewDidFailLoad can still tell the first page from later ones.
void KPWebViewController::load(const platform::URLRequest& request)
{
    webView()->loadRequest(request);
    // The loading view from the moment the page is asked for, also while the web host
    // starts, before the engine tells that the load started.
    if (webView()->isLoading())
        showLoadingView(QString(""));
}

void KPWebViewController::setBLeftBtnShowed(bool showed)
{
    if (showed)
        createLeftButton();
    else
        navigationItem()->setLeftBarButtonItem(nullptr);
}

// Can be called as often as needed: the buttons are reused and only the spaces are new. It runs
// after each change of the loading state, because history and the reload slot are read from the
// web view at that moment and not watched.
void KPWebViewController::updateToolbarItems()
{
    platform::WebView* page = webView();
    backBarButtonItem()->setEnabled(page->canGoBack());
    forwardBarButtonItem()->setEnabled(page->canGoForward());
    platform::BarButtonItem* reloadSlot = page->isLoading() ? stopBarButtonItem() : refreshBarButtonItem();

    if (isTablet()) {
        // The bar places right-hand items from the edge inwards: listed backwards so
        // that they read space, reload, space, back, space, forward, space, action.
        const QList<platform::BarButtonItem*> items{
            actionBarButtonItem(),
            platform::BarButtonItem::fixedSpace(kTabletSpace, this),
            forwardBarButtonItem(),
            platform::BarButtonItem::fixedSpace(kTabletSpace, this),
            backBarButtonItem(),
            platform::BarButtonItem::fixedSpace(kTabletSpace, this),
            reloadSlot,
            platform::BarButtonItem::fixedSpace(kTabletSpace, this),
        };
        // The old spaces must be collected before the new list is set. Afterwards
        // rightBarButtonItems() would return the new list, and its fresh spaces would be deleted
        // instead.
        discardSpaces(navigationItem()->rightBarButtonItems(), this);
        navigationItem()->setRightBarButtonItems(items);
        return;
    }

    const QList<platform::BarButtonItem*> items{
        platform::BarButtonItem::fixedSpace(0, this),
        reloadSlot,
        platform::BarButtonItem::flexibleSpace(this),
        backBarButtonItem(),
        platform::BarButtonItem::flexibleSpace(this),
        forwardBarButtonItem(),
        platform::BarButtonItem::flexibleSpace(this),
        actionBarButtonItem(),
        platform::BarButtonItem::fixedSpace(0, this),
    };
    // Same order as on the tablet: the previous list is read for its spaces before it is replaced.
    discardSpaces(toolbarItems(), this);
    setToolbarItems(items);
    if (platform::NavigationController* navigation = navigationController()) {
        platform::Toolbar* toolbar = navigation->toolbar();
        platform::NavigationBar* bar = navigation->navigationBar();
        // An invalid colour means that the bar has no tint of its own. Only the black style is
        // then given an explicit colour; for other styles the invalid colour is passed on to the
        // toolbar as it is.
        QColor barTint = bar->barTintColor();
        if (!barTint.isValid() && bar->barStyle() == platform::NavigationBar::BarStyle::Black)
            barTint = QColor(0, 0, 0);
        toolbar->setBarTintColor(barTint);
        toolbar->setTintColor(bar->tintColor());
        // The toolbar belongs to the whole navigation stack, so a screen that is not on top only
        // stores its items and does not overwrite those of the visible screen.
        if (navigation->topViewController() == this)
            toolbar->setItems(items);
    }
}

void KPWebViewController::goBackClicked(platform::BarButtonItem*)
{
    webView()->goBack();
}

void KPWebViewController::goForwardClicked(platform::BarButtonItem*)
{
    webView()->goForward();
}

void KPWebViewController::reloadClicked(platform::BarButtonItem*)
{
    webView()->reload();
}

void KPWebViewController::stopClicked(platform::BarButtonItem*)
{
    webView()->stopLoading();
    // Done here as well as in webViewDidFailLoad, so the slot follows isLoading() right after the
    // stop.
    updateToolbarItems();
}

void KPWebViewController::actionButtonClicked(platform::BarButtonItem*)
{
    auto* sheet = new platform::ActionSheet();
    // The sheet's button may be tapped after the screen has gone, hence the weak pointer. The
    // address is read at the tap, so it is the page shown then. m_webView is tested directly
    // because webView() would build a new, empty one after a memory warning.
    const QPointer<KPWebViewController> self(this);
    sheet->addButton(QStringLiteral("在Safari中打开"), [self] {
        if (self && self->m_webView)
            KPAppSetting::openInBrowser(self->m_webView->request().url());
    });
    sheet->setCancelButton(QStringLiteral("取消"));
    sheet->showInView(webView());
}

void KPWebViewController::doneButtonClicked(platform::BarButtonItem*)
{
    dismissViewController(true);
}

void KPWebViewController::loadView()
{
    setView(webView());
}

void KPWebViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    // Loading comes first so that the reload slot filled by the next call already reflects
    // isLoading().
    load(m_httpReqeust);
    updateToolbarItems();
}

void KPWebViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    if (isTablet())
        return;
    if (platform::NavigationController* navigation = navigationController()) {
        // Filled before the toolbar is unhidden: updates made while another screen was on top did
        // not reach the shared toolbar.
        if (m_isShowToolBar)
            updateToolbarItems();
        navigation->setToolbarHidden(!m_isShowToolBar, animated);
    }
    updatePageInsets();
}

void KPWebViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    if (isTablet())
        return;
    // Hidden whatever m_isShowToolBar says, so the next screen of the stack does not inherit the
    // toolbar; viewWillAppear brings it back.
    if (platform::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
}

void KPWebViewController::viewDidLayoutSubviews()
{
    KPViewController::viewDidLayoutSubviews();
    // The insets come from the bars' current geometry, so they are worked out again after each
    // layout, a rotation for instance.
    updatePageInsets();
}

void KPWebViewController::updatePageInsets()
{
    if (!m_webView)
        return;
    // Starts from default insets each time, so values from an earlier layout do not linger once a
    // bar is hidden, opaque or out of the window.
    platform::EdgeInsets insets;
    platform::NavigationController* navigation = navigationController();
    // Rectangles are only converted between views that are in a window. isViewLoaded() is asked
    // before the bars are used.
    if (navigation && navigation->isViewLoaded() && m_webView->window()) {
        const QRectF page = m_webView->bounds();
        platform::NavigationBar* bar = navigation->navigationBar();
        if (!navigation->isNavigationBarHidden() && bar->isTranslucent() && bar->window()) {
            // The inset is the part of the page that the bar covers. With a page from 0 to 800 and
            // a bar ending at 64, the top inset is 64; a bar ending at or above the page's top
            // gives 0.
            const QRectF barRect = bar->convertRectToView(bar->bounds(), m_webView);
            insets.top = std::max(0.0, barRect.bottom() - page.top());
        }
        platform::Toolbar* toolbar = navigation->toolbar();
        if (!navigation->isToolbarHidden() && toolbar->isTranslucent() && toolbar->window()) {
            // Mirrors the top: with the page ending at 800 and the toolbar starting at 756, the
            // bottom inset is 44.
            const QRectF toolRect = toolbar->convertRectToView(toolbar->bounds(), m_webView);
            insets.bottom = std::max(0.0, page.bottom() - toolRect.top());
        }
    }
    m_webView->setPageInsets(insets);
}

void KPWebViewController::viewDidDisappear(bool animated)
{
    KPViewController::viewDidDisappear(animated);
    // A page may go on loading off screen without counting as activity. Its later finish or
    // failure finds the flag already off and does not decrement a second time.
    setNetworkActivity(false);
}

void KPWebViewController::dropButtons()
{
    // The stored toolbar list is emptied before its items are deleted. The pointers are then
    // cleared by hand, because deleteLater leaves the objects alive for a while and the accessors
    // would otherwise return items about to vanish.
    setToolbarItems({});
    for (QPointer<platform::BarButtonItem>* item : {&m_backItem, &m_forwardItem, &m_refreshItem, &m_stopItem,
                                                     &m_actionItem}) {
        if (*item)
            (*item)->deleteLater();
        *item = nullptr;
    }
}

void KPWebViewController::didReceiveMemoryWarning()
{
    // True only for a screen whose view exists but is in no window. It is worked out before the
    // base class call, which may change that state, and isViewLoaded() is tested first so that
    // view() is not asked for a view that was never made.
    const bool releasing = isViewLoaded() && !view()->window();
    if (releasing) {
        setNetworkActivity(false);
        // Without a delegate the stop cannot reach webViewDidFailLoad, which would call
        // updateToolbarItems() and touch the buttons being dropped.
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
        dropButtons();
    }
    KPViewController::didReceiveMemoryWarning();
    // Makes the next webView() call build a fresh one with the delegate set, instead of reusing
    // this one, which no longer reports to the screen.
    if (releasing)
        m_webView = nullptr;
}

bool KPWebViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    if (isTablet())
        return true;
    return orientation != platform::InterfaceOrientationPortraitUpsideDown;
}

void KPWebViewController::setNetworkActivity(bool on)
{
    // A screen holds at most one unit of the shared count. Two starts followed by one finish
    // therefore add one and take one away, and a repeated off does nothing.
    if (on == m_networkActivity)
        return;
    m_networkActivity = on;
    auto& indicator = platform::NetworkActivityIndicator::sharedManager();
    if (on)
        indicator.incrementActivityCount();
    else
        indicator.decrementActivityCount();
}

bool KPWebViewController::webViewShouldStartLoad(platform::WebView* webView, const platform::URLRequest& request,
                                                 NavigationType type)
{
    // The delegate can only narrow what is loaded. It is asked about every scheme, but its yes to
    // a mailto link still ends in a refusal here.
    bool allowed = true;
    if (m_delegate)
        allowed = m_delegate->KPWebView_shouldStartLoadWithRequest_navigationType(webView, request, type);
    // Addresses of other schemes come from pages and replies: never loaded, never
    // handed to another application.
    return allowed && isWebAddress(request.url());
}

void KPWebViewController::webViewDidStartLoad(platform::WebView* webView)
{
    showLoadingView(QString(""));
    setNetworkActivity(true);
    updateToolbarItems();
    if (m_delegate)
        m_delegate->KPWebViewDidStartLoad(webView);
}

void KPWebViewController::webViewDidFinishLoad(platform::WebView* webView)
{
    // With a display the loading view stays until the page's window shows the page drawn
    // (webViewDidShowPage): until then the page has nothing to show in its place.
    if (webView->showsPage())
        hideLoadingOverPage();
    hideStatusView();
    setNetworkActivity(false);
    // Tests for null, not for empty: a title set to an empty but non-null string counts as the
    // caller's choice and is kept.
    if (navigationItem()->title().isNull())
        setTitle(webView->documentTitle());
    updateToolbarItems();
    if (m_delegate)
        m_delegate->KPWebViewDidFinishLoad(webView);
}

void KPWebViewController::webViewDidShowPage(platform::WebView* webView)
{
    // Shown loaded, or while its load goes on once it has drawn its first screen.
    if (!webView->isLoading() || webView->pageLoad() == platform::PageLoad::Drawing)
        hideLoadingOverPage();
}

void KPWebViewController::hideLoadingOverPage()
{
    platform::ProgressHUD* hud = loadingProgressHUD();
    // Over the page's window the box cannot fade out: it would show cut out of the page,
    // on the view's own background, until it has gone.
    if (hud && m_webView && m_webView->showsPageWindow())
        hud->hide(false);
    else
        hideLoadingView();
}

void KPWebViewController::webViewDidFailLoad(platform::WebView* webView, const platform::Error& error)
{
    hideLoadingView();
    hideStatusView();
    // A stopped load, or one overtaken by the next, is no failure to show.
    const bool cancelled = error.code() == platform::URLError::kCancelled;
    // A cancelled load ends the test early, so the delegate is not told of it. For other errors
    // the delegate's answer decides; without a delegate the status view is shown.
    const bool show = !cancelled && (!m_delegate || m_delegate->KPWebView_didFailLoadWithError(webView, error));
    if (show) {
        // An error that carries no failing address gives an empty URL here, and the web view's
        // current request stands in for it.
        QUrl failed(error.value(QLatin1String(platform::ErrorKey::kFailingURL)).toString());
        if (failed.isEmpty())
            failed = webView->request().url();
        // The reload button tries the page that failed; the first page again with its
        // own header fields.
        constexpr auto form = QUrl::NormalizePathSegments | QUrl::StripTrailingSlash;
        // Both addresses are normalised first, so paths such as /a/../news/ and /news count as the
        // same page. With no address known at all, the first request is tried again.
        const bool first = failed.isEmpty() || failed.adjusted(form) == m_httpReqeust.url().adjusted(form);
        const platform::URLRequest retry = first ? m_httpReqeust : platform::URLRequest(failed);
        const QPointer<KPWebViewController> self(this);
        // The reload button is pressed long after this method has returned, so the request is
        // captured by value and the screen weakly.
        statusViewToView(webView, error, [self, retry] {
            if (self)
                self->load(retry);
        });
    }
    setNetworkActivity(false);
    updateToolbarItems();
}

#include "moc_KPWebViewController.cpp"
