// What a web page leaves behind in a window: the client idle on its home page before
// and after the feedback page was opened and closed once (as 设置 → 意见反馈 and back),
// in one process, on the display DISPLAY names (an Xvfb: Xvfb :N -screen 0 1280x1024x24):
//   DISPLAY=:N cinema-bench --benchmark_filter=WindowIdleAroundWebPage --benchmark_repetitions=3
// Each run: 10 s to settle, the share of a core of all the client's threads over 30 s
// and its memory ("before"); the page opened at 45 s and left 3 s after it loaded; then
// 10 s to settle and the same again ("after", over within a minute of leaving the
// page). Memory: resident (all of it, and its anonymous part: what the libraries' code
// mapped from their files leaves out), and the resident memory of the processes the
// client started (the web host and the engine's own processes; none once the host has
// ended after the page).

#include "bench/BenchSupport.h"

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

#include <unistd.h>

#include <algorithm>
#include <optional>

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

// The resident memory of every process below pid, in kilobytes.
double descendantsRssKb(qint64 pid)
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
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        for (qint64 up = it.value(); up > 1; up = parents.value(up, 0)) {
            if (up == pid) {
                total += std::max(0.0, statusKb(it.key(), "VmRSS:"));
                break;
            }
        }
    }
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

// Waits for the client's line carrying key; false when it ends or stays silent 90 s.
bool waitForLine(QProcess& process, const QString& key)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 90000) {
        while (process.canReadLine()) {
            if (QJsonDocument::fromJson(process.readLine()).object().contains(key))
                return true;
        }
        if (process.state() != QProcess::Running)
            return false;
        process.waitForReadyRead(1000);
    }
    return false;
}

void BM_WindowIdleAroundWebPage(benchmark::State& state)
{
    bench::application();
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    if (display.isEmpty() || !bench::standIn()) {
        state.SkipWithError("needs the client, the stand-in and a display (DISPLAY=:N of an Xvfb)");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KP_HOME"), home.path());
    // The stand-in's roots, as it set them for this process.
    for (const char* name : {"KP_CATALOGUE_ROOT", "KP_STORE_ROOT", "KP_PUSH_ROOT", "KP_WEB_HOST", "KP_EXTRA_CA_FILE"})
        environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    // The feedback page is asked for over https, which the stand-in serves on its other port.
    environment.insert(QStringLiteral("KP_WEB_HOST"),
                       QStringLiteral("127.0.0.1:%1").arg(bench::standIn()->httpsPort()));
    // One start fills the home page's cache, as a person's device has it.
    {
        QProcess fill;
        QProcessEnvironment offscreen = environment;
        offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        fill.setProcessEnvironment(offscreen);
        fill.start(client, {QStringLiteral("--measure-start")});
        if (!fill.waitForFinished(60000) || fill.exitCode() != 0) {
            state.SkipWithError("the client did not start");
            return;
        }
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The engine's sandbox cannot run as root (as scripts/run does).
    if (geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    Idle before, after;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(client, {QStringLiteral("--visit-feedback-page"), QStringLiteral("45")});
        if (!process.waitForStarted(10000)) {
            state.SkipWithError("the client did not start");
            return;
        }
        const qint64 pid = process.processId();
        const std::optional<Idle> first = idle(pid, 10000, 30000);
        const bool closed = first && waitForLine(process, QStringLiteral("pageClosed"));
        const std::optional<Idle> second = closed ? idle(pid, 10000, 30000) : std::nullopt;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (!second) {
            state.SkipWithError(first ? "the page was not opened and left" : "the client ended early");
            return;
        }
        before = *first;
        after = *second;
        state.SetIterationTime(70);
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
}

BENCHMARK(BM_WindowIdleAroundWebPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
