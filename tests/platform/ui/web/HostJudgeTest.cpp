// How the client judges a web host that owes it an answer: what the host's processes have
// done, read from its own process tree, and the verdict of each look.

#include "platform/ui/web/HostJudge.h"
#include "platform/ui/web/WebHostProcess.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

extern char** environ;

namespace {

bool contains(const std::vector<qint64>& tree, qint64 pid)
{
    return std::find(tree.cbegin(), tree.cend(), pid) != tree.cend();
}

// A host's work is what its own processes do, followed from it through its children and
// theirs, whichever thread started them: a process spinning outside the tree adds nothing,
// a stopped one in it neither, and one stopped at its root is seen so.
TEST(HostJudgeTest, AHostsWorkIsThatOfItsOwnProcessTree)
{
    // A root that waits, its child that waits, and the grandchild that spins; and a
    // process that spins beside them.
    QProcess root;
    root.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("sh -c 'sh -c \"while :; do :; done\" & wait' & wait")});
    QProcess beside;
    beside.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    const auto end = qScopeGuard([&] {
        std::vector<qint64> tree = platform::processTree(root.processId());
        std::reverse(tree.begin(), tree.end());
        for (const qint64 pid : tree)
            ::kill(pid_t(pid), SIGKILL);
        root.waitForFinished(10000);
        beside.kill();
        beside.waitForFinished(10000);
    });
    ASSERT_TRUE(root.waitForStarted(10000));
    ASSERT_TRUE(beside.waitForStarted(10000));
    std::vector<qint64> tree;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            tree = platform::processTree(root.processId());
            return tree.size() == 3;
        },
        10000))
        << tree.size();
    EXPECT_EQ(tree.front(), root.processId());
    EXPECT_FALSE(contains(tree, beside.processId()));

    const auto ticksOver = [&](int ms) {
        const platform::HostWork before = platform::hostWork(root.processId());
        testsupport::spin(ms);
        const platform::HostWork after = platform::hostWork(root.processId());
        EXPECT_TRUE(before.running && after.running);
        EXPECT_FALSE(before.stopped || after.stopped);
        return after.cpuTicks - before.cpuTicks;
    };
    // The grandchild spins.
    EXPECT_GT(ticksOver(300), 0u);
    // Stopped, it does nothing, whatever the process beside it does.
    ASSERT_EQ(::kill(pid_t(tree[2]), SIGSTOP), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(tree[2]));
            return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") T ");
        },
        10000));
    EXPECT_EQ(ticksOver(300), 0u);

    ASSERT_EQ(::kill(pid_t(root.processId()), SIGSTOP), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return platform::hostWork(root.processId()).stopped; }, 10000));
    ::kill(pid_t(root.processId()), SIGCONT);

    // A process of a thread's own is the process's child all the same.
    pid_t spawned = 0;
    std::thread([&spawned] {
        char sleep[] = "sleep";
        char seconds[] = "30";
        char* arguments[] = {sleep, seconds, nullptr};
        if (::posix_spawnp(&spawned, "sleep", nullptr, nullptr, arguments, environ) != 0)
            spawned = 0;
    }).join();
    ASSERT_GT(spawned, 0);
    EXPECT_TRUE(contains(platform::processTree(::getpid()), spawned));
    ::kill(spawned, SIGKILL);
    ::waitpid(spawned, nullptr, 0);

    EXPECT_TRUE(platform::processTree(spawned).empty());
    EXPECT_FALSE(platform::hostWork(spawned).running);
}

// How a host that owes an answer is judged at each check of its liveness (a second apart):
// kept while it answers within its allowance, and past it while its processes work (use
// CPU or wait on the disk) up to the limit; ended once it is stopped, makes no progress
// for a while, or has been silent past the limit however it works.
TEST(HostJudgeTest, ALateHostIsKeptWhileItWorksAndEndedWhenStoppedStalledOrTooLong)
{
    using Verdict = platform::HostJudge::Verdict;
    const qint64 answer = platform::kHostTimes.answer.count();
    const qint64 start = platform::kHostTimes.start.count();
    const qint64 stall = platform::kHostTimes.stall.count();
    struct Step {
        qint64 silenceMs;
        platform::HostWork work;
    };
    const auto look = [](bool stopped, bool onDisk, quint64 ticks) {
        platform::HostWork work;
        work.running = true;
        work.stopped = stopped;
        work.waitsOnDisk = onDisk;
        work.cpuTicks = ticks;
        return work;
    };
    const platform::HostWork idle = look(false, false, 10);
    const auto working = [&look](quint64 ticks) { return look(false, false, ticks); };
    const platform::HostWork onDisk = look(false, true, 10);
    const platform::HostWork stopped = look(true, false, 10);
    const platform::HostWork gone{};
    struct Case {
        const char* name;
        bool starting;
        std::vector<Step> steps;  // a second apart
        Verdict last;             // the verdict at the last step; Kept at every one before
    } const cases[] = {
        {"silent within its allowance, idle", false, {{answer - 1000, idle}, {answer, idle}}, Verdict::Kept},
        {"stopped within its allowance", false, {{answer, stopped}}, Verdict::Kept},
        {"stopped past its allowance", false, {{answer + 1, stopped}}, Verdict::Stopped},
        {"idle past its allowance, for the stall",
         false,
         {{answer + 1, idle}, {answer + 1000, idle}, {answer + 1 + stall, idle}},
         Verdict::Stalled},
        {"working past its allowance",
         false,
         {{answer + 1, working(1)},
          {answer + 1000, working(2)},
          {answer + 2000, working(3)},
          {answer + 3000, working(4)}},
         Verdict::Kept},
        {"working, then idle for the stall",
         false,
         {{answer + 1, working(1)},
          {answer + 1000, working(2)},
          {answer + 2000, working(2)},
          {answer + 3000, working(2)}},
         Verdict::Stalled},
        {"waiting on the disk past its allowance",
         false,
         {{answer + 1, onDisk}, {answer + 1000, onDisk}, {answer + 2000, onDisk}, {answer + 3000, onDisk}},
         Verdict::Kept},
        {"answered between, idle again",
         false,
         {{answer + 1, idle}, {answer + 1000, idle}, {0, idle}, {answer + 1, idle}, {answer + 1000, idle}},
         Verdict::Kept},
        {"working past the limit",
         false,
         {{platform::kHostTimes.answerLimit.count(), working(1)},
          {platform::kHostTimes.answerLimit.count() + 1, working(2)}},
         Verdict::TooLong},
        {"gone past its allowance", false, {{answer + 1, gone}}, Verdict::Stalled},
        {"starting, idle past the answer's allowance",
         true,
         {{answer + 1, idle}, {answer + 1000, idle}, {answer + 1 + stall, idle}},
         Verdict::Kept},
        {"starting, idle past its allowance",
         true,
         {{start + 1, idle}, {start + 1000, idle}, {start + 1 + stall, idle}},
         Verdict::Stalled},
        {"starting, working past the answer's limit",
         true,
         {{platform::kHostTimes.answerLimit.count() + 1, working(1)},
          {platform::kHostTimes.answerLimit.count() + 1000, working(2)}},
         Verdict::Kept},
        {"starting, working past its limit",
         true,
         {{platform::kHostTimes.startLimit.count(), working(1)},
          {platform::kHostTimes.startLimit.count() + 1, working(2)}},
         Verdict::TooLong},
    };
    for (const Case& c : cases) {
        platform::HostJudge judge;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const Verdict verdict = judge.judge(platform::livenessBounds(c.starting), step.silenceMs, qint64(i) * 1000,
                                                [&] { return step.work; });
            EXPECT_EQ(verdict, i + 1 == c.steps.size() ? c.last : Verdict::Kept) << c.name << ", step " << i;
        }
    }
}

// A host given a page is held back from it when, between two looks a second apart, one of
// its processes is stopped, or its threads got under 3 % of a core while waiting for one
// thirty times as long as they ran (a quota); not when it waits for the network or
// gets its share on a busy machine. Only the threads of both looks count: one that ended
// took its times along, a new one brings its times from before.
TEST(HostJudgeTest, AHostIsHeldBackFromAPageWhenStoppedOrStarvedNotWhenWaitingOrBusy)
{
    using platform::ThreadTimes;
    constexpr quint64 kMs = 1000000;
    const auto work = [](std::vector<ThreadTimes> threads, bool someStopped = false) {
        return platform::HostWork{.running = true, .someStopped = someStopped, .threads = std::move(threads)};
    };
    const platform::HostWork started = work({{10, 300 * kMs, 50 * kMs}, {11, 100 * kMs, 10 * kMs}});
    struct Case {
        const char* name;
        platform::HostWork next;  // a second after started
        bool heldBack;
    } const cases[] = {
        {"held to a fiftieth of a core", work({{10, 310 * kMs, 540 * kMs}, {11, 110 * kMs, 500 * kMs}}), true},
        {"stopped now and then", work({{10, 400 * kMs, 50 * kMs}, {11, 100 * kMs, 10 * kMs}}, true), true},
        {"on a machine loaded seven times over", work({{10, 380 * kMs, 600 * kMs}, {11, 140 * kMs, 300 * kMs}}), false},
        {"waiting for the network", work({{10, 301 * kMs, 50 * kMs}, {11, 100 * kMs, 10 * kMs}}), false},
        {"a thread ended, a new one began", work({{11, 200 * kMs, 110 * kMs}, {12, 5000 * kMs, 90000 * kMs}}), false},
        {"only its new threads waited", work({{12, 1 * kMs, 900 * kMs}}), false},
        {"gone", platform::HostWork{}, false},
    };
    for (const Case& c : cases) {
        platform::ShareJudge judge;
        EXPECT_FALSE(judge.heldBack(0, started)) << c.name << ": the first look only takes note";
        EXPECT_EQ(judge.heldBack(1000, c.next), c.heldBack) << c.name;
    }
    // Looked at once more a second later, as before.
    platform::ShareJudge judge;
    judge.note(0, started);
    EXPECT_FALSE(judge.heldBack(1000, cases[3].next));
    EXPECT_TRUE(judge.heldBack(2000, work({{10, 302 * kMs, 1000 * kMs}, {11, 100 * kMs, 10 * kMs}})));
}

}  // namespace
