#pragma once
// Loading of the platform's modules: parts built as libraries of their own because
// their libraries would slow every start, each loaded by its first user (see Builds in
// docs/ARCHITECTURE.md): the media back end (libcinema-media.so, the first asset, item
// or player, or the first look for the desktop's camera), the code scanner
// (libcinema-scanner.so, the first decode), the crypto (libcinema-crypto.so, the first
// cipher, as a rule on the start's worker before the application object exists), the
// keyring (libcinema-keyring.so, the keychain's first use where a session bus exists)
// and the desktop's handlers (libcinema-desktop.so, the first address handed to the
// desktop: a telephone's or the system browser's).
// Each exports one entry function, which its user resolves here and calls once.
// Modules are loaded with the ordinary symbol lookup (so a library preloaded into the
// process sees their calls too) and, once loaded, stay until the process ends: what
// they made (threads, plug-ins, objects) lives on. A module that cannot be loaded is
// said once, in one line, and its feature fails as its user documents, never with a
// crash.
//
// The browser engine is no module: it runs in the web host, a program of its own
// (cinema-webhost), whose file is found by the same candidates (moduleCandidates).
//
// Any thread: a user loads its module once, under its own guard (a once-flag where
// more than one thread may ask first).

#include <QFunctionPointer>
#include <QString>
#include <QStringList>

namespace platform {

// Where a module may be, in order: the file named by the environment variable, the
// file next to the program (found from any thread, whether the application object
// exists or not), the file where the build put it (empty: none).
[[nodiscard]] QStringList moduleCandidates(const char* environmentVariable, const QString& fileName,
                                           const QString& builtPath);

// The entry point of the first candidate that exists, loads and exports entry. When
// none does it answers null and says why in one line (what was looked for, where, and
// what failed at each place): into error when given, else as a warning.
[[nodiscard]] QFunctionPointer loadModuleEntry(const char* what, const QStringList& candidates, const char* entry,
                                               QString* error = nullptr);

}  // namespace platform
