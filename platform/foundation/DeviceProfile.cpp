#include "platform/foundation/DeviceProfile.h"

#include <QMutex>
#include <QStringList>

namespace platform {

namespace {
QMutex g_mutex;
DeviceProfile g_profile;
}  // namespace

DeviceProfile DeviceProfile::current()
{
    QMutexLocker lock(&g_mutex);
    return g_profile;
}

void DeviceProfile::setCurrent(const DeviceProfile& profile)
{
    QMutexLocker lock(&g_mutex);
    g_profile = profile;
}

double DeviceProfile::systemVersionNumber() const
{
    const QStringList parts = systemVersion.split(QLatin1Char('.'));
    const QString head = parts.value(0) + QLatin1Char('.') + parts.value(1, QStringLiteral("0"));
    return head.toDouble();
}

}  // namespace platform
