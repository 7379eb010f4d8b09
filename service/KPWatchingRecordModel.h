#pragma once
// One watch position: an album, a video and the seconds reached as decimal text
// ("754.250000" from the player, or the service's text after a sync). Two records
// are the same key when their aid and vid are the same text. A value; main thread.

#include <QString>
#include <QVariantMap>

struct KPWatchingRecordModel final {
    QString aid;         // archived as "watchingAid"
    QString vid;         // "watchingVid"
    QString playedTime;  // "watchingPlayedTime"

    KPWatchingRecordModel() = default;
    KPWatchingRecordModel(QString aid, QString vid, QString playedTime)
        : aid(std::move(aid)), vid(std::move(vid)), playedTime(std::move(playedTime))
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
