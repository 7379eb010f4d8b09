#include "platform/ui/web/WebViewEngine.h"

#include "BuildPaths.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Module.h"
#include "platform/foundation/Services.h"
#include "platform/net/Error.h"
#include "platform/ui/web/WebHostHomes.h"
#include "platform/ui/web/WebHostProcess.h"
#include "platform/ui/web/WebHostProtocol.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QWindow>

#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace platform {

namespace {

namespace wh = webhost;

QString g_programForTesting;
int g_keepMs = int(kHostTimes.keep.count());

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

bool isCurrentHost(const HostProcess* host);

// The owner of the host: the one running now, started by the first page and retired a
// while after the last. A service: a fresh start retires a host without pages, and one
// still holding pages goes when they do.
class ProcessEngine final : public WebViewEngine {
public:
    ProcessEngine()
    {
        QObject::connect(&m_linger, &Timer::fired, [this] { retireIfUnused(); });
    }
    ~ProcessEngine() override { retireIfUnused(); }

    std::unique_ptr<WebViewEnginePage> makePage(WebViewEnginePage::Client client) override;

    // The running host for a new page, started when there is none, or when the one
    // running died or is not answering.
    HostProcess* host()
    {
        m_linger.stop();
        // One waiting for a page's dialog takes no command until the person answers.
        if (m_host && (!m_host->answering() || m_host->waitsForAPerson()))
            abandon(m_host);
        if (!m_host)
            m_host = new HostProcess(hostProgram(), &isCurrentHost);
        return m_host;
    }
    // host gets no new page: it retires now if it has none, else when its last goes (or
    // it is ended for its silence).
    void abandon(HostProcess* host)
    {
        if (host == m_host)
            m_host = nullptr;
        if (!host->hasPages() && !host->isRetired())
            host->retire();
    }
    [[nodiscard]] HostProcess* current() const { return m_host; }
    void pageGone(HostProcess* host)
    {
        if (host == m_host && !host->hasPages())
            m_linger.start(g_keepMs / 1000.0, false);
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
    Timer m_linger;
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

class RemotePage final : public WebViewEnginePage, public HostedPage {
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
    void goBack() override
    {
        endDialog();
        sendIfLive(wh::GoBack{m_id});
    }
    void goForward() override
    {
        endDialog();
        sendIfLive(wh::GoForward{m_id});
    }
    void reload() override
    {
        endDialog();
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
        std::optional<wh::Snapshot> reply = m_host->waitForSnapshot(m_id, id);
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
    void answerDialog(qint64 id, bool accept, const QString& text) override
    {
        if (m_dialog != id)
            return;
        m_dialog = 0;
        if (live())
            m_host->send(wh::AnswerDialog{id, accept, text.left(wh::kMaxDialogText)});
    }
    void detach() override
    {
        m_detached = true;
        m_scripts.clear();
    }

    // From the host.
    void handle(const wh::State& state) override
    {
        m_url = state.url;
        m_canGoBack = state.canGoBack;
        m_canGoForward = state.canGoForward;
        m_zoom = state.zoom;
    }
    void handle(const wh::Drawn& drawn) override
    {
        if (drawn.place != m_places || std::exchange(m_drawnPlace, drawn.place) == drawn.place)
            return;
        if (!m_detached && m_client.drawn)
            m_client.drawn();
        drawnChanged();
    }
    void handle(const wh::Painted&) override
    {
        if (!m_detached && m_client.painted)
            m_client.painted();
    }
    void handle(const wh::Dialog& dialog) override
    {
        // A new one: its host no longer waits for the last.
        endDialog();
        if (m_detached || !m_client.dialog) {
            m_host->send(wh::AnswerDialog{dialog.id, false, {}});
            return;
        }
        m_dialog = dialog.id;
        m_client.dialog(dialog);
    }
    void handle(const wh::DialogEnded& ended) override
    {
        if (ended.id == m_dialog)
            endDialog();
    }
    void handle(const wh::Loading& loading) override
    {
        if (loading.status != wh::LoadStatus::Started)
            m_pending = false;
        if (!m_detached && m_client.loadingChanged)
            m_client.loadingChanged(loading);
    }
    void handle(const wh::ScriptResult& result) override
    {
        const auto it = m_scripts.find(result.id);
        if (it == m_scripts.end())
            return;
        const std::function<void(const QVariant&)> done = std::move(it->second);
        m_scripts.erase(it);
        if (done)
            done(result.value.toVariant());
    }
    bool acceptNavigation(const QUrl& url, Navigation type, bool isMainFrame) override
    {
        if (m_detached || !m_client.acceptNavigation)
            return false;
        return m_client.acceptNavigation(url, type, isMainFrame);
    }
    bool awaitsScript(qint64 id) const override { return m_scripts.count(id) != 0; }
    bool hasDrawn() const override { return drawnAtSize() && m_visible && m_parent != 0 && !m_host->silent(); }
    bool drawnAtSize() const override { return live() && m_places > 0 && m_drawnPlace == m_places; }
    bool hostAnswers() const override { return live() && !m_host->silent(); }
    bool asksAPerson() const override { return m_dialog != 0; }
    void drawnChanged() override
    {
        if (!m_detached && m_client.drawnChanged)
            m_client.drawnChanged();
    }
    void admitted() override
    {
        m_onTrial = false;
        m_replay.reset();
    }
    // It starts again in a new host, with what it had sent.
    void moveToNewHost() override
    {
        endDialog();
        HostProcess* old = m_host;
        const std::optional<wh::Command> replay = std::exchange(m_replay, std::nullopt);
        m_onTrial = false;
        old->send(wh::ClosePage{m_id});
        old->detach(m_id);
        m_host = nullptr;
        m_scripts.clear();
        engine().abandon(old);
        connect();
        if (replay)
            sendAsThisPage(*replay);
    }
    // Whatever the page showed or was loading is gone with its host.
    void hostDied(bool stoppedAnswering) override
    {
        endDialog();
        m_host = nullptr;
        m_places = m_drawnPlace = 0;
        drawnChanged();
        m_onTrial = false;
        m_replay.reset();
        m_scripts.clear();
        const bool showed = m_pending || !m_url.isEmpty();
        m_canGoBack = m_canGoForward = false;
        if (!showed || m_detached || !m_client.loadingChanged)
            return;
        Loading loading;
        loading.status = wh::LoadStatus::Failed;
        loading.url = m_pending || m_url.isEmpty() ? m_pendingUrl : m_url;
        loading.urlErrorCode = URLError::kResourceUnavailable;
        loading.errorString = stoppedAnswering ? QStringLiteral("The browser engine stopped answering")
                                               : QStringLiteral("The browser engine ended");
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
        // Its Places are counted anew in this host.
        m_places = m_drawnPlace = 0;
        drawnChanged();
        m_host->send(wh::NewPage{m_id});
        // A host that was ready before the page must show it takes the page's first load
        // in time; one starting for it is waited for.
        m_onTrial = m_host->phase() == HostPhase::Answering;
        m_replay.reset();
        if (m_wantedZoom > 0)
            sendZoom();
        if (m_size.isValid())
            sendPlace();
        return !m_host->isDead();
    }
    // command goes to the page's host, a new one if the last died: under the number the
    // page has there.
    void start(wh::Command command, const QUrl& url)
    {
        endDialog();
        connect();
        m_pending = true;
        m_pendingUrl = url;
        const bool firstOnTrial = m_onTrial && !m_replay;
        if (m_onTrial)
            m_replay = command;
        sendAsThisPage(std::move(command));
        if (firstOnTrial && live())
            m_host->probe(m_id);
    }
    void sendAsThisPage(wh::Command command)
    {
        std::visit(
            [this](auto& message) {
                if constexpr (requires { message.page; })
                    message.page = m_id;
            },
            command);
        m_host->send(command);
    }
    void sendIfLive(const wh::Command& command)
    {
        if (live())
            m_host->send(command);
    }
    // The dialog shown is over without an answer: the page's host no longer waits for it.
    void endDialog()
    {
        const qint64 id = m_dialog;
        if (id == 0)
            return;
        m_dialog = 0;
        if (!m_detached && m_client.dialogEnded)
            m_client.dialogEnded(id);
    }
    void sendZoom() { m_host->send(wh::SetZoom{m_id, m_wantedZoom}); }
    void sendPlace()
    {
        ++m_places;
        m_host->send(wh::Place{m_id, quint64(m_parent), m_size, m_visible});
    }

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
    qint64 m_places = 0;                  // Places sent to the host, which counts them too
    qint64 m_drawnPlace = 0;              // the last the host said it has drawn
    bool m_onTrial = false;               // given to a running host that has not taken its first load
    std::optional<wh::Command> m_replay;  // the last load sent meanwhile
    qint64 m_lastRequest = 0;
    std::map<qint64, std::function<void(const QVariant&)>> m_scripts;
    qint64 m_dialog = 0;  // the dialog shown
    bool m_detached = false;
};

std::unique_ptr<WebViewEnginePage> ProcessEngine::makePage(WebViewEnginePage::Client client)
{
    return std::make_unique<RemotePage>(std::move(client));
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

HostPhase WebViewEngine::hostPhase()
{
    HostProcess* host = engine().current();
    return host ? host->phase() : HostPhase::Ended;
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

void WebViewEngine::setHostKeptFor(int ms)
{
    g_keepMs = qMax(0, ms);
}

void WebViewEngine::removeHomesOfDeadHosts()
{
    QThreadPool::globalInstance()->start([] { webhost::removeHomesOfDeadHosts(webhost::homesFolder()); });
}

}  // namespace platform
