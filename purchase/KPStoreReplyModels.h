#pragma once
// The store's reply records: what the store service makes of the "data" of each
// store reply before its callers see it, with the display texts two of them compute.
// Prices are in fen (hundredths of a yuan) and shown with their two decimals.
// A field missing from the reply reads as 0, the empty text or an empty list; a
// value of the wrong kind reads the same way, except in the film offers, whose
// reader refuses such a reply first (KPVideoCommoditiesReturnModel::isReadable).
// Values; main thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Yuan text of an amount in fen, with two decimals: 1990 -> "19.90", 99 -> "0.99",
// -5 -> "-0.05".
[[nodiscard]] QString KPYuanText(qint64 fen);

// One package of the VIP page or the movie-coin page.
struct KPVIPCommodityModel final {
    QString name;
    QString description;
    QJsonArray payMethod;
    qint64 plat = 0;
    qint64 price = 0;            // fen
    qint64 oriPrice = 0;         // fen, before the discount
    qint64 privilegeAmount = 0;  // days of membership, or coins
    qint64 privilegeId = 0;
    QString productId;  // "id": the commodity id, also the platform-store product id

    KPVIPCommodityModel() = default;
    explicit KPVIPCommodityModel(const QJsonObject& dic);

    // The price per month in yuan with two decimals: the months are the days
    // divided by 30, floored, at least 1; the fen are rounded half up.
    // 1990 for 30 days -> "19.90"; 4500 for 365 days -> "3.75".
    [[nodiscard]] QString priceForVIP() const;
};

struct KPVIPListPurchaseReturnModel final {
    QList<KPVIPCommodityModel> commodityArray;

    KPVIPListPurchaseReturnModel() = default;
    // One package per object of the array, in order.
    explicit KPVIPListPurchaseReturnModel(const QJsonArray& array);
};

// The user's state for one film ("user_info").
struct KPVideoInfoModel final {
    int buy_status = 0;
    int buy_type = 0;
    double expire_time = 0;
    double expire_in = 0;

    KPVideoInfoModel() = default;
    explicit KPVideoInfoModel(const QJsonObject& dic);
};

// One offer for a film: the film itself (buy_type 1) or the VIP membership (3).
struct KPCate_ComoditiesInfoModel final {
    QString aDescription;
    QString name;
    int oriPrice = 0;
    int plat = 0;
    int price = 0;  // fen
    int privilegeAmount = 0;
    int buy_type = 0;
    qint64 product_id = 0;  // "id"
    QJsonArray pay_method;  // holds "f_coin" when movie coins pay for it
    QJsonObject pay_price;  // by pay method; "f_coin" is the price in coins

    KPCate_ComoditiesInfoModel() = default;
    explicit KPCate_ComoditiesInfoModel(const QJsonObject& dic);
};

// What one film can be bought for.
struct KPVideoCommoditiesReturnModel final {
    // Absent when the reply's "user_info" is missing, null or an empty object: the
    // user holds nothing of the film.
    std::optional<KPVideoInfoModel> infoModel;
    QList<KPCate_ComoditiesInfoModel> cate_comoditiesAray;  // the purchase bar's offers
    QList<KPCate_ComoditiesInfoModel> comiditiesArray;      // where the monthly VIP price comes from

    KPVideoCommoditiesReturnModel() = default;
    explicit KPVideoCommoditiesReturnModel(const QJsonObject& dic);

    // Whether a reply's "data" can be read as offers: an object whose "user_info" is
    // missing, null, empty or an object with a "buy_status" of 0 to 3, whose offer lists
    // are missing, null or lists of objects each with an "id" and a "buy_type" of 1 or 3,
    // whose numbers are numbers or decimal texts, whose "pay_method" lists texts and
    // whose "pay_price" maps them to numbers. Anything else is no answer: read leniently
    // it would decide the bar wrongly (a film as free, a stranger as a lapsed member, an
    // unknown standing as a right to play).
    [[nodiscard]] static bool isReadable(const QJsonValue& data);
    // The offers of a whole reply: one whose "status" is 200 and whose "data" is
    // readable; nothing otherwise. Any thread.
    [[nodiscard]] static std::optional<KPVideoCommoditiesReturnModel> read(const QJsonValue& reply);

    // The lowest monthly price of the VIP offers (buy_type 3) in yuan with two
    // decimals, by the rule of KPVIPCommodityModel::priceForVIP; "" without one.
    [[nodiscard]] QString priceForVIP() const;
    // 3 for two offers; for one offer 1 (film), 2 (VIP) or 0; 0 otherwise.
    [[nodiscard]] int PurchaseTypeForModel() const;
};

struct KPPurchasedInfoModel final {
    qint64 aid = 0;
    qint64 vid = 0;
    double expire_time = 0;  // ms since 1970; 0 or less until first watched
    QString hor_big_pic;
    QString album_name;
    double system_time = 0;  // ms since 1970, the service's clock

    KPPurchasedInfoModel() = default;
    explicit KPPurchasedInfoModel(const QJsonObject& dic);

    // From the service's two clocks: "观看后开始计时" before the first watch,
    // "yyyy-MM-dd 已过期" (device time zone) once over, "剩余不足1小时" for the last
    // hour, "剩余N小时到期" before; "" when the clocks are equal.
    [[nodiscard]] QString expireText() const;
};

struct KPPurchasedReturnModel final {
    qint64 cursor = 0;
    qint64 page_size = 0;
    qint64 total = 0;
    qint64 total_page = 0;
    QList<KPPurchasedInfoModel> contentArray;

    KPPurchasedReturnModel() = default;
    explicit KPPurchasedReturnModel(const QJsonObject& dic);
};

// The hotline of one privilege.
struct KPContactInfoModel final {
    QString phoneText;  // "descText": the line shown, holding the number
    QString phone;

    KPContactInfoModel() = default;
    explicit KPContactInfoModel(const QJsonObject& dic);
};

struct KPActivateCardInfoModel final {
    QString amount;
    QString privilegesId;  // "id"
    QString name;
    QString unit;
    QString cateId;

    KPActivateCardInfoModel() = default;
    explicit KPActivateCardInfoModel(const QJsonObject& dic);
};

struct KPActivateCardReturnModel final {
    QList<KPActivateCardInfoModel> privilegesArray;

    KPActivateCardReturnModel() = default;
    explicit KPActivateCardReturnModel(const QJsonArray& array);

    // "您已获得以下特权:", one "name amount unit\r\n" line per right, and the closing
    // line: where to see them, or, when they are not reloaded yet, that they show
    // once they are.
    [[nodiscard]] static QString grantedMessage(const QList<KPActivateCardInfoModel>& privileges,
                                                bool refreshed = true);
};

struct KPVIPOrdersInfoModel final {
    QString orderSn;
    QString passport;
    QString payMethod;
    QString title;
    qint64 plat = 0;
    qint64 price = 0;
    qint64 status = 0;
    qint64 productId = 0;  // "id"
    qint64 privilegeId = 0;
    qint64 commodityId = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    KPVIPOrdersInfoModel() = default;
    explicit KPVIPOrdersInfoModel(const QJsonObject& dic);
};

struct KPVIPListOrdersReturnModel final {
    qint64 cursor = 0;
    qint64 page_size = 0;
    qint64 total = 0;
    qint64 total_page = 0;
    QList<KPVIPOrdersInfoModel> contentArray;

    KPVIPListOrdersReturnModel() = default;
    explicit KPVIPListOrdersReturnModel(const QJsonObject& dic);
};

struct KPReceiptReturnModel_SandBox final {
    QString passport;
    qint64 pay_status = 0;
};
