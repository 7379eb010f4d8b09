// Cold start of the client, as processes: from starting the client to its first frame
// of the home page with its rows (drawn from the cache filled by an earlier start),
// against a bare Qt Graphics View window (Qt Widgets only) drawing as many items as the
// client's window has views; the resident memory of each at that moment is reported as
// a counter. The frame a person sees at a start has the launch picture over the home
// page; a second figure draws the home page itself (bench-client, the client started and
// linked as it is, with the benchmarks' drivers). All run in one invocation:
//   cinema-bench --benchmark_filter='CachedHome|GraphicsViewWindow' --benchmark_enable_random_interleaving=true \
//                --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// Left out of both: the exit (each prints its line and ends at once).
//
// Where the time goes: the same starts with KP_START_TRACE=1, each mark of the start's
// main thread (platform/foundation/StartTrace.h) as a counter in milliseconds from the
// moment the process was started, medians over the runs:
//   cinema-bench --benchmark_filter='StartSteps' --benchmark_enable_random_interleaving=true \
//                --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
//
// In a window, on the display DISPLAY names (an Xvfb: Xvfb :N -screen 0 1280x1024x24):
// the same start to the first frame the display shows, the client's against the bare
// window's scaled alike, with each one's peak memory ("peak_MiB"); and the client left
// idle on its home page, its share of a core and its memory after 40 s:
//   DISPLAY=:N cinema-bench --benchmark_filter='WindowStart' --benchmark_enable_random_interleaving=true \
//                --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
//   DISPLAY=:N cinema-bench --benchmark_filter='WindowIdle' --benchmark_repetitions=3

#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

struct Start {
    double ms = 0;
    double rssKb = 0;
    double peakKb = 0;
    int views = 0;
    // When traced: the main thread's marks, each step's first (milliseconds from the
    // process's start), and its time until it printed as the scheduler counts it: on a
    // CPU, and ready but queued for one (milliseconds).
    QList<std::pair<QString, double>> marks;
    double cpuMs = 0;
    double queuedMs = 0;
};

QString sibling(const QString& relative)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + relative;
}

// Runs program until it prints its line; nothing when it does not within 60 s.
std::optional<Start> run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    // The marks' clock (CLOCK_MONOTONIC, shared by every process of the machine).
    const qint64 startedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    process.start(program, arguments);
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return std::nullopt;
        }
    }
    Start start;
    start.ms = clock.nsecsElapsed() / 1e6;
    const QJsonObject line = QJsonDocument::fromJson(process.readLine()).object();
    start.rssKb = line.value(QStringLiteral("rssKb")).toDouble();
    start.peakKb = line.value(QStringLiteral("peakKb")).toDouble();
    start.views = line.value(QStringLiteral("views")).toInt();
    QSet<QString> made;
    for (const QJsonValue& value : line.value(QStringLiteral("trace")).toArray()) {
        const QJsonObject mark = value.toObject();
        const QString step = mark.value(QStringLiteral("step")).toString();
        if (!mark.value(QStringLiteral("main")).toBool() || made.contains(step))
            continue;
        made.insert(step);
        start.marks.append({step, (mark.value(QStringLiteral("ns")).toDouble() - double(startedNs)) / 1e6});
    }
    const QJsonObject scheduler = line.value(QStringLiteral("scheduler")).toObject();
    start.cpuMs = scheduler.value(QStringLiteral("cpuNs")).toDouble() / 1e6;
    start.queuedMs = scheduler.value(QStringLiteral("queuedNs")).toDouble() / 1e6;
    process.waitForFinished(10000);
    return start;
}

// The client's device, with the home page's cache filled by one start, and the
// number of views its window then has.
struct ClientSetup {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    int views = 0;
    bool ready = false;

    ClientSetup()
    {
        if (!bench::standIn())
            return;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KP_HOME"), home.path());
        // The stand-in's roots, as it set them for this process.
        for (const char* name : {"KP_CATALOGUE_ROOT", "KP_STORE_ROOT", "KP_PUSH_ROOT", "KP_WEB_HOST", "KP_EXTRA_CA_FILE"})
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        const std::optional<Start> first = run(sibling(QStringLiteral("../app/cinema-client")),
                                               {QStringLiteral("--measure-start")}, environment);
        views = first ? first->views : 0;
        ready = views > 0;
    }
};

ClientSetup& client()
{
    static ClientSetup setup;
    return setup;
}

void report(benchmark::State& state, const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment)
{
    double rss = 0;
    double peak = 0;
    int views = 0;
    for (auto _ : state) {
        const std::optional<Start> start = run(program, arguments, environment);
        if (!start) {
            state.SkipWithError("the process printed nothing");
            return;
        }
        state.SetIterationTime(start->ms / 1000.0);
        rss = start->rssKb;
        peak = std::max(peak, start->peakKb);
        views = start->views;
    }
    state.counters["rss_kb"] = rss;
    state.counters["peak_MiB"] = peak / 1024;
    state.counters["views"] = views;
}

// program: beside the benchmark's program.
void startClient(benchmark::State& state, const QString& program, const QString& option)
{
    bench::application();
    ClientSetup& setup = client();
    if (!setup.ready) {
        state.SkipWithError("the client or the stand-in did not start");
        return;
    }
    report(state, sibling(program), {option}, setup.environment);
}

void BM_StartClientToCachedHome(benchmark::State& state)
{
    startClient(state, QStringLiteral("../app/cinema-client"), QStringLiteral("--measure-start"));
}

// The same start, with the frame drawing the home page itself rather than the launch
// picture that covers it at a real start: the driver program's option.
void BM_StartClientToCachedHomeDrawn(benchmark::State& state)
{
    startClient(state, QStringLiteral("bench-client"), QStringLiteral("--measure-start-home"));
}

void BM_StartBareGraphicsViewWindow(benchmark::State& state)
{
    bench::application();
    ClientSetup& setup = client();
    const QString bare = sibling(QStringLiteral("bare-graphics-window"));
    if (!setup.ready || !QFileInfo::exists(bare)) {
        state.SkipWithError("build the bare-graphics-window target and the client first");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // One start untimed, as the client's that fills its cache: both sides warmed alike.
    static const bool warmed = run(bare, {QString::number(setup.views)}, environment).has_value();
    (void)warmed;
    report(state, bare, {QString::number(setup.views)}, environment);
}

// The same starts traced: each mark of the main thread as a counter ("07 application"),
// its median over the runs in milliseconds from the process's start; "printed" is when
// its line came; then how the main thread spent that time (on a CPU, queued for one,
// blocked: waiting on a lock, another thread or the disk).
void steps(benchmark::State& state, const QString& program, const QStringList& arguments,
           QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("KP_START_TRACE"), QStringLiteral("1"));
    QMap<QString, QList<double>> times;
    QStringList order;
    for (auto _ : state) {
        const std::optional<Start> start = run(program, arguments, environment);
        if (!start) {
            state.SkipWithError("the process printed nothing");
            return;
        }
        state.SetIterationTime(start->ms / 1000.0);
        QList<std::pair<QString, double>> marks = start->marks;
        marks.append({QStringLiteral("printed"), start->ms});
        marks.append({QStringLiteral("main thread on a CPU"), start->cpuMs});
        marks.append({QStringLiteral("main thread queued"), start->queuedMs});
        marks.append({QStringLiteral("main thread blocked"), start->ms - start->cpuMs - start->queuedMs});
        for (const auto& [label, ms] : marks) {
            if (!times.contains(label))
                order.append(label);
            times[label].append(ms);
        }
    }
    for (int i = 0; i < order.size(); ++i) {
        QList<double> values = times.value(order[i]);
        std::sort(values.begin(), values.end());
        const double median = values.size() % 2 ? values[values.size() / 2]
                                                : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
        state.counters[QStringLiteral("%1 %2").arg(i, 2, 10, QLatin1Char('0')).arg(order[i]).toStdString()] = median;
    }
}

void BM_StartStepsClient(benchmark::State& state)
{
    bench::application();
    ClientSetup& setup = client();
    if (!setup.ready) {
        state.SkipWithError("the client or the stand-in did not start");
        return;
    }
    steps(state, sibling(QStringLiteral("../app/cinema-client")), {QStringLiteral("--measure-start")}, setup.environment);
}

void BM_StartStepsBare(benchmark::State& state)
{
    bench::application();
    ClientSetup& setup = client();
    const QString bare = sibling(QStringLiteral("bare-graphics-window"));
    if (!setup.ready || !QFileInfo::exists(bare)) {
        state.SkipWithError("build the bare-graphics-window target and the client first");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    static const bool warmed = run(bare, {QString::number(setup.views)}, environment).has_value();
    (void)warmed;
    steps(state, bare, {QString::number(setup.views)}, environment);
}

// --- In a window ---

// The environment of a start in a window on the display the benchmark was given
// (DISPLAY, an Xvfb say); nothing without one.
std::optional<QProcessEnvironment> onDisplay(QProcessEnvironment environment)
{
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return std::nullopt;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    return environment;
}

// The environment of the client's start in a window; nothing, the benchmark skipped,
// without the client, the stand-in or a display.
std::optional<QProcessEnvironment> clientOnDisplay(benchmark::State& state)
{
    bench::application();
    const ClientSetup& setup = client();
    std::optional<QProcessEnvironment> environment = onDisplay(setup.environment);
    if (!setup.ready || !environment) {
        state.SkipWithError("needs the client, the stand-in and a display (DISPLAY=:N of an Xvfb)");
        return std::nullopt;
    }
    return environment;
}

void BM_WindowStartClient(benchmark::State& state)
{
    const std::optional<QProcessEnvironment> environment = clientOnDisplay(state);
    if (!environment)
        return;
    const QString program = sibling(QStringLiteral("../app/cinema-client"));
    // One start in a window untimed, on both sides: the display's libraries read once.
    static const bool warmed = run(program, {QStringLiteral("--measure-start")}, *environment).has_value();
    (void)warmed;
    report(state, program, {QStringLiteral("--measure-start")}, *environment);
}

void BM_WindowStartBare(benchmark::State& state)
{
    bench::application();
    ClientSetup& setup = client();
    const QString bare = sibling(QStringLiteral("bare-graphics-window"));
    const std::optional<QProcessEnvironment> environment = onDisplay(QProcessEnvironment::systemEnvironment());
    if (!setup.ready || !QFileInfo::exists(bare) || !environment) {
        state.SkipWithError("needs the client, the bare window and a display (DISPLAY=:N of an Xvfb)");
        return;
    }
    const QStringList arguments{QString::number(setup.views), QStringLiteral("--window")};
    static const bool warmed = run(bare, arguments, *environment).has_value();
    (void)warmed;
    report(state, bare, arguments, *environment);
}

// A figure of /proc/PID/status in kilobytes.
double statusKilobytes(qint64 pid, const QByteArray& field)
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

// The CPU time of every thread of process pid so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's name, which may hold spaces, closed by its last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();  // utime, stime
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The client idle on its home page in a window, as a person leaves it: started on the
// cached page, left 10 s for its refresh and pictures, then its CPU time over 30 s (all
// threads, as a share of one core) and its memory after (peak and resident now).
void BM_WindowIdleOnHome(benchmark::State& state)
{
    const std::optional<QProcessEnvironment> environment = clientOnDisplay(state);
    if (!environment)
        return;
    constexpr int kSettleMs = 10000;
    constexpr int kIdleMs = 30000;
    double cpu = 0, peak = 0, rss = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(*environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(sibling(QStringLiteral("../app/cinema-client")), {});
        if (!process.waitForStarted(10000)) {
            state.SkipWithError("the client did not start");
            return;
        }
        const qint64 pid = process.processId();
        QThread::msleep(kSettleMs);
        const double before = cpuSeconds(pid);
        QElapsedTimer idle;
        idle.start();
        QThread::msleep(kIdleMs);
        const double after = cpuSeconds(pid);
        const double seconds = double(idle.nsecsElapsed()) / 1e9;
        peak = statusKilobytes(pid, "VmHWM:");
        rss = statusKilobytes(pid, "VmRSS:");
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (before < 0 || after < 0 || peak < 0) {
            state.SkipWithError("the client ended early");
            return;
        }
        state.SetIterationTime(seconds);
        cpu = (after - before) / seconds * 100;
    }
    state.counters["cpu_percent"] = cpu;
    state.counters["peak_MiB"] = peak / 1024;
    state.counters["rss_MiB"] = rss / 1024;
}

BENCHMARK(BM_StartClientToCachedHome)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartClientToCachedHomeDrawn)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartBareGraphicsViewWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartStepsClient)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartStepsBare)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowStartClient)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowStartBare)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowIdleOnHome)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
