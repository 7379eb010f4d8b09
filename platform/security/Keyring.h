#pragma once
// The desktop's keyring as the keychain's store: one keyring item per keychain item.
// A password item is the keyring item of the same service and account, its value the
// password's bytes; a key item is an item of this client's key service, named by its
// tag, holding the key and its persistent reference. Owned by the keychain for one
// launch; any thread (calls are serialized).
//
// A keyring that fails once (refuses, or does not answer in time) is not asked again
// in this launch: every later read finds nothing and every later change fails, so that
// a secret that could not be read is never overwritten by one made up in its place.
// The keychain then turns to the sealed file.

#include "platform/security/KeychainStore.h"

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>

namespace platform {

class KeyringEngine;

class Keyring final : public KeychainStore {
public:
    // The time the keyring has for its first answer of a launch (its libraries load
    // and its session opens then) and for each later one, in milliseconds.
    static constexpr int kFirstAnswerMs = 1500;
    static constexpr int kAnswerMs = 1000;

    explicit Keyring(const KeyringEngine& engine);

    // Whether the keyring keeps what is written to it: reads this client's check item,
    // writing it first when it is missing. A locked keyring reads as empty and refuses
    // the write. False, with why, when it does not.
    [[nodiscard]] bool answers(QString* why);

    [[nodiscard]] std::optional<QByteArray> passwordData(const QString& service, const QString& account) override;
    bool setPasswordData(const QByteArray& data, const QString& service, const QString& account) override;
    Keychain::AddStatus addPasswordData(const QByteArray& data, const QString& service,
                                        const QString& account) override;
    bool deletePassword(const QString& service, const QString& account) override;

    Keychain::AddResult addKey(const QByteArray& tag, const QByteArray& keyData) override;
    [[nodiscard]] std::optional<QByteArray> keyForTag(const QByteArray& tag) override;
    [[nodiscard]] std::optional<QByteArray> keyForPersistentRef(const QByteArray& persistentRef) override;
    bool updateKey(const QByteArray& tag, const QByteArray& keyData) override;
    bool deleteKey(const QByteArray& tag) override;
    // A key item as another store kept it, with its reference (the move keeps it).
    bool putKey(const QByteArray& tag, const QByteArray& ref, const QByteArray& keyData);
    // The reference under which a key item put with ref is found again.
    [[nodiscard]] static QByteArray persistentRef(const QByteArray& tag, const QByteArray& ref);

    // Whether an answer has failed in this launch.
    [[nodiscard]] bool hasFailed() const;
    [[nodiscard]] QString failure() const;

    // The service of this client's own items (the check and the keys).
    [[nodiscard]] static QString ownService();
    [[nodiscard]] static QString keyService();
    // The account of a key item: its tag as text, or in hexadecimal when it is not
    // printable ASCII.
    [[nodiscard]] static QString keyAccount(const QByteArray& tag);

private:
    struct Key {
        QByteArray ref;
        QByteArray data;
    };
    enum class Found { Yes, No, Failed };
    Found read(const QString& service, const QString& account, QByteArray* data);
    bool write(const QString& service, const QString& account, const QByteArray& data);
    bool remove(const QString& service, const QString& account);
    Found readKey(const QByteArray& tag, Key* key);
    bool writeKey(const QByteArray& tag, const Key& key);
    void fail(const QString& error);
    [[nodiscard]] int timeout() const;

    const KeyringEngine& m_engine;
    mutable std::recursive_mutex m_mutex;
    bool m_answered = false;
    QString m_failure;
};

}  // namespace platform
