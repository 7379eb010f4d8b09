#pragma once
// What the platform needs of the desktop for addresses it hands over (tel, http, https):
// whether it has a program it can start for a kind of address, and starting that very
// program on one. Both come from the desktop's own library (GIO) in the desktop module
// (DesktopHandlerModule.cpp, built as the cinema-desktop module), loaded by the first
// question, so that programs which never hand an address over never load GIO and the
// libraries it brings. Everything here is inline or pure: the module uses nothing of the
// platform library and links no Qt. The platform's side is in DesktopOpener.h. Main thread.

#include <string>

namespace platform {

class DesktopHandlers {
public:
    virtual ~DesktopHandlers() = default;
    // Whether the desktop names a program for addresses of scheme ("tel") that it can
    // start, read afresh at each call, as one may be installed meanwhile.
    [[nodiscard]] virtual bool hasProgramFor(const char* scheme) const = 0;
    // Starts the program hasProgramFor names for the scheme of address (UTF-8, encoded)
    // on it, as the desktop starts it. False when there is none (error left empty) or it
    // could not be started (error says why, UTF-8). The program's own success is not
    // waited for.
    virtual bool open(const char* address, std::string& error) const = 0;
};

}  // namespace platform

// The module's one entry point.
extern "C" {
using CinemaDesktopHandlersEntry = const platform::DesktopHandlers* (*)();
}
