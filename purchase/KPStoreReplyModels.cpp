/*
 * Turns the JSON of store replies into plain records, and some of those into display texts. The
 * constructors are lenient and check nothing, so a film's offers go through
 * KPVideoCommoditiesReturnModel::read, which tests the status and the shape of the data before it
 * builds the record. List replies build one record per element through the list helper, and the
 * paged ones keep their cursor and totals beside it. Both monthly prices share monthlyFen and
 * KPYuanText, so the package page and the film page round alike.
 */
#include "purchase/KPStoreReplyModels.h"

#include "service/KPJson.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

// The view does not own its bytes; the callers here pass string literals, which last as long as
// the program.
QLatin1StringView key(const char* name)
{
    return QLatin1StringView(name);
}

// A number, or the leading decimal number of a text; 0 for anything else.
double real(const QJsonObject& dic, const char* name)
{
    const QJsonValue value = dic.value(key(name));
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return 0;
    // Takes the longest number at the start and ignores what follows: "12.5abc" reads as 12.5,
    // "abc" as 0.
    static const QRegularExpression leading(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = leading.match(value.toString());
    if (!match.hasMatch())
        return 0;
    const double parsed = match.captured(0).trimmed().toDouble();
    // A text such as "1e999" matches the pattern but overflows a double, so it reads as 0 and no
    // infinity reaches the time arithmetic.
    return std::isfinite(parsed) ? parsed : 0;
}

// A number, a decimal text, or nothing (missing or null).
bool isNumberOrNothing(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull() || value.isDouble())
        return true;
    if (!value.isString())
        return false;
    // Stricter than real: the whole text must be a plain decimal. "12.5abc", "1e3" and the empty
    // text are refused, though real would make a number of the first two.
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    return decimal.match(value.toString()).hasMatch();
}

bool numbersOrNothing(const QJsonObject& object, std::initializer_list<const char*> names)
{
    return std::all_of(names.begin(), names.end(),
                       [&](const char* name) { return isNumberOrNothing(object.value(key(name))); });
}

// What an offer is bought as: the film (1) or the membership (3).
bool isKnownBuyType(const QJsonValue& value)
{
    // Going through text puts the number 3 and the text "3" on one path.
    const qint64 type = KPJson::integerValue(KPJson::text(value));
    return !value.isUndefined() && !value.isNull() && (type == 1 || type == 3);
}

bool isOfferReadable(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject offer = value.toObject();
    if (!numbersOrNothing(offer, {"id", "buy_type", "price", "oriPrice", "plat", "privilegeAmount"}))
        return false;
    // An offer without its id or of no known kind would be shown as a bare membership.
    const QJsonValue id = offer.value(key("id"));
    // numbersOrNothing lets an absent id pass, so its presence is tested here.
    if (id.isUndefined() || id.isNull() || !isKnownBuyType(offer.value(key("buy_type"))))
        return false;
    const QJsonValue methods = offer.value(key("pay_method"));
    if (methods.isArray()) {
        // One entry that is not a text refuses the offer, and through isOfferListReadable and
        // isReadable the whole reply.
        for (const QJsonValue& method : methods.toArray()) {
            if (!method.isString())
                return false;
        }
    } else if (!methods.isUndefined() && !methods.isNull()) {
        return false;
    }
    const QJsonValue prices = offer.value(key("pay_price"));
    if (prices.isObject()) {
        const QJsonObject byMethod = prices.toObject();
        for (auto it = byMethod.begin(); it != byMethod.end(); ++it) {
            // A null price passes, as it does for the offer's own number fields.
            if (!isNumberOrNothing(it.value()))
                return false;
        }
    } else if (!prices.isUndefined() && !prices.isNull()) {
        return false;
    }
    return true;
}

bool isOfferListReadable(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray())
        return false;
    const QJsonArray offers = value.toArray();
    // An empty list passes, since all_of holds for no elements; one unreadable offer refuses the
    // list.
    return std::all_of(offers.begin(), offers.end(), [](const QJsonValue& offer) { return isOfferReadable(offer); });
}

template <class T>
QList<T> list(const QJsonArray& array)
{
    return KPJson::records<T>(array);
}

// Monthly price in fen: the months are whole months of 30 days, at least one; half
// a fen rounds up.
qint64 monthlyFen(qint64 priceFen, qint64 days)
{
    // The lower bound also keeps the division below from a zero or negative divisor: 45 days, 10
    // days and 0 days all count as one month, 180 days as 6.
    const qint64 months = std::max<qint64>(1, days / 30);
    const long double exact = static_cast<long double>(priceFen) / static_cast<long double>(months);
    // Adding a half and flooring rounds to the nearest fen: 2500 fen over 6 months is 416.67 and
    // gives 417. A negative half goes towards zero: -2.5 gives -2.
    return static_cast<qint64>(std::floor(exact + 0.5L));
}

}  // namespace

QString KPYuanText(qint64 fen)
{
    const bool negative = fen < 0;
    // Widen before negating so the smallest value keeps its digits.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(fen) : static_cast<unsigned long long>(fen);
    // The sign is set apart because the magnitude is unsigned. The remainder is padded to two
    // digits: 1905 splits into 19 and 5 and shows as "19.05".
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// These packages spell their key payMethod, while the film offers below use pay_method; a shared
// reader would miss one of them.
KPVIPCommodityModel::KPVIPCommodityModel(const QJsonObject& dic)
    : name(KPJson::text(dic, key("name")))
    , description(KPJson::text(dic, key("description")))
    , payMethod(KPJson::array(dic, key("payMethod")))
    , plat(KPJson::integer(dic, key("plat")))
    , price(KPJson::integer(dic, key("price")))
    , oriPrice(KPJson::integer(dic, key("oriPrice")))
    , privilegeAmount(KPJson::integer(dic, key("privilegeAmount")))
    , privilegeId(KPJson::integer(dic, key("privilegeId")))
    , productId(KPJson::text(dic, key("id")))
{
}

QString KPVIPCommodityModel::priceForVIP() const
{
    // Takes privilegeAmount as days, so the result means something only for a membership package,
    // not for one of coins.
    return KPYuanText(monthlyFen(price, privilegeAmount));
}

KPVIPListPurchaseReturnModel::KPVIPListPurchaseReturnModel(const QJsonArray& array)
    : commodityArray(list<KPVIPCommodityModel>(array))
{
}

KPVideoInfoModel::KPVideoInfoModel(const QJsonObject& dic)
    : buy_status(KPJson::int32(dic, key("buy_status")))
    , buy_type(KPJson::int32(dic, key("buy_type")))
    , expire_time(real(dic, "expire_time"))
    , expire_in(real(dic, "expire_in"))
{
}

// Amounts are read as 32-bit here, but the id as 64-bit, unlike the VIP packages, whose id stays a
// text.
KPCate_ComoditiesInfoModel::KPCate_ComoditiesInfoModel(const QJsonObject& dic)
    : aDescription(KPJson::text(dic, key("description")))
    , name(KPJson::text(dic, key("name")))
    , oriPrice(KPJson::int32(dic, key("oriPrice")))
    , plat(KPJson::int32(dic, key("plat")))
    , price(KPJson::int32(dic, key("price")))
    , privilegeAmount(KPJson::int32(dic, key("privilegeAmount")))
    , buy_type(KPJson::int32(dic, key("buy_type")))
    , product_id(KPJson::integer(dic, key("id")))
    , pay_method(KPJson::array(dic, key("pay_method")))
    , pay_price(KPJson::object(dic, key("pay_price")))
{
}

// Does not refuse malformed data. Call isReadable first, or use read, which does both in the right
// order.
KPVideoCommoditiesReturnModel::KPVideoCommoditiesReturnModel(const QJsonObject& dic)
    : cate_comoditiesAray(list<KPCate_ComoditiesInfoModel>(KPJson::array(dic, key("cate_comodities"))))
    , comiditiesArray(list<KPCate_ComoditiesInfoModel>(KPJson::array(dic, key("comidities"))))
{
    const QJsonObject standing = KPJson::object(dic, key("user_info"));
    // An empty standing must not become a record: its buy_status would default to 0, which counts
    // as holding the film.
    if (!standing.isEmpty())
        infoModel = KPVideoInfoModel(standing);
}

bool KPVideoCommoditiesReturnModel::isReadable(const QJsonValue& data)
{
    if (!data.isObject())
        return false;
    const QJsonObject dic = data.toObject();
    const QJsonValue standing = dic.value(key("user_info"));
    if (standing.isObject()) {
        if (!numbersOrNothing(standing.toObject(), {"buy_status", "buy_type", "expire_time", "expire_in"}))
            return false;
        // A standing that says something says whether the film is held (0, 1) or not (2,
        // 3); any other status is no answer, never a right to play.
        const QJsonValue status = standing.toObject().value(key("buy_status"));
        // numbersOrNothing has already passed the status as a number, a decimal text or nothing.
        // The last is refused below by its own test, because the record would read it as 0, a film
        // held.
        const qint64 code = KPJson::integerValue(KPJson::text(status));
        if (!standing.toObject().isEmpty() && (status.isUndefined() || status.isNull() || code < 0 || code > 3))
            return false;
    } else if (!standing.isUndefined() && !standing.isNull()) {
        return false;
    }
    return isOfferListReadable(dic.value(key("cate_comodities"))) && isOfferListReadable(dic.value(key("comidities")));
}

std::optional<KPVideoCommoditiesReturnModel> KPVideoCommoditiesReturnModel::read(const QJsonValue& reply)
{
    // A reply that is no object becomes an empty one here, whose status is not 200, so it ends as
    // nothing.
    const QJsonObject envelope = reply.toObject();
    const QJsonValue data = envelope.value(key("data"));
    if (KPJson::integer(envelope, key("status")) != 200 || !isReadable(data))
        return std::nullopt;
    return KPVideoCommoditiesReturnModel(data.toObject());
}

QString KPVideoCommoditiesReturnModel::priceForVIP() const
{
    // Optional rather than a starting number, so that an offer priced 0 can be the lowest and
    // having no VIP offer stays distinct from it.
    std::optional<qint64> lowest;
    for (const KPCate_ComoditiesInfoModel& offer : comiditiesArray) {
        if (offer.buy_type != 3)
            continue;
        // The comparison is made on rounded monthly fen, not on full prices: 1990 for 30 days
        // gives 1990, 4500 for 365 days gives 375, so the dearer package wins with "3.75".
        const qint64 monthly = monthlyFen(offer.price, offer.privilegeAmount);
        if (!lowest || monthly < *lowest)
            lowest = monthly;
    }
    return lowest ? KPYuanText(*lowest) : QString(QStringLiteral(""));
}

int KPVideoCommoditiesReturnModel::PurchaseTypeForModel() const
{
    // The number of offers alone decides here; the types of the two are not looked at.
    if (cate_comoditiesAray.size() == 2)
        return 3;
    if (cate_comoditiesAray.size() != 1)
        return 0;
    switch (cate_comoditiesAray.first().buy_type) {
    case 1:
        return 1;
    // The result is not the buy_type: a single VIP offer, type 3, gives 2, because 3 already means
    // two offers.
    case 3:
        return 2;
    default:
        return 0;
    }
}

KPPurchasedInfoModel::KPPurchasedInfoModel(const QJsonObject& dic)
    : aid(KPJson::integer(dic, key("aid")))
    , vid(KPJson::integer(dic, key("vid")))
    , expire_time(real(dic, "expire_time"))
    , hor_big_pic(KPJson::text(dic, key("hor_big_pic")))
    , album_name(KPJson::text(dic, key("album_name")))
    , system_time(real(dic, "system_time"))
{
}

QString KPPurchasedInfoModel::expireText() const
{
    // Must come before the clocks are compared: an unwatched film's 0 would otherwise count as an
    // end in 1970 and show as expired.
    if (expire_time <= 0)
        return QStringLiteral("观看后开始计时");
    // A reply's times are untrusted: held to a range a 64-bit count of seconds holds.
    constexpr double kLatestSeconds = 1e14;
    // Capped as doubles, before the casts below, since casting a double beyond the range of the
    // integer type is undefined. Two clocks both above the cap become equal and give the empty
    // text.
    const double end = std::min(expire_time / 1000, kLatestSeconds);
    const double now = std::min(system_time / 1000, kLatestSeconds);
    if (now > end) {
        const QDateTime date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(end)));
        return QStringLiteral("%1 已过期").arg(date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
    }
    const double left = end - now;
    // Whole hours, rounded down: an end 7200 seconds ahead shows 2, 5400 shows 1. Exactly 3600 is
    // not above the limit and falls to the text for less than an hour.
    if (left > 3600)
        return QStringLiteral("剩余%1小时到期").arg(static_cast<qint64>(std::floor(left / 3600)));
    if (left > 0)
        return QStringLiteral("剩余不足1小时");
    return QStringLiteral("");
}

KPPurchasedReturnModel::KPPurchasedReturnModel(const QJsonObject& dic)
    : cursor(KPJson::integer(dic, key("cursor")))
    , page_size(KPJson::integer(dic, key("page_size")))
    , total(KPJson::integer(dic, key("total")))
    , total_page(KPJson::integer(dic, key("total_page")))
    , contentArray(list<KPPurchasedInfoModel>(KPJson::array(dic, key("content"))))
{
}

KPContactInfoModel::KPContactInfoModel(const QJsonObject& dic)
    : phoneText(KPJson::text(dic, key("descText")))
    , phone(KPJson::text(dic, key("phone")))
{
}

KPActivateCardInfoModel::KPActivateCardInfoModel(const QJsonObject& dic)
    : amount(KPJson::text(dic, key("amount")))
    , privilegesId(KPJson::text(dic, key("id")))
    , name(KPJson::text(dic, key("name")))
    , unit(KPJson::text(dic, key("unit")))
    , cateId(KPJson::text(dic, key("cateId")))
{
}

KPActivateCardReturnModel::KPActivateCardReturnModel(const QJsonArray& array)
    : privilegesArray(list<KPActivateCardInfoModel>(array))
{
}

QString KPActivateCardReturnModel::grantedMessage(const QList<KPActivateCardInfoModel>& privileges, bool refreshed)
{
    QString lines;
    // The three texts are joined with nothing between them, so any blank has to come from the
    // reply itself.
    for (const KPActivateCardInfoModel& item : privileges)
        lines += item.name + item.amount + item.unit + QStringLiteral("\r\n");
    const QString closing = refreshed ? QStringLiteral("您可以在个人中心查看相应特权")
                                      : QStringLiteral("特权信息暂未更新，稍后会自动刷新，刷新后可在个人中心查看相应特权");
    // Each line brings its own "\r\n" and the pattern adds "\n", which leaves an empty line before
    // the closing. The three values go in with a single arg call, so a "%1" inside a name is shown
    // as it stands and not replaced.
    return QStringLiteral("%1\n%2\n%3").arg(QStringLiteral("您已获得以下特权:"), lines, closing);
}

// The reply's id lands in productId; commodityId is a separate key. Unlike the product id of a
// package, this one is a number.
KPVIPOrdersInfoModel::KPVIPOrdersInfoModel(const QJsonObject& dic)
    : orderSn(KPJson::text(dic, key("orderSn")))
    , passport(KPJson::text(dic, key("passport")))
    , payMethod(KPJson::text(dic, key("payMethod")))
    , title(KPJson::text(dic, key("title")))
    , plat(KPJson::integer(dic, key("plat")))
    , price(KPJson::integer(dic, key("price")))
    , status(KPJson::integer(dic, key("status")))
    , productId(KPJson::integer(dic, key("id")))
    , privilegeId(KPJson::integer(dic, key("privilegeId")))
    , commodityId(KPJson::integer(dic, key("commodityId")))
    , createdAt(KPJson::integer(dic, key("createdAt")))
    , updatedAt(KPJson::integer(dic, key("updatedAt")))
{
}

KPVIPListOrdersReturnModel::KPVIPListOrdersReturnModel(const QJsonObject& dic)
    : cursor(KPJson::integer(dic, key("cursor")))
    , page_size(KPJson::integer(dic, key("page_size")))
    , total(KPJson::integer(dic, key("total")))
    , total_page(KPJson::integer(dic, key("total_page")))
    , contentArray(list<KPVIPOrdersInfoModel>(KPJson::array(dic, key("content"))))
{
}
