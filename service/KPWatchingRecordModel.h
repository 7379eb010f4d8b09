#pragma once
// One watch position: an album, a video, the seconds reached as decimal text
// ("754.250000" from the player, or the service's text after a sync) and when that
// position was saved. Two records are the same key when their aid and vid are the same
// text. A value; main thread.

#include <QString>
#include <QVariantMap>

struct KPWatchingRecordModel final {
    QString aid;         // archived as "watchingAid"
    QString vid;         // "watchingVid"
    QString playedTime;  // "watchingPlayedTime"
    // "watchingUpdatedAt": when the position was saved, in milliseconds since 1970 as
    // decimal text (the device's clock, or the service's time of it after a sync); ""
    // when not known (saved by an older version).
    QString updatedAt;

    KPWatchingRecordModel() = default;
    KPWatchingRecordModel(QString aid, QString vid, QString playedTime, QString updatedAt = {})
        : aid(std::move(aid)), vid(std::move(vid)), playedTime(std::move(playedTime)), updatedAt(std::move(updatedAt))
    {
    }

    [[nodiscard]] bool sameKey(const KPWatchingRecordModel& other) const
    {
        return aid == other.aid && vid == other.vid;
    }

    // The archived form; decoding reads a value of another kind as text or "".
    [[nodiscard]] QVariantMap encode() const;
    [[nodiscard]] static KPWatchingRecordModel decode(const QVariantMap& archive);

    bool operator==(const KPWatchingRecordModel&) const = default;
};
