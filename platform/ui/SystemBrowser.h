#pragma once
// The system browser: opens a web address outside the application. Every address
// asked for is kept in order (the record tests read). Only http and https addresses
// are opened; others are refused and not recorded. With a display the address goes
// to the desktop's browser; offscreen (tests, the screens tool, the headless demo)
// nothing leaves the process. A service of the container; main thread.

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
    // False, recording nothing, for an address canOpenURL refuses.
    bool openURL(const QUrl& url);

    [[nodiscard]] const QList<QUrl>& openedURLs() const { return m_opened; }
    void clearRecord() { m_opened.clear(); }

private:
    QList<QUrl> m_opened;
};

}  // namespace platform
