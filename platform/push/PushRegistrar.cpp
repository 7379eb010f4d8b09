/*
 * Answers push registrations with a preset token or error and relays payloads as signals. Both
 * calls that ask for a token end in requestToken(), which queues its answer, while
 * registerUserNotificationSettings() just stores the mask. Payloads are emitted at once, within
 * the caller's call.
 */
#include "platform/push/PushRegistrar.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"

namespace platform {

PushRegistrar::PushRegistrar() = default;
PushRegistrar::~PushRegistrar() = default;

PushRegistrar& PushRegistrar::shared()
{
    return Services::get<PushRegistrar>();
}

void PushRegistrar::registerForRemoteNotifications()
{
    requestToken();
}

void PushRegistrar::registerUserNotificationSettings(int types)
{
    m_types = types;
}

void PushRegistrar::registerForRemoteNotificationTypes(int types)
{
    m_types = types;
    requestToken();
}

void PushRegistrar::setDeviceToken(const QByteArray& token)
{
    m_token = token;
}

void PushRegistrar::setRegistrationError(const QString& message)
{
    m_error = message;
}

void PushRegistrar::requestToken()
{
    ++m_registrations;
    // Token and error are copied now, so changing them before the queued answer runs affects later
    // registrations only.
    const QByteArray token = m_token;
    const QString error = m_error.isEmpty() ? QStringLiteral("remote notifications are not available on this device")
                                            : m_error;
    Dispatch::mainAsync(this, [this, token, error] {
        if (token.isEmpty())
            emit didFailToRegisterForRemoteNotifications(error);
        else
            emit didRegisterForRemoteNotifications(token);
    });
}

void PushRegistrar::deliverRemoteNotification(const QVariantMap& payload)
{
    emit didReceiveRemoteNotification(payload);
}

QString PushRegistrar::tokenDescription(const QByteArray& token)
{
    QString text = QStringLiteral("<");
    for (qsizetype i = 0; i < token.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            text += QLatin1Char(' ');
        // The cast matters where char is signed: byte ff would otherwise print as "ffffffff".
        // Bytes 0a 1b 2c 3d 4e give "<0a1b2c3d 4e>".
        text += QString::asprintf("%02x", static_cast<unsigned char>(token[i]));
    }
    text += QLatin1Char('>');
    return text;
}

}  // namespace platform

#include "moc_PushRegistrar.cpp"
