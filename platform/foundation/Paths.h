#pragma once
// The application's folders. Everything lives under one root: the platform's
// application data folder, or KP_HOME when set (tests point it at a temporary folder).
//
// What the client keeps there is private: the root is made owner-only (0700) whenever a
// folder under it is asked for, every folder made here is 0700, and the files the
// foundation writes are 0600. Safe from any thread.

#include <QString>

class QFile;
class QFileDevice;

namespace platform {

// How openStored() found a file stored earlier.
enum class StoredFile { Missing, Unreadable, Open };

class Paths final {
public:
    [[nodiscard]] static QString root();
    // Tests set a root of their own; an empty text goes back to the default.
    static void setRoot(const QString& root);

    [[nodiscard]] static QString cachesFolder();     // root/Library/Caches
    [[nodiscard]] static QString documentsFolder();  // root/Documents
    [[nodiscard]] static QString preferencesFolder();  // root/Library/Preferences
    [[nodiscard]] static QString keychainFolder();   // root/Library/Keychains
    [[nodiscard]] static QString temporaryFolder();  // root/tmp

    // Makes the folder and its missing parents, each owner-only; true when it exists
    // afterwards. Folders that already exist keep their modes.
    static bool ensureFolder(const QString& path);
    // Narrows an open file to owner-only; call it before the first byte is written.
    static bool makePrivate(QFileDevice& file);
    // Makes an existing folder owner-only (0700), as the folders holding secrets and
    // the response cache are kept. One its owner could not read or search before is said
    // in the log as it opens again.
    static bool makeFolderPrivate(const QString& path);
    // Whether name is one plain path segment: not empty, not "." or "..", no
    // separator and no control character.
    [[nodiscard]] static bool isPlainFileName(const QString& name);
    // Opens a file stored earlier (named, not yet open) for reading. A missing file is
    // no event. One that is there but cannot be opened (its mode, its owner), or that a
    // folder on its way which may not be searched hides, is said in the log and left
    // where it is: it may be whole and read by a later start, so the caller must not
    // replace it either.
    static StoredFile openStored(QFile& file);
    // Whether a folder stored earlier can be listed (a missing one can: it holds nothing).
    // One that is there but cannot be read is said in the log and left as it is: what it
    // holds may be whole, so the caller must not take it for empty.
    static bool canListStored(const QString& folder);
    // Moves a damaged file aside, beside it, under a name no earlier set-aside file has
    // ("<name>.damaged-<UTC time>", then "-2", "-3" ...), and says in the log which file
    // went where and why (why: a short phrase, "not a keyed archive"). Answers the new
    // path, or an empty text when the file could not be moved (said in the log too).
    static QString setAside(const QString& path, const QString& why);
};

}  // namespace platform
