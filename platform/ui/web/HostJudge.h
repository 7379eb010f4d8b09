#pragma once
// How the client judges a web host: what its processes (it and those it started, and
// theirs) do, as /proc tells, and the verdict of each look at it: a host that owes an
// answer is given up on (HostJudge), a host given a page is held back from it (ShareJudge).
// Only the host's own tree is read, through each of its threads' children, never the
// machine's every process. Values; a judge belongs to its host (WebHostProcess.cpp). Any
// thread.

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

// A thread's times as the scheduler keeps them: on a CPU, and waiting for one.
struct ThreadTimes {
    qint64 thread = 0;
    quint64 ranNs = 0;
    quint64 waitedNs = 0;
};

// What a host's processes (it and those it started) do, as the system tells.
struct HostWork {
    bool running = false;      // the host's process exists
    bool stopped = false;      // it is stopped (a signal, a debugger)
    bool someStopped = false;  // one of them is
    bool waitsOnDisk = false;  // a thread of one of them waits on the disk
    quint64 cpuTicks = 0;      // the CPU time they have used, in the system's ticks
    // Their threads' times, by thread (none where the system keeps no such times).
    std::vector<ThreadTimes> threads;
};

// Process pid, the processes it started and theirs, as /proc tells now (pid first; empty
// when it is gone): the children of each of their threads, as a process may be started
// by any of its threads.
[[nodiscard]] std::vector<qint64> processTree(qint64 pid);

[[nodiscard]] HostWork hostWork(qint64 pid);

class HostJudge {
public:
    enum class Verdict { Kept, Stopped, Stalled, TooLong };
    // Late past allowance, it is looked at: kept while it works (its CPU time grows or it
    // waits on the disk, once in stall), up to limit.
    struct Bounds {
        std::chrono::milliseconds allowance;
        std::chrono::milliseconds limit;
        std::chrono::milliseconds stall;
    };
    // silenceMs: how long the answer has waited (0: none waits), nowMs on the same clock;
    // work is read only once the host is late.
    [[nodiscard]] Verdict judge(const Bounds& bounds, qint64 silenceMs, qint64 nowMs,
                                const std::function<HostWork()>& work);

private:
    std::optional<quint64> m_ticks;  // when last judged past its allowance
    qint64 m_progressAtMs = 0;       // when it last made progress
};

// Whether a host at work on a page is held back from it, judged at each look since the
// first: one of its processes stopped (now and then, as by a throttle), or since the last
// look its threads (those of both looks) ran less than kShare of a core while they waited
// for a CPU more than kWaitPerRun times as long (held to a small share, as by a quota). One
// that waits for the network has nothing to run; one on a busy machine, loaded seven times
// over, still ran twice that share, waiting up to 30 times as long as it ran.
class ShareJudge {
public:
    static constexpr double kShare = 0.03;
    static constexpr double kWaitPerRun = 30;

    // The first look (heldBack() as the first is false).
    void note(qint64 nowMs, const HostWork& work);
    // Each look after, nowMs on the same clock.
    [[nodiscard]] bool heldBack(qint64 nowMs, const HostWork& work);

private:
    std::optional<HostWork> m_last;
    qint64 m_atMs = 0;
};

}  // namespace platform
