#pragma once
// A private desktop session for the keyring tests: a D-Bus session bus of its own and,
// on it, a real GNOME Keyring (unlocked; or locked, as one that refuses; or none at
// all), with its home and runtime folders in a temporary folder. Nothing is started on
// demand on that bus. Programs a test starts with environment() reach this keyring and
// no other; the test process itself never joins the bus. Stopped when it goes.

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

class KeyringSession final {
public:
    enum class Keyring { None, Unlocked, Locked };

    explicit KeyringSession(Keyring keyring);
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // Empty once it runs; else what could not be started.
    [[nodiscard]] QString error() const { return m_error; }

    // The environment of a program started in the session, with its keychain (KP_HOME)
    // under home.
    [[nodiscard]] QProcessEnvironment environment(const QString& home) const;
    // The environment of a start without any session bus, as on a server.
    [[nodiscard]] static QProcessEnvironment withoutSession(const QString& home, const QString& runtimeFolder);

    // Stops the keyring's daemon, as when it ends in the middle of a session; the items
    // of its login keyring stay on disk.
    void stopKeyring();
    // Starts the daemon again, unlocked, with the items it kept; false, with error(),
    // when it does not come.
    bool restartKeyring();
    // Locks the login keyring, as a locked screen does; true when it took.
    bool lockKeyring() const;

    // How many of the keyring's items carry all these attributes (-1: no answer).
    [[nodiscard]] int itemCount(const QMap<QString, QString>& attributes) const;

private:
    // dbus-send's printed reply on the session bus; empty when it fails.
    [[nodiscard]] QString send(const QStringList& arguments) const;
    bool startKeyring(bool locked);

    QTemporaryDir m_folder;
    QString m_address;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_keyring;
    QString m_error;
};

}  // namespace testsupport
