#pragma once
// One producing company of an album. A value; main thread.

#include <QJsonObject>
#include <QString>

struct KPCompanies final {
    QString cid;  // "id"
    QString name;
    QString short_name;
    QString logo;  // picture URL

    KPCompanies() = default;
    explicit KPCompanies(const QJsonObject& parameters);

    bool operator==(const KPCompanies&) const = default;
};
