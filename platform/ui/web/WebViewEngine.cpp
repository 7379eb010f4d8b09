#include "platform/ui/web/WebViewEngine.h"

#include "BuildPaths.h"

#include "platform/foundation/Module.h"
#include "platform/foundation/Services.h"
#include "platform/net/Error.h"
#include "platform/ui/web/WebHostProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <cmath>
#include <deque>
#include <map>
#include <utility>

namespace platform {

namespace {

namespace wh = webhost;

// The host stays this long after the last page, for the next one.
constexpr int kLingerMs = 3000;
// It says it is ready before the engine starts (at the first page): a host silent this
// long is not one.
constexpr int kReadyMs = 30000;
// A host that was asked to end and has not.
constexpr int kEndMs = 5000;
constexpr int kSnapshotMs = 5000;

QString g_programForTesting;

QString hostProgram()
{
    QStringList candidates;
    if (!g_programForTesting.isEmpty())
        candidates << g_programForTesting;
    else
        candidates = moduleCandidates("CINEMA_WEBHOST", QStringLiteral("cinema-webhost"),
                                      QStringLiteral(CINEMA_WEBHOST_PROGRAM));
    for (const QString& path : candidates) {
        if (QFileInfo(path).isExecutable())
            return path;
    }
    qWarning("The web host program is missing (looked for %s): web pages fail",
             qPrintable(candidates.join(QStringLiteral(", "))));
    return {};
}

class RemotePage;

// One run of the host program.
class HostProcess final : public QObject {
public:
    explicit HostProcess(const QString& program) : QObject(QCoreApplication::instance())
    {
        m_process = new QProcess(this);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString platformName = QGuiApplication::platformName();
        if (platformName.isEmpty() || platformName == QLatin1String("offscreen") ||
            platformName == QLatin1String("minimal"))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process->setProcessEnvironment(environment);
        connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
            read();
            if (!m_waiting)
                dispatch();
        });
        connect(m_process, &QProcess::started, this, [this] { m_started = true; });
        connect(m_process, &QProcess::finished, this, [this] { die(); });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                die();
        });
        m_readyTimer.setSingleShot(true);
        connect(&m_readyTimer, &QTimer::timeout, this, [this] {
            qWarning("The web host did not answer: it is ended");
            m_process->kill();
        });
        if (program.isEmpty()) {
            QTimer::singleShot(0, this, [this] { die(); });
            return;
        }
        m_process->start(program, {QString::number(QCoreApplication::applicationPid())});
        m_readyTimer.start(kReadyMs);
    }
    ~HostProcess() override
    {
        m_process->disconnect(this);
        // At the application's end the windows go with the display.
        if (QCoreApplication::instance()) {
            for (const auto& [id, window] : m_closing)
                delete window;
        }
        m_closing.clear();
        // The client ends: the host ends with its input.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->closeWriteChannel();
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }

    [[nodiscard]] bool isDead() const { return m_dead; }
    [[nodiscard]] qint64 processId() const { return m_dead ? 0 : m_process->processId(); }
    [[nodiscard]] bool drawsThroughOpenGL() const { return m_openGL; }

    void send(const wh::Command& command)
    {
        if (!m_dead && m_process->state() != QProcess::NotRunning)
            m_process->write(wh::frame(command));
    }
    // The page's number in this host.
    int attach(RemotePage* page)
    {
        m_pages[++m_lastPage] = page;
        return m_lastPage;
    }
    // A closed page's window goes once the host has let go of it.
    void keepUntilClosed(int id, QWindow* window)
    {
        if (window)
            m_closing[id] = window;
    }
    void detach(int id) { m_pages.erase(id); }
    [[nodiscard]] bool hasPages() const { return !m_pages.empty(); }

    // No page left: the host ends as its input closes, and is made to if it does not.
    void retire()
    {
        m_retired = true;
        if (m_dead) {
            deleteLater();
            return;
        }
        m_process->closeWriteChannel();
        QTimer::singleShot(kEndMs, this, [this] {
            if (!m_dead)
                m_process->kill();
        });
    }

    // Waits for snapshot `id` of page, answering the host's navigation asks meanwhile (it
    // waits for them); other news keeps its order for the event loop.
    std::optional<wh::Snapshot> waitForSnapshot(int page, qint64 id, int timeoutMs);

private:
    void read()
    {
        if (m_refused)
            return;
        m_reader.append(m_process->readAllStandardOutput());
        while (std::optional<wh::Event> event = m_reader.next())
            m_inbox.push_back(std::move(*event));
        // What came before the fault is handled; the host, no longer one to trust, is not
        // read again.
        if (m_reader.broken()) {
            m_refused = true;
            qWarning("The web host sent %s: it is ended", qPrintable(m_reader.fault()));
            m_process->kill();
        }
    }
    // Hands each message on, one at a time: a handler may run an event loop that reads
    // and dispatches more.
    void dispatch()
    {
        QPointer<HostProcess> self(this);
        while (self && !m_inbox.empty()) {
            wh::Event event = std::move(m_inbox.front());
            m_inbox.pop_front();
            handle(event);
        }
        if (self && m_dead && !m_deathTold)
            tellDeath();
    }
    void handle(const wh::Event& event);
    void answer(const wh::Ask& ask);
    void die()
    {
        if (m_dead)
            return;
        m_dead = true;
        m_readyTimer.stop();
        if (m_process->state() == QProcess::NotRunning)
            read();
        if (!m_started && m_process->error() == QProcess::FailedToStart)
            qWarning("The web host did not start: %s", qPrintable(m_process->errorString()));
        QTimer::singleShot(0, this, [this] { dispatch(); });
    }
    void tellDeath();

    QProcess* m_process = nullptr;
    wh::EventReader m_reader;
    std::deque<wh::Event> m_inbox;
    std::map<int, RemotePage*> m_pages;
    int m_lastPage = 0;
    std::map<int, QWindow*> m_closing;
    QTimer m_readyTimer;
    bool m_started = false;
    bool m_ready = false;
    bool m_openGL = false;
    bool m_dead = false;
    bool m_deathTold = false;
    bool m_retired = false;
    bool m_waiting = false;
    bool m_refused = false;
};

// The owner of the host: the one running now, started by the first page and retired a
// few seconds after the last. A service: a fresh start retires a host without pages,
// and one still holding pages goes when they do.
class ProcessEngine final : public WebViewEngine {
public:
    ProcessEngine()
    {
        m_linger.setSingleShot(true);
        m_linger.setInterval(kLingerMs);
        QObject::connect(&m_linger, &QTimer::timeout, [this] { retireIfUnused(); });
    }
    ~ProcessEngine() override { retireIfUnused(); }

    std::unique_ptr<WebViewEnginePage> makePage(WebViewEnginePage::Client client) override;

    // The running host, started when there is none (or it died).
    HostProcess* host()
    {
        m_linger.stop();
        if (!m_host || m_host->isDead()) {
            if (m_host && !m_host->hasPages())
                m_host->retire();
            m_host = new HostProcess(hostProgram());
        }
        return m_host;
    }
    [[nodiscard]] HostProcess* current() const { return m_host; }
    void pageGone(HostProcess* host)
    {
        if (host == m_host && !host->hasPages())
            m_linger.start();
        else if (host && host != m_host && !host->hasPages())
            host->retire();
    }

private:
    void retireIfUnused()
    {
        if (m_host && !m_host->hasPages()) {
            m_host->retire();
            m_host = nullptr;
        }
    }

    QPointer<HostProcess> m_host;
    QTimer m_linger;
};

ProcessEngine& engine()
{
    return Services::get<ProcessEngine>();
}

// Whether host is the engine's running one (asked without making the engine).
bool isCurrentHost(const HostProcess* host)
{
    return Services::has<ProcessEngine>() && engine().current() == host;
}

wh::MouseAction mouseAction(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
        return wh::MouseAction::Press;
    case QEvent::MouseMove:
        return wh::MouseAction::Move;
    default:
        return wh::MouseAction::Release;
    }
}

class RemotePage final : public WebViewEnginePage {
public:
    explicit RemotePage(Client client) : m_client(std::move(client)) { connect(); }
    ~RemotePage() override
    {
        detach();
        if (m_window)
            m_window->hide();
        if (m_host)
            m_host->detach(m_id);
        if (live()) {
            m_host->send(wh::ClosePage{m_id});
            m_host->keepUntilClosed(m_id, m_window);
            engine().pageGone(m_host);
        } else {
            delete m_window;
        }
    }

    void load(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
              const QList<QUrl>& headerHosts) override
    {
        QList<wh::HeaderField> fields;
        fields.reserve(headers.size());
        for (const auto& [name, value] : headers)
            fields.append({name, value});
        QList<wh::Endpoint> endpoints;
        for (const QUrl& host : headerHosts) {
            if (!host.host().isEmpty())
                endpoints.append({host.host(), host.port(host.scheme() == QLatin1String("https") ? 443 : 80)});
        }
        start(wh::Load{m_id, url, fields, endpoints}, url);
    }
    void setHtml(const QString& html, const QUrl& baseUrl) override
    {
        start(wh::LoadHtml{m_id, html, baseUrl}, baseUrl);
    }
    QUrl url() const override { return m_url; }
    bool canGoBack() const override { return m_canGoBack; }
    bool canGoForward() const override { return m_canGoForward; }
    void goBack() override { sendIfLive(wh::GoBack{m_id}); }
    void goForward() override { sendIfLive(wh::GoForward{m_id}); }
    void reload() override
    {
        // A new host has no history: the page's address is loaded again.
        if (!live() && !m_url.isEmpty())
            load(m_url, {}, {});
        else
            sendIfLive(wh::Reload{m_id});
    }
    void stop() override { sendIfLive(wh::Stop{m_id}); }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> result) override
    {
        if (!connect())
            return;
        const qint64 id = ++m_lastRequest;
        m_scripts[id] = std::move(result);
        m_host->send(wh::RunScript{m_id, id, script});
    }
    double zoomFactor() const override { return m_zoom; }
    void setZoomFactor(double factor) override
    {
        m_zoom = factor;
        m_wantedZoom = factor;
        if (live())
            sendZoom();
    }
    QWindow* window() override
    {
        if (!m_window) {
            m_window = new QWindow();
            m_window->setFlag(Qt::WindowDoesNotAcceptFocus);
        }
        return m_window;
    }
    void place(const QSize& wanted, bool inWindow, bool visible) override
    {
        const WId parent = inWindow ? window()->winId() : 0;
        const QSize size = wanted.boundedTo(QSize(wh::kMaxPageSide, wh::kMaxPageSide)).expandedTo(QSize(0, 0));
        if (parent == m_parent && size == m_size && visible == m_visible)
            return;
        m_parent = parent;
        m_size = size;
        m_visible = visible;
        if (live())
            sendPlace();
    }
    void sendMouse(QEvent::Type type, const QPointF& point) override
    {
        if (std::isfinite(point.x()) && std::isfinite(point.y()))
            sendIfLive(wh::Mouse{m_id, mouseAction(type), point});
    }
    QImage snapshot() override
    {
        if (!live())
            return {};
        const qint64 id = ++m_lastRequest;
        m_host->send(wh::TakeSnapshot{m_id, id});
        std::optional<wh::Snapshot> reply = m_host->waitForSnapshot(m_id, id, kSnapshotMs);
        if (!reply || reply->width <= 0 || reply->height <= 0)
            return {};
        // The image keeps the reply's bytes (their size checked by the reader) rather than
        // a copy.
        auto* pixels = new QByteArray(std::move(reply->pixels));
        return QImage(
            reinterpret_cast<const uchar*>(pixels->constData()), reply->width, reply->height,
            qsizetype(reply->width) * 4, QImage::Format_ARGB32_Premultiplied,
            [](void* bytes) { delete static_cast<QByteArray*>(bytes); }, pixels);
    }
    void detach() override
    {
        m_detached = true;
        m_scripts.clear();
    }

    // From the host.
    void handle(const wh::State& state)
    {
        m_url = state.url;
        m_canGoBack = state.canGoBack;
        m_canGoForward = state.canGoForward;
        m_zoom = state.zoom;
    }
    void handle(const wh::Loading& news)
    {
        Loading loading;
        loading.status = news.status;
        loading.url = news.url;
        loading.urlErrorCode = news.urlErrorCode;
        loading.httpStatus = news.httpStatus;
        loading.errorString = news.errorString;
        if (loading.status != Loading::Status::Started)
            m_pending = false;
        if (!m_detached && m_client.loadingChanged)
            m_client.loadingChanged(loading);
    }
    void handle(const wh::ScriptResult& result)
    {
        const auto it = m_scripts.find(result.id);
        if (it == m_scripts.end())
            return;
        const std::function<void(const QVariant&)> done = std::move(it->second);
        m_scripts.erase(it);
        if (done)
            done(result.value.toVariant());
    }
    bool acceptNavigation(const QUrl& url, Navigation type, bool isMainFrame)
    {
        if (m_detached || !m_client.acceptNavigation)
            return false;
        return m_client.acceptNavigation(url, type, isMainFrame);
    }
    // Whatever the page showed or was loading is gone with its host.
    void hostDied()
    {
        m_host = nullptr;
        m_scripts.clear();
        const bool showed = m_pending || !m_url.isEmpty();
        m_canGoBack = m_canGoForward = false;
        if (!showed || m_detached || !m_client.loadingChanged)
            return;
        Loading loading;
        loading.status = Loading::Status::Failed;
        loading.url = m_pending || m_url.isEmpty() ? m_pendingUrl : m_url;
        loading.urlErrorCode = URLError::kResourceUnavailable;
        loading.errorString = QStringLiteral("The browser engine ended");
        m_pending = false;
        m_client.loadingChanged(loading);
    }

private:
    [[nodiscard]] bool live() const { return m_host && !m_host->isDead(); }
    // Onto the running host, a new one if the last died.
    bool connect()
    {
        if (live())
            return true;
        if (m_host)
            m_host->detach(m_id);
        m_host = engine().host();
        m_id = m_host->attach(this);
        m_host->send(wh::NewPage{m_id});
        if (m_wantedZoom > 0)
            sendZoom();
        if (m_size.isValid())
            sendPlace();
        return !m_host->isDead();
    }
    void start(const wh::Command& command, const QUrl& url)
    {
        connect();
        m_pending = true;
        m_pendingUrl = url;
        m_host->send(command);
    }
    void sendIfLive(const wh::Command& command)
    {
        if (live())
            m_host->send(command);
    }
    void sendZoom() { m_host->send(wh::SetZoom{m_id, m_wantedZoom}); }
    void sendPlace() { m_host->send(wh::Place{m_id, quint64(m_parent), m_size, m_visible}); }

    int m_id = 0;  // in m_host
    Client m_client;
    QPointer<HostProcess> m_host;
    QWindow* m_window = nullptr;
    QUrl m_url;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    double m_zoom = 1.0;
    double m_wantedZoom = 0;
    WId m_parent = 0;
    QSize m_size;
    bool m_visible = false;
    bool m_pending = false;  // a load asked for that has not ended
    QUrl m_pendingUrl;
    qint64 m_lastRequest = 0;
    std::map<qint64, std::function<void(const QVariant&)>> m_scripts;
    bool m_detached = false;
};

std::unique_ptr<WebViewEnginePage> ProcessEngine::makePage(WebViewEnginePage::Client client)
{
    return std::make_unique<RemotePage>(std::move(client));
}

void HostProcess::handle(const wh::Event& event)
{
    const auto page = [this](int id) -> RemotePage* {
        const auto it = m_pages.find(id);
        return it == m_pages.end() ? nullptr : it->second;
    };
    std::visit(wh::Overloaded{
                   [this](const wh::Ready& ready) {
                       m_ready = true;
                       m_readyTimer.stop();
                       m_openGL = ready.openGL;
                   },
                   [this](const wh::Ask& ask) { answer(ask); },
                   [this](const wh::Closed& closed) {
                       const auto it = m_closing.find(closed.page);
                       if (it != m_closing.end()) {
                           delete it->second;
                           m_closing.erase(it);
                       }
                   },
                   [](const wh::Snapshot&) {},  // one no longer waited for
                   [&page](const auto& news) {
                       if (RemotePage* target = page(news.page))
                           target->handle(news);
                   },
               },
               event);
}

void HostProcess::answer(const wh::Ask& ask)
{
    const auto it = m_pages.find(ask.page);
    const bool accept = it != m_pages.end() && it->second->acceptNavigation(ask.url, ask.type, ask.mainFrame);
    send(wh::Answer{ask.id, accept});
}

void HostProcess::tellDeath()
{
    m_deathTold = true;
    if (!m_retired && m_started) {
        if (m_refused)
            qWarning("The web host was ended for what it sent: its pages fail");
        else if (m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == wh::kExitRefused)
            qWarning("The web host refused what the client sent: its pages fail");
        else
            qWarning("The web host ended unasked (%s %d): its pages fail",
                     m_process->exitStatus() == QProcess::CrashExit ? "crashed, signal" : "exit code",
                     m_process->exitCode());
    }
    for (const auto& [id, window] : std::exchange(m_closing, {}))
        delete window;
    // A page told may be deleted by its view, or start a new host.
    const std::map<int, RemotePage*> pages = std::exchange(m_pages, {});
    for (const auto& [id, page] : pages) {
        Q_UNUSED(id)
        page->hostDied();
    }
    if (m_retired || !isCurrentHost(this))
        deleteLater();
}

std::optional<wh::Snapshot> HostProcess::waitForSnapshot(int page, qint64 id, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const bool outer = !m_waiting;
    m_waiting = true;
    std::optional<wh::Snapshot> reply;
    QPointer<HostProcess> self(this);
    while (self && !reply && !m_dead && !m_refused) {
        for (auto it = m_inbox.begin(); it != m_inbox.end();) {
            if (auto* snapshot = std::get_if<wh::Snapshot>(&*it);
                snapshot && snapshot->page == page && snapshot->id == id) {
                reply = std::move(*snapshot);
                it = m_inbox.erase(it);
                break;
            }
            if (const auto* ask = std::get_if<wh::Ask>(&*it)) {
                const wh::Ask asked = *ask;
                it = m_inbox.erase(it);
                answer(asked);
                if (!self)
                    return std::nullopt;
                // The answer may have changed the inbox.
                it = m_inbox.begin();
                continue;
            }
            ++it;
        }
        if (reply || deadline.hasExpired())
            break;
        m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    if (self && outer) {
        m_waiting = false;
        if (!m_inbox.empty() || m_dead)
            QTimer::singleShot(0, this, [this] { dispatch(); });
    }
    return reply;
}

}  // namespace

WebViewEngine* WebViewEngine::shared()
{
    return &engine();
}

qint64 WebViewEngine::hostProcessId()
{
    HostProcess* host = engine().current();
    return host ? host->processId() : 0;
}

bool WebViewEngine::hostDrawsThroughOpenGL()
{
    HostProcess* host = engine().current();
    return host && !host->isDead() && host->drawsThroughOpenGL();
}

void WebViewEngine::setHostProgramForTesting(const QString& path)
{
    g_programForTesting = path;
}

}  // namespace platform
