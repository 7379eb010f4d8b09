#include "platform/foundation/Module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CINEMA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CINEMA_SANITIZED 1
#endif
#endif

namespace platform {

QStringList moduleCandidates(const char* environmentVariable, const QString& fileName, const QString& builtPath)
{
    QStringList out;
    const QString named = qEnvironmentVariable(environmentVariable);
    if (!named.isEmpty())
        out << named;
    // Before the application object exists (a module loaded by one of the start's
    // workers) the program's folder comes from the system.
    QString folder;
    if (QCoreApplication::instance()) {
        folder = QCoreApplication::applicationDirPath();
    } else {
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        if (!program.isEmpty())
            folder = QFileInfo(program).absolutePath();
    }
    if (!folder.isEmpty())
        out << folder + QLatin1Char('/') + fileName;
    if (!builtPath.isEmpty())
        out << builtPath;
    return out;
}

QFunctionPointer loadModuleEntry(const char* what, const QStringList& candidates, const char* entry,
                                 ModuleBinding binding)
{
    QLibrary::LoadHints hints = QLibrary::PreventUnloadHint;
#ifdef CINEMA_SANITIZED
    // The sanitizers' runtimes refuse libraries bound this way.
    (void)binding;
#else
    if (binding == ModuleBinding::OwnSymbolsFirst)
        hints |= QLibrary::DeepBindHint;
#endif
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded (the QLibrary going does not unload it): what the module made
        // (threads, plug-ins, objects) lives on.
        QLibrary library(path);
        library.setLoadHints(hints);
        if (QFunctionPointer function = library.resolve(entry))
            return function;
        qWarning("%s: %s: %s", what, qPrintable(path), qPrintable(library.errorString()));
    }
    qWarning("%s: no module could be loaded", what);
    return nullptr;
}

}  // namespace platform
