#pragma once
// The keychain: small secrets kept for the application across launches. Generic
// password items are found by service and account, key items by application tag.
//
// Everything lives in one file sealed with AES-256-GCM under Paths::keychainFolder()
// (mode 0700); the sealing key is a separate file beside it. Both files are mode 0600
// and every change rewrites the store atomically. A store that is missing, damaged,
// changed by anyone else or unreadable without its key reads as empty; the next
// write then starts a fresh store. The file is the only state, so the store follows
// Paths::root() and survives a relaunch. Safe from any thread.

#include <QByteArray>
#include <QString>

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

    // Where the sealed store and its key are kept.
    [[nodiscard]] static QString storePath();
    [[nodiscard]] static QString keyPath();
};

}  // namespace platform
