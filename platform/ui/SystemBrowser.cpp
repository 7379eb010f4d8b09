/*
 * Passes a web address to the desktop's opener and records it only after the opener reports
 * success, so a refused or failed address leaves no trace.
 */
#include "platform/ui/SystemBrowser.h"

#include "platform/foundation/Services.h"
#include "platform/ui/DesktopOpener.h"

namespace platform {

SystemBrowser::SystemBrowser() = default;
SystemBrowser::~SystemBrowser() = default;

SystemBrowser& SystemBrowser::shared()
{
    return Services::get<SystemBrowser>();
}

bool SystemBrowser::canOpenURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool SystemBrowser::openURL(const QUrl& url)
{
    // The check comes first, so a refused address never reaches the desktop.
    if (!canOpenURL(url) || !openOnDesktop(url))
        return false;
    m_opened.append(url);
    return true;
}

}  // namespace platform
