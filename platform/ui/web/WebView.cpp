#include "platform/ui/web/WebView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Window.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/text/TextField.h"
#include "platform/ui/views/Touch.h"
#include "platform/ui/web/WebViewEngine.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstddef>
#include <iterator>
#include <utility>

namespace platform {

bool WebViewDelegate::webViewShouldStartLoad(WebView*, const URLRequest&, NavigationType)
{
    return true;
}
void WebViewDelegate::webViewDidStartLoad(WebView*) {}
void WebViewDelegate::webViewDidFinishLoad(WebView*) {}
void WebViewDelegate::webViewDidShowPage(WebView*) {}
void WebViewDelegate::webViewDidFailLoad(WebView*, const Error&) {}

namespace {

// Settles before a finished page is grabbed: the engine paints a frame after it
// reports the load.
constexpr int kSnapshotDelayMs = 120;
// How long the page lies still before its window shows again after it moved: an
// animation's frames come further apart on a busy machine.
constexpr int kRestMs = 50;
// How long a page loaded (or drawn while it loads) may leave the view without its window,
// where the view shows and its host answers, since its host last told of a paint: its host
// says it has drawn it within a second and a half of the load's end or of the last Place.
// Timed on the platform's clock, the one the views move by: a slide is part of the wait as
// long as it lasts there, and no longer.
constexpr int kShowMs = 3000;
constexpr int kLastLookMs = 100;
// How long a load may draw nothing where its view shows and its host answers: a body that
// drips nothing to show, a script that never comes.
constexpr int kFirstScreenMs = 30000;

// What each state of a page's load means.
struct PageLoadRow {
    PageLoad load;
    // isLoading(): the engine loads (its load stops if the page fails).
    bool loading;
    // The page owes a showing where its view shows and its host answers: it fails after
    // this long without one, with this error (0: nothing owed).
    int showWithinMs;
    int failure;
    // A paint its host tells of starts that wait anew: the page has drawn, and its host
    // works at showing it. (One that has drawn nothing may paint its background without end.)
    bool paintsDefer;
};
// clang-format off
inline constexpr PageLoadRow kPageLoads[] = {
    {.load = PageLoad::None,    .loading = false, .showWithinMs = 0,              .failure = 0,                                .paintsDefer = false},
    {.load = PageLoad::Asked,   .loading = true,  .showWithinMs = 0,              .failure = 0,                                .paintsDefer = false},
    {.load = PageLoad::Loading, .loading = true,  .showWithinMs = kFirstScreenMs, .failure = URLError::kTimedOut,             .paintsDefer = false},
    {.load = PageLoad::Drawing, .loading = true,  .showWithinMs = kShowMs,        .failure = URLError::kResourceUnavailable, .paintsDefer = true},
    {.load = PageLoad::Loaded,  .loading = false, .showWithinMs = kShowMs,        .failure = URLError::kResourceUnavailable, .paintsDefer = true},
    {.load = PageLoad::Failed,  .loading = false, .showWithinMs = 0,              .failure = 0,                                .paintsDefer = false},
};
// clang-format on
constexpr bool everyLoadHasItsRow()
{
    constexpr std::size_t kLoads = std::size_t(PageLoad::Failed) + 1;
    if (std::size(kPageLoads) != kLoads)
        return false;
    for (std::size_t i = 0; i < kLoads; ++i) {
        if (kPageLoads[i].load != PageLoad(i))
            return false;
    }
    return true;
}
static_assert(everyLoadHasItsRow(), "every PageLoad has its row in kPageLoads, in order");
constexpr const PageLoadRow& rowOf(PageLoad load)
{
    return kPageLoads[std::size_t(load)];
}

// Qt WebEngine 6.4 writes an address in its own canonical form ("http://host" becomes
// "http://host/"). Listed in docs/ARCHITECTURE.md ("What the code knows of Qt").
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
    // Shows or hides the page's window, once the container holds it.
    void showPage(bool shown)
    {
        if (m_pageWindow && m_pageWindow->parent() == m_container->windowHandle() && m_pageWindow->isVisible() != shown)
            m_pageWindow->setVisible(shown);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        m_container->setGeometry(rect());
        QWidget::resizeEvent(event);
    }
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        // The container takes the page's window into its own native window at its first
        // showing (it lies in a scroll area, the window's view), where the window keeps the
        // place it had in the window's view until the container moves: the page would show
        // moved down for a moment. Placed here, before the holder is mapped. (Qt 6.4.)
        if (m_pageWindow && m_pageWindow->parent() == m_container->windowHandle())
            m_pageWindow->setGeometry(QRect(QPoint(0, 0), m_container->size()));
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
        return acceptNavigation(url, type, isMainFrame);
    };
    client.loadingChanged = [this](const WebViewEnginePage::Loading& loading) { loadingChanged(loading); };
    client.drawnChanged = [this] { scheduleWidgetSync(); };
    client.drawn = [this] { drawn(); };
    client.painted = [this] { painted(); };
    client.dialog = [this](const webhost::Dialog& dialog) { showDialog(dialog); };
    client.dialogEnded = [this](qint64 id) {
        if (id == m_dialogId)
            endDialog();
    };
    m_page = WebViewEngine::shared()->makePage(std::move(client));
    QObject::connect(&m_owedCheck, &Timer::fired, this, [this] { scheduleWidgetSync(); });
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
    // The engine loads no longer address, and its host would be sent none: the load fails
    // here, told as the engine tells a failure, after this call.
    if (request.url().toEncoded().size() > webhost::kMaxUrlBytes) {
        const Error error = makeError(URLError::kBadURL, request.url(),
                                      QStringLiteral("The address is longer than the browser engine loads (%1 bytes)")
                                          .arg(webhost::kMaxUrlBytes));
        QTimer::singleShot(0, this, [this, error] { failLoad(error); });
        return;
    }
    m_loadedRequest = request;
    m_approvedUrl = request.url();
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto& [name, value] : request.allHTTPHeaderFields())
        headers.append({name, value});
    m_page->load(request.url(), headers, m_headerHosts.isEmpty() ? QList<QUrl>{request.url()} : m_headerHosts);
    // Loading from now, also while the web host starts and before the engine says so; the
    // engine loads no other scheme, and what it loads goes on.
    if (isEngineScheme(request.url().scheme()))
        setLoad(PageLoad::Asked);
    else if (!isLoading())
        setLoad(PageLoad::None);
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
    setLoad(PageLoad::Asked);
}

bool WebView::isLoading() const
{
    return rowOf(m_load).loading;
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

bool WebView::acceptNavigation(const QUrl& url, webhost::Navigation engineType, bool isMainFrame)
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
    const auto type = navigationType(engineType);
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

void WebView::loadingChanged(const webhost::Loading& loading)
{
    using Status = webhost::LoadStatus;
    const QUrl& url = loading.url;
    applyZoom();
    // The page's window shows once the page has drawn in it (or no longer holds it).
    scheduleWidgetSync();
    switch (loading.status) {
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
        setLoad(PageLoad::Loading);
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
        if (!isLoading() || url != m_currentUrl)
            return;
        setLoad(PageLoad::None);
        failLoad(makeError(URLError::kCancelled, url, loading.errorString));
        return;
    case Status::Failed:
        // The end of a load stopped as its page failed is no news.
        if (m_load == PageLoad::Failed && loading.urlErrorCode == URLError::kCancelled)
            return;
        setLoad(PageLoad::Failed);
        // The failure shows, not what the page showed before.
        m_pictureKept = false;
        update();
        failLoad(
            makeError(loading.urlErrorCode, url,
                      loading.httpStatus > 0 ? QStringLiteral("HTTP %1").arg(loading.httpStatus) : loading.errorString,
                      loading.httpStatus));
        return;
    case Status::Succeeded:
        // So may a load stopped as its page failed end.
        if (m_load == PageLoad::Failed)
            return;
        setLoad(PageLoad::Loaded);
        m_titleWanted = m_loadSerial;
        askTitle();
        return;
    }
}

void WebView::askTitle()
{
    if (!m_titleAsk.expired() || !m_titleWanted || !m_page)
        return;
    const quint64 serial = *std::exchange(m_titleWanted, std::nullopt);
    // Held by the ask until it is answered, or dropped unanswered as its host goes.
    auto asking = std::make_shared<char>();
    m_titleAsk = asking;
    QPointer<WebView> self(this);
    m_page->runJavaScript(QStringLiteral("document.title"), [self, serial, asking](const QVariant& value) mutable {
        asking.reset();
        if (!self)
            return;
        if (self->m_loadSerial == serial) {
            QString title = value.toString();
            if (title.isNull())
                title = QLatin1String("");
            self->m_documentTitle = title;
            self->finishLoad(serial);
        }
        // A load that ended meanwhile.
        if (self)
            self->askTitle();
    });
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
        m_pictureKept = true;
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
    // Offscreen the page's snapshot; with a display its last picture, under its window or
    // in its place while the window is out of sight.
    if (!m_snapshot.isNull() && (!m_hostViewport || m_pictureKept))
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
        m_pageShown = false;
        m_placed = QRect();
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
        // Offscreen a page shows its snapshot once loaded, and while it loads once its host
        // has drawn it.
        const bool shows = m_load != PageLoad::Loading || m_page->drawnAtSize();
        owePage(!shows && host && isVisible() && !m_dialog && m_page->hostAnswers());
        return;
    }
    if (!m_pageHost)
        return;
    auto* holder = static_cast<PageHost*>(m_pageHost.data());
    const QTransform toViewport = graphicsView->viewportTransform();
    const QRectF pageInScene = mapRectToScene(pageRect().translated(bounds().topLeft()));
    const QRectF windowInScene = host->mapRectToScene(host->bounds());
    const QRectF shownInScene = pageInScene.intersected(windowInScene);
    // The page keeps its whole size wherever the view lies (pushed or popped, part of it
    // outside the window): the window's edges cut it as the views over it do, and it is
    // never laid out again at the width that shows.
    const QRectF pageInViewport = toViewport.mapRect(pageInScene);
    const QRect placed(pageInViewport.topLeft().toPoint(), pageInViewport.size().toSize().expandedTo(QSize(1, 1)));
    // The part that shows, in the page's pixels: views above the page in the scene (bars,
    // overlays, sheets) cut it away.
    const auto shownPart = [&] {
        if (shownInScene.isEmpty() || !scene())
            return QRegion();
        // The view's own pixels: a polygon's bounding rectangle would take one more each way.
        QRegion part(toViewport.mapRect(shownInScene).toAlignedRect().translated(-placed.topLeft()));
        for (QGraphicsItem* item : scene()->items(shownInScene, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
            if (item == this)
                break;
            if (!item->isVisible() || item->effectiveOpacity() <= 0 || item->isAncestorOf(this))
                continue;
            const QRect covered = graphicsView->mapFromScene(hiddenBy(item)).boundingRect();
            part -= covered.translated(-placed.topLeft());
        }
        return part;
    };
    // Out of sight, the view does not ask the scene what lies over it: it syncs at every
    // change of the scene.
    QRegion visible = isVisible() ? shownPart() : QRegion();
    const bool shown = !visible.isEmpty();
    if (placed != m_placed || !m_placedSince.isValid())
        m_placedSince.start();
    // The window shows where the page lies still inside the window: a native window that
    // moves shows for a moment what lay there before, where it comes into sight, until its
    // host draws there again. Meanwhile the view draws the page's last picture.
    const bool inside = toViewport.mapRect(windowInScene).toAlignedRect().contains(placed);
    const bool resting = !isMoving() && m_placedSince.elapsed() >= kRestMs;
    // Kept before the window is moved or placed anew, when the page is to show on, or lies
    // under its dialog: what it shows now is the page's. (A page that others now cover, or a
    // view no longer shown, keeps the picture it had.) The page under its dialog is still
    // seen: its host keeps it placed visible.
    const bool underDialog = m_dialog && isVisible();
    if (m_pageShown && (shown || underDialog)
        && !(shown && inside && resting && m_page->hasDrawn() && placed.size() == m_placed.size()))
        keepPicture();
    m_page->place(placed.size(), true, shown || underDialog);
    const bool live = shown && inside && resting && m_page->hasDrawn();
    m_placed = placed;
    m_placedVisible = visible;
    if (!live) {
        m_pageShown = false;
        park();
        // Shown once the page has lain still a moment.
        if (shown && !resting && !m_restCheck) {
            m_restCheck = true;
            QTimer::singleShot(kRestMs, this, [this] {
                m_restCheck = false;
                scheduleWidgetSync();
            });
        }
        owePage(shown && !m_dialog && m_page->hostAnswers());
        return;
    }
    owePage(false);
    if (!std::exchange(m_pageShown, true)) {
        update();
        // The loading view its screen takes away now no longer cuts the page: the window
        // shows whole, and what the view drew there shows until its host draws there.
        QPointer<WebView> self(this);
        if (m_delegate)
            m_delegate->webViewDidShowPage(this);
        if (!self || !m_pageHost || !m_pageShown)
            return;
        visible = shownPart();
        m_placedVisible = visible;
    }
    holder->cutTo(visible);
    // Shown out of sight first: where it shows, its holder's pixels, the view's drawn since,
    // would show for a moment until its host draws there. Moved into sight, it shows what
    // the display held there until then: the loading view or the page's picture.
    holder->showPage(true);
    holder->setGeometry(placed);
    m_pageHost->raise();
}

void WebView::setLoad(PageLoad load)
{
    m_load = load;
    // What is owed, and within how long, is counted anew at every news of the load.
    m_owedSinceMs = -1;
}

void WebView::owePage(bool owed)
{
    const PageLoadRow& row = rowOf(m_load);
    if (!owed || row.showWithinMs <= 0) {
        m_owedSinceMs = -1;
        return;
    }
    const qint64 now = Clock::now();
    const bool anew = m_owedSinceMs < 0;
    if (anew) {
        m_owedSinceMs = now;
        m_owedLate = false;
    }
    const qint64 left = row.showWithinMs - (now - m_owedSinceMs);
    if (left > 0) {
        if (anew || !m_owedCheck.isActive())
            m_owedCheck.start(double(left) / 1000, false);
        return;
    }
    // A check may run late, after a long step of the client's: owed too long, the page gets
    // a last look once what its host sent meanwhile has been read.
    if (!std::exchange(m_owedLate, true)) {
        QTimer::singleShot(kLastLookMs, this, [this] { scheduleWidgetSync(); });
        return;
    }
    // Whatever holds it (a load that draws nothing, a view that never rests, a drawing its
    // host never reports), the page does not stay behind the loading view: its screen
    // offers to load it again. What still loads is stopped.
    const bool drewNothing = m_load == PageLoad::Loading;
    if (drewNothing)
        qWarning("The web page drew nothing within %d ms of its load: it fails", row.showWithinMs);
    else
        qWarning("The web page did not show within %d ms of its load: it fails", row.showWithinMs);
    setLoad(PageLoad::Failed);
    m_pictureKept = false;
    update();
    if (row.loading)
        m_page->stop();
    failLoad(makeError(row.failure, m_currentUrl,
                       drewNothing ? QStringLiteral("The page drew nothing")
                                   : QStringLiteral("The browser engine did not show the page")));
}

void WebView::painted()
{
    // Its host works at it: what it owes is owed from now.
    if (m_owedSinceMs >= 0 && rowOf(m_load).paintsDefer) {
        m_owedSinceMs = Clock::now();
        m_owedLate = false;
    }
}

void WebView::drawn()
{
    if (m_load != PageLoad::Loading)
        return;
    setLoad(PageLoad::Drawing);
    // Offscreen the view draws the page's snapshot: taken now, it shows the first screen.
    if (m_hostViewport)
        return;
    const quint64 serial = m_loadSerial;
    QTimer::singleShot(0, this, [this, serial] {
        if (m_loadSerial != serial || m_load != PageLoad::Drawing)
            return;
        updateSnapshot();
        if (m_delegate)
            m_delegate->webViewDidShowPage(this);
    });
}

void WebView::showDialog(const webhost::Dialog& dialog)
{
    endDialog();
    if (!isVisible() || !window()) {
        m_page->answerDialog(dialog.id, false, {});
        return;
    }
    // Titled with the host of the page that asks, so that no page speaks as the client.
    auto* alert = new AlertView(dialog.origin.host(), dialog.message);
    const qint64 id = dialog.id;
    const QPointer<AlertView> asking(alert);
    const auto answer = [this, asking, id](bool accept) {
        if (id != m_dialogId)
            return;
        const TextField* field = asking ? asking->textFieldAtIndex(0) : nullptr;
        m_dialog = nullptr;
        m_dialogId = 0;
        m_page->answerDialog(id, accept, field ? field->text() : QString());
        scheduleWidgetSync();
    };
    if (dialog.kind == webhost::DialogKind::Alert) {
        alert->setCancelButton(QStringLiteral("确定"), [answer] { answer(true); });
    } else {
        alert->setCancelButton(QStringLiteral("取消"), [answer] { answer(false); });
        alert->addButton(QStringLiteral("确定"), [answer] { answer(true); });
    }
    if (dialog.kind == webhost::DialogKind::Prompt) {
        alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
        alert->textFieldAtIndex(0)->setText(dialog.text);
    }
    m_dialog = alert;
    m_dialogId = id;
    alert->showInView(this);
    if (TextField* field = alert->textFieldAtIndex(0))
        field->becomeFirstResponder();
    scheduleWidgetSync();
}

void WebView::endDialog()
{
    m_dialogId = 0;
    if (AlertView* shown = m_dialog.data()) {
        m_dialog = nullptr;
        shown->dismissWithClickedButtonIndex(-1, false);
    }
    scheduleWidgetSync();
}

void WebView::park()
{
    if (!m_pageHost)
        return;
    // The holder stays mapped, outside the viewport (which cuts its native children away),
    // and the page's window in it is hidden. (The X server's coordinates are 16-bit.)
    m_pageHost->setGeometry(QRect(QPoint(-m_placed.width() - 64, 0), m_placed.size()));
    if (!m_pageHost->isVisible())
        m_pageHost->show();
    static_cast<PageHost*>(m_pageHost.data())->showPage(false);
}

bool WebView::showsPage() const
{
    return !m_hostViewport || m_pageShown;
}

bool WebView::isMoving() const
{
    for (const View* view = this; view; view = view->superview()) {
        if (view->isAnimating())
            return true;
    }
    return false;
}

void WebView::keepPicture()
{
    m_pictureKept = false;
    if (!m_pageHost || !m_pageShown || m_placedVisible.isEmpty() || !m_pageHost->screen())
        return;
    // What the display shows there now: the page, where its window shows.
    const QPoint at = m_pageHost->mapToGlobal(QPoint(0, 0));
    const QImage shown =
        m_pageHost->screen()->grabWindow(0, at.x(), at.y(), m_placed.width(), m_placed.height()).toImage();
    if (shown.size() != m_placed.size())
        return;
    QImage picture(shown.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setClipRegion(m_placedVisible);
    painter.drawImage(0, 0, shown);
    painter.end();
    m_snapshot = picture;
    m_pictureKept = true;
    update();
}

}  // namespace platform

#include "moc_WebView.cpp"
