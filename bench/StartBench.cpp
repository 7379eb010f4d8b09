// Start to first frame: a program linked like the client (platform and system
// libraries, the browser engine left to its module) against a bare Qt Widgets program,
// each starting as a new process, drawing a window of twenty items and writing it as a
// PNG, then exiting. Time is the wall time from spawn to exit; "peak_MB" is the
// program's peak resident memory as it reports it before exiting. The files they load
// are in the page cache (a start after the first), as they are for a user starting the
// client again.

#include "BuildPaths.h"

#include "BenchSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs program with the offscreen platform; false when it could not start or failed.
bool runOnce(const char* program, const std::string& png, long* peakKilobytes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    std::string out = png;
    char* argv[] = {path.data(), out.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    // The program's own figure (see start/PeakMemory.h).
    QFile peak(QString::fromStdString(png + ".peak"));
    if (!peak.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    *peakKilobytes = peak.readAll().trimmed().toLong(&ok);
    return ok;
}

void startToFirstFrame(benchmark::State& state, const char* program)
{
    QTemporaryDir dir;
    const std::string png = (dir.path() + QStringLiteral("/frame.png")).toStdString();
    long peak = 0;
    // One start outside the timing, for both sides, fills the page cache.
    if (!runOnce(program, png, &peak)) {
        state.SkipWithError("the program did not run");
        return;
    }
    double peakSum = 0;
    for (auto _ : state) {
        if (!runOnce(program, png, &peak)) {
            state.SkipWithError("the program failed");
            return;
        }
        peakSum += double(peak);
    }
    state.counters["peak_MB"] = benchmark::Counter(peakSum / 1024.0 / double(state.iterations()));
}

void BM_StartToFirstFrameBare(benchmark::State& state)
{
    startToFirstFrame(state, CINEMA_BENCH_START_BARE);
}
BENCHMARK(BM_StartToFirstFrameBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_StartToFirstFrameClient(benchmark::State& state)
{
    startToFirstFrame(state, CINEMA_BENCH_START_CLIENT);
}
BENCHMARK(BM_StartToFirstFrameClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
