// A phone-like link in front of loopback servers, for trying the client over it.
//
//   link-shaper --to PORT [--to PORT ...] [--delay-ms 50] [--kbit 4000]
//
// Forwards a free loopback port to each upstream port through one shared link (the
// delay each way, the bandwidth each direction), prints one JSON line naming the ports
// ({"ports":{"UPSTREAM":PORT,...}}), and runs until it is killed or its standard input
// closes; it then prints the bytes each direction carried on the wire.

#include "LinkShaper.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int)
{
    g_stop = true;
}

}  // namespace

int main(int argc, char** argv)
{
    linkshaper::Link link;
    std::vector<int> upstreams;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--to" && value)
            upstreams.push_back(std::atoi(value));
        else if (arg == "--delay-ms" && value)
            link.delayMs = std::atoi(value);
        else if (arg == "--kbit" && value)
            link.bitsPerSecond = std::atof(value) * 1000.0;
        else {
            std::fprintf(stderr, "usage: link-shaper --to PORT [--to PORT ...] [--delay-ms 50] [--kbit 4000]\n");
            return arg == "--help" ? 0 : 2;
        }
        ++i;
    }
    if (upstreams.empty() || link.delayMs < 0 || link.bitsPerSecond <= 0) {
        std::fprintf(stderr, "usage: link-shaper --to PORT [--to PORT ...] [--delay-ms 50] [--kbit 4000]\n");
        return 2;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    linkshaper::LinkShaper shaper(link);
    std::string line = "{\"ports\":{";
    for (size_t i = 0; i < upstreams.size(); ++i) {
        const int port = shaper.forward(upstreams[i]);
        if (port == 0) {
            std::fprintf(stderr, "link-shaper: could not listen for port %d\n", upstreams[i]);
            return 1;
        }
        line += (i ? ",\"" : "\"") + std::to_string(upstreams[i]) + "\":" + std::to_string(port);
    }
    std::printf("%s}}\n", line.c_str());
    std::fflush(stdout);

    while (!g_stop) {
        pollfd entry{STDIN_FILENO, POLLIN, 0};
        if (::poll(&entry, 1, 100) > 0) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    const linkshaper::LinkShaper::Counters counters = shaper.counters();
    shaper.stop();
    std::printf("{\"up\":%lld,\"down\":%lld,\"connections\":%d}\n", (long long)counters.up, (long long)counters.down,
                counters.connections);
    return 0;
}
