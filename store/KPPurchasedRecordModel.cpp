/*
 * Turns the JSON of an order page into plain values, keeping the orders in the sequence sent.
 * Nothing here reports an error, so a caller has to judge a bad reply by its empty fields.
 */
#include "store/KPPurchasedRecordModel.h"

#include "service/KPJson.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

QString text(const QJsonObject& object, const char* key)
{
    return KPJson::text(object, QLatin1StringView(key));
}

qint64 integer(const QJsonObject& object, const char* key)
{
    return KPJson::integer(object, QLatin1StringView(key));
}

}  // namespace

// Only createdAt is converted while reading; updatedAt keeps the service's text.
KPRecordModel::KPRecordModel(const QJsonObject& parameters)
    : id(text(parameters, "id"))
    , createdAt(timeFormatted(text(parameters, "createdAt")))
    , orderSn(text(parameters, "orderSn"))
    , passport(text(parameters, "passport"))
    , payMethod(text(parameters, "payMethod"))
    , plat(text(parameters, "plat"))
    , price(integer(parameters, "price"))
    , status(integer(parameters, "status"))
    , statusDesc(text(parameters, "statusDesc"))
    , title(text(parameters, "title"))
    , updatedAt(text(parameters, "updatedAt"))
    , commodityId(text(parameters, "privilegeId"))
    , yingbi_Desc(text(parameters, "orderAddition"))
{
}

// Ten digits are whole seconds, so "1500000000" and the millisecond form "1500000000000" give the
// same day.
QString KPRecordModel::timeFormatted(const QString& time)
{
    bool ok = false;
    const qint64 seconds = time.left(10).toLongLong(&ok);
    // The length test keeps short numbers such as "12345" from being read as a time.
    if (!ok || time.size() < 10)
        return time;
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

KPPurchasedRecordModel::KPPurchasedRecordModel(const QJsonObject& parameters)
    : cursor(integer(parameters, "cursor"))
    , total(integer(parameters, "total"))
    , page_size(integer(parameters, "page_size"))
    , total_page(integer(parameters, "total_page"))
{
    // Without an array the page keeps its counts but has no orders.
    const QJsonValue content = parameters.value(QStringLiteral("content"));
    if (!content.isArray())
        return;
    // An element that is no object still adds a record, with empty fields.
    for (const QJsonValue& element : content.toArray())
        contents.append(KPRecordModel(element.toObject()));
}
