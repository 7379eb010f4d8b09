// Frames as a person sees them: the client in a real window on a display, its home page
// or an album page scrolled with the mouse wheel through the display (xdotool, one notch
// every 16 ms, down the list and back), and the main thread's CPU time of each frame from
// the end of one flush to the display to the end of the next (the wheel event, the
// layout, the paint, the flush; bench/window/WindowFrames.cpp), reported as the 95th
// percentile, the worst frame and the share of frames over 4 ms of each repetition.
//
// The desktop window takes the largest scale in quarter steps that fits the screen, so
// each scale needs a screen of its own height: one Xvfb with three screens gives 1.5
// (1024 pixels), 1.75 (1080) and 2 (1200), and the benchmark starts the client on the
// screen of its scale (DISPLAY=:N.0, :N.1, :N.2):
//   Xvfb :N -noreset -screen 0 1280x1024x24 -screen 1 1280x1080x24 -screen 2 1280x1200x24 &
// (-noreset: a server of several screens that resets when its last client leaves may crash)
//   DISPLAY=:N cinema-bench --benchmark_filter=WindowScrollFrame --benchmark_enable_random_interleaving=true \
//                --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Left out: the client's start and the page's opening (each repetition starts the client
// anew and waits for its page and pictures before the first notch).
// Before and after in one run: KP_BENCH_BASELINE_LIBS=DIR adds BM_WindowScrollFrameBaseline,
// the same client run with DIR's libraries (an older build's copies) found first.

#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int kFrames = 600;  // wheel notches a repetition
constexpr char kAlbum[] = "1031";

QString sibling(const QString& relative)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + relative;
}

// The display's screen whose height gives that scale (see above), or nothing.
std::optional<QString> screenForScale(int scalePercent)
{
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return std::nullopt;
    if (const qsizetype dot = display.lastIndexOf(QLatin1Char('.')); dot > display.lastIndexOf(QLatin1Char(':')))
        display.truncate(dot);
    const int screen = scalePercent == 150 ? 0 : scalePercent == 175 ? 1 : 2;
    return display + QStringLiteral(".%1").arg(screen);
}

std::optional<QJsonObject> readLine(QProcess& process, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine()) {
        if (timer.elapsed() > timeoutMs || !process.waitForReadyRead(1000)) {
            if (process.state() != QProcess::Running || timer.elapsed() > timeoutMs)
                return std::nullopt;
        }
    }
    return QJsonDocument::fromJson(process.readLine()).object();
}

bool xdotool(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(120000) && tool.exitCode() == 0;
}

void scrollFrames(benchmark::State& state, const QString& libraries = {})
{
    bench::application();
    testsupport::StandIn* standIn = bench::standIn();
    const bool album = state.range(0) == 1;
    const int scale = int(state.range(1));
    const std::optional<QString> display = screenForScale(scale);
    const QString program = sibling(QStringLiteral("bench-window-frames"));
    if (!standIn || !display) {
        state.SkipWithError("needs the stand-in and a display (DISPLAY=:N of an Xvfb with three screens)");
        return;
    }
    // The launch picture gives way at once.
    (void)standIn->control("POST", QStringLiteral("/_control/launch?json=")
                                       + QString::fromLatin1(QUrl::toPercentEncoding(
                                           QStringLiteral("{\"mode\":\"fail\",\"picture\":\"normal\",\"ms\":0}"))));
    bench::FrameTimes frames;
    std::vector<double> all;
    int wheels = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), *display);
        environment.insert(QStringLiteral("KP_HOME"), home.path());
        if (!libraries.isEmpty())
            environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                               libraries + QLatin1Char(':') + environment.value(QStringLiteral("LD_LIBRARY_PATH")));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(program, album ? QStringList{QString::fromLatin1(kAlbum)} : QStringList{});
        const std::optional<QJsonObject> ready = readLine(client, 60000);
        if (!ready || qRound(ready->value(QStringLiteral("scale")).toDouble() * 100) != scale
            || ready->value(QStringLiteral("notches")).toInt() < 2) {
            client.kill();
            client.waitForFinished(5000);
            state.SkipWithError(ready ? "the screen gives another scale, or the page does not scroll"
                                      : "the client did not show its page");
            return;
        }
        const int x = ready->value(QStringLiteral("x")).toInt() + ready->value(QStringLiteral("width")).toInt() / 2;
        const int y = ready->value(QStringLiteral("y")).toInt() + ready->value(QStringLiteral("height")).toInt() / 2;
        const int notches = std::min(ready->value(QStringLiteral("notches")).toInt(), kFrames / 2);
        // The pointer moves between the display's screens only when told which.
        const QString screen = display->mid(display->lastIndexOf(QLatin1Char('.')) + 1);
        bool sent = xdotool(*display, {QStringLiteral("mousemove"), QStringLiteral("--screen"), screen,
                                       QString::number(x), QString::number(y)});
        for (int done = 0, button = 5; sent && done < kFrames; done += notches, button = button == 5 ? 4 : 5) {
            const int count = std::min(notches, kFrames - done);
            sent = xdotool(*display, {QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                                      QStringLiteral("--delay"), QStringLiteral("16"), QString::number(button)});
        }
        client.write("report\n");
        const std::optional<QJsonObject> report = readLine(client, 30000);
        client.waitForFinished(5000);
        if (!sent || !report) {
            state.SkipWithError("the wheel could not be turned, or the client did not report");
            return;
        }
        // The first frames after the ready line may be the pointer's arrival: counted as
        // any other frame, as a person's would be.
        double seconds = 0;
        for (const QJsonValue& ms : report->value(QStringLiteral("frames")).toArray()) {
            frames.add(ms.toDouble());
            all.push_back(ms.toDouble());
            seconds += ms.toDouble() / 1000;
        }
        wheels = report->value(QStringLiteral("wheels")).toInt();
        state.SetIterationTime(seconds);
    }
    frames.report(state);
    state.counters["frames"] = double(all.size());
    state.counters["wheels"] = wheels;
    const double over = double(std::count_if(all.begin(), all.end(), [](double ms) { return ms > 4; }));
    state.counters["over_4ms_percent"] = all.empty() ? 0 : over * 100 / double(all.size());
}

void BM_WindowScrollFrame(benchmark::State& state)
{
    scrollFrames(state);
}
// The same pages and scales for this build and an older one, so the two interleave.
void scrollCases(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"album", "scale%"})
        ->ArgsProduct({{0, 1}, {150, 175, 200}})
        ->UseManualTime()
        ->Iterations(1)
        ->ComputeStatistics("max", bench::maxOf)
        ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_WindowScrollFrame)->Apply(scrollCases);

[[maybe_unused]] const bool baselineRegistered = [] {
    const QString libraries = qEnvironmentVariable("KP_BENCH_BASELINE_LIBS");
    if (libraries.isEmpty())
        return false;
    benchmark::RegisterBenchmark("BM_WindowScrollFrameBaseline", [libraries](benchmark::State& state) {
        scrollFrames(state, libraries);
    })->Apply(scrollCases);
    return true;
}();

}  // namespace
