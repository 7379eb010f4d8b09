#include "platform/ui/web/WebHostProcess.h"

#include "platform/ui/web/WebHostHomes.h"
#include "platform/ui/web/WebHostProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QWindow>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

namespace platform {

namespace {

namespace wh = webhost;

// What the client holds of the host's news while it waits for a snapshot, at most, beside
// the snapshot itself: a frame's worth (a host never sends that much in the wait; one that
// does is ended).
constexpr qsizetype kMaxHeldBytes = wh::kMaxFrameBytes;
// Answers the host has left unread, at most: it asks again only once it has read the
// last one, so answers pile up only for a host that asks without reading.
constexpr int kMaxUnreadAnswers = 1024;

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

// The hosts alive, which go before the application does: their pages' windows can only
// go while the display does not.
std::vector<HostProcess*> g_hosts;

void endHostsWithApplication()
{
    while (!g_hosts.empty())
        delete g_hosts.back();
}

// The processes of hosts let go of while they run: kept to the client's end, as deleting
// one kills its host and waits for it; one that ends meanwhile is deleted. Never freed.
std::set<QProcess*>* const g_letGo = new std::set<QProcess*>;

void letGo(QProcess* process)
{
    process->setParent(nullptr);
    g_letGo->insert(process);
    QObject::connect(process, &QProcess::finished, process, [process] {
        g_letGo->erase(process);
        process->deleteLater();
    });
}

}  // namespace

HostProcess::HostProcess(const QString& program, bool (*isCurrent)(const HostProcess*))
    : QObject(QCoreApplication::instance()), m_isCurrent(isCurrent)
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
    connect(m_process, &QProcess::finished, this, [this] { die(End::Unasked); });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qWarning("The web host did not start: %s", qPrintable(m_process->errorString()));
        die(End::NotStarted);
    });
    m_liveness.setInterval(kHostTimes.ping);
    connect(&m_liveness, &QTimer::timeout, this, [this] { checkLiveness(); });
    if (g_hosts.empty())
        qAddPostRoutine(&endHostsWithApplication);
    g_hosts.push_back(this);
    if (program.isEmpty()) {
        QTimer::singleShot(0, this, [this] { die(End::NotStarted); });
        return;
    }
    m_clock.start();
    m_process->start(program, {QString::number(QCoreApplication::applicationPid())});
    m_pid = m_process->processId();
    // Its start is timed from here: the first ping waits in its input meanwhile.
    ping();
    m_liveness.start();
}

HostProcess::~HostProcess()
{
    g_hosts.erase(std::find(g_hosts.begin(), g_hosts.end(), this));
    if (g_hosts.empty())
        qRemovePostRoutine(&endHostsWithApplication);
    m_process->disconnect(this);
    // The client ends: the host ends with its input, having removed its private home,
    // never waited for. One not yet ready may not read its input yet: it is killed (its
    // home goes at the next host's start).
    if (m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel();
        if (!m_saidReady)
            m_process->kill();
        letGo(m_process);
    }
    if (m_pid > 0)
        webhost::removeHomesOfDeadHosts(webhost::homesFolder(), m_pid);
    // The windows go once the host has let go of them, and before the display does.
    if (QCoreApplication::instance()) {
        for (const auto& [id, window] : m_closing)
            delete window;
    }
    m_closing.clear();
}

void HostProcess::enter(HostPhase next, End why)
{
    m_end = std::max(m_end, why);
    const bool wasSilent = silent();
    if (std::exchange(m_phase, next) == next)
        return;
    switch (next) {
    case HostPhase::Starting:
    case HostPhase::Answering:
    case HostPhase::Silent:
        break;
    case HostPhase::Killed:
        m_liveness.stop();
        m_process->kill();
        break;
    case HostPhase::Retiring:
        m_liveness.stop();
        m_process->closeWriteChannel();
        QTimer::singleShot(kHostTimes.end, this, [this] {
            if (!isDead())
                m_process->kill();
        });
        return;
    case HostPhase::Exited:
        m_liveness.stop();
        m_trials.clear();
        if (m_process->state() == QProcess::NotRunning)
            read();
        // A host killed leaves its private home behind.
        if (m_pid > 0)
            webhost::removeHomesOfDeadHosts(webhost::homesFolder(), m_pid);
        QTimer::singleShot(0, this, [this] { dispatch(); });
        return;
    case HostPhase::Ended:
        tellDeath();
        return;
    }
    if (silent() != wasSilent)
        tellPagesDrawn();
}

qint64 HostProcess::processId() const
{
    return isDead() ? 0 : m_process->processId();
}

bool HostProcess::answering()
{
    judgeSilence();
    return rowOf(m_phase).answering;
}

void HostProcess::probe(int page)
{
    Trial& trial = m_trials[page];
    trial.sent = trial.lookedAt = m_clock.elapsed();
    // What its processes have done so far, to judge their share by.
    trial.share.note(trial.sent, hostWork(m_pid));
    QTimer::singleShot(kHostTimes.prompt, this, [this] { judgeTrials(); });
}

void HostProcess::send(const wh::Command& command)
{
    if (!isDead() && m_process->state() != QProcess::NotRunning)
        m_process->write(wh::frame(command));
}

int HostProcess::attach(HostedPage* page)
{
    m_pages[++m_lastPage] = page;
    return m_lastPage;
}

void HostProcess::detach(int page)
{
    m_pages.erase(page);
    m_trials.erase(page);
}

bool HostProcess::waitsForAPerson() const
{
    return std::any_of(m_pages.cbegin(), m_pages.cend(), [](const auto& page) { return page.second->asksAPerson(); });
}

void HostProcess::keepUntilClosed(int page, QWindow* window)
{
    if (window)
        m_closing[page] = window;
}

void HostProcess::retire()
{
    if (isDead()) {
        enter(m_phase, End::Retired);
        deleteLater();
        return;
    }
    enter(HostPhase::Retiring, End::Retired);
}

void HostProcess::read()
{
    // A host refused is not read again.
    if (m_end == End::Refused || m_reader.broken())
        return;
    m_reader.append(m_process->readAllStandardOutput());
    while (std::optional<wh::Event> event = m_reader.next()) {
        // Signs of life count when they arrive, also while the client waits for a
        // snapshot and leaves the rest for later.
        if (const auto* pong = std::get_if<wh::Pong>(&*event)) {
            heard(pong->id);
            continue;
        }
        if (std::holds_alternative<wh::Ready>(*event)) {
            m_saidReady = true;
            if (m_phase == HostPhase::Starting)
                enter(HostPhase::Answering);
        }
        // As it comes, also while the client waits for a snapshot.
        admitIfTaken(*event);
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

void HostProcess::refuse(const QString& why)
{
    qWarning("The web host sent %s: it is ended", qPrintable(why));
    // Read no more, also when it has gone.
    enter(isDead() ? m_phase : HostPhase::Killed, End::Refused);
}

// Hands each message on, one at a time: a handler may run an event loop that reads and
// dispatches more.
void HostProcess::dispatch()
{
    QPointer<HostProcess> self(this);
    while (self && !m_inbox.empty()) {
        wh::Event event = std::move(m_inbox.front().event);
        m_held -= m_inbox.front().bytes;
        m_inbox.pop_front();
        handle(event);
    }
    if (self && m_phase == HostPhase::Exited)
        enter(HostPhase::Ended);
}

qint64 HostProcess::ping()
{
    const qint64 id = ++m_lastPing;
    m_unansweredPings.push_back({id, m_clock.elapsed()});
    send(wh::Ping{id});
    return id;
}

// The host answered every ping up to id.
void HostProcess::heard(qint64 id)
{
    while (!m_unansweredPings.empty() && m_unansweredPings.front().first <= id)
        m_unansweredPings.pop_front();
    judgeSilence();
}

// News of a page on trial: the host asking about its navigation or telling of its load has
// taken it; its load ended, or the page drawn, it has shown it.
void HostProcess::admitIfTaken(const wh::Event& event)
{
    if (m_trials.empty())
        return;
    struct News {
        int page = 0;
        bool shown = false;
    };
    std::optional<News> news;
    if (const auto* ask = std::get_if<wh::Ask>(&event))
        news = News{ask->page, false};
    else if (const auto* state = std::get_if<wh::State>(&event))
        news = News{state->page, false};
    else if (const auto* loading = std::get_if<wh::Loading>(&event))
        news = News{loading->page, loading->status != wh::LoadStatus::Started};
    else if (const auto* drawn = std::get_if<wh::Drawn>(&event))
        news = News{drawn->page, true};
    const auto trial = news ? m_trials.find(news->page) : m_trials.end();
    if (trial == m_trials.end())
        return;
    trial->second.started = true;
    if (!news->shown)
        return;
    m_trials.erase(trial);
    const auto it = m_pages.find(news->page);
    if (it != m_pages.end())
        it->second->admitted();
}

// How long the oldest ping has waited for its answer (0: none waits).
qint64 HostProcess::silence() const
{
    return m_unansweredPings.empty() ? 0 : m_clock.elapsed() - m_unansweredPings.front().second;
}

// Between Answering and Silent, as the oldest ping waits.
void HostProcess::judgeSilence()
{
    if (m_phase == HostPhase::Answering || m_phase == HostPhase::Silent)
        enter(silence() > kHostTimes.prompt.count() ? HostPhase::Silent : HostPhase::Answering);
}

void HostProcess::tellPagesDrawn()
{
    QPointer<HostProcess> self(this);
    const std::map<int, HostedPage*> pages = m_pages;
    for (const auto& [id, page] : pages) {
        if (!self)
            return;
        if (m_pages.count(id) != 0)
            page->drawnChanged();
    }
}

// Reads what the host has sent, as a check may run late (after a long step of the
// client's own) and an answer waiting in the pipe counts; the news is handed on later,
// never inside the check (a handler may wait for the person). Whether the host is still
// watched.
bool HostProcess::drain()
{
    QPointer<HostProcess> self(this);
    if (!m_waiting && !isDead()) {
        m_waiting = true;
        m_process->waitForReadyRead(0);
        if (!self)
            return false;
        m_waiting = false;
        if (!m_inbox.empty() || isDead())
            QTimer::singleShot(0, this, [this] { dispatch(); });
    }
    return watched();
}

void HostProcess::checkLiveness()
{
    if (!drain())
        return;
    judgeSilence();
    const bool starting = m_phase == HostPhase::Starting;
    const HostJudge::Verdict verdict =
        m_judge.judge(livenessBounds(starting), silence(), m_clock.elapsed(), [this] { return hostWork(m_pid); });
    const char* why = nullptr;
    switch (verdict) {
    case HostJudge::Verdict::Kept:
        break;
    case HostJudge::Verdict::Stopped:
        why = "is stopped";
        break;
    case HostJudge::Verdict::Stalled:
        why = starting ? "did not start and makes no progress" : "stopped answering and makes no progress";
        break;
    case HostJudge::Verdict::TooLong:
        why = starting ? "did not start in time" : "has not answered in time";
        break;
    }
    if (why) {
        qWarning("The web host %s: it is ended, its pages fail", why);
        enter(HostPhase::Killed, End::Unanswered);
        return;
    }
    if (m_unansweredPings.empty())
        ping();
}

void HostProcess::judgeTrials()
{
    // What came meanwhile counts, as a check may run late.
    if (!drain())
        return;
    // However it answers pings, a host slower to take a page than a new host's start, or
    // held back from it after, is no host to keep the person waiting for.
    const qint64 now = m_clock.elapsed();
    std::optional<HostWork> work;  // read once for the pages looked at now
    std::vector<int> late;
    std::vector<int> kept;
    std::optional<qint64> next;  // when the next look is due
    for (auto& [page, trial] : m_trials) {
        const qint64 due = trial.lookedAt + kHostTimes.prompt.count();
        if (now < due) {
            next = std::min(next.value_or(due), due);
            continue;
        }
        if (!trial.started) {
            late.push_back(page);
            continue;
        }
        if (!work)
            work = hostWork(m_pid);
        if (trial.share.heldBack(now, *work)) {
            late.push_back(page);
        } else if (now - trial.sent >= kHostTimes.trial.count()) {
            kept.push_back(page);
        } else {
            trial.lookedAt = now;
            next = std::min(next.value_or(now + kHostTimes.prompt.count()), now + kHostTimes.prompt.count());
        }
    }
    if (next)
        QTimer::singleShot(std::chrono::milliseconds(*next - now), this, [this] { judgeTrials(); });
    QPointer<HostProcess> self(this);
    for (int page : kept) {
        m_trials.erase(page);
        const auto it = m_pages.find(page);
        if (it != m_pages.end())
            it->second->admitted();
        if (!self)
            return;
    }
    for (int page : late) {
        if (!self)
            return;
        if (m_trials.erase(page) == 0)
            continue;
        const auto it = m_pages.find(page);
        if (it != m_pages.end()) {
            qWarning("The web host did not take a page in time: the page goes to a new host");
            it->second->moveToNewHost();
        }
    }
}

void HostProcess::die(End why)
{
    if (!isDead())
        enter(HostPhase::Exited, why);
}

void HostProcess::tellDeath()
{
    if (m_end == End::Refused) {
        qWarning("The web host was ended for what it sent: its pages fail");
    } else if (m_end == End::Unasked) {
        if (m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == wh::kExitRefused)
            qWarning("The web host refused what the client sent: its pages fail");
        else
            qWarning("The web host ended unasked (%s %d): its pages fail",
                     m_process->exitStatus() == QProcess::CrashExit ? "crashed, signal" : "exit code",
                     m_process->exitCode());
    }
    for (const auto& [id, window] : std::exchange(m_closing, {}))
        delete window;
    // A page told may be deleted by its view, or start a new host.
    const std::map<int, HostedPage*> pages = std::exchange(m_pages, {});
    for (const auto& [id, page] : pages) {
        Q_UNUSED(id)
        page->hostDied(m_end == End::Unanswered);
    }
    if (m_end == End::Retired || !m_isCurrent(this))
        deleteLater();
}

void HostProcess::handle(const wh::Event& event)
{
    const auto page = [this](int id) -> HostedPage* {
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
                       if (HostedPage* target = page(news.page))
                           target->handle(news);
                   },
               },
               event);
}

void HostProcess::answer(const wh::Ask& ask)
{
    // A host ended for what it sent is answered no more.
    if (m_end == End::Refused)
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

std::optional<wh::Snapshot> HostProcess::waitForSnapshot(int page, qint64 id)
{
    // One that is ending sends nothing more.
    if (!watched())
        return std::nullopt;
    const QDeadlineTimer deadline(kHostTimes.snapshot);
    const bool outer = !m_waiting;
    m_waiting = true;
    m_awaitedShots.emplace_back(page, id);
    std::optional<wh::Snapshot> reply;
    QPointer<HostProcess> self(this);
    while (self && !reply && watched()) {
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
        if (!m_inbox.empty() || isDead())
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
                            [&url](const wh::Dialog& m) { return url(m.origin) + 4 * wh::kMaxDialogText; },
                            [](const auto&) { return qsizetype(0); },
                        },
                        event);
}

}  // namespace platform
