#pragma once
// The purchase records: one page of the store's order list ("orders/all") and one
// order of it. Fields read as the service sends them: a missing key or a JSON null
// gives "" or 0, a value of another kind its text or leading integer. Values; any
// thread.

#include <QJsonObject>
#include <QList>
#include <QString>

struct KPRecordModel final {
    QString id;         // the order's id; the cursor of the next page
    QString createdAt;  // the creation day "yyyy-MM-dd" (device time zone)
    QString orderSn;
    QString passport;
    QString payMethod;  // "f_coin", "card", "gift", or paid with money
    QString plat;
    qint64 price = 0;   // coins for "f_coin" orders, else fen
    qint64 status = 0;  // 0 not done, 1 failed, 2 paid but not granted, else done
    QString statusDesc;
    QString title;
    QString updatedAt;
    QString commodityId;  // "privilegeId"
    QString yingbi_Desc;  // "orderAddition": a JSON object text, "cost_coin" read

    KPRecordModel() = default;
    explicit KPRecordModel(const QJsonObject& parameters);

    // The day of a time given as seconds or milliseconds since 1970 (only its first
    // ten characters are read); a text that is no such number comes back unchanged.
    [[nodiscard]] static QString timeFormatted(const QString& time);
};

struct KPPurchasedRecordModel final {
    qint64 cursor = 0;
    qint64 total = 0;  // orders in the whole list
    qint64 page_size = 0;
    qint64 total_page = 0;
    QList<KPRecordModel> contents;

    KPPurchasedRecordModel() = default;
    explicit KPPurchasedRecordModel(const QJsonObject& parameters);
};
