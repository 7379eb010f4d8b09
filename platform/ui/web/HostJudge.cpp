#include "platform/ui/web/HostJudge.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace platform {

namespace {

// A tree larger than any host's (its engine starts a handful of processes): what a look
// reads stays bounded whatever the processes do.
constexpr std::size_t kMaxTree = 512;

// The whole of a file of /proc, path relative to the folder open as folder.
bool readAll(int folder, const char* path, std::string& text)
{
    text.clear();
    const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(fd);
            return got == 0;
        }
        text.append(buffer, std::size_t(got));
    }
}

// The start of a short file of /proc, what fits in text, ended by a NUL; false when
// nothing was read.
template <std::size_t N>
bool readStart(int folder, const char* path, char (&text)[N])
{
    const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = ::read(fd, text, N - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    return true;
}

// A process's or thread's line in /proc: its state and CPU time in ticks.
struct Stat {
    char state = 0;
    quint64 cpuTicks = 0;
};

std::optional<Stat> readStat(int folder, const char* path)
{
    char text[1024];
    if (!readStart(folder, path, text))
        return std::nullopt;
    // The name in parentheses may hold anything, parentheses too: the fields follow the last.
    const char* fields = std::strrchr(text, ')');
    Stat stat;
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (!fields
        || std::sscanf(fields + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &stat.state, &user, &system)
               != 3)
        return std::nullopt;
    stat.cpuTicks = user + system;
    return stat;
}

std::optional<ThreadTimes> readTimes(int folder, const char* path)
{
    char text[128];
    if (!readStart(folder, path, text))
        return std::nullopt;
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    if (std::sscanf(text, "%llu %llu", &ran, &waited) != 2)
        return std::nullopt;
    return ThreadTimes{0, ran, waited};
}

bool isStopped(char state)
{
    return state == 'T' || state == 't';
}

bool isNumber(const char* name)
{
    if (*name == '\0')
        return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// Walks the tree from tree's first process: for each process, process(index) first (false:
// its threads are not visited), then thread(tasks, name) for each of its threads, the
// task folder open as tasks, whose children join the tree.
template <class Process, class Thread>
void walk(std::vector<qint64>& tree, Process&& process, Thread&& thread)
{
    std::string children;
    char path[320];  // a thread's folder name and a file in it
    for (std::size_t at = 0; at < tree.size(); ++at) {
        if (!process(at))
            continue;
        std::snprintf(path, sizeof path, "/proc/%lld/task", static_cast<long long>(tree[at]));
        const int tasks = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (tasks < 0)
            continue;
        DIR* folder = ::fdopendir(tasks);
        if (!folder) {
            ::close(tasks);
            continue;
        }
        while (const dirent* entry = ::readdir(folder)) {
            if (!isNumber(entry->d_name))
                continue;
            thread(tasks, entry->d_name);
            std::snprintf(path, sizeof path, "%s/children", entry->d_name);
            if (!readAll(tasks, path, children))
                continue;
            for (const char* at = children.c_str(); *at != '\0';) {
                char* end = nullptr;
                const long long child = std::strtoll(at, &end, 10);
                if (end == at)
                    break;
                at = end;
                if (child > 0 && tree.size() < kMaxTree && std::find(tree.begin(), tree.end(), child) == tree.end())
                    tree.push_back(child);
            }
        }
        ::closedir(folder);
    }
}

}  // namespace

std::vector<qint64> processTree(qint64 pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld", static_cast<long long>(pid));
    if (pid <= 0 || ::access(path, F_OK) != 0)
        return {};
    std::vector<qint64> tree{pid};
    walk(
        tree, [](std::size_t) { return true; }, [](int, const char*) {});
    return tree;
}

HostWork hostWork(qint64 pid)
{
    HostWork work;
    if (pid <= 0)
        return work;
    std::vector<qint64> tree{pid};
    char path[320];       // a thread's folder name and a file in it
    bool looked = false;  // the threads of the process walked now are looked at
    walk(
        tree,
        [&](std::size_t at) {
            std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(tree[at]));
            const std::optional<Stat> stat = readStat(AT_FDCWD, path);
            if (at == 0) {
                if (!stat)
                    return false;
                work.running = true;
                work.stopped = isStopped(stat->state);
            }
            if (stat) {
                work.cpuTicks += stat->cpuTicks;
                work.someStopped = work.someStopped || isStopped(stat->state);
            }
            // A stopped process's children are still followed; its threads do nothing.
            looked = stat && !isStopped(stat->state);
            return true;
        },
        [&](int tasks, const char* thread) {
            std::snprintf(path, sizeof path, "%s/schedstat", thread);
            if (std::optional<ThreadTimes> times = readTimes(tasks, path)) {
                times->thread = std::strtoll(thread, nullptr, 10);
                work.threads.push_back(*times);
            }
            if (!looked || work.waitsOnDisk)
                return;
            std::snprintf(path, sizeof path, "%s/stat", thread);
            const std::optional<Stat> stat = readStat(tasks, path);
            work.waitsOnDisk = stat && stat->state == 'D';
        });
    std::sort(work.threads.begin(), work.threads.end(),
              [](const ThreadTimes& a, const ThreadTimes& b) { return a.thread < b.thread; });
    return work;
}

HostJudge::Verdict HostJudge::judge(const Bounds& bounds, qint64 silenceMs, qint64 nowMs,
                                    const std::function<HostWork()>& readWork)
{
    if (silenceMs <= bounds.allowance.count()) {
        m_ticks.reset();
        return Verdict::Kept;
    }
    const HostWork work = readWork();
    // One whose work cannot be read is judged by its silence alone.
    if (!work.running)
        return Verdict::Stalled;
    if (work.stopped)
        return Verdict::Stopped;
    if (silenceMs > bounds.limit.count())
        return Verdict::TooLong;
    if (!m_ticks || *m_ticks != work.cpuTicks || work.waitsOnDisk) {
        m_ticks = work.cpuTicks;
        m_progressAtMs = nowMs;
        return Verdict::Kept;
    }
    return nowMs - m_progressAtMs >= bounds.stall.count() ? Verdict::Stalled : Verdict::Kept;
}

void ShareJudge::note(qint64 nowMs, const HostWork& work)
{
    m_last = work;
    m_atMs = nowMs;
}

bool ShareJudge::heldBack(qint64 nowMs, const HostWork& work)
{
    const std::optional<HostWork> last = std::exchange(m_last, work);
    const qint64 lastMs = std::exchange(m_atMs, nowMs);
    if (!work.running || !last || nowMs <= lastMs)
        return false;
    if (work.someStopped)
        return true;
    // The threads of both looks: one that ended took its times along, a new one brings
    // times from before the last look.
    quint64 ran = 0;
    quint64 waited = 0;
    auto before = last->threads.cbegin();
    for (const ThreadTimes& now : work.threads) {
        while (before != last->threads.cend() && before->thread < now.thread)
            ++before;
        if (before == last->threads.cend() || before->thread != now.thread)
            continue;
        ran += now.ranNs - std::min(now.ranNs, before->ranNs);
        waited += now.waitedNs - std::min(now.waitedNs, before->waitedNs);
    }
    const double elapsedNs = double(nowMs - lastMs) * 1e6;
    const bool starved = double(ran) < kShare * elapsedNs;
    const bool waiting = waited > 0 && double(waited) > kWaitPerRun * double(ran);
    return starved && waiting;
}

}  // namespace platform
