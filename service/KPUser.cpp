#include "service/KPUser.h"

#include "platform/foundation/Services.h"
#include "platform/security/Keychain.h"
#include "service/UIDeviceHardware.h"

KPUser::KPUser() = default;

KPUser::~KPUser() = default;

KPUser& KPUser::shareInstance()
{
    return platform::Services::get<KPUser>();
}

QString KPUser::deviceUUID()
{
    if (m_deviceUUID.isEmpty())
        m_deviceUUID = keychainItemForUUID();
    return m_deviceUUID;
}

QString KPUser::keychainItemForUUID()
{
    const QString service = QString::fromLatin1(kUUIDService);
    const QString account = QString::fromLatin1(kUUIDAccount);
    QString item = platform::Keychain::password(service, account);
    if (item.isEmpty()) {
        item = UIDeviceHardware::deviceUUID();
        platform::Keychain::setPassword(item, service, account);
    }
    return item;
}
