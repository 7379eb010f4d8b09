/*
 * Orders two dotted version texts by the first component that differs as a number and, when none
 * differs, by their component counts, so "7" comes before "7.0".
 */
#include "ui/KPSystemVersion.h"

#include "platform/foundation/DeviceProfile.h"

#include <QStringList>

int KPSystemVersion::compare(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    const qsizetype shared = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < shared; ++i) {
        // A component that is not a number reads as 0.
        const qlonglong l = left.at(i).toLongLong();
        const qlonglong r = right.at(i).toLongLong();
        if (l != r)
            return l < r ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

int KPSystemVersion::compareWith(const QString& version)
{
    return compare(platform::DeviceProfile::current().systemVersion, version);
}
