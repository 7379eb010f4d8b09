#pragma once
// The store's request records: a caller fills one and the record turns itself into
// its store URL (and, for a POST, its form). Values are percent-encoded where they
// could end a query value or add a parameter ("&", "=", "#", "+", "%", blanks,
// controls, non-ASCII); ordinary values come out unchanged. A field never set is sent
// as the empty text, and a form always carries every key. Values; main thread.

#include <QString>
#include <QVariantMap>

#include <optional>

// A value as the store's queries carry it (the encoding described above).
[[nodiscard]] QString KPStoreQueryValue(const QString& value);

struct KPPrePayRequestModel final {
    QString pay_method;  // "ios_iap" platform-store purchase, "f_coin" film paid with movie coins
    QString passport;
    QString memo;
    QString auth_token;
    QString commodity_id;  // for a platform-store purchase also the product id

    // store "order/prepay?pay_method=…&commodity_id=…&passport=…&auth_token=…&memo=…"
    [[nodiscard]] QString urlFromModel() const;
    // store "sandbox/order/prepay?commodity_id=…&passport=…&pay_method=…"
    [[nodiscard]] QString urlFromModel_Sandbox() const;
};

// Delivery of one platform-store receipt, and what the receipt archive keeps of it
// until the service has answered it for good.
struct KPReceiptRequestModel final {
    QString order_sn;
    QString passport;
    // Never archived: the session's token at the time of sending.
    QString auth_token;
    QString receipt_data;  // Base64 text of the platform-store receipt
    // What the archive adds to find the payment again: the platform transaction
    // ("" until the payment is made), the product bought, and whether the order was
    // made on the review-stage endpoints.
    QString transaction_id;
    QString commodity_id;
    bool sandbox = false;

    // store "order/receipt"
    [[nodiscard]] QString urlFromModel() const;
    // {"passport", "auth_token", "order_sn", "receipt_data"}
    [[nodiscard]] QVariantMap postDicFromModel() const;

    // Archive form: "passport", "order_sn", "receipt_data", "transaction_id",
    // "commodity_id" and "sandbox"; never the token.
    [[nodiscard]] QVariantMap encode() const;
    // Nothing when the archive holds no usable order number. An "auth_token" of an
    // older archive is not read.
    [[nodiscard]] static std::optional<KPReceiptRequestModel> decode(const QVariantMap& archive);

    // Whether the archive can keep it as it is: a plain order number, and no text
    // holding a NUL character (the archive's texts end there).
    [[nodiscard]] bool isArchivable() const;

    // Whether text may name an order (and so an archive file): 1 to 64 of A-Z, a-z,
    // 0-9, "_" and "-".
    [[nodiscard]] static bool isValidOrderNumber(const QString& text);
};

struct KPReceiptRequestModel_SandBox final {
    QString order_sn;
    QString passport;  // the review-stage passport ("" when there is none)
    QString commodity_id;
    QString receipt_data;

    // store "sandbox/order/receipt"
    [[nodiscard]] QString urlFromModel() const;
    // {"passport", "commodity_id", "order_sn", "receipt_data"}
    [[nodiscard]] QVariantMap postDicFromModel() const;
};

struct KPVideoCommoditiesReqModel final {
    QString passport;
    QString auth_token;
    QString aid;
    QString vid;

    // store "film/commodities?passport=…&auth_token=…&aid=…&vid=…"
    [[nodiscard]] QString urlFromModel() const;
    // store "film/sandbox/commodities?passport=…&aid=…&vid=…"
    [[nodiscard]] QString sandboxUrlFromModel() const;
};

struct KPPurchasedReqModel final {
    QString passport;
    QString auth_token;
    QString page_size;
    QString cursor;

    // store "film/my?passport=…&auth_token=…&cursor=…&page_size=…"
    [[nodiscard]] QString urlFromModel() const;
    // store "film/sandbox/my?passport=…&cursor=…&page_size=…"
    [[nodiscard]] QString urlFromModel_Sandbox() const;
};

struct KPActivateCardModel final {
    QString card_no;
    QString passport;
    QString channel_id;  // "1004" from the VIP page, "1006" from the coin page
    QString auth_token;

    // store "card/active?" (the fields travel in the form)
    [[nodiscard]] QString urlFromModel() const;
    // {"passport", "auth_token", "card_no", "channel_id"}
    [[nodiscard]] QVariantMap postDicFromModel() const;
};

struct KPVIPListOrdersRequestModel final {
    QString privilege_id;
    QString passport;
    QString auth_token;
    QString page_size;
    QString cursor;
    QString refresh;

    // store "orders/?passport=…&privilege_id=…&auth_token=…&cursor=…&page_size=…&refresh=…"
    [[nodiscard]] QString urlFromModel() const;
};
