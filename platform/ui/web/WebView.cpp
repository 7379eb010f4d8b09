#include "platform/ui/web/WebView.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Window.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/Touch.h"
#include "platform/ui/web/WebViewEngine.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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
    return isWebScheme(scheme) || scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
           scheme == QLatin1String("blob");
}

WebViewDelegate::NavigationType navigationType(WebViewEnginePage::Navigation type)
{
    switch (type) {
    case WebViewEnginePage::Navigation::LinkClicked: return WebViewDelegate::NavigationType::LinkClicked;
    case WebViewEnginePage::Navigation::FormSubmitted: return WebViewDelegate::NavigationType::FormSubmitted;
    case WebViewEnginePage::Navigation::BackForward: return WebViewDelegate::NavigationType::BackForward;
    case WebViewEnginePage::Navigation::Reload: return WebViewDelegate::NavigationType::Reload;
    default: return WebViewDelegate::NavigationType::Other;
    }
}

// Holds the window the page's own lies in (the web host draws it) inside the window's
// view. The page draws through OpenGL where the desktop has it; the main window keeps
// drawing in software.
class PageHost final : public QWidget {
public:
    PageHost(QWindow* pageWindow, QWidget* viewport) : QWidget(viewport), m_pageWindow(pageWindow)
    {
        // The container owns the window while it holds it.
        m_container = QWidget::createWindowContainer(pageWindow, this);
    }
    ~PageHost() override
    {
        // The page keeps its window: the host's window lies in it.
        if (m_pageWindow) {
            m_pageWindow->hide();
            m_pageWindow->setParent(nullptr);
        }
    }
    // Views lying above the page (bars, overlays) cut it away.
    void cutTo(const QRegion& visible)
    {
        m_container->setMask(visible);
        if (m_pageWindow)
            m_pageWindow->setMask(visible);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        m_container->setGeometry(rect());
        QWidget::resizeEvent(event);
    }

private:
    QPointer<QWindow> m_pageWindow;
    QWidget* m_container = nullptr;
};

// The part of the scene an item lying over the page hides. The progress overlay covers
// its superview but, letting touches through and dimming nothing, draws only its box: the
// page shows around it, as on the phone, also while it fades out after the load.
QRectF hiddenBy(const QGraphicsItem* item)
{
    const auto* hud = dynamic_cast<const ProgressHUD*>(item);
    const bool clear = hud && (!hud->backgroundColor().isValid() || hud->backgroundColor().alpha() == 0);
    if (clear && !hud->dimBackground() && !hud->isUserInteractionEnabled() && !hud->boxRect().isEmpty())
        return hud->mapRectToScene(hud->boxRect());
    return item->sceneBoundingRect();
}

Error makeError(int code, const QUrl& url, const QString& description, int statusCode = 0)
{
    QVariantMap info{{QLatin1String(ErrorKey::kFailingURL), url.toString()}};
    if (statusCode > 0)
        info.insert(QLatin1String(ErrorKey::kStatusCode), statusCode);
    return Error(QLatin1String(ErrorDomain::kURL), code, description, info);
}

}  // namespace

WebView::WebView(const QRectF& frame, View* superview) : View(frame, superview)
{
    setBackgroundColor(Qt::white);
    setClipsToBounds(true);
    setFlag(QGraphicsItem::ItemSendsScenePositionChanges, true);

    WebViewEnginePage::Client client;
    client.acceptNavigation = [this](const QUrl& url, WebViewEnginePage::Navigation type, bool isMainFrame) {
        return acceptNavigation(url, int(type), isMainFrame);
    };
    client.loadingChanged = [this](const WebViewEnginePage::Loading& loading) {
        loadingChanged(int(loading.status), loading.url, loading.urlErrorCode, loading.httpStatus,
                       loading.errorString);
    };
    m_page = WebViewEngine::shared()->makePage(std::move(client));
    syncWidget();
}

WebView::~WebView()
{
    m_delegate = nullptr;
    ++m_loadSerial;
    delete m_pageHost;
    if (m_page)
        m_page->detach();
}

void WebView::loadRequest(const URLRequest& request)
{
    if (m_delegate && !m_delegate->webViewShouldStartLoad(this, request, WebViewDelegate::NavigationType::Other))
        return;
    m_loadedRequest = request;
    m_approvedUrl = request.url();
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto& [name, value] : request.allHTTPHeaderFields())
        headers.append({name, value});
    m_page->load(request.url(), headers, m_headerHosts.isEmpty() ? QList<QUrl>{request.url()} : m_headerHosts);
    // Loading from now, also while the web host starts and before the engine says so.
    if (isEngineScheme(request.url().scheme()))
        m_loading = true;
}

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl)
{
    if (m_delegate &&
        !m_delegate->webViewShouldStartLoad(this, URLRequest(baseUrl), WebViewDelegate::NavigationType::Other))
        return;
    m_loadedRequest = URLRequest(baseUrl);
    // The engine navigates to a data address carrying the page.
    m_approvedUrl = QUrl();
    m_approvedData = true;
    m_page->setHtml(html, baseUrl);
    m_loading = true;
}

URLRequest WebView::request() const
{
    const QUrl url = m_page ? m_page->url() : QUrl();
    if (url.isEmpty())
        return m_loadedRequest;
    if (sameAddress(url, m_loadedRequest.url()))
        return m_loadedRequest;
    return URLRequest(url);
}

bool WebView::canGoBack() const
{
    return m_page && m_page->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_page && m_page->canGoForward();
}

void WebView::goBack()
{
    if (m_page)
        m_page->goBack();
}

void WebView::goForward()
{
    if (m_page)
        m_page->goForward();
}

void WebView::reload()
{
    if (m_page)
        m_page->reload();
}

void WebView::stopLoading()
{
    if (m_page)
        m_page->stop();
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> result)
{
    if (!m_page)
        return;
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
    if (!m_approvedUrl.isEmpty() && sameAddress(url, m_approvedUrl)) {
        m_approvedUrl = QUrl();
        m_refusedUrl = QUrl();
        return true;
    }
    m_approvedUrl = QUrl();
    m_approvedData = false;
    const auto type = navigationType(WebViewEnginePage::Navigation(engineType));
    if (m_delegate && !m_delegate->webViewShouldStartLoad(this, URLRequest(url), type)) {
        m_refusedUrl = url;
        return false;
    }
    m_refusedUrl = QUrl();
    return true;
}

void WebView::applyZoom()
{
    // The page lays out at the view's width in points, as the views around it do: drawn
    // at the window's scale on the desktop, at the device scale offscreen. The engine
    // forgets the factor when a new document comes.
    const Window* host = m_hostViewport ? window() : nullptr;
    const QGraphicsView* graphicsView = host ? host->graphicsView() : nullptr;
    const double zoom = graphicsView ? graphicsView->transform().m11() : DeviceProfile::current().scale;
    if (m_page && zoom > 0 && !qFuzzyCompare(m_page->zoomFactor(), zoom))
        m_page->setZoomFactor(zoom);
}

void WebView::loadingChanged(int status, const QUrl& url, int urlErrorCode, int httpStatus,
                             const QString& errorString)
{
    using Status = WebViewEnginePage::Loading::Status;
    applyZoom();
    // The page's window shows once the page has drawn in it (or no longer holds it).
    scheduleWidgetSync();
    switch (Status(status)) {
    case Status::Started:
        if (!m_refusedUrl.isEmpty() && url == m_refusedUrl)
            return;
        if (!isEngineScheme(url.scheme())) {
            // The engine does not load it, but the delegate sees where the page wanted to go.
            m_refusedUrl = url;
            if (m_delegate)
                m_delegate->webViewShouldStartLoad(this, URLRequest(url), WebViewDelegate::NavigationType::LinkClicked);
            return;
        }
        ++m_loadSerial;
        m_loading = true;
        m_currentUrl = url;
        if (m_delegate)
            m_delegate->webViewDidStartLoad(this);
        return;
    case Status::Stopped:
        if (!m_refusedUrl.isEmpty() && url == m_refusedUrl) {
            m_refusedUrl = QUrl();
            return;
        }
        // A load overtaken by the one now running is not this view's news.
        if (!m_loading || url != m_currentUrl)
            return;
        m_loading = false;
        failLoad(makeError(URLError::kCancelled, url, errorString));
        return;
    case Status::Failed:
        m_loading = false;
        failLoad(makeError(urlErrorCode, url, httpStatus > 0 ? QStringLiteral("HTTP %1").arg(httpStatus) : errorString,
                           httpStatus));
        return;
    case Status::Succeeded: {
        m_loading = false;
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
    if (!m_page)
        return m_snapshot;
    syncWidget();
    const QImage shot = m_page->snapshot();
    if (!shot.isNull()) {
        m_snapshot = shot;
        update();
    }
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
    const QPointF local = (viewPoint - bounds().topLeft() - pageRect().topLeft()) * scale;
    if (m_page)
        m_page->sendMouse(QEvent::Type(type), local);
}

void WebView::touchesBegan(const Touch& touch)
{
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

bool WebView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_hostViewport && event->type() == QEvent::Resize)
        scheduleWidgetSync();
    return View::eventFilter(watched, event);
}

QVariant WebView::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemVisibleHasChanged || change == ItemSceneHasChanged || change == ItemScenePositionHasChanged)
        scheduleWidgetSync();
    return View::itemChange(change, value);
}

void WebView::scheduleWidgetSync()
{
    if (m_syncScheduled || !m_page)
        return;
    m_syncScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_syncScheduled = false;
        syncWidget();
    });
}

void WebView::syncWidget()
{
    if (!m_page)
        return;
    Window* host = window();
    QGraphicsView* graphicsView = host ? host->graphicsView() : nullptr;
    QWidget* viewport = graphicsView ? graphicsView->viewport() : nullptr;
    if (viewport != m_hostViewport || (!viewport && m_pageHost)) {
        if (m_hostViewport)
            m_hostViewport->removeEventFilter(this);
        m_hostViewport = viewport;
        delete m_pageHost;
        if (viewport) {
            m_pageHost = new PageHost(m_page->window(), viewport);
            // A new scale of the window resizes its view.
            viewport->installEventFilter(this);
        }
        // Views that come over the page later (the status view of a failed load, an
        // overlay) cut it away too.
        QObject::disconnect(m_sceneChanged);
        if (viewport)
            m_sceneChanged =
                QObject::connect(scene(), &QGraphicsScene::changed, this, [this] { scheduleWidgetSync(); });
    }
    applyZoom();
    if (!viewport) {
        const QSize size = (pageRect().size() * DeviceProfile::current().scale).toSize();
        m_page->place(size.expandedTo(QSize(1, 1)), false, true);
        return;
    }
    if (!m_pageHost)
        return;
    const auto hide = [this] {
        m_pageHost->hide();
        m_page->place(m_pageHost->size(), true, false);
    };
    if (!isVisible() || !scene()) {
        hide();
        return;
    }
    const QRectF sceneRect =
        mapRectToScene(pageRect().translated(bounds().topLeft())).intersected(host->mapRectToScene(host->bounds()));
    // The view's own pixels: a polygon's bounding rectangle would take one more each way.
    const QRect widgetRect = graphicsView->viewportTransform().mapRect(sceneRect).toAlignedRect();
    m_pageHost->setGeometry(widgetRect);
    // Views above the page in the scene (bars, overlays, sheets) cut it away.
    QRegion visible(QRect(QPoint(0, 0), widgetRect.size()));
    for (QGraphicsItem* item : scene()->items(sceneRect, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
        if (item == this)
            break;
        if (!item->isVisible() || item->effectiveOpacity() <= 0 || item->isAncestorOf(this))
            continue;
        const QRect covered = graphicsView->mapFromScene(hiddenBy(item)).boundingRect();
        visible -= covered.translated(-widgetRect.topLeft());
    }
    if (visible.isEmpty()) {
        hide();
        return;
    }
    m_page->place(widgetRect.size(), true, true);
    // Until the page has drawn, its window would show whatever the display held there
    // (the screen before, mid-push): the view itself shows, with the loading view over it.
    if (!m_page->hasDrawn()) {
        m_pageHost->hide();
        return;
    }
    static_cast<PageHost*>(m_pageHost.data())->cutTo(visible);
    // The holder first: the page's window is mapped only inside it.
    if (!m_pageHost->isVisible())
        m_pageHost->show();
    m_pageHost->raise();
}

}  // namespace platform

#include "moc_WebView.cpp"
