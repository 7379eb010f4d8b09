#pragma once
// Registration with the remote-notification service and delivery of notifications.
// There is no push service on this platform: the device token the registration
// hands back, or the failure it reports, is set by tests and the demo run
// (setDeviceToken / setRegistrationError). Answers arrive later on the main thread,
// as a phone delivers them. One instance per process (a service); main thread.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace platform {

class PushRegistrar final : public QObject {
    Q_OBJECT
public:
    // Notification types of the registration mask.
    static constexpr int kTypeBadge = 1;
    static constexpr int kTypeSound = 2;
    static constexpr int kTypeAlert = 4;

    PushRegistrar();
    ~PushRegistrar() override;

    static PushRegistrar& shared();

    // Registration on systems 8 and later: the token request, then the settings.
    void registerForRemoteNotifications();
    void registerUserNotificationSettings(int types);
    // Registration on earlier systems: types and token request in one call.
    void registerForRemoteNotificationTypes(int types);
    // The types the user allowed (the last registered mask).
    [[nodiscard]] int enabledTypes() const { return m_types; }

    // What the service answers to a registration: a token (raw bytes) or, when the
    // token is empty, the error text (a default text when none is set).
    void setDeviceToken(const QByteArray& token);
    void setRegistrationError(const QString& message);
    [[nodiscard]] QByteArray deviceTokenForTesting() const { return m_token; }
    // Number of token requests made since the process began.
    [[nodiscard]] int registrationCount() const { return m_registrations; }

    // Hands a notification payload to the application, as the push service does.
    void deliverRemoteNotification(const QVariantMap& payload);

    // The text a token shows as an object: hexadecimal groups of four bytes between
    // angle brackets, "<0a1b2c3d 4e5f...>".
    [[nodiscard]] static QString tokenDescription(const QByteArray& token);

signals:
    void didRegisterForRemoteNotifications(const QByteArray& deviceToken);
    void didFailToRegisterForRemoteNotifications(const QString& message);
    void didReceiveRemoteNotification(const QVariantMap& payload);

private:
    void requestToken();

    QByteArray m_token;
    QString m_error;
    int m_types = 0;
    int m_registrations = 0;
};

}  // namespace platform
