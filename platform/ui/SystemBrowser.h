#pragma once
// The system browser: opens a web address outside the application, in the program the
// desktop names for its scheme, asked and started through the desktop's own library
// (DesktopOpener.h). Only http and https addresses are opened; others are refused. Every
// address handed over is kept in order (the record tests read). A service of the
// container; main thread.

#include <QList>
#include <QUrl>

namespace platform {

class SystemBrowser final {
public:
    SystemBrowser();
    ~SystemBrowser();

    // The process's browser (a service of the container).
    static SystemBrowser& shared();

    // Whether the address may be opened (http or https with a host).
    [[nodiscard]] static bool canOpenURL(const QUrl& url);
    // False, recording nothing, for an address canOpenURL refuses, and where the desktop
    // has no program for it or that program could not be started: the caller tells the
    // person.
    bool openURL(const QUrl& url);

    [[nodiscard]] const QList<QUrl>& openedURLs() const { return m_opened; }
    void clearRecord() { m_opened.clear(); }

private:
    QList<QUrl> m_opened;
};

}  // namespace platform
