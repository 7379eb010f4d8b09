#include "webhost/HostPage.h"

#include <xcb/xcb.h>

#include "platform/net/Error.h"
#include "webhost/HostChannel.h"
#include "webhost/HostLog.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace webhost {

namespace URLError = platform::URLError;
namespace wh = platform::webhost;

namespace {

wh::Navigation navigation(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return wh::Navigation::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return wh::Navigation::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return wh::Navigation::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return wh::Navigation::Reload;
    case QWebEnginePage::NavigationTypeRedirect:
        return wh::Navigation::Redirect;
    default:
        return wh::Navigation::Other;
    }
}

// The engine's network error numbers as the platform's URL error codes.
int urlErrorCode(QWebEngineLoadingInfo::ErrorDomain domain, int code)
{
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
    // A table of the engine's codes.
    // clang-format off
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
    // clang-format on
}

// The engine trusts the system's authorities only. A certificate it finds of an unknown
// authority is accepted when the client's own trust (the system's authorities and those
// of KP_EXTRA_CA_FILE, as every request of the client) verifies it: a TLS handshake of
// Qt's own to the same host and port must verify and present that very certificate.
// Anything else is refused, as the engine would.
void checkWithClientTrust(QWebEngineCertificateError error, QObject* context)
{
    const QString caFile = qEnvironmentVariable("KP_EXTRA_CA_FILE");
    const QList<QSslCertificate> extra =
        caFile.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(caFile);
    const QUrl url = error.url();
    if (extra.isEmpty() || error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid
        || !error.isOverridable() || error.certificateChain().isEmpty() || url.scheme() != QLatin1String("https")) {
        error.rejectCertificate();
        return;
    }
    error.defer();
    auto* socket = new QSslSocket(context);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(tls);
    const QSslCertificate presented = error.certificateChain().constFirst();
    auto answered = std::make_shared<bool>(false);
    auto answer = [socket, error, answered](bool trusted) mutable {
        if (std::exchange(*answered, true))
            return;
        if (trusted)
            error.acceptCertificate();
        else
            error.rejectCertificate();
        socket->abort();
        socket->deleteLater();
    };
    QObject::connect(socket, &QSslSocket::encrypted, socket,
                     [socket, presented, answer]() mutable { answer(socket->peerCertificate() == presented); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                     [answer](QAbstractSocket::SocketError) mutable { answer(false); });
    QTimer::singleShot(10000, socket, [answer]() mutable { answer(false); });
    socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
}

// The longest text a dialog shows: a longer one is cut, where a character ends.
QString dialogText(const QString& text)
{
    if (text.size() <= wh::kMaxDialogText)
        return text;
    qsizetype end = wh::kMaxDialogText - 1;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

}  // namespace

// Navigations and dialogs go to the client; a page asking for a new window gets this one.
class ClientPage final : public QWebEnginePage {
public:
    ClientPage(QWebEngineProfile* profile, int id, QWidget* view)
        : QWebEnginePage(profile, view), m_id(id), m_view(view)
    {
    }
    void detach() { m_detached = true; }

    // The header fields go with the load's own navigation and those of its redirects
    // that stay on the endpoints the client named, over https when it began on https.
    // Qt WebEngine 6.4 sends them on with every redirect: one to anywhere else is loaded
    // afresh, without them. Listed in docs/ARCHITECTURE.md ("What the code knows of Qt").
    void load(const wh::Load& load)
    {
        m_headed.reset();
        m_plainRedirect.clear();
        m_replaced.clear();
        QWebEngineHttpRequest request(load.url);
        if (!load.headers.isEmpty()) {
            m_headed = Headed{load.url.scheme() == QLatin1String("https"), load.headerEndpoints};
            if (mayHaveHeaders(load.url)) {
                for (const wh::HeaderField& header : load.headers)
                    request.setHeader(header.name, header.value);
            } else {
                m_headed.reset();
            }
        }
        QWebEnginePage::load(request);
    }
    void setHtml(const QString& html, const QUrl& baseUrl)
    {
        m_headed.reset();
        m_plainRedirect.clear();
        m_replaced.clear();
        QWebEnginePage::setHtml(html, baseUrl);
    }
    // Whether url's navigation stopped only to be loaded afresh: the client hears nothing
    // of it.
    bool takeReplaced(const QUrl& url)
    {
        if (m_replaced.isEmpty() || url != m_replaced)
            return false;
        m_replaced.clear();
        return true;
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (m_detached)
            return false;
        // Asked already, as the redirect it continues.
        if (isMainFrame && type == NavigationTypeTyped && !m_plainRedirect.isEmpty() && url == m_plainRedirect) {
            m_plainRedirect.clear();
            return true;
        }
        const qint64 ask = input().newAsk();
        send(wh::Ask{m_id, ask, url, navigation(type), isMainFrame});
        if (!input().waitForAnswer(ask))
            return false;
        if (!isMainFrame || !m_headed)
            return true;
        if (type != NavigationTypeRedirect) {
            // The load's own navigation; anything after it is an ordinary one.
            if (std::exchange(m_headed->started, true))
                m_headed.reset();
            return true;
        }
        if (mayHaveHeaders(url))
            return true;
        m_headed.reset();
        m_plainRedirect = url;
        m_replaced = url;
        QTimer::singleShot(0, this, [this, url] {
            if (m_plainRedirect == url)
                QWebEnginePage::load(url);
        });
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return m_detached ? nullptr : this; }
    // The terminal is the client's: a page's lines show only when asked for, and harmless.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        writePageLine(message);
    }
    // A page's dialogs are shown by the client, over the page, and answered by the person:
    // the engine's own would wait in an event loop of their own, inside which the page
    // could be closed and deleted under them.
    void javaScriptAlert(const QUrl& origin, const QString& message) override
    {
        ask(wh::DialogKind::Alert, origin, message, {});
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override
    {
        // Leaving a page is never asked, as on the phone: Qt WebEngine 6.4 asks it with a
        // confirm of this text of its own. Listed in docs/ARCHITECTURE.md ("What the code
        // knows of Qt").
        if (message
            == QLatin1String("Are you sure you want to leave this page? Changes that you made may not be saved."))
            return true;
        const std::optional<Input::DialogAnswer> answer = ask(wh::DialogKind::Confirm, origin, message, {});
        return answer && answer->accept;
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& text, QString* result) override
    {
        const std::optional<Input::DialogAnswer> answer = ask(wh::DialogKind::Prompt, origin, message, text);
        if (!answer || !answer->accept)
            return false;
        *result = answer->text;
        return true;
    }

private:
    // The person's answer, or nothing: the dialog was dismissed (the page is out of sight,
    // or the client changed it meanwhile, or the host ends). The engine's call waits for
    // it without an event loop, answering pings.
    std::optional<Input::DialogAnswer> ask(wh::DialogKind kind, const QUrl& origin, const QString& message,
                                           const QString& text)
    {
        if (m_detached || !m_view || !m_view->isVisible())
            return std::nullopt;
        const qint64 id = input().newDialog(m_id);
        if (id == 0)
            return std::nullopt;
        send(wh::Dialog{m_id, id, kind, origin, dialogText(message), dialogText(text)});
        std::optional<Input::DialogAnswer> answer = input().waitForDialog(id);
        if (!answer && !input().closed())
            send(wh::DialogEnded{m_id, id});
        return answer;
    }

    struct Headed {
        bool secure = false;  // began on https
        QList<wh::Endpoint> endpoints;
        bool started = false;  // its first navigation has been asked
    };
    bool mayHaveHeaders(const QUrl& url) const
    {
        const bool https = url.scheme() == QLatin1String("https");
        if (!m_headed || (!https && (m_headed->secure || url.scheme() != QLatin1String("http"))))
            return false;
        const int port = url.port(https ? 443 : 80);
        return std::any_of(m_headed->endpoints.cbegin(), m_headed->endpoints.cend(), [&](const wh::Endpoint& endpoint) {
            return endpoint.port == port && endpoint.host.compare(url.host(), Qt::CaseInsensitive) == 0;
        });
    }

    int m_id;
    QPointer<QWidget> m_view;
    bool m_detached = false;
    std::optional<Headed> m_headed;  // a load with header fields under way
    QUrl m_plainRedirect;            // a redirect to load afresh, approved by the client
    QUrl m_replaced;                 // that redirect, whose navigation stops
};

bool FocusOnClick::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        auto* window = qobject_cast<QWindow*>(watched);
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (window && x11 && x11->connection()) {
            xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()),
                                XCB_CURRENT_TIME);
            xcb_flush(x11->connection());
        }
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// How long the engine may take, after it has laid a page out at the view's size, to draw
// more than one colour (a page of one colour), and in all (a page wider than the view).
constexpr int kOneColourMs = 300;
constexpr int kDrawnLimitMs = 1500;

// Whether picture shows one colour only (the view's background, before the engine's first
// frame), looked at on a grid.
bool oneColour(const QImage& picture)
{
    if (picture.isNull())
        return true;
    const QRgb first = picture.pixel(0, 0);
    const int stepX = std::max(1, picture.width() / 64);
    const int stepY = std::max(1, picture.height() / 64);
    for (int y = 0; y < picture.height(); y += stepY)
        for (int x = 0; x < picture.width(); x += stepX)
            if (picture.pixel(x, y) != first)
                return false;
    return true;
}

}  // namespace

void PaintWatch::watch(QObject* widget)
{
    if (widget == m_widget)
        return;
    if (m_widget)
        m_widget->removeEventFilter(this);
    m_widget = widget;
    if (widget)
        widget->installEventFilter(this);
}

bool PaintWatch::eventFilter(QObject* watched, QEvent* event)
{
    // After the paint and the window's flush that follows it.
    if (event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, [this] { m_painted(); });
    return QObject::eventFilter(watched, event);
}

HostPage::HostPage(QWebEngineProfile* profile, int id) : m_id(id), m_paints([this] { checkDrawn(true); })
{
    m_view = new QWebEngineView();
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_page = new ClientPage(profile, id, m_view);
    // Addresses of other schemes are never handed to the system's handlers.
    m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    m_page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // A phone shows no standing scroll bars.
    m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // A page that fails shows the client's own failure view, never the engine's page.
    m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    m_view->setPage(m_page);
    m_moveTimer.setSingleShot(true);
    QObject::connect(&m_moveTimer, &QTimer::timeout, m_view, [this] { deliverMove(); });
    QObject::connect(m_page, &QWebEnginePage::certificateError, m_view,
                     [view = m_view](const QWebEngineCertificateError& error) { checkWithClientTrust(error, view); });
    QObject::connect(m_page, &QWebEnginePage::urlChanged, m_view, [this] {
        changed();
        sendState();
    });
    QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view, [this](const QWebEngineLoadingInfo& info) {
        changed();
        using Status = wh::LoadStatus;
        Status status = Status::Started;
        int code = 0;
        int http = 0;
        if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && m_page->takeReplaced(info.url()))
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            status = Status::Started;
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            status = Status::Stopped;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            status = Status::Succeeded;
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            status = Status::Failed;
            code = urlErrorCode(info.errorDomain(), info.errorCode());
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
                http = info.errorCode();
            break;
        }
        // The client reads the history and address with the news.
        sendState();
        send(wh::Loading{m_id, status, info.url(), code, http, info.errorString()});
        if (status == Status::Started ? !std::exchange(m_loadStarted, true) : !std::exchange(m_loadEnded, true))
            watchDrawn();
    });
    QObject::connect(m_page, &QWebEnginePage::contentsSizeChanged, m_view, [this] { checkDrawn(false); });
    m_drawnCheck.setInterval(50);
    QObject::connect(&m_drawnCheck, &QTimer::timeout, m_view, [this] { checkDrawn(false); });
}

HostPage::~HostPage()
{
    m_page->detach();
    if (m_view->windowHandle())
        m_view->windowHandle()->setParent(nullptr);
    delete m_view;
    delete m_parent;
}

void HostPage::handle(const wh::Load& m)
{
    m_page->load(m);
}

void HostPage::handle(const wh::LoadHtml& m)
{
    m_page->setHtml(m.html, m.baseUrl);
}

void HostPage::handle(const wh::GoBack&)
{
    m_page->triggerAction(QWebEnginePage::Back);
}

void HostPage::handle(const wh::GoForward&)
{
    m_page->triggerAction(QWebEnginePage::Forward);
}

void HostPage::handle(const wh::Reload&)
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

void HostPage::handle(const wh::Stop&)
{
    // The engine keeps something of every stop it is given: one after another, with
    // nothing between, it is given once.
    if (std::exchange(m_stopped, true))
        return;
    m_page->triggerAction(QWebEnginePage::Stop);
}

void HostPage::changed()
{
    m_stopped = false;
}

void HostPage::handle(const wh::RunScript& m)
{
    m_page->runJavaScript(m.script, [page = m_id, id = m.id](const QVariant& value) {
        wh::ScriptValue result = wh::ScriptValue::fromVariant(value);
        // A text no frame can hold (a page's title of tens of MiB) comes as nothing.
        if (result.text.size() > qsizetype(wh::kMaxFrameBytes / 4))
            result = {};
        send(wh::ScriptResult{page, id, result});
    });
}

void HostPage::handle(const wh::SetZoom& m)
{
    m_page->setZoomFactor(m.factor);
    sendState();
}

void HostPage::handle(const wh::Place& m)
{
    ++m_places;
    place(WId(m.parent), m.size, m.visible);
    watchDrawn();
}

void HostPage::handle(const wh::Mouse& m)
{
    if (m.action != wh::MouseAction::Move) {
        deliverMove();
        mouse(m.action, m.at);
        return;
    }
    // The engine keeps something of every event it is given, faster than it can take them
    // too: moves reach it at most each kMoveMs, the latest of them, and a press or release
    // after the move before it.
    m_pendingMove = m.at;
    if (m_moveTimer.isActive())
        return;
    const qint64 sinceMs = m_lastMove.isValid() ? m_lastMove.elapsed() : kMoveMs;
    if (sinceMs >= kMoveMs)
        deliverMove();
    else
        m_moveTimer.start(int(kMoveMs - sinceMs));
}

void HostPage::deliverMove()
{
    m_moveTimer.stop();
    if (!m_pendingMove)
        return;
    const QPointF at = *std::exchange(m_pendingMove, std::nullopt);
    m_lastMove.start();
    mouse(wh::MouseAction::Move, at);
}

void HostPage::handle(const wh::TakeSnapshot& m)
{
    QImage shot = m_view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A screen of more pixels than the page's (a scale above 1) is not sent whole.
    if (shot.width() > wh::kMaxPageSide || shot.height() > wh::kMaxPageSide)
        shot = shot.scaled(wh::kMaxPageSide, wh::kMaxPageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    wh::Snapshot snapshot{m_id, m.id, shot.width(), shot.height(), {}};
    snapshot.pixels.reserve(qsizetype(shot.width()) * shot.height() * 4);
    for (int y = 0; y < shot.height(); ++y)
        snapshot.pixels.append(reinterpret_cast<const char*>(shot.constScanLine(y)), qsizetype(shot.width()) * 4);
    send(snapshot);
}

void HostPage::sendState()
{
    send(wh::State{m_id, m_page->url(), m_page->history()->canGoBack(), m_page->history()->canGoForward(),
                   m_page->zoomFactor()});
}

void HostPage::place(WId parent, QSize size, bool visible)
{
    if (parent != m_parentId) {
        m_view->hide();
        if (m_view->windowHandle())
            m_view->windowHandle()->setParent(nullptr);
        delete m_parent;
        m_parent = nullptr;
        m_parentId = parent;
        m_view->setAttribute(Qt::WA_DontShowOnScreen, parent == 0);
        if (parent != 0) {
            m_parent = QWindow::fromWinId(parent);
            m_view->winId();
            m_view->windowHandle()->setParent(m_parent);
            m_view->windowHandle()->installEventFilter(&m_focus);
        }
    }
    // The view's native window is made anew at its first load while hidden, on the
    // display's top level: it goes back into the client's window before it shows.
    if (m_parent && visible && !m_view->isVisible() && !inClientWindow()) {
        m_view->windowHandle()->setParent(nullptr);
        m_view->windowHandle()->setParent(m_parent);
        m_view->windowHandle()->installEventFilter(&m_focus);
    }
    m_view->setGeometry(QRect(QPoint(0, 0), size.expandedTo(QSize(1, 1))));
    if (visible && !m_view->isVisible())
        m_view->show();
    else if (!visible && m_view->isVisible())
        m_view->hide();
}

void HostPage::watchDrawn()
{
    if (!m_view->isVisible() || !m_loadStarted || m_drawnPlace == m_places) {
        m_drawnCheck.stop();
        m_paints.watch(nullptr);
        return;
    }
    m_watchedFor.start();
    m_fitsFor.invalidate();
    m_drawnCheck.start();
    checkDrawn(true);
}

void HostPage::checkDrawn(bool painted)
{
    if (!m_drawnCheck.isActive())
        return;
    QWidget* drawing = engineWidget();
    m_paints.watch(drawing);
    const QSizeF contents = m_page->contentsSize();
    const bool fits = qAbs(contents.width() - m_view->width()) <= 1.5 && contents.height() >= m_view->height() - 1.5;
    if (fits && !m_fitsFor.isValid())
        m_fitsFor.start();
    const bool firstScreen = fits && painted && !oneColour(drawing->grab().toImage());
    // Before its first load has ended, only a first screen counts: the page draws on.
    const bool late =
        m_loadEnded && ((fits && m_fitsFor.elapsed() > kOneColourMs) || m_watchedFor.elapsed() > kDrawnLimitMs);
    if (!firstScreen && !late) {
        if (painted && (!m_lastPainted.isValid() || m_lastPainted.elapsed() >= wh::kPaintedMs)) {
            m_lastPainted.start();
            send(wh::Painted{m_id});
        }
        return;
    }
    m_drawnPlace = m_places;
    m_drawnCheck.stop();
    m_paints.watch(nullptr);
    send(wh::Drawn{m_id, m_drawnPlace});
}

bool HostPage::inClientWindow() const
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !m_view->windowHandle())
        return true;
    xcb_connection_t* connection = x11->connection();
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(m_view->winId())), nullptr);
    const bool inside = !tree || tree->parent == xcb_window_t(m_parentId);
    std::free(tree);
    return inside;
}

QWidget* HostPage::engineWidget() const
{
    return m_view->focusProxy() ? m_view->focusProxy() : m_view.data();
}

void HostPage::mouse(wh::MouseAction action, QPointF local)
{
    const QEvent::Type type = action == wh::MouseAction::Press  ? QEvent::MouseButtonPress
                              : action == wh::MouseAction::Move ? QEvent::MouseMove
                                                                : QEvent::MouseButtonRelease;
    QWidget* target = engineWidget();
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace webhost
