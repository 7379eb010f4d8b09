#pragma once
// How a started program reports its peak memory to the start benchmark: the peak
// resident size of its own image (VmHWM), written beside its PNG as "<png>.peak" in
// kilobytes. The parent's wait4() figure cannot serve: a spawned child's maximum
// includes the memory of the parent it was forked from.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace benchstart {

inline bool writePeak(const char* png)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    long kilobytes = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kilobytes = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    if (kilobytes < 0)
        return false;
    std::FILE* out = std::fopen((std::string(png) + ".peak").c_str(), "w");
    if (!out)
        return false;
    const bool written = std::fprintf(out, "%ld\n", kilobytes) > 0;
    return std::fclose(out) == 0 && written;
}

}  // namespace benchstart
