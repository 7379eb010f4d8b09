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

// The entry point of the first candidate that exists, loads and exports entry; null,
// with a warning naming what, when none does. A module loaded with its own symbols
// first binds each of its libraries' symbols inside them rather than searching every
// library the program has loaded (OpenSSL's thousands of bindings cost milliseconds
// that way); it must not rely on a symbol the program replaces.
enum class ModuleBinding { Global, OwnSymbolsFirst };
[[nodiscard]] QFunctionPointer loadModuleEntry(const char* what, const QStringList& candidates, const char* entry,
                                               ModuleBinding binding = ModuleBinding::Global);

}  // namespace platform
