#pragma once
// The telephone: hands "tel:" addresses to the desktop (QDesktopServices), which passes
// them to the program its mime associations name for them (a softphone, a paired
// phone). Where the desktop has none, the device cannot dial and nothing is handed
// over, so the caller can show the number instead. Only tel addresses with a number
// are accepted; those handed over are recorded (tests read the record). A service of
// the container; main thread.

#include <QList>
#include <QUrl>

namespace platform {

class DesktopHandlers;

class PhoneDialer final {
public:
    PhoneDialer();
    ~PhoneDialer();

    static PhoneDialer& shared();

    // Whether the desktop has a program for tel addresses, asked of the desktop's own
    // library (GIO's default handler of the tel scheme, in the desktop module that the
    // first call loads, DesktopHandlers.h) at each call, as one may be installed
    // meanwhile: the default its mime associations (mimeapps.list) name, an association
    // added there, or an installed application that says it opens them (the
    // applications' mimeinfo.cache) and is not removed there; its entry must not be
    // hidden and must name a program the desktop can start. No when the module cannot
    // be loaded.
    [[nodiscard]] static bool canDial();

    // False, handing nothing over, when the device cannot dial, the address is not a
    // tel address with a number, or the desktop refuses it.
    bool openURL(const QUrl& url);

    [[nodiscard]] const QList<QUrl>& dialledURLs() const { return m_dialled; }

private:
    QList<QUrl> m_dialled;
};

// The desktop module's handlers (DesktopHandlers.h), loaded at the first call; null when
// the module cannot be loaded, which the log says once.
[[nodiscard]] const DesktopHandlers* desktopHandlers();
// The handlers of the first of paths that holds the module; null when none does (error
// then says where it was looked for and why).
[[nodiscard]] const DesktopHandlers* loadDesktopHandlers(const QStringList& paths, QString* error = nullptr);
// For tests: every later call uses handlers instead (null: as if the module could not be
// loaded); returns the ones it replaces.
const DesktopHandlers* exchangeDesktopHandlersForTesting(const DesktopHandlers* handlers);

}  // namespace platform
