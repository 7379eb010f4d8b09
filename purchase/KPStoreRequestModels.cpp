/*
 * Builds what the store requests send: a URL with its query for the reading and pre-pay calls, and
 * a plain URL with a form map for the receipt and card calls. Queries go through one helper that
 * keeps the order of the pairs and encodes the values; forms pass their texts through orEmpty. The
 * sandbox variants use their own addresses and leave out the auth token. The receipt request can
 * also be turned into a map for keeping and back, with the order number as the one field that must
 * be valid.
 */
#include "purchase/KPStoreRequestModels.h"

#include "service/KPProxyProtocol.h"

#include <QRegularExpression>
#include <QUrl>

#include <initializer_list>
#include <utility>

namespace {

// These keys name both the form fields and the entries of a kept receipt. Changing one changes
// what is posted and makes decode miss the entries of receipts encoded before.
const QString kPassport = QStringLiteral("passport");
const QString kAuthToken = QStringLiteral("auth_token");
const QString kOrderSn = QStringLiteral("order_sn");
const QString kReceiptData = QStringLiteral("receipt_data");
const QString kTransactionId = QStringLiteral("transaction_id");
const QString kCommodityId = QStringLiteral("commodity_id");
const QString kSandbox = QStringLiteral("sandbox");

// A query value: what could end it or the query is encoded; "@", "*", "[" and the
// like stay readable.
QString v(const QString& value)
{
    // The second argument lists what stays as it is. "&", "=", "#", "+", "%" and blanks are not in
    // it, so "a&b=c" becomes "a%26b%3Dc" and cannot start a new pair. The result is plain ASCII,
    // which makes fromLatin1 lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$'()*,;:@/?[]")));
}

// base followed by key=value pairs in the given order.
QString query(const QString& base, std::initializer_list<std::pair<const char*, const QString&>> pairs)
{
    // No "?" is added, so base has to end where the first key may begin.
    QString out = base;
    bool first = true;
    // The pairs hold references, not copies; the callers pass fields of the request, which outlive
    // the call. An empty value still leaves its key, as in "memo=".
    for (const auto& [key, value] : pairs) {
        if (!first)
            out += QLatin1Char('&');
        first = false;
        out += QLatin1String(key) + QLatin1Char('=') + v(value);
    }
    return out;
}

// The empty text for a value never set, so every key of a form is sent.
QString orEmpty(const QString& value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

}  // namespace

QString KPStoreQueryValue(const QString& value)
{
    return v(value);
}

QString KPPrePayRequestModel::urlFromModel() const
{
    return query(KPProxyProtocol::userVIPPrePay(), {{"pay_method", pay_method},
                                                    {"commodity_id", commodity_id},
                                                    {"passport", passport},
                                                    {"auth_token", auth_token},
                                                    {"memo", memo}});
}

// Sends neither the auth token nor the memo of the regular pre-pay.
QString KPPrePayRequestModel::urlFromModel_Sandbox() const
{
    return query(KPProxyProtocol::userVIPPrePay_SandBox(),
                 {{"commodity_id", commodity_id}, {"passport", passport}, {"pay_method", pay_method}});
}

QString KPReceiptRequestModel::urlFromModel() const
{
    return KPProxyProtocol::userValidateReceipt();
}

QVariantMap KPReceiptRequestModel::postDicFromModel() const
{
    return {{kPassport, orEmpty(passport)},
            {kAuthToken, orEmpty(auth_token)},
            {kOrderSn, orEmpty(order_sn)},
            {kReceiptData, orEmpty(receipt_data)}};
}

// The auth token is left out, so it is never part of what is kept. orEmpty makes every other text
// a set one, which decode expects.
QVariantMap KPReceiptRequestModel::encode() const
{
    return {{kPassport, orEmpty(passport)},          {kOrderSn, orEmpty(order_sn)},
            {kReceiptData, orEmpty(receipt_data)},   {kTransactionId, orEmpty(transaction_id)},
            {kCommodityId, orEmpty(commodity_id)},   {kSandbox, sandbox}};
}

std::optional<KPReceiptRequestModel> KPReceiptRequestModel::decode(const QVariantMap& archive)
{
    auto text = [&archive](const QString& key) {
        // An entry that is missing or of another type reads as the empty text instead of being
        // converted.
        const QVariant value = archive.value(key);
        return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("");
    };
    KPReceiptRequestModel model;
    model.order_sn = text(kOrderSn);
    // Only the order number can refuse an archive; a record with its other texts empty is still
    // returned.
    if (!isValidOrderNumber(model.order_sn))
        return std::nullopt;
    model.passport = text(kPassport);
    // A decoded receipt has no token, so postDicFromModel would post an empty one unless the
    // caller sets it first.
    model.auth_token = QStringLiteral("");
    model.receipt_data = text(kReceiptData);
    model.transaction_id = text(kTransactionId);
    model.commodity_id = text(kCommodityId);
    // A missing flag reads as false, the regular store.
    model.sandbox = archive.value(kSandbox).toBool();
    return model;
}

bool KPReceiptRequestModel::isArchivable() const
{
    if (!isValidOrderNumber(order_sn))
        return false;
    // Covers the texts encode writes besides the order number, which its pattern already keeps
    // free of a null character. A text added to encode belongs in this list too.
    for (const QString* text : {&passport, &receipt_data, &transaction_id, &commodity_id}) {
        if (text->contains(QChar(0)))
            return false;
    }
    return true;
}

bool KPReceiptRequestModel::isValidOrderNumber(const QString& text)
{
    // Anchored so that the whole text must fit: "AB_12-3" passes, while "AB 12", the empty text
    // and 65 letters do not. Unanchored, a fitting part would be enough.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    return pattern.match(text).hasMatch();
}

QString KPReceiptRequestModel_SandBox::urlFromModel() const
{
    return KPProxyProtocol::userValidateReceipt_SandBox();
}

// Carries the commodity id where the regular form has the auth token.
QVariantMap KPReceiptRequestModel_SandBox::postDicFromModel() const
{
    return {{kPassport, orEmpty(passport)},
            {kCommodityId, orEmpty(commodity_id)},
            {kOrderSn, orEmpty(order_sn)},
            {kReceiptData, orEmpty(receipt_data)}};
}

QString KPVideoCommoditiesReqModel::urlFromModel() const
{
    return query(KPProxyProtocol::userVideoCommoditiesInfo(),
                 {{"passport", passport}, {"auth_token", auth_token}, {"aid", aid}, {"vid", vid}});
}

// Same film ids as the regular query, but only the passport says who is asking.
QString KPVideoCommoditiesReqModel::sandboxUrlFromModel() const
{
    return query(KPProxyProtocol::userVideoCommoditiesInfo_Sandbox(),
                 {{"passport", passport}, {"aid", aid}, {"vid", vid}});
}

QString KPPurchasedReqModel::urlFromModel() const
{
    return query(KPProxyProtocol::userPurchasedList(),
                 {{"passport", passport}, {"auth_token", auth_token}, {"cursor", cursor}, {"page_size", page_size}});
}

QString KPPurchasedReqModel::urlFromModel_Sandbox() const
{
    return query(KPProxyProtocol::userPurchasedList_Sandbox(),
                 {{"passport", passport}, {"cursor", cursor}, {"page_size", page_size}});
}

QString KPActivateCardModel::urlFromModel() const
{
    return KPProxyProtocol::activateCardVC();
}

// The card number and the channel travel in the form, not in the URL.
QVariantMap KPActivateCardModel::postDicFromModel() const
{
    return {{kPassport, orEmpty(passport)},
            {kAuthToken, orEmpty(auth_token)},
            {QStringLiteral("card_no"), orEmpty(card_no)},
            {QStringLiteral("channel_id"), orEmpty(channel_id)}};
}

// Every field goes out even when empty, so the query has the same six keys in each request.
QString KPVIPListOrdersRequestModel::urlFromModel() const
{
    return query(KPProxyProtocol::userVIPOrdersList(), {{"passport", passport},
                                                        {"privilege_id", privilege_id},
                                                        {"auth_token", auth_token},
                                                        {"cursor", cursor},
                                                        {"page_size", page_size},
                                                        {"refresh", refresh}});
}
