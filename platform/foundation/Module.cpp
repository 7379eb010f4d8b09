#include "platform/foundation/Module.h"

#include <QFileInfo>
#include <QLibrary>

namespace platform {

namespace {

// The program's folder, from the system, once. Never asked of the application object: a
// module's first user may be a worker of the start that runs while that object is still
// being made, or after it is gone, and what the object caches then outlives it.
QString programFolder()
{
    static const QString folder = [] {
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        return program.isEmpty() ? QString() : QFileInfo(program).absolutePath();
    }();
    return folder;
}

}  // namespace

QStringList moduleCandidates(const char* environmentVariable, const QString& fileName, const QString& builtPath)
{
    QStringList out;
    const QString named = qEnvironmentVariable(environmentVariable);
    if (!named.isEmpty())
        out << named;
    if (const QString folder = programFolder(); !folder.isEmpty())
        out << folder + QLatin1Char('/') + fileName;
    if (!builtPath.isEmpty())
        out << builtPath;
    return out;
}

QFunctionPointer loadModuleEntry(const char* what, const QStringList& candidates, const char* entry, QString* error)
{
    QStringList failures;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) {
            failures << path + QStringLiteral(": no such file");
            continue;
        }
        // Never unloaded (the QLibrary going does not unload it): what the module made
        // (threads, plug-ins, objects) lives on.
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (QFunctionPointer function = library.resolve(entry))
            return function;
        failures << path + QStringLiteral(": ") + library.errorString();
    }
    const QString reason = QStringLiteral("%1: the module could not be loaded (%2)")
                               .arg(QString::fromLatin1(what),
                                    failures.isEmpty() ? QStringLiteral("no place to look") : failures.join(QStringLiteral("; ")));
    if (error)
        *error = reason;
    else
        qWarning("%s", qPrintable(reason));
    return nullptr;
}

}  // namespace platform
