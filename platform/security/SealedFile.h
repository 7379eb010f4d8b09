#pragma once
// The keychain's store where no desktop keyring answers, or where it failed during the
// launch: one file sealed with AES-256-GCM under Paths::keychainFolder() (mode 0700);
// the sealing key is a separate file beside it. Both files are mode 0600 and every
// change rewrites the store atomically. The key beside the file guards against nothing
// that can read the folder: it keeps the secrets out of plain sight, no more. Safe
// from any thread.
//
// A store that exists but cannot be opened (damaged, truncated, changed by anyone
// else, its key gone or wrong) reads as empty and is never overwritten: the first
// write after it was found sets the pair aside under new names (setAsideStores() lists
// them, and a warning names them), then starts a fresh store; no later write touches
// the set-aside files. A store that cannot be read at the moment (no rights, a folder
// in its place) reads as empty and refuses writes.

#include "platform/security/KeychainStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class SealedFile final : public KeychainStore {
public:
    [[nodiscard]] std::optional<QByteArray> passwordData(const QString& service, const QString& account) override;
    bool setPasswordData(const QByteArray& data, const QString& service, const QString& account) override;
    // The item is marked as only added until something sets it: see the move in Keychain.h.
    Keychain::AddStatus addPasswordData(const QByteArray& data, const QString& service,
                                        const QString& account) override;
    // Also remembers the name, whether or not this file holds the item, so that the move
    // removes the keyring's item of that name (a later set or add forgets it again).
    bool deletePassword(const QString& service, const QString& account) override;
    Keychain::AddResult addKey(const QByteArray& tag, const QByteArray& keyData) override;
    [[nodiscard]] std::optional<QByteArray> keyForTag(const QByteArray& tag) override;
    [[nodiscard]] std::optional<QByteArray> keyForPersistentRef(const QByteArray& persistentRef) override;
    bool updateKey(const QByteArray& tag, const QByteArray& keyData) override;
    bool deleteKey(const QByteArray& tag) override;

    // Every item of the store, for moving them elsewhere.
    struct PasswordItem {
        QString service;
        QString account;
        QByteArray data;
        bool added = false;  // only added (addPasswordData), never set since
    };
    struct KeyItem {
        QByteArray tag;
        QByteArray ref;
        QByteArray data;
    };
    struct RemovedItem {
        QString service;
        QString account;
    };
    enum class State { Missing, Open, Damaged, Unreadable };
    struct Contents {
        State state = State::Missing;
        QList<PasswordItem> passwords;
        QList<KeyItem> keys;
        // Password items removed while this file was the store.
        QList<RemovedItem> removed;
        // Unreadable: what stands in the way ("<path> is a folder", "<path> cannot be
        // read (...)", the crypto module missing).
        QString why;
    };
    [[nodiscard]] static Contents contents();
    // Sets a damaged store and its key aside, as the next write would; false when the
    // store could not be moved.
    static bool setAsideDamaged();
    // Removes the store, then its key; false when the store is still there.
    static bool remove();

    [[nodiscard]] static QString storePath();
    [[nodiscard]] static QString keyPath();
    [[nodiscard]] static QStringList setAsideStores();
};

}  // namespace platform
