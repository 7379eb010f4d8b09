#pragma once
// One place the keychain keeps its items: the desktop's keyring (Keyring.h) or the
// sealed file (SealedFile.h). The keychain (Keychain.h) asks the store its launch
// uses; each operation is the one of the same name there. Any thread.

#include "platform/security/Keychain.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    [[nodiscard]] virtual std::optional<QByteArray> passwordData(const QString& service, const QString& account) = 0;
    virtual bool setPasswordData(const QByteArray& data, const QString& service, const QString& account) = 0;
    virtual Keychain::AddStatus addPasswordData(const QByteArray& data, const QString& service,
                                                const QString& account) = 0;
    virtual bool deletePassword(const QString& service, const QString& account) = 0;

    virtual Keychain::AddResult addKey(const QByteArray& tag, const QByteArray& keyData) = 0;
    [[nodiscard]] virtual std::optional<QByteArray> keyForTag(const QByteArray& tag) = 0;
    [[nodiscard]] virtual std::optional<QByteArray> keyForPersistentRef(const QByteArray& persistentRef) = 0;
    virtual bool updateKey(const QByteArray& tag, const QByteArray& keyData) = 0;
    virtual bool deleteKey(const QByteArray& tag) = 0;
};

}  // namespace platform
