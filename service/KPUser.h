#pragma once
// The session singleton of the process (a service of platform::Services). So far it
// answers the device identifier: made once per device, kept in the keychain, cached
// for the rest of the process. Main thread.

#include <QObject>
#include <QString>

class KPUser : public QObject {
    Q_OBJECT
public:
    // Made by the services container; everyone else goes through shareInstance().
    KPUser();
    ~KPUser() override;

    [[nodiscard]] static KPUser& shareInstance();

    // Keychain item of the device identifier.
    static constexpr char kUUIDService[] = "com.varn.video";
    static constexpr char kUUIDAccount[] = "uuid";

    // The device identifier: 32 upper-case hexadecimal digits, the same for every
    // call of this process and, once stored, of every later launch.
    [[nodiscard]] QString deviceUUID();
    // Reads the keychain item, first storing a new identifier when it is empty. A
    // failed write is not reported: the new identifier is still answered.
    [[nodiscard]] QString keychainItemForUUID();

private:
    QString m_deviceUUID;
};
