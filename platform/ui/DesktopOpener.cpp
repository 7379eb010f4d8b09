/*
 * Asks the desktop's module whether a scheme has a program and starts it on an address. Both
 * questions go through desktopHandlers(), which loads the module at the first call and keeps the
 * outcome, success or failure, in two file-wide variables. A missing module therefore turns both
 * answers into false.
 */
#include "platform/ui/DesktopOpener.h"

#include "BuildPaths.h"

#include "platform/foundation/Module.h"
#include "platform/ui/DesktopHandlers.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>

namespace platform {

namespace {

const DesktopHandlers* g_handlers = nullptr;
// Kept apart from the pointer so that a failed load is remembered too: the module is not looked
// for again and the warning is not repeated.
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
    // An entry point that was found but returned null leaves no reason from the loader, so one is
    // supplied here.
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
            qWarning(
                "%s; no address is handed to the desktop's programs (a hotline's number, a web address is "
                "shown instead)",
                qPrintable(error));
    }
    return g_handlers;
}

const DesktopHandlers* exchangeDesktopHandlersForTesting(const DesktopHandlers* handlers)
{
    // Loading first sets g_loaded; otherwise the next question would load the module and overwrite
    // the replacement.
    const DesktopHandlers* before = desktopHandlers();
    g_handlers = handlers;
    return before;
}

bool desktopCanOpen(const QString& scheme)
{
    const DesktopHandlers* handlers = desktopHandlers();
    // Lower-cased first, so "TEL" asks for "tel".
    return handlers && !scheme.isEmpty() && handlers->hasProgramFor(scheme.toLower().toUtf8().constData());
}

bool openOnDesktop(const QUrl& url)
{
    const DesktopHandlers* handlers = desktopHandlers();
    if (!handlers || !url.isValid() || url.scheme().isEmpty())
        return false;
    std::string error;
    if (handlers->open(url.toEncoded().constData(), error))
        return true;
    // No program at all is the caller's to tell; a program that would not start is logged.
    if (!error.empty())
        qWarning("desktop: %s", error.c_str());
    return false;
}

}  // namespace platform
