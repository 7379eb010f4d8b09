// The store's request and reply records: URLs, forms, the receipt archive form, the
// order-number rule, and the computed texts of the replies.

#include "purchase/KPStoreReplyModels.h"
#include "purchase/KPStoreRequestModels.h"
#include "service/KPProxyProtocol.h"
#include "tests/support/TestEnvironment.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Malformed JSON or a root that is not an object gives an empty object here, so a typo in a case
// shows up as default values and not as a parse error. Replies whose root is an array are decoded
// in the tests themselves.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

class KPStoreRecordsTest : public testsupport::Test {};

TEST_F(KPStoreRecordsTest, YuanTextKeepsTheFen)
{
    // Amounts are in fen, a hundredth of a yuan. 5 needs the padding zero in "0.05", and -5 checks
    // the sign: integer division of -5 by 100 gives 0, which would lose the minus.
    const std::pair<qint64, const char*> cases[] = {
        {1990, "19.90"}, {99, "0.99"}, {0, "0.00"}, {5, "0.05"}, {100, "1.00"}, {-5, "-0.05"}, {123456, "1234.56"}};
    for (const auto& [fen, text] : cases)
        EXPECT_EQ(KPYuanText(fen), QString::fromLatin1(text)) << fen;
}

TEST_F(KPStoreRecordsTest, MonthlyPriceOfAPackage)
{
    // The months are privilegeAmount divided by 30, rounded down but at least 1, and the price is
    // spread over them. 365 days make 12 months, so 4500 / 12 = 375 fen, "3.75". 1001 over 2
    // months is 500.5 fen and becomes 501, while 1000 over 3 is 333.3 and becomes 333. Numbers
    // sent as text count the same, and missing fields give "0.00" without dividing by zero.
    struct Case {
        const char* json;
        const char* monthly;
    } const cases[] = {
        {R"({"price": 1500, "privilegeAmount": 90})", "5.00"},
        {R"({"price": 1990, "privilegeAmount": 30})", "19.90"},
        {R"({"price": 1200, "privilegeAmount": 7})", "12.00"},    // under a month counts as one
        {R"({"price": 4500, "privilegeAmount": 365})", "3.75"},   // 12 whole months
        {R"({"price": 999, "privilegeAmount": 29})", "9.99"},
        {R"({"price": 1000, "privilegeAmount": 90})", "3.33"},
        {R"({"price": 1001, "privilegeAmount": 60})", "5.01"},    // half a fen rounds up
        {R"({"price": "1990", "privilegeAmount": "30"})", "19.90"},
        {R"({})", "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPVIPCommodityModel(parse(c.json)).priceForVIP(), QString::fromLatin1(c.monthly)) << c.json;
}

TEST_F(KPStoreRecordsTest, PackageFields)
{
    // The fields arrive in loose types on purpose: a numeric id must come out as text, plat "3" as
    // a number, 1990.0 as a whole price, and a null description as empty text.
    const KPVIPCommodityModel model(parse(
        R"({"id": 301, "name": "1个月会员", "description": null, "payMethod": ["ios_iap"], "plat": "3",
            "price": 1990.0, "oriPrice": 2500, "privilegeAmount": 30, "privilegeId": 3})"));
    EXPECT_EQ(model.productId, QStringLiteral("301"));
    EXPECT_EQ(model.name, QStringLiteral("1个月会员"));
    EXPECT_EQ(model.description, QStringLiteral(""));
    EXPECT_EQ(model.payMethod.size(), 1);
    EXPECT_EQ(model.plat, 3);
    EXPECT_EQ(model.price, 1990);
    EXPECT_EQ(model.oriPrice, 2500);
    EXPECT_EQ(model.privilegeId, 3);

    // Entries that are not objects are dropped, not turned into blank packages: 7 and null vanish,
    // so the package with id 2 moves up to index 1.
    const KPVIPListPurchaseReturnModel list(QJsonDocument::fromJson(R"([{"id": 1}, 7, null, {"id": 2}])").array());
    ASSERT_EQ(list.commodityArray.size(), 2);
    EXPECT_EQ(list.commodityArray.at(1).productId, QStringLiteral("2"));
}

TEST_F(KPStoreRecordsTest, FilmOffers)
{
    // An empty reply leaves infoModel unset, which keeps "no user_info" apart from a user_info
    // full of zeros. With no offers the monthly price is empty text, unlike the "0.00" of a single
    // package without fields.
    const KPVideoCommoditiesReturnModel none(parse(R"({})"));
    EXPECT_FALSE(none.infoModel.has_value());
    EXPECT_TRUE(none.cate_comoditiesAray.isEmpty());
    EXPECT_TRUE(none.comiditiesArray.isEmpty());
    EXPECT_EQ(none.priceForVIP(), QStringLiteral(""));

    // The offers are built so that each wrong choice gives another answer. The first VIP package
    // costs 1990 for one month and the second 4500 / 3 = 1500 a month, so picking the lowest total
    // would give "19.90". The last offer, 10 fen with buy_type 1, would win with "0.10" if offers
    // of other types were not left out.
    const KPVideoCommoditiesReturnModel model(parse(
        R"({"user_info": {"buy_status": "2", "buy_type": 1, "expire_in": 259200000.5},
            "cate_comodities": [{"id": 101001, "buy_type": 1, "pay_method": ["f_coin"], "pay_price": {"f_coin": 50}},
                                {"id": 301, "buy_type": 3}],
            "comidities": [{"buy_type": 3, "price": 1990, "privilegeAmount": 30},
                           {"buy_type": 3, "price": 4500, "privilegeAmount": 90},
                           {"buy_type": 1, "price": 10, "privilegeAmount": 30}]})"));
    ASSERT_TRUE(model.infoModel.has_value());
    EXPECT_EQ(model.infoModel->buy_status, 2);
    EXPECT_EQ(model.infoModel->buy_type, 1);
    EXPECT_DOUBLE_EQ(model.infoModel->expire_in, 259200000.5);
    ASSERT_EQ(model.cate_comoditiesAray.size(), 2);
    EXPECT_EQ(model.cate_comoditiesAray.first().product_id, 101001);
    EXPECT_EQ(model.cate_comoditiesAray.first().pay_price.value(QStringLiteral("f_coin")).toInt(), 50);
    // The cheapest month of the VIP offers only: 4500 over three months.
    EXPECT_EQ(model.priceForVIP(), QStringLiteral("15.00"));

    // The result depends on which buy types occur among the entries: 1 alone gives 1, 3 alone
    // gives 2, both together give 3. An unknown type, a missing one or an empty list gives 0. The
    // case of three empty entries shows that the number of entries plays no part.
    struct Case {
        const char* json;
        int type;
    } const types[] = {
        {R"({"cate_comodities": [{"buy_type": 1}, {"buy_type": 3}]})", 3},
        {R"({"cate_comodities": [{"buy_type": 1}]})", 1},
        {R"({"cate_comodities": [{"buy_type": 3}]})", 2},
        {R"({"cate_comodities": [{"buy_type": 7}]})", 0},
        {R"({"cate_comodities": []})", 0},
        {R"({"cate_comodities": [{}, {}, {}]})", 0},
    };
    for (const Case& c : types)
        EXPECT_EQ(KPVideoCommoditiesReturnModel(parse(c.json)).PurchaseTypeForModel(), c.type) << c.json;
}

TEST_F(KPStoreRecordsTest, BoughtFilmValidityFromTheServiceClocks)
{
    // The time zone is pinned because an expired film shows a calendar date: 86400000 ms is
    // 1970-01-02 in UTC but still 1970-01-01 further west. The variable belongs to the whole
    // process, so the old value is kept to be put back below.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "UTC");
    // This stands for the service's clock and is sent as system_time in each reply, so the
    // expected texts do not depend on when the test runs.
    const qint64 now = 1400000000000;
    // Zero and negative expiries mean that the time starts with the first viewing. Whole hours are
    // rounded down, and exactly 3600000 ms left still reads as under an hour, while 3601000 reads
    // as 1 hour. An expiry equal to the service's time gives no text, and one in the past gives
    // its date.
    struct Case {
        qint64 expire;
        const char* text;
    } const cases[] = {
        {0, "观看后开始计时"},
        {-5, "观看后开始计时"},
        {now + 3601000, "剩余1小时到期"},
        {now + 3600000, "剩余不足1小时"},
        {now + 1000, "剩余不足1小时"},
        {now + 7 * 3600000 + 59000, "剩余7小时到期"},
        {now, ""},
        {86400000, "1970-01-02 已过期"},
    };
    for (const Case& c : cases) {
        // The two times come in different JSON types, a number and a decimal text, and both have
        // to be read as 64-bit milliseconds.
        KPPurchasedInfoModel film(QJsonObject{{QStringLiteral("expire_time"), double(c.expire)},
                                              {QStringLiteral("system_time"), QString::number(now)}});
        EXPECT_EQ(film.expireText(), QString::fromUtf8(c.text)) << c.expire;
    }
    // An absurd expiry from a reply is held to the latest representable second.
    const KPPurchasedInfoModel far(QJsonObject{{QStringLiteral("expire_time"), 4.77e69},
                                               {QStringLiteral("system_time"), QString::number(now)}});
    // 4.77e69 does not fit in a qint64, so it has to be limited before any conversion. The
    // expected hours follow from a limit of 1e14 seconds: 1e14 less 1400000000 is 99998600000000,
    // and divided by 3600 that is 27777388888.
    EXPECT_EQ(far.expireText(), QStringLiteral("剩余%1小时到期").arg(qint64((1e14 - now / 1000) / 3600)));
    // qgetenv gives an empty array for an unset variable, so that case is unset again and not left
    // behind as an empty TZ.
    if (savedTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);

    // The cursor and aid come as text and vid as a number, yet all three must read as integers.
    const KPPurchasedReturnModel page(parse(
        R"({"cursor": "20", "total": 41, "total_page": 3, "content": [{"aid": "1001", "vid": 100101,
            "album_name": "长河落日", "hor_big_pic": "http://img/x.jpg"}]})"));
    EXPECT_EQ(page.cursor, 20);
    EXPECT_EQ(page.total_page, 3);
    ASSERT_EQ(page.contentArray.size(), 1);
    EXPECT_EQ(page.contentArray.first().aid, 1001);
    EXPECT_EQ(page.contentArray.first().vid, 100101);
}

TEST_F(KPStoreRecordsTest, HotlineCardsAndOrders)
{
    // The display text is passed on whole, and a null phone stays empty: no number is picked out
    // of the text in its place.
    const KPContactInfoModel contact(parse(R"({"descText": "客服热线：400-600-8080", "phone": null})"));
    EXPECT_EQ(contact.phoneText, QStringLiteral("客服热线：400-600-8080"));
    EXPECT_EQ(contact.phone, QStringLiteral(""));

    // This reply is a bare array. Its amount and id are numbers but are kept as text, and the null
    // cateId becomes empty text.
    const KPActivateCardReturnModel card(
        QJsonDocument::fromJson(R"([{"amount": 30, "id": 3, "name": "VIP会员", "unit": "天", "cateId": null}])").array());
    ASSERT_EQ(card.privilegesArray.size(), 1);
    EXPECT_EQ(card.privilegesArray.first().amount, QStringLiteral("30"));
    EXPECT_EQ(card.privilegesArray.first().privilegesId, QStringLiteral("3"));
    EXPECT_EQ(card.privilegesArray.first().cateId, QStringLiteral(""));

    // createdAt is in milliseconds, and 1400000000000 would overflow a 32-bit integer.
    const KPVIPListOrdersReturnModel orders(
        parse(R"({"cursor": 5, "content": [{"orderSn": "VO1", "id": "77", "createdAt": 1400000000000}]})"));
    ASSERT_EQ(orders.contentArray.size(), 1);
    EXPECT_EQ(orders.contentArray.first().productId, 77);
    EXPECT_EQ(orders.contentArray.first().createdAt, 1400000000000);
}

TEST_F(KPStoreRecordsTest, RequestUrlsEncodeTheirValues)
{
    // A plus sign left bare would be read as a space by a service that decodes forms, and the &
    // and = in the token would start a parameter of their own, so they become %2B, %26 and %3D.
    // The @ may stay as it is. The empty memo is still sent.
    KPPrePayRequestModel prepay;
    prepay.pay_method = QStringLiteral("ios_iap");
    prepay.commodity_id = QStringLiteral("401");
    prepay.passport = QStringLiteral("a+b@x.com");
    prepay.auth_token = QStringLiteral("t&k=1");
    prepay.memo = QStringLiteral("");
    KPVideoCommoditiesReqModel film{QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("1001"), QStringLiteral("9 9")};
    // These records are filled by position, and the page size comes before the cursor: "20" ends
    // up in page_size and "0" in cursor. Both are strings, so swapping them would still compile.
    KPPurchasedReqModel bought{QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("20"), QStringLiteral("0")};
    KPVIPListOrdersRequestModel orders{QStringLiteral("3"), QStringLiteral("p"), QStringLiteral("t"),
                                       QStringLiteral("20"), QStringLiteral("0"), QStringLiteral("1")};
    // Whole addresses are compared, so the order of the parameters is fixed as well as their
    // encoding. The sandbox addresses carry no auth_token, and the sandbox prepay also drops the
    // memo and moves pay_method to the end.
    const std::pair<QString, QString> cases[] = {
        {prepay.urlFromModel(), KPProxyProtocol::userVIPPrePay()
                                    + QStringLiteral("pay_method=ios_iap&commodity_id=401&passport=a%2Bb@x.com"
                                                     "&auth_token=t%26k%3D1&memo=")},
        {prepay.urlFromModel_Sandbox(),
         KPProxyProtocol::userVIPPrePay_SandBox() + QStringLiteral("commodity_id=401&passport=a%2Bb@x.com&pay_method=ios_iap")},
        {film.urlFromModel(), KPProxyProtocol::userVideoCommoditiesInfo() + QStringLiteral("passport=p&auth_token=t&aid=1001&vid=9%209")},
        {film.sandboxUrlFromModel(), KPProxyProtocol::userVideoCommoditiesInfo_Sandbox() + QStringLiteral("passport=p&aid=1001&vid=9%209")},
        {bought.urlFromModel(), KPProxyProtocol::userPurchasedList() + QStringLiteral("passport=p&auth_token=t&cursor=0&page_size=20")},
        {bought.urlFromModel_Sandbox(), KPProxyProtocol::userPurchasedList_Sandbox() + QStringLiteral("passport=p&cursor=0&page_size=20")},
        {orders.urlFromModel(), KPProxyProtocol::userVIPOrdersList()
                                    + QStringLiteral("passport=p&privilege_id=3&auth_token=t&cursor=0&page_size=20&refresh=1")},
        {KPActivateCardModel().urlFromModel(), KPProxyProtocol::activateCardVC()},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(url, expected);
    // Nothing follows the question mark, since the card's values travel in the form from
    // postDicFromModel.
    EXPECT_TRUE(KPActivateCardModel().urlFromModel().endsWith(QLatin1Char('?')));
}

TEST_F(KPStoreRecordsTest, FormsCarryEveryKey)
{
    KPReceiptRequestModel receipt;
    receipt.passport = QStringLiteral("p");
    const QVariantMap form = receipt.postDicFromModel();
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical and not in the order
    // of filling. Fields that were not set must still appear, as empty text.
    EXPECT_EQ(form.keys(), (QStringList{QStringLiteral("auth_token"), QStringLiteral("order_sn"),
                                        QStringLiteral("passport"), QStringLiteral("receipt_data")}));
    EXPECT_EQ(form.value(QStringLiteral("auth_token")).toString(), QStringLiteral(""));

    KPActivateCardModel card;
    card.card_no = QStringLiteral("VIP-1");
    const QVariantMap cardForm = card.postDicFromModel();
    EXPECT_EQ(cardForm.size(), 4);
    EXPECT_EQ(cardForm.value(QStringLiteral("card_no")).toString(), QStringLiteral("VIP-1"));
    // The test sets no channel, so a value here shows that the record supplies one without the
    // caller's help.
    EXPECT_FALSE(cardForm.value(QStringLiteral("channel_id")).isNull());

    KPReceiptRequestModel_SandBox sandbox;
    sandbox.order_sn = QStringLiteral("SO1");
    EXPECT_EQ(sandbox.postDicFromModel().size(), 4);
    EXPECT_EQ(sandbox.urlFromModel(), KPProxyProtocol::userValidateReceipt_SandBox());
}

TEST_F(KPStoreRecordsTest, ReceiptArchiveFormHasNoTokenAndReadsBack)
{
    KPReceiptRequestModel model;
    model.order_sn = QStringLiteral("VO123456000001");
    model.passport = QStringLiteral("buyer@x.com");
    model.auth_token = QStringLiteral("secret-token");
    model.receipt_data = QStringLiteral("cmVjZWlwdA==");
    model.transaction_id = QStringLiteral("1400000000000123456");
    model.commodity_id = QStringLiteral("401");
    model.sandbox = true;
    const QVariantMap archive = model.encode();
    EXPECT_FALSE(archive.contains(QStringLiteral("auth_token")));
    // Looking through the values as well catches a token that was stored under another key.
    for (const QVariant& value : archive)
        EXPECT_NE(value.toString(), QStringLiteral("secret-token"));

    const std::optional<KPReceiptRequestModel> back = KPReceiptRequestModel::decode(archive);
    // This has to be an ASSERT: the lines below dereference the optional, which is undefined when
    // it is empty.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->order_sn, model.order_sn);
    EXPECT_EQ(back->passport, model.passport);
    EXPECT_EQ(back->receipt_data, model.receipt_data);
    EXPECT_EQ(back->transaction_id, model.transaction_id);
    EXPECT_EQ(back->commodity_id, model.commodity_id);
    EXPECT_TRUE(back->sandbox);
    EXPECT_EQ(back->auth_token, QStringLiteral(""));

    EXPECT_TRUE(model.isArchivable());
    KPReceiptRequestModel cut = model;
    // A NUL character in the middle of a field makes the record unfit for archiving, although the
    // order number is still good. The change is made on a copy, so only the passport differs from
    // the record accepted just above.
    cut.passport = QStringLiteral("buyer") + QChar(0) + QStringLiteral("@x.com");
    EXPECT_FALSE(cut.isArchivable());

    // An older archive's token is not taken; one without a usable order is nothing.
    QVariantMap old = archive;
    // The map starts as a valid archive and insert replaces one key at a time, so each refusal
    // below comes from the order number alone.
    old.insert(QStringLiteral("auth_token"), QStringLiteral("old-token"));
    EXPECT_EQ(KPReceiptRequestModel::decode(old)->auth_token, QStringLiteral(""));
    old.insert(QStringLiteral("order_sn"), QStringLiteral("../escape"));
    EXPECT_FALSE(KPReceiptRequestModel::decode(old).has_value());
    // A number is refused even though its text form would be plain digits: the order must be
    // stored as text.
    old.insert(QStringLiteral("order_sn"), 42);
    EXPECT_FALSE(KPReceiptRequestModel::decode(old).has_value());
}

TEST_F(KPStoreRecordsTest, OrderNumbersThatMayNameAFile)
{
    // The rule allows 1 to 64 characters out of ASCII letters, digits, underscore and hyphen, so
    // 64 passes and 65 fails. Dots and slashes are refused, which keeps a number from leaving its
    // folder or adding an extension. The trailing newline is tested because a pattern ending in $
    // can match just before it.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("VO123456000001"), true},
        {QStringLiteral("a_b-C9"), true},
        {QString(64, QLatin1Char('x')), true},
        {QString(65, QLatin1Char('x')), false},
        {QStringLiteral(""), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../x"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a.plist"), false},
        {QStringLiteral("订单1"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("x\n"), false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(KPReceiptRequestModel::isValidOrderNumber(text), valid) << text.toStdString();
}

}  // namespace
