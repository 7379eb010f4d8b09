/*
 * Converts a watch position to the map its archive holds and back, both directions using the same
 * four keys.
 */
#include "service/KPWatchingRecordModel.h"

#include "service/KPArchiveText.h"

namespace {

// Part of the stored format: with one renamed, that field of records already saved is no longer
// found.
const QString kAid = QStringLiteral("watchingAid");
const QString kVid = QStringLiteral("watchingVid");
const QString kPlayedTime = QStringLiteral("watchingPlayedTime");
const QString kUpdatedAt = QStringLiteral("watchingUpdatedAt");

}  // namespace

QVariantMap KPWatchingRecordModel::encode() const
{
    QVariantMap archive;
    kparchive::putText(archive, kAid, aid);
    kparchive::putText(archive, kVid, vid);
    kparchive::putText(archive, kPlayedTime, playedTime);
    kparchive::putText(archive, kUpdatedAt, updatedAt);
    return archive;
}

KPWatchingRecordModel KPWatchingRecordModel::decode(const QVariantMap& archive)
{
    // All four arguments are strings, so a swapped order would still compile.
    return KPWatchingRecordModel(kparchive::text(archive, kAid), kparchive::text(archive, kVid),
                                 kparchive::text(archive, kPlayedTime), kparchive::text(archive, kUpdatedAt));
}
