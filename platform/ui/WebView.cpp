/*
 * Shows a web engine page as a view of the scene, in one of two ways chosen by syncWidget. In a
 * window with a graphics view, the engine's widget lies over the viewport, placed and masked to
 * match the scene; otherwise it stays apart and drawRect paints a snapshot of it. A load asked for
 * here is put to the delegate once and noted as approved; acceptNavigation uses up that note or
 * asks the delegate about other navigations, and loadingChanged turns the engine's reports into
 * start, finish and fail calls. m_loadSerial ties delayed work to its load.
 */
#include "platform/ui/WebView.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace platform {

bool WebViewDelegate::webViewShouldStartLoad(WebView*, const URLRequest&, NavigationType)
{
    return true;
}
void WebViewDelegate::webViewDidStartLoad(WebView*) {}
void WebViewDelegate::webViewDidFinishLoad(WebView*) {}
void WebViewDelegate::webViewDidFailLoad(WebView*, const Error&) {}

namespace {

// Settles before a finished page is grabbed: the engine paints a frame after it
// reports the load.
constexpr int kSnapshotDelayMs = 120;

// The engine writes an address in its own canonical form ("http://host" becomes
// "http://host/").
bool sameAddress(const QUrl& a, const QUrl& b)
{
    // Paths "/a/" and "/x/../a" come out the same; a different query or fragment still makes two
    // addresses.
    constexpr auto form = QUrl::NormalizePathSegments | QUrl::StripTrailingSlash;
    return a.adjusted(form) == b.adjusted(form);
}

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Schemes the engine loads by itself inside pages (frames of pages made here).
bool isEngineScheme(const QString& scheme)
{
    // tel or mailto, for example, fails here: such a frame is refused, and such a page start is
    // only reported to the delegate.
    return isWebScheme(scheme) || scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
           scheme == QLatin1String("blob");
}

WebViewDelegate::NavigationType navigationType(int engineType)
{
    switch (QWebEnginePage::NavigationType(engineType)) {
    case QWebEnginePage::NavigationTypeLinkClicked: return WebViewDelegate::NavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted: return WebViewDelegate::NavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return WebViewDelegate::NavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload: return WebViewDelegate::NavigationType::Reload;
    default: return WebViewDelegate::NavigationType::Other;
    }
}

// The engine's network error numbers as the platform's URL error codes.
int urlErrorCode(QWebEngineLoadingInfo::ErrorDomain domain, int code)
{
    // The domain goes first because codes mean different things in each: a 404 in the HTTP domain
    // becomes kBadServerResponse whatever the table below holds. Domains not named here fall
    // through to that table.
    switch (domain) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return URLError::kBadServerResponse;
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return URLError::kCannotFindHost;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        if (code == -201)
            return URLError::kServerCertificateHasBadDate;
        if (code == -202)
            return URLError::kServerCertificateHasUnknownRoot;
        return URLError::kServerCertificateUntrusted;
    default:
        break;
    }
    switch (code) {
    case -3: return URLError::kCancelled;                  // aborted
    case -7:                                               // timed out
    case -118: return URLError::kTimedOut;                 // connection timed out
    case -105:                                             // name not resolved
    case -137: return URLError::kCannotFindHost;           // name resolution failed
    case -102:                                             // refused
    case -104:                                             // failed
    case -108:                                             // address invalid
    case -109:                                             // address unreachable
    case -312: return URLError::kCannotConnectToHost;      // a port the engine never uses
    case -106: return URLError::kNotConnectedToInternet;
    case -107: return URLError::kSecureConnectionFailed;   // TLS handshake
    case -300: return URLError::kBadURL;
    case -301:
    case -302: return URLError::kUnsupportedURL;
    case -320: return URLError::kBadServerResponse;        // invalid response
    default: return URLError::kNetworkConnectionLost;      // closed, reset, empty reply and the rest
    }
}

Error makeError(int code, const QUrl& url, const QString& description, int statusCode = 0)
{
    QVariantMap info{{QLatin1String(ErrorKey::kFailingURL), url.toString()}};
    if (statusCode > 0)
        info.insert(QLatin1String(ErrorKey::kStatusCode), statusCode);
    return Error(QLatin1String(ErrorDomain::kURL), code, description, info);
}

QWidget* mouseTarget(QWebEngineView* view)
{
    QWidget* proxy = view->focusProxy();
    return proxy ? proxy : view;
}

}  // namespace

// The engine's page: navigations go through the web view's delegate; a page asking
// for a new window gets this one.
class WebEnginePage final : public QWebEnginePage {
public:
    WebEnginePage(QWebEngineProfile* profile, WebView* owner, QObject* parent)
        : QWebEnginePage(profile, parent), m_owner(owner)
    {
    }
    // Called before the owner goes: from then on each navigation and new window is refused without
    // touching it.
    void detach() { m_owner = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!m_owner)
            return false;
        return m_owner->acceptNavigation(url, int(type), isMainFrame);
    }
    // Returning this page makes a link that wants a new window load here, and so pass through
    // acceptNavigation like others.
    QWebEnginePage* createWindow(WebWindowType) override { return m_owner ? this : nullptr; }

private:
    WebView* m_owner;
};

QWebEngineProfile* WebView::sharedProfile()
{
    // The application owns the profile; the guarded pointer turns null when it goes, so a later
    // call makes a new one. Web views share its cookies.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // Off the record: cookies, cache and storage stay in memory for this run.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    }
    return profile;
}

WebView::WebView(const QRectF& frame, View* superview) : View(frame, superview)
{
    setBackgroundColor(Qt::white);
    setClipsToBounds(true);
    // Without this flag Qt does not report scene position changes to itemChange, and the widget
    // would stay behind when a parent moves.
    setFlag(QGraphicsItem::ItemSendsScenePositionChanges, true);

    m_view = new QWebEngineView();
    m_page = new WebEnginePage(sharedProfile(), this, m_view);
    // Addresses of other schemes are never handed to the system's handlers.
    m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    m_page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // A phone shows no standing scroll bars.
    m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    m_view->setPage(m_page);
    QObject::connect(m_page, &QWebEnginePage::loadingChanged, this,
                     [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
    syncWidget();
}

WebView::~WebView()
{
    // The page is cut off before it is deleted, so nothing it reports while going reaches the
    // delegate. A pending title callback still sees a live pointer during this destructor; the
    // raised serial is what stops it.
    m_delegate = nullptr;
    ++m_loadSerial;
    m_page->detach();
    QObject::disconnect(m_page, nullptr, this, nullptr);
    delete m_view;
}

QWebEngineView* WebView::engineView() const
{
    return m_view;
}

void WebView::loadRequest(const URLRequest& request)
{
    if (m_delegate && !m_delegate->webViewShouldStartLoad(this, request, WebViewDelegate::NavigationType::Other))
        return;
    m_loadedRequest = request;
    // Noted before load(), so that the engine's question in acceptNavigation finds the approval
    // and the delegate is not asked twice.
    m_approvedUrl = request.url();
    QWebEngineHttpRequest engineRequest(request.url());
    for (const auto& [name, value] : request.allHTTPHeaderFields())
        engineRequest.setHeader(name, value);
    m_page->load(engineRequest);
}

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl)
{
    if (m_delegate &&
        !m_delegate->webViewShouldStartLoad(this, URLRequest(baseUrl), WebViewDelegate::NavigationType::Other))
        return;
    m_loadedRequest = URLRequest(baseUrl);
    // The engine navigates to a data address carrying the page.
    m_approvedUrl = QUrl();
    // Good for one navigation: a data address the page opens later is put to the delegate.
    m_approvedData = true;
    m_page->setHtml(html, baseUrl);
}

// Gives back the original request, headers included, before an address is known and while the page
// is still at the one asked for. Once a link has led elsewhere, it is a bare request for the
// current address.
URLRequest WebView::request() const
{
    const QUrl url = m_page->url();
    if (url.isEmpty())
        return m_loadedRequest;
    if (sameAddress(url, m_loadedRequest.url()))
        return m_loadedRequest;
    return URLRequest(url);
}

bool WebView::canGoBack() const
{
    return m_page->history()->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_page->history()->canGoForward();
}

void WebView::goBack()
{
    m_page->triggerAction(QWebEnginePage::Back);
}

void WebView::goForward()
{
    m_page->triggerAction(QWebEnginePage::Forward);
}

void WebView::reload()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

void WebView::stopLoading()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> result)
{
    QPointer<WebView> self(this);
    m_page->runJavaScript(script, [self, result = std::move(result)](const QVariant& value) {
        if (self && result)
            result(value);
    });
}

bool WebView::acceptNavigation(const QUrl& url, int engineType, bool isMainFrame)
{
    if (!isMainFrame)
        return isEngineScheme(url.scheme());
    if (m_approvedData && url.scheme() == QLatin1String("data")) {
        m_approvedData = false;
        return true;
    }
    // The approval is used up here. If the server then redirects to another address, that one is
    // new to the delegate and is asked about as Other.
    if (!m_approvedUrl.isEmpty() && sameAddress(url, m_approvedUrl)) {
        m_approvedUrl = QUrl();
        m_refusedUrl = QUrl();
        return true;
    }
    // Another navigation came first, so old approvals lapse; left standing, they could let a later
    // one pass unasked.
    m_approvedUrl = QUrl();
    m_approvedData = false;
    const auto type = engineType == QWebEnginePage::NavigationTypeRedirect ? WebViewDelegate::NavigationType::Other
                                                                           : navigationType(engineType);
    if (m_delegate && !m_delegate->webViewShouldStartLoad(this, URLRequest(url), type)) {
        // The engine may still report a start and a stop for a refused address; loadingChanged
        // hides them by this mark.
        m_refusedUrl = url;
        return false;
    }
    m_refusedUrl = QUrl();
    return true;
}

void WebView::applyZoom()
{
    // Offscreen the page is drawn at the device scale, laid out at the view's width.
    // The engine forgets the factor when a new document comes.
    const double zoom = m_hostViewport ? 1.0 : DeviceProfile::current().scale;
    // At scale 2 a view 400 points wide has a widget 800 pixels wide offscreen; a zoom of 2 lays
    // the page out at 400 again.
    if (!qFuzzyCompare(m_page->zoomFactor(), zoom))
        m_page->setZoomFactor(zoom);
}

void WebView::loadingChanged(const QWebEngineLoadingInfo& info)
{
    const QUrl url = info.url();
    applyZoom();
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // The mark stays for a stop that may follow, which clears it. This also keeps the delegate
        // from hearing a second time about an address it refused in acceptNavigation.
        if (!m_refusedUrl.isEmpty() && url == m_refusedUrl)
            return;
        if (!isEngineScheme(url.scheme())) {
            // The engine does not load it, but the delegate sees where the page wanted to go.
            m_refusedUrl = url;
            if (m_delegate)
                m_delegate->webViewShouldStartLoad(this, URLRequest(url), WebViewDelegate::NavigationType::LinkClicked);
            return;
        }
        // A new serial outdates the title callback and snapshot timer of earlier loads.
        ++m_loadSerial;
        m_loading = true;
        m_currentUrl = url;
        if (m_delegate)
            m_delegate->webViewDidStartLoad(this);
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        if (!m_refusedUrl.isEmpty() && url == m_refusedUrl) {
            m_refusedUrl = QUrl();
            return;
        }
        // A load overtaken by the one now running is not this view's news.
        if (!m_loading || url != m_currentUrl)
            return;
        m_loading = false;
        failLoad(makeError(URLError::kCancelled, url, info.errorString()));
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        m_loading = false;
        // A 404 gives kBadServerResponse, the text "HTTP 404" and status 404; a network failure
        // passes 0, which makeError leaves out.
        const bool httpStatus = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
        failLoad(makeError(urlErrorCode(info.errorDomain(), info.errorCode()), url,
                           httpStatus ? QStringLiteral("HTTP %1").arg(info.errorCode()) : info.errorString(),
                           httpStatus ? info.errorCode() : 0));
        return;
    }
    case QWebEngineLoadingInfo::LoadSucceededStatus: {
        m_loading = false;
        // The title is fetched asynchronously, and the delegate hears of the finish only once it
        // is stored. If another load starts meanwhile, this finish is dropped.
        const quint64 serial = m_loadSerial;
        QPointer<WebView> self(this);
        m_page->runJavaScript(QStringLiteral("document.title"), [self, serial](const QVariant& value) {
            if (!self || self->m_loadSerial != serial)
                return;
            QString title = value.toString();
            if (title.isNull())
                title = QLatin1String("");
            self->m_documentTitle = title;
            self->finishLoad(serial);
        });
        return;
    }
    }
}

void WebView::finishLoad(quint64 serial)
{
    // Over a viewport the widget shows itself, so only the offscreen page needs a picture. The
    // delegate is told before the snapshot is taken.
    if (!m_hostViewport) {
        QTimer::singleShot(kSnapshotDelayMs, this, [this, serial] {
            if (m_loadSerial == serial)
                updateSnapshot();
        });
    }
    if (m_delegate)
        m_delegate->webViewDidFinishLoad(this);
}

void WebView::failLoad(const Error& error)
{
    if (m_delegate)
        m_delegate->webViewDidFailLoad(this, error);
}

QImage WebView::updateSnapshot()
{
    if (!m_view->isVisible())
        syncWidget();
    m_snapshot = m_view->grab().toImage();
    update();
    return m_snapshot;
}

void WebView::setPageInsets(const EdgeInsets& insets)
{
    if (insets == m_pageInsets)
        return;
    m_pageInsets = insets;
    update();
    scheduleWidgetSync();
}

// Measured from the view's corner, not its bounds origin, which callers add themselves. At least 1
// by 1, so insets that use up the view leave no empty rectangle.
QRectF WebView::pageRect() const
{
    const QRectF r = m_pageInsets.inset(QRectF(QPointF(0, 0), bounds().size()));
    return QRectF(r.topLeft(), r.size().expandedTo(QSizeF(1, 1)));
}

void WebView::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
    scheduleWidgetSync();
}

void WebView::drawRect(QPainter* painter, const QRectF& rect)
{
    View::drawRect(painter, rect);
    if (!m_snapshot.isNull())
        painter->drawImage(pageRect().translated(bounds().topLeft()), m_snapshot);
}

void WebView::sendMouse(int type, const QPointF& viewPoint)
{
    const double scale = m_hostViewport ? 1.0 : DeviceProfile::current().scale;
    // With scale 2 and a top inset of 20, a touch at (50, 70) becomes (50, 50) in the page and
    // (100, 100) in the widget.
    const QPointF local = (viewPoint - bounds().topLeft() - pageRect().topLeft()) * scale;
    QWidget* target = mouseTarget(m_view);
    const QPointF global = target->mapToGlobal(local);
    const auto eventType = QEvent::Type(type);
    const Qt::MouseButtons buttons = eventType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = eventType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(eventType, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void WebView::touchesBegan(const Touch& touch)
{
    // Set while the page holds a press: moves and ends without one are ignored, and an end after a
    // cancel sends nothing.
    m_mouseDown = true;
    sendMouse(QEvent::MouseButtonPress, touch.locationInView(this));
}

void WebView::touchesMoved(const Touch& touch)
{
    if (m_mouseDown)
        sendMouse(QEvent::MouseMove, touch.locationInView(this));
}

void WebView::touchesEnded(const Touch& touch)
{
    if (!m_mouseDown)
        return;
    m_mouseDown = false;
    sendMouse(QEvent::MouseButtonRelease, touch.locationInView(this));
}

void WebView::touchesCancelled(const Touch&)
{
    if (!m_mouseDown)
        return;
    m_mouseDown = false;
    // Released outside the page, so that nothing counts as a click.
    sendMouse(QEvent::MouseButtonRelease, QPointF(-1, -1));
}

// Hiding, changing scene and moving, also by an ancestor, each call for a new placement; it is
// deferred until the scene has finished the change.
QVariant WebView::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemVisibleHasChanged || change == ItemSceneHasChanged || change == ItemScenePositionHasChanged)
        scheduleWidgetSync();
    return View::itemChange(change, value);
}

void WebView::scheduleWidgetSync()
{
    // Many changes in one pass of the event loop lead to a single sync.
    if (m_syncScheduled || !m_view)
        return;
    m_syncScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change caused by the sync itself can schedule another.
        m_syncScheduled = false;
        syncWidget();
    });
}

void WebView::syncWidget()
{
    if (!m_view)
        return;
    Window* host = window();
    QGraphicsView* graphicsView = host ? host->graphicsView() : nullptr;
    QWidget* viewport = graphicsView ? graphicsView->viewport() : nullptr;
    // Moves the widget between viewports. The second test catches a widget that still has a parent
    // although the remembered viewport is already null.
    if (viewport != m_hostViewport || (!viewport && m_view->parentWidget())) {
        m_hostViewport = viewport;
        m_view->hide();
        m_view->setParent(viewport);
        m_view->setAttribute(Qt::WA_DontShowOnScreen, viewport == nullptr);
        applyZoom();
        if (viewport) {
            QObject::connect(scene(), &QGraphicsScene::changed, this, [this] { scheduleWidgetSync(); },
                             Qt::UniqueConnection);
        }
    }
    if (!viewport) {
        const QSize size = (pageRect().size() * DeviceProfile::current().scale).toSize();
        if (m_view->size() != size)
            m_view->resize(size.expandedTo(QSize(1, 1)));
        if (!m_view->isVisible())
            m_view->show();
        return;
    }
    if (!isVisible() || !scene()) {
        m_view->hide();
        return;
    }
    // Clipped to the window: at a view scale of 1, a page 400 high with 100 below the window's
    // edge gets a widget 300 high.
    const QRectF sceneRect =
        mapRectToScene(pageRect().translated(bounds().topLeft())).intersected(host->mapRectToScene(host->bounds()));
    const QRect widgetRect = graphicsView->mapFromScene(sceneRect).boundingRect();
    m_view->setGeometry(widgetRect);
    // Views above the page in the scene (bars, overlays, sheets) cut it away.
    QRegion visible(QRect(QPoint(0, 0), widgetRect.size()));
    // Items come topmost first, so the loop can stop at this view: the rest lie beneath it.
    for (QGraphicsItem* item : scene()->items(sceneRect, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
        if (item == this)
            break;
        if (!item->isVisible() || item->effectiveOpacity() <= 0 || item->isAncestorOf(this))
            continue;
        // An item cuts away its whole bounding rectangle, whatever it paints there. With the
        // widget at y 20, a bar from 0 to 50 becomes -20 to 30 and removes the top 30 rows.
        const QRect covered = graphicsView->mapFromScene(item->sceneBoundingRect()).boundingRect();
        visible -= covered.translated(-widgetRect.topLeft());
    }
    // Hidden rather than masked, because Qt takes an empty mask for no mask and would show the
    // whole page.
    if (visible.isEmpty()) {
        m_view->hide();
        return;
    }
    m_view->setMask(visible);
    if (!m_view->isVisible())
        m_view->show();
    m_view->raise();
}

}  // namespace platform
