#pragma once
// Loading of the platform's modules: parts built as libraries of their own (the media
// back end, the code scanner, the browser engine) because their libraries would slow
// every start, and loaded by their first user. A module, once loaded, stays until the process ends.
// Any thread (callers load each module once).

#include <QFunctionPointer>
#include <QString>
#include <QStringList>

namespace platform {

// Where a module may be, in order: the file named by the environment variable, the
// file next to the program (also before the application object exists), the file
// where the build put it (empty: none).
[[nodiscard]] QStringList moduleCandidates(const char* environmentVariable, const QString& fileName,
                                           const QString& builtPath);

// The entry point of the first candidate that exists, loads and exports entry. When
// none does it answers null and says why in one line (what was looked for, where, and
// what failed at each place): into error when given, else as a warning.
[[nodiscard]] QFunctionPointer loadModuleEntry(const char* what, const QStringList& candidates, const char* entry,
                                               QString* error = nullptr);

}  // namespace platform
