// The store's reply records and the receipt archive form, fed with whatever JSON the
// target derives: prices stay texts of yuan with two decimals, purchase types stay in
// range, and an archive that decodes names a plain order and survives a round trip.

#include "tests/fuzz/FuzzRecordSet.h"

#include "platform/foundation/KeyedArchive.h"
#include "purchase/KPStoreReplyModels.h"
#include "purchase/KPStoreRequestModels.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Two decimals are required, so "12.00" passes while "12.5" and an empty text fail; unlike the
// album scores, "inf" and "nan" are refused.
bool isYuan(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+\\.[0-9]{2}")));
    return pattern.match(text).hasMatch();
}

void buildStore(const QJsonValue& value, bool thorough)
{
    const QJsonObject object = value.toObject();

    const KPVIPListPurchaseReturnModel list(value.isArray() ? value.toArray()
                                                            : object.value(QLatin1StringView("commodities")).toArray());
    for (const KPVIPCommodityModel& package : list.commodityArray) {
        if (!isYuan(package.priceForVIP()) || !isYuan(KPYuanText(package.price)))
            __builtin_trap();
    }
    const KPVIPCommodityModel single(object);
    if (!isYuan(single.priceForVIP()))
        __builtin_trap();

    const KPVideoCommoditiesReturnModel offers(object);
    // An empty text is accepted here as no monthly price, whereas the prices of the packages above
    // must always be set.
    const QString monthly = offers.priceForVIP();
    if (!monthly.isEmpty() && !isYuan(monthly))
        __builtin_trap();
    const int type = offers.PurchaseTypeForModel();
    if (type < 0 || type > 3)
        __builtin_trap();

    // These records have no rule to compare against; building them and their expiry texts only has
    // to finish on any input.
    const KPPurchasedReturnModel bought(object);
    for (const KPPurchasedInfoModel& film : bought.contentArray)
        (void)film.expireText();
    (void)KPPurchasedInfoModel(object).expireText();
    (void)KPContactInfoModel(object);
    (void)KPActivateCardReturnModel(value.toArray());
    (void)KPVIPListOrdersReturnModel(object);

    // This check stays last because input that does not decode as a receipt returns from the
    // function here.
    const std::optional<KPReceiptRequestModel> archived = KPReceiptRequestModel::decode(object.toVariantMap());
    if (!archived)
        return;
    // A decoded receipt must carry no auth_token, which is why the round trip below leaves that
    // field out of its comparison.
    if (!KPReceiptRequestModel::isValidOrderNumber(archived->order_sn) || !archived->auth_token.isEmpty())
        __builtin_trap();
    if (!thorough || !archived->isArchivable())
        return;
    const std::optional<QVariantMap> back = platform::KeyedArchive::decode(platform::KeyedArchive::encode(archived->encode()));
    // A failed archive decode becomes nullopt too, so the one test of again covers both steps
    // before its fields are read.
    const std::optional<KPReceiptRequestModel> again = back ? KPReceiptRequestModel::decode(*back) : std::nullopt;
    if (!again || again->order_sn != archived->order_sn || again->receipt_data != archived->receipt_data
        || again->passport != archived->passport || again->sandbox != archived->sandbox)
        __builtin_trap();
}

const fuzzrecords::Register registered(buildStore);

}  // namespace
