#pragma once
// The keychain: small secrets kept for the application across launches. Generic
// password items are found by service and account, key items by application tag.
//
// Everything lives in one file sealed with AES-256-GCM under Paths::keychainFolder()
// (mode 0700); the sealing key is a separate file beside it. Both files are mode 0600
// and every change rewrites the store atomically. The file is the only state, so the
// store follows Paths::root() and survives a relaunch. Safe from any thread.
//
// A store that exists but cannot be opened (damaged, truncated, changed by anyone
// else, its key gone or wrong) reads as empty and is never overwritten: the first
// write after it was found sets the pair aside under new names (setAsideStores() lists
// them, and a warning names them), then starts a fresh store; no later write touches
// the set-aside files. A store that cannot be read at the moment (no rights, a folder
// in its place) reads as empty and refuses writes.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class Keychain final {
public:
    // The text of a password item; a null QString when there is none.
    [[nodiscard]] static QString password(const QString& service, const QString& account);
    // Adds the item or replaces its value; false when the store could not be written.
    static bool setPassword(const QString& password, const QString& service, const QString& account);
    // Removes the item; false when there was none or the store could not be written.
    static bool deletePassword(const QString& service, const QString& account);

    // The same items as raw bytes.
    [[nodiscard]] static std::optional<QByteArray> passwordData(const QString& service, const QString& account);
    static bool setPasswordData(const QByteArray& data, const QString& service, const QString& account);

    enum class AddStatus { Added, Duplicate, Failed };
    struct AddResult {
        AddStatus status = AddStatus::Failed;
        QByteArray persistentRef;  // set when Added: finds the item again by keyForPersistentRef()
    };
    // Adds a key item. An item with the same tag is left alone and answers Duplicate.
    static AddResult addKey(const QByteArray& tag, const QByteArray& keyData);
    [[nodiscard]] static std::optional<QByteArray> keyForTag(const QByteArray& tag);
    [[nodiscard]] static std::optional<QByteArray> keyForPersistentRef(const QByteArray& persistentRef);
    // Replaces the bytes of the key item with that tag; false when there is none.
    static bool updateKey(const QByteArray& tag, const QByteArray& keyData);
    static bool deleteKey(const QByteArray& tag);

    // Stores set aside as damaged, by name; the key set aside with a store carries the
    // same suffix after "keychain.key".
    [[nodiscard]] static QStringList setAsideStores();

    // Where the sealed store and its key are kept.
    [[nodiscard]] static QString storePath();
    [[nodiscard]] static QString keyPath();
};

}  // namespace platform
