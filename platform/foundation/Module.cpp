#include "platform/foundation/Module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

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
