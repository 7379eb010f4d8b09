#include "platform/ui/PhoneDialer.h"

#include "BuildPaths.h"

#include "platform/foundation/Module.h"
#include "platform/foundation/Services.h"
#include "platform/ui/DesktopHandlers.h"

#include <QDesktopServices>

namespace platform {

namespace {

const DesktopHandlers* g_handlers = nullptr;
bool g_loaded = false;

QString builtModule()
{
    return QStringLiteral(CINEMA_DESKTOP_MODULE);
}

}  // namespace

const DesktopHandlers* loadDesktopHandlers(const QStringList& paths, QString* error)
{
    QString reason;
    auto entry = reinterpret_cast<CinemaDesktopHandlersEntry>(
        loadModuleEntry("desktop", paths, "cinemaDesktopHandlers", &reason));
    const DesktopHandlers* loaded = entry ? entry() : nullptr;
    if (!loaded && reason.isEmpty())
        reason = QStringLiteral("desktop: the module gave no handlers");
    if (error)
        *error = reason;
    return loaded;
}

const DesktopHandlers* desktopHandlers()
{
    if (!g_loaded) {
        g_loaded = true;
        QString error;
        g_handlers = loadDesktopHandlers(
            moduleCandidates("CINEMA_DESKTOP_MODULE", QStringLiteral("libcinema-desktop.so"), builtModule()), &error);
        if (!g_handlers)
            qWarning("%s; no program is asked to dial, a hotline's number is shown instead", qPrintable(error));
    }
    return g_handlers;
}

const DesktopHandlers* exchangeDesktopHandlersForTesting(const DesktopHandlers* handlers)
{
    const DesktopHandlers* before = desktopHandlers();
    g_handlers = handlers;
    return before;
}

PhoneDialer::PhoneDialer() = default;
PhoneDialer::~PhoneDialer() = default;

PhoneDialer& PhoneDialer::shared()
{
    return Services::get<PhoneDialer>();
}

bool PhoneDialer::canDial()
{
    const DesktopHandlers* handlers = desktopHandlers();
    return handlers && handlers->hasProgramFor("tel");
}

bool PhoneDialer::openURL(const QUrl& url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("tel"), Qt::CaseInsensitive) != 0)
        return false;
    // "tel://N" keeps the number in the host part, "tel:N" in the path.
    const QString number = url.host().isEmpty() ? url.path() : url.host() + url.path();
    if (number.trimmed().isEmpty() || !canDial() || !QDesktopServices::openUrl(url))
        return false;
    m_dialled.append(url);
    return true;
}

}  // namespace platform
