#pragma once
// What the telephone needs of the desktop: whether it has a program it can start for a
// kind of address. The answer comes from the desktop's own library (GIO) in the desktop
// module (DesktopHandlerModule.cpp, built as the cinema-desktop module), loaded by the
// first question, so that programs which never dial never load GIO and the libraries it
// brings. Everything here is inline or pure: the module uses nothing of the platform
// library and links no Qt. The platform's side is in PhoneDialer.h. Main thread.

namespace platform {

class DesktopHandlers {
public:
    virtual ~DesktopHandlers() = default;
    // Whether the desktop names a program for addresses of scheme ("tel") that it can
    // start, read afresh at each call, as one may be installed meanwhile.
    [[nodiscard]] virtual bool hasProgramFor(const char* scheme) const = 0;
};

}  // namespace platform

// The module's one entry point.
extern "C" {
using CinemaDesktopHandlersEntry = const platform::DesktopHandlers* (*)();
}
