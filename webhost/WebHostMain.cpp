// The web host: the program that shows the client's web pages on Qt WebEngine, so that
// the engine (its libraries, threads and heap) lives in a process of its own that ends
// when the client shows no page. The client starts it at its first page and drives it
// over standard input and output (platform/ui/web/WebHostProtocol.h); standard error is
// the client's. Anything on its input the protocol does not allow ends it (exit code
// webhost::kExitRefused).
// With a display each page's window is put inside the window the client names; without
// one the pages draw offscreen and the client asks for snapshots.
//   cinema-webhost PARENT_PID

#include "platform/net/Error.h"
#include "platform/ui/web/WebHostProtocol.h"
#include "webhost/EngineTrust.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPointer>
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

#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

namespace URLError = platform::URLError;
namespace wh = platform::webhost;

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

// The client's end of the protocol: fd 1 as the program started (anything else that
// writes to standard output goes to standard error instead).
int g_out = -1;

void send(const wh::Event& event)
{
    const QByteArray bytes = wh::frame(event);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(g_out, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            std::_Exit(0);  // the client is gone
        data += written;
        left -= written;
    }
}

// Reads the client's commands on a thread of its own: the answers to navigation asks
// reach the main thread while it waits in the engine's call; everything else is queued
// to the main thread in order. Pings are answered by the main thread, from its event
// loop or while it waits for an answer, so that the client hears whether it still turns.
class Input {
public:
    void start()
    {
        std::thread([this] { run(); }).detach();
    }
    // The client's answer to ask `id`; false once the client is gone.
    bool waitForAnswer(qint64 id)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_closed || m_answers.count(id) != 0 || m_ping != 0; });
            if (m_ping == 0 || m_closed || m_answers.count(id) != 0)
                break;
            lock.unlock();
            answerPing();
            lock.lock();
        }
        const auto it = m_answers.find(id);
        if (it == m_answers.end())
            return false;
        const bool accept = it->second;
        m_answers.erase(it);
        return accept;
    }
    // Main thread.
    void answerPing()
    {
        qint64 ping = 0;
        {
            std::lock_guard lock(m_mutex);
            ping = std::exchange(m_ping, 0);
        }
        if (ping != 0)
            send(wh::Pong{ping});
    }

    std::function<void(const wh::Command&)> handle;

private:
    void run()
    {
        wh::CommandReader reader;
        char buffer[65536];
        int status = 0;
        for (;;) {
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            reader.append(QByteArrayView(buffer, got));
            while (std::optional<wh::Command> command = reader.next()) {
                if (const auto* answer = std::get_if<wh::Answer>(&*command)) {
                    std::lock_guard lock(m_mutex);
                    m_answers[answer->ask] = answer->accept;
                    m_changed.notify_all();
                    continue;
                }
                if (const auto* ping = std::get_if<wh::Ping>(&*command)) {
                    {
                        std::lock_guard lock(m_mutex);
                        m_ping = ping->id;
                        m_changed.notify_all();
                    }
                    QMetaObject::invokeMethod(
                        qApp, [this] { answerPing(); }, Qt::QueuedConnection);
                    continue;
                }
                QMetaObject::invokeMethod(
                    qApp, [this, c = std::move(*command)] { handle(c); }, Qt::QueuedConnection);
            }
            if (reader.broken()) {
                std::fprintf(stderr, "web host: the client sent %s, ending\n", qPrintable(reader.fault()));
                status = wh::kExitRefused;
                break;
            }
        }
        // The client closed its end, died or broke the protocol: end at once.
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            m_changed.notify_all();
        }
        QMetaObject::invokeMethod(
            qApp, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::_Exit(status);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<qint64, bool> m_answers;
    qint64 m_ping = 0;  // the last ping not yet answered
    bool m_closed = false;
};

Input g_input;
qint64 g_lastAsk = 0;

// Navigations go to the client; a page asking for a new window gets this one.
class ClientPage final : public QWebEnginePage {
public:
    ClientPage(QWebEngineProfile* profile, int id, QObject* parent) : QWebEnginePage(profile, parent), m_id(id) {}
    void detach() { m_detached = true; }

    // The header fields go with the load's own navigation and those of its redirects
    // that stay on the endpoints the client named, over https when it began on https.
    // The engine would send them on with every redirect: one to anywhere else is
    // loaded afresh, without them.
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
        const qint64 ask = ++g_lastAsk;
        send(wh::Ask{m_id, ask, url, navigation(type), isMainFrame});
        if (!g_input.waitForAnswer(ask))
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

private:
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
    bool m_detached = false;
    std::optional<Headed> m_headed;  // a load with header fields under way
    QUrl m_plainRedirect;            // a redirect to load afresh, approved by the client
    QUrl m_replaced;                 // that redirect, whose navigation stops
};

// Clicked, the page's window takes the keyboard. Qt asks for it with the click's time,
// which the X server ignores once a window manager has moved the focus later in the
// same click (to the client's window, which it frames): asked at once, and again at the
// release, after anything the client did about the press.
class FocusOnClick final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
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
};

class HostPage {
public:
    HostPage(QWebEngineProfile* profile, int id) : m_id(id)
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
        QObject::connect(
            m_page, &QWebEnginePage::certificateError, m_view,
            [view = m_view](const QWebEngineCertificateError& error) { checkWithClientTrust(error, view); });
        QObject::connect(m_page, &QWebEnginePage::urlChanged, m_view, [this] { sendState(); });
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view, [this](const QWebEngineLoadingInfo& info) {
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
        });
    }
    ~HostPage()
    {
        m_page->detach();
        if (m_view->windowHandle())
            m_view->windowHandle()->setParent(nullptr);
        delete m_view;
        delete m_parent;
    }

    void handle(const wh::Load& m) { m_page->load(m); }
    void handle(const wh::LoadHtml& m) { m_page->setHtml(m.html, m.baseUrl); }
    void handle(const wh::GoBack&) { m_page->triggerAction(QWebEnginePage::Back); }
    void handle(const wh::GoForward&) { m_page->triggerAction(QWebEnginePage::Forward); }
    void handle(const wh::Reload&) { m_page->triggerAction(QWebEnginePage::Reload); }
    void handle(const wh::Stop&) { m_page->triggerAction(QWebEnginePage::Stop); }
    void handle(const wh::RunScript& m)
    {
        m_page->runJavaScript(m.script, [page = m_id, id = m.id](const QVariant& value) {
            wh::ScriptValue result = wh::ScriptValue::fromVariant(value);
            // A text no frame can hold (a page's title of tens of MiB) comes as nothing.
            if (result.text.size() > qsizetype(wh::kMaxFrameBytes / 4))
                result = {};
            send(wh::ScriptResult{page, id, result});
        });
    }
    void handle(const wh::SetZoom& m)
    {
        m_page->setZoomFactor(m.factor);
        sendState();
    }
    void handle(const wh::Place& m) { place(WId(m.parent), m.size, m.visible); }
    void handle(const wh::Mouse& m) { mouse(m.action, m.at); }
    void handle(const wh::TakeSnapshot& m)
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

private:
    void sendState()
    {
        send(wh::State{m_id, m_page->url(), m_page->history()->canGoBack(), m_page->history()->canGoForward(),
                       m_page->zoomFactor()});
    }

    // In the client's window (parent, a native window of the client's) or, without one,
    // drawn for snapshots only.
    void place(WId parent, QSize size, bool visible)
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

    // Whether the view's native window lies in the client's window on the display.
    bool inClientWindow() const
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

    void mouse(wh::MouseAction action, QPointF local)
    {
        const QEvent::Type type = action == wh::MouseAction::Press  ? QEvent::MouseButtonPress
                                  : action == wh::MouseAction::Move ? QEvent::MouseMove
                                                                    : QEvent::MouseButtonRelease;
        QWidget* target = m_view->focusProxy() ? m_view->focusProxy() : m_view.data();
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    int m_id;
    QPointer<QWebEngineView> m_view;  // owned
    QPointer<ClientPage> m_page;      // owned by m_view
    QWindow* m_parent = nullptr;      // the client's window, foreign
    WId m_parentId = 0;
    FocusOnClick m_focus;
};

class Host {
public:
    ~Host()
    {
        m_pages.clear();
        delete m_profile;
    }
    void handle(const wh::Command& command)
    {
        std::visit(wh::Overloaded{
                       [this](const wh::NewPage& m) {
                           if (!m_pages.count(m.page))
                               m_pages[m.page] = std::make_unique<HostPage>(profile(), m.page);
                       },
                       [this](const wh::ClosePage& m) {
                           if (m_pages.erase(m.page))
                               send(wh::Closed{m.page});
                       },
                       [](const wh::Answer&) {},  // taken by the input's thread
                       [](const wh::Ping&) {},
                       [this](const auto& m) {
                           const auto it = m_pages.find(m.page);
                           if (it != m_pages.end())
                               it->second->handle(m);
                       },
                   },
                   command);
    }

private:
    QWebEngineProfile* profile()
    {
        if (!m_profile) {
            // Off the record: cookies, cache and storage stay in memory for this run.
            m_profile = new QWebEngineProfile();
            m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
            m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        }
        return m_profile;
    }

    std::map<int, std::unique_ptr<HostPage>> m_pages;
    QWebEngineProfile* m_profile = nullptr;
};

// Qt's messages, the engine's among them, short of a critical one.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "web host: %s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv)
{
    // Ends with the client, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2 || ::getppid() != std::atoll(argv[1])) {
        std::fprintf(stderr, "usage: cinema-webhost PARENT_PID (started by the client)\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // The engine's own processes get neither end.
    g_out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    ::dup2(2, 1);
    // The terminal is the client's: the engine's own lines (its set-up, the sandbox, the
    // GPU's and the network's notices) show only with KP_WEBHOST_LOG=1. The client
    // reports a host that fails in its own words.
    const bool engineLog = qEnvironmentVariable("KP_WEBHOST_LOG") == QLatin1String("1");
    if (!engineLog) {
        qInstallMessageHandler(quietMessages);
        // A switch of the developer's own in QTWEBENGINE_CHROMIUM_FLAGS comes later and wins.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3 " + qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    }
    const webhost::EngineTrust trust;
    if (engineLog && !trust.failure().isEmpty())
        std::fprintf(stderr, "web host: %s: certificates of the extra CAs are checked page by page\n",
                     qPrintable(trust.failure()));
    // The engine draws through OpenGL contexts shared with the widgets' own: the global
    // share context must exist before its libraries start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    int status = 0;
    {
        Host host;
        g_input.handle = [&host](const wh::Command& command) { host.handle(command); };
        g_input.start();
        const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        send(wh::Ready{shared && shared->isValid()});
        status = QApplication::exec();
        g_input.handle = [](const wh::Command&) {};
    }
    return status;
}
