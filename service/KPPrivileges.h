#pragma once
// One right of the signed-in user: the VIP membership ("3") or the movie-coin balance
// ("4"). Held inside KPUserInfo and by the review-stage store. A value; main thread.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

struct KPPrivileges final {
    QString pid;  // "id": "3" VIP membership, "4" movie coins
    QString name;
    // Membership rights only (null for coins): end in milliseconds since 1970, and the
    // remaining validity (below 1 means expired).
    QString time;
    QString expire_in;
    // Coins only (null for other rights): the balance.
    QString count;

    KPPrivileges() = default;
    explicit KPPrivileges(const QJsonObject& parameters);

    // Archive form under "id", "name", "time", "expire_in" and "count"; null fields are
    // left out, so they come back null.
    [[nodiscard]] QVariantMap encode() const;
    [[nodiscard]] static KPPrivileges decode(const QVariantMap& archive);

    bool operator==(const KPPrivileges&) const = default;
};
