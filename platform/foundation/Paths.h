#pragma once
// The application's folders. Everything lives under one root: the platform's
// application data folder, or KP_HOME when set (tests point it at a temporary folder).

#include <QString>

namespace platform {

class Paths final {
public:
    [[nodiscard]] static QString root();
    // Tests set a root of their own; an empty text goes back to the default.
    static void setRoot(const QString& root);

    [[nodiscard]] static QString cachesFolder();     // root/Library/Caches
    [[nodiscard]] static QString documentsFolder();  // root/Documents
    [[nodiscard]] static QString preferencesFolder();  // root/Library/Preferences
    [[nodiscard]] static QString keychainFolder();   // root/Library/Keychains, mode 0700
    [[nodiscard]] static QString temporaryFolder();  // root/tmp

    // Makes the folder and its parents; true when it exists afterwards.
    static bool ensureFolder(const QString& path);
    // Whether name is one plain path segment: not empty, not "." or "..", no
    // separator and no control character.
    [[nodiscard]] static bool isPlainFileName(const QString& name);
};

}  // namespace platform
