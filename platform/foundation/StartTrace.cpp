#include "platform/foundation/StartTrace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::StartTrace {

namespace {

struct Mark {
    const char* step;
    long long ns;
    // The main thread's on-CPU and queued time at the mark (see schedulerJson()).
    unsigned long long cpuNs;
    unsigned long long queuedNs;
    bool mainThread;
    bool ready;  // through std::atomic_ref, so the array needs no constructor that could run after the first mark
};

constexpr int kCapacity = 256;

// Plain globals, set before any other code of the program runs (below): the trace is
// the process's, made before anything of a launch exists.
bool g_on = false;
int g_schedstat = -1;  // the main thread's scheduler counts, opened by it
Mark g_marks[kCapacity];
std::atomic<int> g_count{0};

long long now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Before the program's other static constructors: the first mark says where the loader
// and the libraries' own constructors ended.
__attribute__((constructor(101))) void startTracing()
{
    const char* value = std::getenv("KP_START_TRACE");
    g_on = value && std::strcmp(value, "1") == 0;
    if (g_on)
        g_schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    mark("constructors");
}

}  // namespace

bool isOn()
{
    return g_on;
}

void mark(const char* step)
{
    if (!g_on)
        return;
    const int slot = g_count.fetch_add(1, std::memory_order_relaxed);
    if (slot >= kCapacity)
        return;
    Mark& m = g_marks[slot];
    m.step = step;
    m.ns = now();
    m.mainThread = syscall(SYS_gettid) == getpid();
    m.cpuNs = m.queuedNs = 0;
    char text[96];
    const ssize_t size = m.mainThread && g_schedstat >= 0 ? pread(g_schedstat, text, sizeof text - 1, 0) : -1;
    if (size > 0) {
        text[size] = 0;
        unsigned long long onCpu = 0;
        std::sscanf(text, "%llu %llu", &onCpu, &m.queuedNs);
        // The scheduler's own count of the running thread lags; this clock does not.
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        m.cpuNs = (unsigned long long)cpu.tv_sec * 1000000000ULL + cpu.tv_nsec;
    }
    std::atomic_ref<bool>(m.ready).store(true, std::memory_order_release);
}

QByteArray json()
{
    QByteArray out("[");
    const int count = std::min(g_count.load(std::memory_order_relaxed), kCapacity);
    for (int i = 0; i < count; ++i) {
        Mark& m = g_marks[i];
        // One still being written by another thread is left out.
        if (!std::atomic_ref<bool>(m.ready).load(std::memory_order_acquire))
            continue;
        if (out.size() > 1)
            out += ',';
        out += "{\"step\":\"";
        out += m.step;
        out += "\",\"ns\":";
        out += QByteArray::number(m.ns);
        if (m.mainThread)
            out += ",\"cpuNs\":" + QByteArray::number(m.cpuNs) + ",\"queuedNs\":" + QByteArray::number(m.queuedNs);
        out += m.mainThread ? ",\"main\":true}" : ",\"main\":false}";
    }
    out += ']';
    return out;
}

QByteArray schedulerJson()
{
    // "on-CPU ns, runqueue ns, timeslices", read without Qt's file machinery.
    FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return {};
    unsigned long long queued = 0;
    unsigned long long onCpu = 0;
    const bool read = std::fscanf(file, "%llu %llu", &onCpu, &queued) == 2;
    std::fclose(file);
    timespec cpu{};
    if (!read || clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) != 0)
        return {};
    return "{\"cpuNs\":" + QByteArray::number((qint64)cpu.tv_sec * 1000000000LL + cpu.tv_nsec)
        + ",\"queuedNs\":" + QByteArray::number(queued) + '}';
}

}  // namespace platform::StartTrace
