#include "platform/ui/web/WebViewEngine.h"

#include "BuildPaths.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Module.h"
#include "platform/foundation/Services.h"
#include "platform/net/Error.h"
#include "platform/ui/web/WebHostProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace {

namespace wh = webhost;

// The host stays this long after the last page (on the platform's clock), so that a page
// opened again soon after finds it running, and it is gone within a minute.
constexpr int kKeepMs = 50000;
// Its start, until it says it is ready (before the engine starts, at the first page): a
// host silent this long is not one.
constexpr int kStartMs = 10000;
// Its liveness, all its life: a ping each second, answered by its event loop within
// milliseconds (the engine's own start holds it a few hundred at a load of 15). A ping
// left unanswered this long means a host stopped or hung: it is ended, its pages fail.
constexpr int kPingMs = 1000;
constexpr int kAnswerMs = 5000;
// A host that has left a ping unanswered this long gets no new page; one that is given a
// page answers within this or the page goes to a new host.
constexpr int kPromptMs = 1000;
// A host that was asked to end and has not.
constexpr int kEndMs = 5000;
// A host left by the client as it ends: its input closed, it ends by itself and takes its
// private home along; one that has not within this is killed.
constexpr int kQuitMs = 3000;
constexpr int kSnapshotMs = 5000;
// What the client holds of the host's news while it waits for a snapshot, at most, beside
// the snapshot itself: a frame's worth (a host never sends that much in the wait; one that
// does is ended).
constexpr qsizetype kMaxHeldBytes = wh::kMaxFrameBytes;
// Answers the host has left unread, at most: it asks again only once it has read the
// last one, so answers pile up only for a host that asks without reading.
constexpr int kMaxUnreadAnswers = 1024;

QString g_programForTesting;
int g_keepMs = kKeepMs;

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

// What the host sees of the client's environment: what the display, the engine and the
// page's window need (fonts, locale and time zone, input method and accessibility over
// the session bus, the desktop's proxy and certificate settings, the client's extra CA
// file the host checks certificates with, a sanitizer's options) and nothing else of the
// client's: not the service's roots, not what a person exported for other programs.
QProcessEnvironment hostEnvironment()
{
    static const QStringList kNames =
        QStringLiteral(
            "DISPLAY WAYLAND_DISPLAY XAUTHORITY HOME PATH TMPDIR LD_LIBRARY_PATH LANG LANGUAGE TZ "
            "FONTCONFIG_FILE FONTCONFIG_PATH FONTCONFIG_SYSROOT XMODIFIERS DBUS_SESSION_BUS_ADDRESS "
            "AT_SPI_BUS_ADDRESS DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID "
            "http_proxy https_proxy ftp_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY "
            "NO_PROXY SSL_CERT_FILE SSL_CERT_DIR KP_EXTRA_CA_FILE KP_WEBHOST_LOG ASAN_OPTIONS "
            "UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS MSAN_OPTIONS")
            .split(u' ');
    // Qt's and the engine's settings, the session's folders, the cursor's and OpenGL's.
    static const QStringList kPrefixes =
        QStringLiteral("LC_ QT_ QTWEBENGINE_ QSG_ XDG_ XCURSOR_ LIBGL_ MESA_ __GLX_ __EGL_ __NV_").split(u' ');
    const QProcessEnvironment client = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    for (const QString& name : client.keys()) {
        const auto prefixed = [&name](const QString& prefix) { return name.startsWith(prefix); };
        if (kNames.contains(name) || std::any_of(kPrefixes.cbegin(), kPrefixes.cend(), prefixed))
            environment.insert(name, client.value(name));
    }
    const QString platformName = QGuiApplication::platformName();
    if (platformName.isEmpty() || platformName == QLatin1String("offscreen")
        || platformName == QLatin1String("minimal"))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// In the host's process between fork and exec: every descriptor but its standard three
// is closed at the exec, whatever the client inherited or opened without close-on-exec.
// Marked rather than closed, so that QProcess still hears of a failed exec. Only calls
// that are safe in a forked child.
void markDescriptorsCloseOnExec()
{
#ifdef SYS_close_range
    constexpr unsigned kCloseRangeCloexec = 1u << 2;
    if (::syscall(SYS_close_range, 3u, ~0u, kCloseRangeCloexec) == 0)
        return;
#endif
    // A kernel without it: the descriptors /proc lists, read with bare system calls.
    const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    alignas(8) char buffer[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            struct Entry {
                quint64 inode;
                qint64 offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            int fd = 0;
            bool number = entry->name[0] != '\0';
            for (const char* c = entry->name; *c != '\0' && number; ++c) {
                number = *c >= '0' && *c <= '9';
                fd = fd * 10 + (*c - '0');
            }
            if (number && fd > 2 && fd != folder)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            at += entry->length;
        }
    }
    ::close(folder);
}

class RemotePage;

// One run of the host program.
class HostProcess final : public QObject {
public:
    explicit HostProcess(const QString& program) : QObject(QCoreApplication::instance())
    {
        m_process = new QProcess(this);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->setProcessEnvironment(hostEnvironment());
        m_process->setChildProcessModifier(&markDescriptorsCloseOnExec);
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
        m_liveness.setInterval(kPingMs);
        connect(&m_liveness, &QTimer::timeout, this, [this] { checkLiveness(); });
        if (program.isEmpty()) {
            QTimer::singleShot(0, this, [this] { die(); });
            return;
        }
        m_clock.start();
        m_process->start(program, {QString::number(QCoreApplication::applicationPid())});
        // Its start is timed from here: the first ping waits in its input meanwhile.
        ping();
        m_liveness.start();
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
        // The client ends: the host ends with its input (a moment later, having removed
        // its private home), and is made to if it does not.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->closeWriteChannel();
            if (!m_process->waitForFinished(kQuitMs)) {
                m_process->kill();
                m_process->waitForFinished(1000);
            }
        }
    }

    [[nodiscard]] bool isDead() const { return m_dead; }
    [[nodiscard]] bool isRetired() const { return m_retired; }
    [[nodiscard]] qint64 processId() const { return m_dead ? 0 : m_process->processId(); }
    [[nodiscard]] bool drawsThroughOpenGL() const { return m_openGL; }
    // Whether a new page may go to it: starting within its time, or no ping left
    // unanswered longer than a moment.
    [[nodiscard]] bool answering() const
    {
        return !m_dead && !m_retired && silence() <= (m_heardReady ? kPromptMs : kStartMs);
    }
    // Ready, and has left a ping unanswered longer than a moment: what its pages' windows
    // hold may no longer be drawn again.
    [[nodiscard]] bool silent() const { return m_silent; }
    // A page just given to this running host: it must answer a ping sent now within
    // kPromptMs, or the page goes to a new host (RemotePage::moveToNewHost).
    void probe(int page)
    {
        m_trials[page] = ping();
        QTimer::singleShot(kPromptMs, this, [this] { judgeTrials(); });
    }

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
    void detach(int id)
    {
        m_pages.erase(id);
        m_trials.erase(id);
    }
    [[nodiscard]] bool hasPages() const { return !m_pages.empty(); }

    // No page left: the host ends as its input closes, and is made to if it does not.
    void retire()
    {
        m_retired = true;
        m_liveness.stop();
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
        while (std::optional<wh::Event> event = m_reader.next()) {
            // Signs of life count when they arrive, also while the client waits for a
            // snapshot and leaves the rest for later.
            if (const auto* pong = std::get_if<wh::Pong>(&*event)) {
                heard(pong->id);
                continue;
            }
            if (std::holds_alternative<wh::Ready>(*event))
                m_heardReady = true;
            // Answers nobody waits for are not kept: a snapshot not (or no longer) waited
            // for, a script's result no page awaits.
            if (!awaited(*event))
                continue;
            // The snapshot waited for is held only until the wait takes it.
            const qsizetype bytes = std::holds_alternative<wh::Snapshot>(*event) ? 0 : heldBytes(*event);
            m_held += bytes;
            m_inbox.push_back({std::move(*event), bytes});
            if (m_held > kMaxHeldBytes) {
                refuse(QStringLiteral("more news than the client holds while it waits"));
                return;
            }
        }
        // What came before the fault is handled; the host, no longer one to trust, is not
        // read again.
        if (m_reader.broken())
            refuse(m_reader.fault());
    }
    void refuse(const QString& why)
    {
        m_refused = true;
        qWarning("The web host sent %s: it is ended", qPrintable(why));
        m_process->kill();
    }
    // Whether an event answers something the client waits for (every news does).
    [[nodiscard]] bool awaited(const wh::Event& event) const;
    // About what a news event takes in memory: its texts.
    [[nodiscard]] static qsizetype heldBytes(const wh::Event& event);
    // Hands each message on, one at a time: a handler may run an event loop that reads
    // and dispatches more.
    void dispatch()
    {
        QPointer<HostProcess> self(this);
        while (self && !m_inbox.empty()) {
            wh::Event event = std::move(m_inbox.front().event);
            m_held -= m_inbox.front().bytes;
            m_inbox.pop_front();
            handle(event);
        }
        if (self && m_dead && !m_deathTold)
            tellDeath();
    }
    void handle(const wh::Event& event);
    void answer(const wh::Ask& ask);
    // Sends a ping; its number.
    qint64 ping()
    {
        const qint64 id = ++m_lastPing;
        m_unansweredPings.push_back({id, m_clock.elapsed()});
        send(wh::Ping{id});
        return id;
    }
    // The host answered every ping up to id.
    void heard(qint64 id)
    {
        while (!m_unansweredPings.empty() && m_unansweredPings.front().first <= id)
            m_unansweredPings.pop_front();
        judgeSilence();
        for (auto it = m_trials.begin(); it != m_trials.end();) {
            if (it->second <= id) {
                const auto page = m_pages.find(it->first);
                it = m_trials.erase(it);
                if (page != m_pages.end())
                    admitted(page->second);
            } else {
                ++it;
            }
        }
    }
    void admitted(RemotePage* page);
    // Tells the pages when the host falls silent or answers again.
    void judgeSilence();
    // How long the oldest ping has waited for its answer (0: none waits).
    [[nodiscard]] qint64 silence() const
    {
        return m_unansweredPings.empty() ? 0 : m_clock.elapsed() - m_unansweredPings.front().second;
    }
    // Reads what the host has sent, as a check may run late (after a long step of the
    // client's own) and an answer waiting in the pipe counts; the news is handed on
    // later, never inside the check (a handler may wait for the person).
    bool drain()
    {
        QPointer<HostProcess> self(this);
        if (!m_waiting && !m_dead) {
            m_waiting = true;
            m_process->waitForReadyRead(0);
            if (!self)
                return false;
            m_waiting = false;
            if (!m_inbox.empty() || m_dead)
                QTimer::singleShot(0, this, [this] { dispatch(); });
        }
        return !m_dead && !m_retired;
    }
    void checkLiveness()
    {
        if (!drain())
            return;
        judgeSilence();
        if (silence() > (m_heardReady ? kAnswerMs : kStartMs)) {
            qWarning("The web host %s: it is ended, its pages fail",
                     m_heardReady ? "stopped answering" : "did not start");
            m_unanswered = true;
            m_liveness.stop();
            m_process->kill();
            return;
        }
        if (m_unansweredPings.empty())
            ping();
    }
    void judgeTrials();
    void die()
    {
        if (m_dead)
            return;
        m_dead = true;
        m_liveness.stop();
        m_trials.clear();
        if (m_process->state() == QProcess::NotRunning)
            read();
        if (!m_started && m_process->error() == QProcess::FailedToStart)
            qWarning("The web host did not start: %s", qPrintable(m_process->errorString()));
        QTimer::singleShot(0, this, [this] { dispatch(); });
    }
    void tellDeath();

    QProcess* m_process = nullptr;
    wh::EventReader m_reader;
    struct Held {
        wh::Event event;
        qsizetype bytes = 0;
    };
    std::deque<Held> m_inbox;
    qsizetype m_held = 0;                                // bytes in m_inbox
    std::vector<std::pair<int, qint64>> m_awaitedShots;  // page and snapshot waited for
    int m_unreadAnswers = 0;
    std::map<int, RemotePage*> m_pages;
    int m_lastPage = 0;
    std::map<int, QWindow*> m_closing;
    QElapsedTimer m_clock;
    QTimer m_liveness;
    qint64 m_lastPing = 0;
    std::deque<std::pair<qint64, qint64>> m_unansweredPings;  // number, when sent (m_clock)
    std::map<int, qint64> m_trials;                           // page, the ping it waits for
    bool m_heardReady = false;
    bool m_silent = false;
    bool m_unanswered = false;
    bool m_started = false;
    bool m_openGL = false;
    bool m_dead = false;
    bool m_deathTold = false;
    bool m_retired = false;
    bool m_waiting = false;
    bool m_refused = false;
};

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
    // running died or is not answering (fresh: started now).
    HostProcess* host(bool* fresh)
    {
        m_linger.stop();
        if (m_host && !m_host->answering())
            abandon(m_host);
        *fresh = !m_host;
        if (!m_host)
            m_host = new HostProcess(hostProgram());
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
    void handle(const wh::Drawn& drawn)
    {
        if (drawn.place != m_places || std::exchange(m_drawnPlace, drawn.place) == drawn.place)
            return;
        drawnChanged();
    }
    void handle(const wh::Loading& loading)
    {
        if (loading.status != wh::LoadStatus::Started)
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
    // Whether a script's result of that number is awaited.
    [[nodiscard]] bool awaitsScript(qint64 id) const { return m_scripts.count(id) != 0; }
    bool hasDrawn() const override
    {
        return live() && m_places > 0 && m_drawnPlace == m_places && m_visible && m_parent != 0 && !m_host->silent();
    }
    void drawnChanged()
    {
        if (!m_detached && m_client.drawnChanged)
            m_client.drawnChanged();
    }
    // The host it was given to answered in time.
    void admitted()
    {
        m_onTrial = false;
        m_replay.reset();
    }
    // The host it was given to did not answer in time: the page starts again in a new
    // host, with what it had sent.
    void moveToNewHost()
    {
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
    void hostDied(bool stoppedAnswering)
    {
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
        bool fresh = false;
        m_host = engine().host(&fresh);
        m_id = m_host->attach(this);
        // Its Places are counted anew in this host.
        m_places = m_drawnPlace = 0;
        drawnChanged();
        m_host->send(wh::NewPage{m_id});
        // A host running before the page must show now that it still answers.
        m_onTrial = !fresh;
        m_replay.reset();
        if (m_onTrial)
            m_host->probe(m_id);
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
        connect();
        m_pending = true;
        m_pendingUrl = url;
        if (m_onTrial)
            m_replay = command;
        sendAsThisPage(std::move(command));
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
    bool m_onTrial = false;               // given to a running host that has not answered since
    std::optional<wh::Command> m_replay;  // the load sent meanwhile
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
                   [this](const wh::Ready& ready) { m_openGL = ready.openGL; },
                   [](const wh::Pong&) {},  // heard as it came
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
    // A host ended for what it sent is answered no more.
    if (m_refused)
        return;
    // A host asks again only once it has read the last answer: answers left in the pipe's
    // queue here are a host that asks without reading.
    if (m_process->bytesToWrite() == 0)
        m_unreadAnswers = 0;
    if (++m_unreadAnswers > kMaxUnreadAnswers) {
        refuse(QStringLiteral("asks without reading the answers"));
        return;
    }
    QPointer<HostProcess> self(this);
    const auto it = m_pages.find(ask.page);
    const bool accept = it != m_pages.end() && it->second->acceptNavigation(ask.url, ask.type, ask.mainFrame);
    if (self)
        send(wh::Answer{ask.id, accept});
}

void HostProcess::admitted(RemotePage* page)
{
    page->admitted();
}

void HostProcess::judgeSilence()
{
    const bool silent = m_heardReady && !m_dead && silence() > kPromptMs;
    if (silent == std::exchange(m_silent, silent))
        return;
    QPointer<HostProcess> self(this);
    const std::map<int, RemotePage*> pages = m_pages;
    for (const auto& [id, page] : pages) {
        if (!self)
            return;
        if (m_pages.count(id) != 0)
            page->drawnChanged();
    }
}

void HostProcess::judgeTrials()
{
    if (!drain())
        return;
    std::vector<int> late;
    for (const auto& [page, ping] : m_trials) {
        const auto it = std::find_if(m_unansweredPings.cbegin(), m_unansweredPings.cend(),
                                     [ping = ping](const auto& sent) { return sent.first == ping; });
        if (it != m_unansweredPings.cend() && m_clock.elapsed() - it->second >= kPromptMs)
            late.push_back(page);
    }
    QPointer<HostProcess> self(this);
    for (int page : late) {
        if (!self)
            return;
        m_trials.erase(page);
        const auto it = m_pages.find(page);
        if (it != m_pages.end()) {
            qWarning("The web host did not answer: a new page goes to a new host");
            it->second->moveToNewHost();
        }
    }
}

void HostProcess::tellDeath()
{
    m_deathTold = true;
    if (!m_retired && m_started && !m_unanswered) {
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
        page->hostDied(m_unanswered);
    }
    if (m_retired || !isCurrentHost(this))
        deleteLater();
}

std::optional<wh::Snapshot> HostProcess::waitForSnapshot(int page, qint64 id, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const bool outer = !m_waiting;
    m_waiting = true;
    m_awaitedShots.emplace_back(page, id);
    std::optional<wh::Snapshot> reply;
    QPointer<HostProcess> self(this);
    while (self && !reply && !m_dead && !m_refused) {
        for (auto it = m_inbox.begin(); it != m_inbox.end();) {
            if (auto* snapshot = std::get_if<wh::Snapshot>(&it->event);
                snapshot && snapshot->page == page && snapshot->id == id) {
                reply = std::move(*snapshot);
                m_held -= it->bytes;
                it = m_inbox.erase(it);
                break;
            }
            if (const auto* ask = std::get_if<wh::Ask>(&it->event)) {
                const wh::Ask asked = *ask;
                m_held -= it->bytes;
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
    if (!self)
        return std::nullopt;
    m_awaitedShots.erase(std::find(m_awaitedShots.begin(), m_awaitedShots.end(), std::pair(page, id)));
    if (outer) {
        m_waiting = false;
        if (!m_inbox.empty() || m_dead)
            QTimer::singleShot(0, this, [this] { dispatch(); });
    }
    return reply;
}

bool HostProcess::awaited(const wh::Event& event) const
{
    if (const auto* snapshot = std::get_if<wh::Snapshot>(&event)) {
        return std::find(m_awaitedShots.cbegin(), m_awaitedShots.cend(), std::pair(int(snapshot->page), snapshot->id))
               != m_awaitedShots.cend();
    }
    if (const auto* result = std::get_if<wh::ScriptResult>(&event)) {
        const auto it = m_pages.find(result->page);
        return it != m_pages.end() && it->second->awaitsScript(result->id);
    }
    return true;
}

qsizetype HostProcess::heldBytes(const wh::Event& event)
{
    constexpr qsizetype kFields = 64;
    const auto url = [](const QUrl& address) { return qsizetype(address.toEncoded().size()); };
    return kFields
           + std::visit(wh::Overloaded{
                            [&url](const wh::Ask& m) { return url(m.url); },
                            [&url](const wh::State& m) { return url(m.url); },
                            [&url](const wh::Loading& m) { return url(m.url) + m.errorString.size() * 2; },
                            [](const wh::ScriptResult& m) { return m.value.text.size() * 2; },
                            [](const auto&) { return qsizetype(0); },
                        },
                        event);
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

void WebViewEngine::setHostKeptFor(int ms)
{
    g_keepMs = qMax(0, ms);
}

}  // namespace platform
