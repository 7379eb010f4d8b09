#pragma once
// One star or director of an album. A value; main thread.

#include <QJsonObject>
#include <QString>

struct KPCelebrity final {
    QString celebrity_id;
    QString name;
    QString avatar;  // picture URL
    bool is_chief = false;
    // Not in the JSON: the album record sets it on the people of its "directors".
    bool is_director = false;

    KPCelebrity() = default;
    explicit KPCelebrity(const QJsonObject& parameters);

    bool operator==(const KPCelebrity&) const = default;
};
