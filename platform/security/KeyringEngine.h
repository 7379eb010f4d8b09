#pragma once
// What the keychain needs of the desktop's keyring (the Secret Service: GNOME Keyring,
// KWallet): items found by service and account, read, written and removed one at a
// time. The library behind it is QtKeychain in the keyring module (KeyringModule.cpp,
// built as the cinema-keyring module), loaded by the keychain's first use where a
// session bus exists, so that no program without one loads D-Bus or the keyring's
// libraries. Everything here is inline or pure: the module uses nothing of the platform
// library. Any thread but the module's own; each call blocks until the keyring answers
// or the time given runs out.

#include <QByteArray>
#include <QString>

namespace platform {

class KeyringEngine {
public:
    enum class Status {
        Done,      // read: the item is there (data holds it); write and remove: done
        NotFound,  // read: no such item
        Failed,    // refused, no keyring, or no answer in time (error says which)
    };
    struct Answer {
        Status status = Status::Failed;
        QByteArray data;
        QString error;
    };

    virtual ~KeyringEngine() = default;
    [[nodiscard]] virtual Answer read(const QString& service, const QString& account, int timeoutMs) const = 0;
    // Adds the item or replaces its value.
    [[nodiscard]] virtual Answer write(const QString& service, const QString& account, const QByteArray& data,
                                       int timeoutMs) const = 0;
    // Done also when there was no such item.
    [[nodiscard]] virtual Answer remove(const QString& service, const QString& account, int timeoutMs) const = 0;
};

// The platform's side (Keyring.cpp). The module's engine, loaded at the first call
// where a session bus exists; null without a bus or when the module cannot be loaded
// (why then says which).
[[nodiscard]] const KeyringEngine* keyringEngine(QString* why = nullptr);
// For tests: every later call uses engine instead (null: back to the module); returns
// the one it replaces.
const KeyringEngine* exchangeKeyringEngineForTesting(const KeyringEngine* engine);

}  // namespace platform

// The module's one entry point.
extern "C" {
using CinemaKeyringEntry = const platform::KeyringEngine* (*)();
}
