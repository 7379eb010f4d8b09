// What a web page costs in a window, on the display DISPLAY names (an Xvfb:
// Xvfb :N -screen 0 1280x1024x24). The client is bench-client: started and linked as the
// shipped client is, with the drivers that open and leave the page (bench/client/).
//
// What it leaves behind: the client idle on its home page before and after the feedback
// page was opened and closed once (as 设置 → 意见反馈 and back), in one process:
//   DISPLAY=:N cinema-bench --benchmark_filter=WindowIdleAroundWebPage --benchmark_repetitions=3
// Each run: 10 s to settle, the share of a core of all the client's threads over 30 s
// and its memory ("before"); the page opened at 45 s and left 3 s after it loaded; then
// 10 s to settle and the same again ("after", over within a minute of leaving the
// page). Memory: resident (all of it, and its anonymous part: what the libraries' code
// mapped from their files leaves out), and the resident memory of the processes the
// client started (the web host, kept a while for the next page, and the engine's own
// processes), then and a minute after the page was left (none by then).
//
// How soon a page shows: from the tap on 意见反馈 to the page drawn on the display (its
// 提交 button read off the screen), the first page of a run and the same page opened again
// 5 s or 30 s after it was left, with the host kept for it (50 s) or a new host (kept 0 s),
// all interleaved; and the floor the engine's own start sets: the host program alone,
// started and shown the page in a bare window (KP_BENCH_BASELINE_CLIENT=PATH adds the
// same taps, and the same idle figures, of another build's bench-client, or of an older
// build's cinema-client, which took the same options itself):
//   DISPLAY=:N cinema-bench --benchmark_filter='WebPageTapToDrawn|WebHostAloneToDrawn' \
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=9 \
//       --benchmark_report_aggregates_only=true
//
// How soon the client ends with a page open: from its window closed (the desktop asking it,
// as when a person closes it) or SIGTERM (a log-out) to its process ended, when its data
// folder is free for the next run, and to its web host ended by itself, quiet and beside a
// busy loop on every core:
//   DISPLAY=:N cinema-bench --benchmark_filter=WindowEndWithWebPage --benchmark_repetitions=5
//
// What one look of the judge of a late host costs the client's main thread: the work of
// the host's process tree read from /proc, the host showing a page (offscreen), quiet and
// beside a busy loop on every core:
//   cinema-bench --benchmark_filter=WebHostJudgeLook

#include "BuildPaths.h"

#include "bench/BenchSupport.h"

#include "platform/ui/web/HostJudge.h"
#include "platform/ui/web/WebHostProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A figure of /proc/PID/status in kilobytes; -1 when the process is gone.
double statusKb(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

// The CPU time of every thread of process pid so far, in seconds; -1 when it is gone.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The resident memory of every process below pid, in kilobytes; count: how many.
double descendantsRssKb(qint64 pid, int* count = nullptr)
{
    QMap<qint64, qint64> parents;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        parents.insert(child, line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong());
    }
    double total = 0;
    int found = 0;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        for (qint64 up = it.value(); up > 1; up = parents.value(up, 0)) {
            if (up == pid) {
                total += std::max(0.0, statusKb(it.key(), "VmRSS:"));
                ++found;
                break;
            }
        }
    }
    if (count)
        *count = found;
    return total;
}

struct Idle {
    double cpuPercent = 0;
    double rssKb = 0;
    double anonKb = 0;
    double childrenKb = 0;
};

// Sleeps settleMs, then measures the process over idleMs.
std::optional<Idle> idle(qint64 pid, int settleMs, int idleMs)
{
    QThread::msleep(settleMs);
    const double before = cpuSeconds(pid);
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(idleMs);
    const double after = cpuSeconds(pid);
    Idle figure;
    figure.cpuPercent = (after - before) / (double(clock.nsecsElapsed()) / 1e9) * 100;
    figure.rssKb = statusKb(pid, "VmRSS:");
    figure.anonKb = statusKb(pid, "RssAnon:");
    figure.childrenKb = descendantsRssKb(pid);
    if (before < 0 || after < 0 || figure.rssKb < 0)
        return std::nullopt;
    return figure;
}

// The client's next line carrying key; nothing when it ends or stays silent 90 s.
std::optional<QJsonObject> nextLine(QProcess& process, const QString& key)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 90000) {
        while (process.canReadLine()) {
            const QJsonObject line = QJsonDocument::fromJson(process.readLine()).object();
            if (line.contains(key))
                return line;
        }
        if (process.state() != QProcess::Running)
            return std::nullopt;
        process.waitForReadyRead(1000);
    }
    return std::nullopt;
}

bool waitForLine(QProcess& process, const QString& key)
{
    return nextLine(process, key).has_value();
}

// The client's environment against the stand-in, in a window, its home page's cache
// filled by one start (as a person's device has it); empty when that start failed.
std::optional<QProcessEnvironment> windowClientEnvironment(const QString& client, const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KP_HOME"), home.path());
    // The stand-in's roots, as it set them for this process.
    for (const char* name : {"KP_CATALOGUE_ROOT", "KP_STORE_ROOT", "KP_PUSH_ROOT", "KP_WEB_HOST", "KP_EXTRA_CA_FILE"})
        environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    // The feedback page is asked for over https, which the stand-in serves on its other port.
    environment.insert(QStringLiteral("KP_WEB_HOST"),
                       QStringLiteral("127.0.0.1:%1").arg(bench::standIn()->httpsPort()));
    QProcess fill;
    QProcessEnvironment offscreen = environment;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    fill.setProcessEnvironment(offscreen);
    fill.start(client, {QStringLiteral("--measure-start")});
    if (!fill.waitForFinished(60000) || fill.exitCode() != 0)
        return std::nullopt;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The engine's sandbox cannot run as root (as scripts/run does).
    if (geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return environment;
}

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void idleAroundWebPage(benchmark::State& state, const QString& client)
{
    bench::application();
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty() || !bench::standIn()) {
        state.SkipWithError("needs the client, the stand-in and a display (DISPLAY=:N of an Xvfb)");
        return;
    }
    QTemporaryDir home;
    const std::optional<QProcessEnvironment> environment = windowClientEnvironment(client, home);
    if (!environment) {
        state.SkipWithError("the client did not start");
        return;
    }
    Idle before, after;
    double leftAfterMinuteKb = 0;
    int leftAfterMinute = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(*environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(client, {QStringLiteral("--visit-feedback-page"), QStringLiteral("45")});
        if (!process.waitForStarted(10000)) {
            state.SkipWithError("the client did not start");
            return;
        }
        const qint64 pid = process.processId();
        const std::optional<Idle> first = idle(pid, 10000, 30000);
        const bool closed = first && waitForLine(process, QStringLiteral("pageClosed"));
        QElapsedTimer sinceClosed;
        sinceClosed.start();
        const std::optional<Idle> second = closed ? idle(pid, 10000, 30000) : std::nullopt;
        // A minute after the page was left (it was left a second before the line).
        if (second)
            QThread::msleep(quint64(std::max<qint64>(0, 59000 - sinceClosed.elapsed())));
        leftAfterMinuteKb = descendantsRssKb(pid, &leftAfterMinute);
        stop(process);
        if (!second) {
            state.SkipWithError(first ? "the page was not opened and left" : "the client ended early");
            return;
        }
        before = *first;
        after = *second;
        state.SetIterationTime(100);
    }
    state.counters["cpu_before_percent"] = before.cpuPercent;
    state.counters["cpu_after_percent"] = after.cpuPercent;
    state.counters["cpu_after_per_before"] = after.cpuPercent / std::max(before.cpuPercent, 1e-9);
    state.counters["rss_before_MiB"] = before.rssKb / 1024;
    state.counters["rss_after_MiB"] = after.rssKb / 1024;
    state.counters["rss_after_per_before"] = after.rssKb / before.rssKb;
    state.counters["anon_before_MiB"] = before.anonKb / 1024;
    state.counters["anon_after_MiB"] = after.anonKb / 1024;
    state.counters["engine_processes_after_MiB"] = after.childrenKb / 1024;
    state.counters["processes_left_after_a_minute"] = leftAfterMinute;
    state.counters["processes_left_after_a_minute_MiB"] = leftAfterMinuteKb / 1024;
}

void BM_WindowIdleAroundWebPage(benchmark::State& state)
{
    bench::application();
    idleAroundWebPage(state, QCoreApplication::applicationDirPath() + QStringLiteral("/bench-client"));
}

BENCHMARK(BM_WindowIdleAroundWebPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The display as a person sees it, read over its own connection.
class Display {
public:
    Display()
    {
        int number = 0;
        // A connection now and then fails to open while children end around it: tried again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (m_connection)
                xcb_disconnect(m_connection);
            m_connection = xcb_connect(nullptr, &number);
            if (!xcb_connection_has_error(m_connection))
                break;
            QThread::msleep(50);
        }
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < number && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            m_screen = it.data;
    }
    ~Display()
    {
        if (m_window)
            xcb_destroy_window(m_connection, m_window);
        xcb_disconnect(m_connection);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    [[nodiscard]] bool ok() const { return m_screen && m_screen->root_depth == 24; }

    // Whether the feedback page shows in area: a row holding more of its 提交 button's
    // colour (#c3a060) than anything else gold on the screens around it (the loading box,
    // fading out, may still lie over the button's middle).
    [[nodiscard]] bool showsFeedbackPage(const QRect& area) const
    {
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, qint16(area.x()),
                                              qint16(area.y()), quint16(area.width()), quint16(area.height()), ~0u),
                                nullptr);
        if (!image)
            return false;
        const auto* pixels = reinterpret_cast<const quint32*>(xcb_get_image_data(image));
        const int count = xcb_get_image_data_length(image) / 4;
        const int width = area.width();
        const auto gold = [](quint32 p) {
            return qAbs(int((p >> 16) & 0xff) - 0xc3) <= 3 && qAbs(int((p >> 8) & 0xff) - 0xa0) <= 3
                   && qAbs(int(p & 0xff) - 0x60) <= 3;
        };
        bool found = false;
        for (int y = 0; y < count / width && !found; ++y) {
            int golden = 0;
            for (int x = 0; x < width; ++x)
                golden += gold(pixels[y * width + x]) ? 1 : 0;
            found = golden >= 200;
        }
        free(image);
        return found;
    }

    // The window of process pid a person sees: a mapped child of the root larger than a
    // point, its _NET_WM_PID pid (0: none).
    [[nodiscard]] xcb_window_t shownWindowOf(qint64 pid) const
    {
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_screen->root), nullptr);
        if (!tree)
            return 0;
        xcb_window_t found = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_property_reply_t* owner = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, children[i]), nullptr);
            if (owner && xcb_get_property_value_length(owner) == 4
                && *static_cast<const quint32*>(xcb_get_property_value(owner)) == quint32(pid) && attributes
                && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry && geometry->width > 1)
                found = children[i];
            free(owner);
            free(attributes);
            free(geometry);
        }
        free(tree);
        return found;
    }

    // Asks window to close as a desktop does when a person closes it; the display has
    // taken the message once this returns.
    void askToClose(xcb_window_t window) const
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // A bare window of the display's own, black, shown at area.
    xcb_window_t makeWindow(const QRect& area)
    {
        m_window = xcb_generate_id(m_connection);
        const quint32 values[] = {m_screen->black_pixel, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, qint16(area.x()),
                          qint16(area.y()), quint16(area.width()), quint16(area.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
        return m_window;
    }

private:
    [[nodiscard]] xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return found;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_window = 0;
};

// Milliseconds on the monotonic clock every process of the machine reads alike.
qint64 now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first moment from tapped on at which the display shows the feedback page in area,
// in milliseconds after tapped; nothing within 30 s.
std::optional<double> drawnAfter(const Display& display, const QRect& area, qint64 tapped)
{
    while (now() - tapped < 30000) {
        if (display.showsFeedbackPage(area))
            return double(now() - tapped);
        QThread::usleep(4000);
    }
    return std::nullopt;
}

// Tap to the page drawn in client: the first page of a run, and the page opened again
// state.range(0) seconds after it was left, with the host kept state.range(1) seconds.
void tapToDrawn(benchmark::State& state, const QString& client)
{
    bench::application();
    const Display display;
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !display.ok() || !bench::standIn()) {
        state.SkipWithError("needs the client, the stand-in and a display of depth 24 (DISPLAY=:N of an Xvfb)");
        return;
    }
    QTemporaryDir home;
    const std::optional<QProcessEnvironment> environment = windowClientEnvironment(client, home);
    if (!environment) {
        state.SkipWithError("the client did not start");
        return;
    }
    const QString visits = QStringLiteral("8,%1").arg(state.range(0));
    std::vector<double> first, again;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(*environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(client, {QStringLiteral("--feedback-page-visits"), visits, QStringLiteral("--web-host-keep"),
                               QString::number(state.range(1))});
        process.waitForStarted(10000);
        std::vector<double> drawn;
        for (int visit = 0; visit < 2; ++visit) {
            const std::optional<QJsonObject> tap = nextLine(process, QStringLiteral("tapped"));
            if (!tap)
                break;
            const QRect area(tap->value("x").toInt(), tap->value("y").toInt(), tap->value("width").toInt(),
                             tap->value("height").toInt());
            const std::optional<double> ms = drawnAfter(display, area, qint64(tap->value("tapped").toDouble()));
            if (!ms || !nextLine(process, QStringLiteral("left")))
                break;
            drawn.push_back(*ms);
        }
        stop(process);
        if (drawn.size() != 2) {
            state.SkipWithError("the page was not drawn");
            return;
        }
        first.push_back(drawn[0]);
        again.push_back(drawn[1]);
        state.SetIterationTime(drawn[1] / 1000);
    }
    state.counters["first_ms"] = first.back();
    state.counters["again_ms"] = again.back();
}

void BM_WebPageTapToDrawn(benchmark::State& state)
{
    bench::application();
    tapToDrawn(state, QCoreApplication::applicationDirPath() + QStringLiteral("/bench-client"));
}

void tapCases(benchmark::internal::Benchmark* cases)
{
    cases->ArgNames({"again_after_s", "kept_s"})
        ->Args({5, 50})
        ->Args({5, 0})
        ->Args({30, 50})
        ->Args({30, 0})
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_WebPageTapToDrawn)->Apply(tapCases);

// Before and after in one run: KP_BENCH_BASELINE_CLIENT=PATH adds the same taps and idle
// figures of another build's client (an older one keeps its host as long as it keeps it,
// whatever kept_s says).
[[maybe_unused]] const bool baselineRegistered = [] {
    const QString client = qEnvironmentVariable("KP_BENCH_BASELINE_CLIENT");
    if (client.isEmpty())
        return false;
    benchmark::RegisterBenchmark("BM_WebPageTapToDrawnBaseline", [client](benchmark::State& state) {
        tapToDrawn(state, client);
    })->Apply(tapCases);
    benchmark::RegisterBenchmark("BM_WindowIdleAroundWebPageBaseline",
                                 [client](benchmark::State& state) { idleAroundWebPage(state, client); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    return true;
}();

// The floor: the host program alone, started and asked for the page in a bare window of
// the page's size, to the page drawn; where its time goes as counters (milliseconds from
// its start): ready, the load ended.
void BM_WebHostAloneToDrawn(benchmark::State& state)
{
    namespace wh = platform::webhost;
    bench::application();
    Display display;
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !display.ok() || !bench::standIn()) {
        state.SkipWithError("needs the stand-in and a display of depth 24 (DISPLAY=:N of an Xvfb)");
        return;
    }
    // Where the client's page lies in its window at the usual scale of 1.5.
    const QRect area(0, 96, 480, 756);
    const xcb_window_t window = display.makeWindow(area);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    const QUrl page(QStringLiteral("https://127.0.0.1:%1/feedback?passport=").arg(bench::standIn()->httpsPort()));
    double ready = 0, loaded = 0, drawnMs = 0;
    for (auto _ : state) {
        QProcess host;
        host.setProcessEnvironment(environment);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qint64 started = now();
        host.start(QStringLiteral(CINEMA_WEBHOST_PROGRAM), {QString::number(QCoreApplication::applicationPid())});
        host.write(wh::frame(wh::NewPage{1}) + wh::frame(wh::Place{1, window, area.size(), true})
                   + wh::frame(wh::Load{1, page, {}}));
        wh::EventReader reader;
        std::optional<double> drawn;
        ready = loaded = 0;
        while (!drawn && now() - started < 30000 && host.state() != QProcess::NotRunning) {
            host.waitForReadyRead(0);
            reader.append(host.readAllStandardOutput());
            while (std::optional<wh::Event> event = reader.next()) {
                if (std::holds_alternative<wh::Ready>(*event))
                    ready = double(now() - started);
                else if (const auto* ask = std::get_if<wh::Ask>(&*event))
                    host.write(wh::frame(wh::Answer{ask->id, true}));
                else if (const auto* news = std::get_if<wh::Loading>(&*event);
                         news && news->status == wh::LoadStatus::Succeeded)
                    loaded = double(now() - started);
            }
            if (display.showsFeedbackPage(area))
                drawn = double(now() - started);
            else
                QThread::usleep(4000);
        }
        host.closeWriteChannel();
        if (!host.waitForFinished(10000))
            host.kill();
        host.waitForFinished(5000);
        if (!drawn) {
            state.SkipWithError("the page was not drawn");
            return;
        }
        drawnMs = *drawn;
        state.SetIterationTime(*drawn / 1000);
    }
    state.counters["ready_ms"] = ready;
    state.counters["loaded_ms"] = loaded;
    state.counters["drawn_ms"] = drawnMs;
}

BENCHMARK(BM_WebHostAloneToDrawn)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A busy loop on every core from its making to stop() (none when not busy).
class BusyLoops {
public:
    explicit BusyLoops(bool busy) : m_busy(busy)
    {
        for (int i = 0; busy && i < QThread::idealThreadCount(); ++i)
            m_loops.emplace_back([this] {
                volatile unsigned long spins = 0;
                while (m_busy.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
    }
    ~BusyLoops() { stop(); }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    [[nodiscard]] bool busy() const { return !m_loops.empty(); }
    void stop()
    {
        m_busy = false;
        for (std::thread& loop : m_loops)
            loop.join();
        m_loops.clear();
    }

private:
    std::atomic<bool> m_busy;
    std::vector<std::thread> m_loops;
};

// The end of process pid, none of this one's children, watched from now on.
class ProcessEnd {
public:
    explicit ProcessEnd(qint64 pid) : m_fd(pid > 0 ? int(::syscall(SYS_pidfd_open, pid_t(pid), 0)) : -1) {}
    ~ProcessEnd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;

    // Waits for it: the milliseconds from since on the monotonic clock, nothing when it
    // did not end within a minute.
    [[nodiscard]] std::optional<double> after(qint64 since) const
    {
        pollfd ended{m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&ended, 1, 60000) != 1)
            return std::nullopt;
        return double(now() - since);
    }

private:
    int m_fd;
};

// The client's end with the feedback page open: its window closed (state.range(0) 1) or
// SIGTERM, quiet or beside a busy loop on every core (state.range(1) 1).
void BM_WindowEndWithWebPage(benchmark::State& state)
{
    bench::application();
    const Display display;
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !display.ok() || !bench::standIn()) {
        state.SkipWithError("needs the client, the stand-in and a display of depth 24 (DISPLAY=:N of an Xvfb)");
        return;
    }
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-client");
    QTemporaryDir home;
    const std::optional<QProcessEnvironment> environment = windowClientEnvironment(client, home);
    if (!environment) {
        state.SkipWithError("the client did not start");
        return;
    }
    double clientMs = 0, hostMs = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(*environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(client, {QStringLiteral("--open-feedback-page"), QStringLiteral("2")});
        process.waitForStarted(10000);
        const std::optional<QJsonObject> loaded = nextLine(process, QStringLiteral("pageLoaded"));
        const qint64 host = loaded ? qint64(loaded->value("webHost").toDouble()) : 0;
        xcb_window_t window = 0;
        for (int tries = 0; host > 0 && !window && tries < 100; ++tries) {
            window = display.shownWindowOf(process.processId());
            if (!window)
                QThread::msleep(50);
        }
        if (!window) {
            stop(process);
            state.SkipWithError("the page did not load in a window");
            return;
        }
        const ProcessEnd hostEnd(host);
        // A page shown a while, as a person reads it.
        QThread::msleep(2000);
        BusyLoops loops(state.range(1) == 1);
        // The loops take the cores first.
        QThread::msleep(loops.busy() ? 1000 : 0);
        const qint64 asked = now();
        if (state.range(0) == 1)
            display.askToClose(window);
        else
            ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(60000);
        const qint64 clientEnded = now();
        const std::optional<double> hostEnded = hostEnd.after(asked);
        loops.stop();
        if (!ended || !hostEnded) {
            stop(process);
            state.SkipWithError("the client or its web host did not end within a minute");
            return;
        }
        clientMs = double(clientEnded - asked);
        hostMs = *hostEnded;
        state.SetIterationTime(clientMs / 1000);
    }
    state.counters["client_ended_ms"] = clientMs;
    state.counters["host_ended_ms"] = hostMs;
}

BENCHMARK(BM_WindowEndWithWebPage)
    ->ArgNames({"window_closed", "busy"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One look at a host showing a page (state.range(0) 1: beside a busy loop on every core).
void BM_WebHostJudgeLook(benchmark::State& state)
{
    namespace wh = platform::webhost;
    bench::application();
    if (!bench::standIn()) {
        state.SkipWithError("needs the stand-in");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess host;
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(CINEMA_WEBHOST_PROGRAM), {QString::number(QCoreApplication::applicationPid())});
    const QUrl page(QStringLiteral("https://127.0.0.1:%1/feedback?passport=").arg(bench::standIn()->httpsPort()));
    host.write(wh::frame(wh::NewPage{1}) + wh::frame(wh::Load{1, page, {}, {}}));
    wh::EventReader reader;
    bool loaded = false;
    const qint64 started = now();
    while (!loaded && now() - started < 30000 && host.state() != QProcess::NotRunning) {
        host.waitForReadyRead(100);
        reader.append(host.readAllStandardOutput());
        while (std::optional<wh::Event> event = reader.next()) {
            if (const auto* ask = std::get_if<wh::Ask>(&*event))
                host.write(wh::frame(wh::Answer{ask->id, true}));
            else if (const auto* news = std::get_if<wh::Loading>(&*event))
                loaded = loaded || news->status == wh::LoadStatus::Succeeded;
        }
    }
    if (!loaded) {
        host.kill();
        host.waitForFinished(5000);
        state.SkipWithError("the host did not load the page");
        return;
    }
    BusyLoops loops(state.range(0) == 1);
    bool running = true;
    for (auto _ : state)
        running = platform::hostWork(host.processId()).running && running;
    loops.stop();
    state.counters["processes"] = double(platform::processTree(host.processId()).size());
    host.closeWriteChannel();
    if (!host.waitForFinished(10000))
        host.kill();
    host.waitForFinished(5000);
    if (!running)
        state.SkipWithError("the host ended");
}

BENCHMARK(BM_WebHostJudgeLook)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
