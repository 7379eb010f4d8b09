#pragma once
// The one road by which an address leaves the application for a program of the desktop
// (the telephone's tel addresses, the system browser's web addresses): the program the
// desktop's own library names for the address's scheme is asked about and started, both
// in the desktop module (DesktopHandlers.h), loaded at the first call, so the question
// and the start always agree; no generic opener, xdg-open or browser found on PATH is
// tried behind it. Free functions over the module; main thread.

#include <QtContainerFwd>

class QString;
class QUrl;

namespace platform {

class DesktopHandlers;

// Whether the desktop names a program it can start for addresses of scheme ("tel",
// "https"), asked afresh at each call, as one may be installed meanwhile: the default
// its mime associations (mimeapps.list) name, an association added there, or an
// installed application that says it opens them (the applications' mimeinfo.cache) and
// is not removed there; its entry must not be hidden and must name a program the desktop
// can start. No when the module cannot be loaded.
[[nodiscard]] bool desktopCanOpen(const QString& scheme);
// Starts that program on url. False when there is none, the module cannot be loaded or
// the program could not be started (the last logged with why); the program's own
// success is not waited for.
[[nodiscard]] bool openOnDesktop(const QUrl& url);

// The desktop module's handlers, loaded at the first call; null when the module cannot
// be loaded, which the log says once.
[[nodiscard]] const DesktopHandlers* desktopHandlers();
// The handlers of the first of paths that holds the module; null when none does (error
// then says where it was looked for and why).
[[nodiscard]] const DesktopHandlers* loadDesktopHandlers(const QStringList& paths, QString* error = nullptr);
// For tests: every later call uses handlers instead (null: as if the module could not be
// loaded); returns the ones it replaces.
const DesktopHandlers* exchangeDesktopHandlersForTesting(const DesktopHandlers* handlers);

}  // namespace platform
