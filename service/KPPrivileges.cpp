/*
 * Builds a privilege from the service's JSON and converts it to and from an archive map. Encode
 * and decode share the key constants, so a field is written and read back under one name.
 */
#include "service/KPPrivileges.h"

#include "service/KPArchiveText.h"
#include "service/KPJson.h"

namespace {

constexpr qint64 kCoins = 4;

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kTime = QStringLiteral("time");
const QString kExpireIn = QStringLiteral("expire_in");
const QString kCount = QStringLiteral("count");

}  // namespace

KPPrivileges::KPPrivileges(const QJsonObject& parameters)
{
    pid = KPJson::text(parameters, QLatin1StringView("id"));
    name = KPJson::text(parameters, QLatin1StringView("name"));
    // The id decides which fields are read: 4 takes only count, while other ids take time and
    // expire_in. The fields of the branch not taken stay null, and encode and decode keep them so.
    if (KPJson::integerValue(pid) == kCoins) {
        count = KPJson::text(parameters, QLatin1StringView("count"));
    } else {
        time = KPJson::text(parameters, QLatin1StringView("time"));
        expire_in = KPJson::text(parameters, QLatin1StringView("expire_in"));
    }
}

QVariantMap KPPrivileges::encode() const
{
    QVariantMap out;
    kparchive::putText(out, kId, pid);
    kparchive::putText(out, kName, name);
    kparchive::putText(out, kTime, time);
    kparchive::putText(out, kExpireIn, expire_in);
    kparchive::putText(out, kCount, count);
    return out;
}

KPPrivileges KPPrivileges::decode(const QVariantMap& archive)
{
    KPPrivileges out;
    out.pid = kparchive::text(archive, kId);
    out.name = kparchive::text(archive, kName);
    out.time = kparchive::text(archive, kTime);
    out.expire_in = kparchive::text(archive, kExpireIn);
    out.count = kparchive::text(archive, kCount);
    return out;
}
