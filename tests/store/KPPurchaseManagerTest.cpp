// The store service's requests against the stand-in: offers and hotline with their
// overlay, film offers by album, the film exchange, bought films, cards, the rights
// refresh, failures, and requests that belong to their owner.

#include "purchase/KPRights.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/HostileServer.h"

#include "service/KPError.h"

#include "platform/foundation/Clock.h"
#include "platform/net/ResponseCache.h"

#include <QSignalSpy>

namespace {

using storetest::Outcome;

// Each helper starts one store request and then runs the event loop until a callback has written
// its result, so a test reads an asynchronous answer like a return value. A wait gives up after 8
// seconds, and the result then shows no calls.
class KPPurchaseManagerTest : public storetest::StoreFixture {
protected:
    template <class Model>
    struct Answer {
        // Counts both callbacks together, so 1 means exactly one report, 0 means the wait ran out,
        // and 2 would mean the store reported twice.
        int calls = 0;
        std::optional<Model> model;
        int code = 0;
        QString message;
    };

    // Needs a signed-in user, because the passport and the token are read from the current user
    // record without a check.
    Answer<KPVideoCommoditiesReturnModel> filmOffers(const QString& aid, QObject* owner = nullptr)
    {
        Answer<KPVideoCommoditiesReturnModel> answer;
        const auto info = KPUser::shareInstance().userInfo();
        store().requestViedoCommoditiesWithVC(
            owner, KPVideoCommoditiesReqModel{info->passport, info->authToken, aid, QStringLiteral("1")},
            [&](const KPVideoCommoditiesReturnModel& model) {
                ++answer.calls;
                answer.model = model;
            },
            [&](int code, const QString& message) {
                ++answer.calls;
                answer.code = code;
                answer.message = message;
            });
        // The result of the wait is dropped. After a timeout the model is empty and the code is
        // still 0, so callers have to check the model, the code or the call count themselves.
        testsupport::waitUntil([&] { return answer.calls > 0; }, 8000);
        return answer;
    }

    Outcome exchange(const QString& commodityId, KPViewController* vc = nullptr)
    {
        Outcome outcome;
        KPPrePayRequestModel model = package(commodityId);
        // This pay method makes the order an exchange for coins. The exchange test checks that it
        // reaches the service unchanged.
        model.pay_method = QStringLiteral("f_coin");
        store().requestMoviePurchaseWithVC(
            vc, model, [&] { ++outcome.successes; }, [&](const QString& message) { outcome.failures << message; });
        testsupport::waitUntil([&] { return outcome.calls() > 0; }, 8000);
        return outcome;
    }

    // The refreshed rights are not returned here. Callers read them from KPRights once this has
    // come back with a success.
    Outcome refresh()
    {
        Outcome outcome;
        store().refreshPrivilegesSuccessBlock([&] { ++outcome.successes; },
                                              [&](const QString& message) { outcome.failures << message; });
        testsupport::waitUntil([&] { return outcome.calls() > 0; }, 8000);
        return outcome;
    }
};

TEST_F(KPPurchaseManagerTest, OffersAndHotlineWithTheLoadingOverlay)
{
    storetest::Screen* vc = screen();
    std::optional<KPVIPListPurchaseReturnModel> vip;
    QStringList failures;
    store().requestVIPListWithWithVC(
        vc, [&](const KPVIPListPurchaseReturnModel& model) { vip = model; },
        [&](const QString& message) { failures << message; });
    // Checked before the event loop has run, so the request has to put the overlay up within the
    // call itself.
    ASSERT_TRUE(vc->isLoading());
    EXPECT_EQ(vc->loadingProgressHUD()->labelText(), QStringLiteral("加载中..."));
    ASSERT_TRUE(testsupport::waitUntil([&] { return vip.has_value(); }, 8000));
    // The overlay is expected to be gone only once the clock's due work has run, so this comes
    // before the check.
    platform::Clock::runDue();
    EXPECT_FALSE(vc->isLoading());
    ASSERT_EQ(vip->commodityArray.size(), 3);
    EXPECT_EQ(vip->commodityArray.first().productId, QStringLiteral("301"));
    EXPECT_EQ(vip->commodityArray.first().priceForVIP(), QStringLiteral("19.90"));

    std::optional<KPVIPListPurchaseReturnModel> coins;
    // No failure callback is given. A refusal would leave the result empty until the wait runs
    // out, and the assertion on the wait then ends the test.
    store().requestCoinListWithWithVC(
        nullptr, [&](const KPVIPListPurchaseReturnModel& model) { coins = model; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return coins.has_value(); }, 8000));
    EXPECT_EQ(coins->commodityArray.first().privilegeId, 4);

    std::optional<KPContactInfoModel> contact;
    store().requestContactInfoWithWithVC(
        vc, QStringLiteral("4"), [&](const KPContactInfoModel& model) { contact = model; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return contact.has_value(); }, 8000));
    EXPECT_EQ(contact->phone, QStringLiteral("400-600-8090"));
    EXPECT_TRUE(contact->phoneText.contains(contact->phone));

    // The service's refusal and a reply of the wrong shape.
    fault(QStringLiteral("commodities"), 503, QStringLiteral("暂无套餐"));
    // The failure list is the one the first request used. It has to be empty still, or the wait
    // below would end at once. The comparison with a one-entry list also proves that the first
    // request reported no failure.
    store().requestVIPListWithWithVC(vc, [&](const KPVIPListPurchaseReturnModel&) { FAIL(); },
                                     [&](const QString& message) { failures << message; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !failures.isEmpty(); }, 8000));
    EXPECT_EQ(failures, QStringList{QStringLiteral("暂无套餐")});
    platform::Clock::runDue();
    EXPECT_FALSE(vc->isLoading());

    // The status is good but the list is a number. For packages this counts as a success with no
    // offers, unlike film offers, where a wrong shape is refused.
    fault(QStringLiteral("commodities"), 200, QString(), QJsonObject{{QStringLiteral("commodities"), 5}});
    // Without the reset the value from the first request would satisfy the wait before the new
    // answer had come.
    vip.reset();
    store().requestVIPListWithWithVC(
        vc, [&](const KPVIPListPurchaseReturnModel& model) { vip = model; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return vip.has_value(); }, 8000));
    EXPECT_TRUE(vip->commodityArray.isEmpty());
}

TEST_F(KPPurchaseManagerTest, FilmOffersByAlbum)
{
    // A fatal assertion inside a helper leaves only that helper. The wrapper ends the test as
    // well, so nothing below runs without a signed-in user.
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    struct Case {
        const char* aid;
        int offers;
        int type;        // PurchaseTypeForModel
        // 1 is a film the buyer already holds, as it also reads after an exchange, and 2 is one
        // still to be bought.
        int buyStatus;   // -1: no user_info
    } const cases[] = {
        {"1001", 2, 3, 2}, {"1002", 1, 2, 2}, {"1003", 0, 0, -1}, {"1004", 2, 3, 1}, {"1005", 1, 1, 2}, {"1017", 2, 3, 2},
    };
    for (const Case& c : cases) {
        const auto answer = filmOffers(QString::fromLatin1(c.aid));
        // Stops here if there is no model, because the checks below dereference it.
        ASSERT_TRUE(answer.model.has_value()) << c.aid << " " << answer.message.toStdString();
        EXPECT_EQ(answer.model->cate_comoditiesAray.size(), c.offers) << c.aid;
        EXPECT_EQ(answer.model->PurchaseTypeForModel(), c.type) << c.aid;
        EXPECT_EQ(answer.model->infoModel ? answer.model->infoModel->buy_status : -1, c.buyStatus) << c.aid;
        // The cheapest month: the year, 15800 over twelve months.
        EXPECT_EQ(answer.model->priceForVIP(), QStringLiteral("13.17")) << c.aid;
    }

    // A member whose membership ends in two days holds the films members may watch.
    storeControl("POST", QStringLiteral("member"),
                 QJsonObject{{QStringLiteral("passport"), storetest::kBuyer}, {QStringLiteral("expire_in"), 2}});
    // The same film read 2 in the table above. Only the membership has changed, and buy_type 3
    // tells this from the 1 that an exchange for coins gives.
    const auto member = filmOffers(QStringLiteral("1001"));
    ASSERT_TRUE(member.model && member.model->infoModel);
    EXPECT_EQ(member.model->infoModel->buy_status, 1);
    EXPECT_EQ(member.model->infoModel->buy_type, 3);
    EXPECT_GT(member.model->infoModel->expire_in, 0);
    // 259200000 is 3 x 86400000, three days in milliseconds, so two days left fall inside the
    // limit with a day to spare.
    EXPECT_LE(member.model->infoModel->expire_in, 259200000);
    // Membership does not cover this film, so it still has to be bought.
    EXPECT_EQ(filmOffers(QStringLiteral("1005")).model->infoModel->buy_status, 2);

    fault(QStringLiteral("film/commodities"), 40400, QStringLiteral("影片不存在"));
    const auto refused = filmOffers(QStringLiteral("1001"));
    // The service's own code and message arrive unchanged, whereas an answer the reader refuses is
    // reported as -1.
    EXPECT_EQ(refused.code, 40400);
    EXPECT_EQ(refused.message, QStringLiteral("影片不存在"));
}

// A film's offers the reader refuses are no answer: never stored, neither where nothing
// was stored nor over the offers stored before.
TEST_F(KPPurchaseManagerTest, FilmOffersTheReaderRefusesAreNeverStored)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    auto& cache = platform::ResponseCache::shared();
    // Gives the stored body for a URL after flushing the cache. A missing entry comes back as an
    // empty array, which is what the checks for nothing stored rely on.
    const auto stored = [&](const QUrl& url) {
        cache.flush();
        const std::optional<platform::ResponseCache::Entry> entry = cache.cachedResponse(url);
        return entry ? entry->data : QByteArray();
    };
    // Text that does not parse gives an empty object without any error, so a typing slip in a row
    // would quietly test a different case.
    const auto offer = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    // Each row breaks one thing in the data and is sent with status 200, so only the content can
    // be the cause of the refusal.
    const struct {
        const char* name;
        QJsonValue data;
    } cases[] = {
        {"data a number", 5},
        {"data a list", QJsonArray{1, 2}},
        {"a standing in words", offer(R"({"user_info": "held"})")},
        {"an unknown standing", offer(R"({"user_info": {"buy_status": 7, "buy_type": 1}})")},
        {"offers not a list", offer(R"({"cate_comodities": {"id": 101001, "buy_type": 1}})")},
        {"an offer without its id", offer(R"({"cate_comodities": [{"buy_type": 1, "price": 500}]})")},
        {"an offer of no known kind", offer(R"({"cate_comodities": [{"id": 101001, "buy_type": 2}]})")},
        {"a price in words", offer(R"({"comidities": [{"id": 3, "buy_type": 3, "price": "fifteen"}]})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row leaves a good answer stored. Without this the check that nothing is
        // stored would find that one.
        cache.removeAllCachedResponses();
        fault(QStringLiteral("film/commodities"), 200, QString(), c.data);
        const auto refused = filmOffers(QStringLiteral("1001"));
        // Exactly one report: a refused answer must not reach both callbacks, nor the same one
        // twice.
        ASSERT_EQ(refused.calls, 1);
        EXPECT_FALSE(refused.model.has_value());
        EXPECT_EQ(refused.code, -1);
        // The cache is looked up by the URL the service last received, and the same URL serves for
        // the rest of the row.
        const QUrl url = testsupport::StandIn::urlOf(standIn().lastRequest(QStringLiteral("/api/film/commodities")));
        EXPECT_TRUE(stored(url).isEmpty());

        // A good answer is stored, and stays so through a refused one.
        ASSERT_TRUE(filmOffers(QStringLiteral("1001")).model.has_value());
        const QByteArray good = stored(url);
        // Makes sure that something was stored. Otherwise the comparison below could pass with
        // both sides empty.
        EXPECT_TRUE(good.contains("cate_comodities"));
        // The fault has to be set again, because it answered one request and the good answer above
        // came after it.
        fault(QStringLiteral("film/commodities"), 200, QString(), c.data);
        EXPECT_FALSE(filmOffers(QStringLiteral("1001")).model.has_value());
        EXPECT_EQ(stored(url), good);
    }

    // The packages' offers are an answer only with a status of 200.
    cache.removeAllCachedResponses();
    // The list is well formed, though empty, so the status alone makes this a failure. The message
    // has to reach the caller and the body must stay out of the cache.
    fault(QStringLiteral("commodities"), 201, QStringLiteral("稍后再试"),
          QJsonObject{{QStringLiteral("commodities"), QJsonArray()}});
    QStringList failures;
    store().requestVIPListWithWithVC(
        nullptr, [&](const KPVIPListPurchaseReturnModel&) { ADD_FAILURE(); },
        [&](const QString& message) { failures << message; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !failures.isEmpty(); }, 8000));
    EXPECT_EQ(failures, QStringList{QStringLiteral("稍后再试")});
    EXPECT_TRUE(
        stored(testsupport::StandIn::urlOf(standIn().lastRequest(QStringLiteral("/api/commodities")))).isEmpty());
}

TEST_F(KPPurchaseManagerTest, FilmExchangeTakesCoinsOnceAndShowsItsLockOnTheAskingScreen)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // The exchange below takes 50 of these 60 coins. The 10 left explain both the refusal for lack
    // of coins and the balance checked after the refresh.
    setCoins(60);
    storetest::Screen* vc = screen();
    Outcome outcome;
    KPPrePayRequestModel model = package(QStringLiteral("101001"));
    model.pay_method = QStringLiteral("f_coin");
    store().requestMoviePurchaseWithVC(
        vc, model, [&] { ++outcome.successes; }, [&](const QString& message) { outcome.failures << message; });
    // Checked before the event loop runs, so the lock must be up as soon as the call returns,
    // before a second tap could be handled.
    EXPECT_TRUE(vc->isLocked());
    EXPECT_EQ(vc->lockText(), QStringLiteral("正在购买..."));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.calls() > 0; }, 8000));
    EXPECT_EQ(outcome.successes, 1);
    // The lock must be gone by the time the outcome is reported. The clock is not run first, as it
    // is for the loading overlay.
    EXPECT_FALSE(vc->isLocked());
    const QJsonObject params =
        standIn().lastRequest(QStringLiteral("/api/order/prepay")).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("pay_method")), QStringLiteral("f_coin"));
    // The memo has to be sent even when it is empty: a missing key reads as undefined, which does
    // not equal an empty string.
    EXPECT_EQ(params.value(QStringLiteral("memo")), QStringLiteral(""));

    const auto held = filmOffers(QStringLiteral("1001"));
    ASSERT_TRUE(held.model && held.model->infoModel);
    EXPECT_EQ(held.model->infoModel->buy_status, 1);
    EXPECT_EQ(held.model->infoModel->buy_type, 1);

    // With 10 coins left this film could not be paid for again either, yet the answer is that it
    // was already exchanged. Holding the film therefore takes precedence over the balance.
    EXPECT_EQ(exchange(QStringLiteral("101001")).failures, QStringList{QStringLiteral("您已兑换过本片")});
    EXPECT_EQ(exchange(QStringLiteral("101002")).failures, QStringList{QStringLiteral("影币余额不足")});

    // The refreshed balance is saved with the user record.
    ASSERT_EQ(refresh().successes, 1);
    EXPECT_EQ(KPRights::coinCount(), 10);
    relaunch();
    // No refresh runs between the relaunch and the next check, so the 10 coins can come only from
    // the saved record.
    KPUser::shareInstance().initializeUserInfo();
    EXPECT_EQ(KPRights::coinCount(), 10);

    std::optional<KPPurchasedReturnModel> bought;
    store().requestPurchasedListWithVC(
        nullptr,
        KPPurchasedReqModel{storetest::kBuyer, KPUser::shareInstance().userInfo()->authToken, QStringLiteral("20"),
                            QStringLiteral("0")},
        [&](const KPPurchasedReturnModel& model) { bought = model; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return bought.has_value(); }, 8000));
    // Three exchanges were tried and one succeeded, so the refused ones must have added nothing.
    ASSERT_EQ(bought->contentArray.size(), 1);
    EXPECT_EQ(bought->contentArray.first().aid, 1001);
    EXPECT_EQ(bought->contentArray.first().album_name, QStringLiteral("长河落日"));
    EXPECT_EQ(bought->contentArray.first().expireText(), QStringLiteral("观看后开始计时"));
}

TEST_F(KPPurchaseManagerTest, TransportFailures)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    const QByteArray saved = qgetenv("KP_STORE_ROOT");
    // Has to be set before the first request below, so that all three go to this port.
    qputenv("KP_STORE_ROOT", QStringLiteral("https://127.0.0.1:%1/api/").arg(standIn().closingPort()).toUtf8());
    int boughtCode = 0;
    QString boughtMessage;
    // Started first but waited for last. The two helpers below run the event loop, so this request
    // can progress during their waits. A code of 0 means it has not been answered yet.
    store().requestPurchasedListWithVC(nullptr, KPPurchasedReqModel{}, {},
                                       [&](int code, const QString& message) {
                                           boughtCode = code;
                                           boughtMessage = message;
                                       });
    const auto offers = filmOffers(QStringLiteral("1001"));
    const Outcome refreshed = refresh();
    testsupport::waitUntil([&] { return boughtCode != 0; }, 8000);
    // Put back before any check, so a failed one cannot leave the changed root to later tests.
    qputenv("KP_STORE_ROOT", saved);

    // Bought films report the transport error's own code; film offers -1.
    EXPECT_NE(boughtCode, -1);
    EXPECT_LT(boughtCode, 0);
    EXPECT_FALSE(boughtMessage.isEmpty());
    EXPECT_EQ(offers.code, -1);
    EXPECT_FALSE(offers.message.isEmpty());
    // Only the presence of a message is checked, not its wording, and a single entry shows that
    // the failure was reported once.
    ASSERT_EQ(refreshed.failures.size(), 1);
    EXPECT_FALSE(refreshed.failures.first().isEmpty());
}

TEST_F(KPPurchaseManagerTest, CardsAndRightsRefresh)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer(rights({coins(5)})));
    ASSERT_EQ(refresh().successes, 1);
    EXPECT_EQ(KPRights::coinCount(), 5);

    // Sends one card and waits for either callback. The pair holds the grant and the failures, so
    // a caller looks at the first part for success and at the second for the refusal text.
    auto redeem = [&](const QString& card) {
        std::optional<KPActivateCardReturnModel> granted;
        QStringList failures;
        KPActivateCardModel model;
        model.card_no = card;
        model.passport = storetest::kBuyer;
        model.auth_token = KPUser::shareInstance().userInfo()->authToken;
        model.channel_id = QStringLiteral("1004");
        store().activateCardWithWithVC(
            nullptr, model, [&](const KPActivateCardReturnModel& answer) { granted = answer; },
            [&](const QString& message) { failures << message; });
        testsupport::waitUntil([&] { return granted || !failures.isEmpty(); }, 8000);
        return std::make_pair(granted, failures);
    };
    const auto [granted, none] = redeem(QStringLiteral("VIP-2014-0001"));
    ASSERT_TRUE(granted.has_value());
    ASSERT_EQ(granted->privilegesArray.size(), 1);
    EXPECT_EQ(granted->privilegesArray.first().privilegesId, QStringLiteral("3"));
    EXPECT_EQ(granted->privilegesArray.first().amount, QStringLiteral("30"));
    EXPECT_TRUE(none.isEmpty());
    // Depends on the redemption above having used up this card.
    EXPECT_EQ(redeem(QStringLiteral("VIP-2014-0001")).second, QStringList{QStringLiteral("该兑换码已使用")});
    EXPECT_EQ(redeem(QStringLiteral("  ")).second, QStringList{QStringLiteral("请输入兑换码")});

    // The rights are read after a refresh, which is where the 30 granted by the card are expected
    // to show as membership.
    ASSERT_EQ(refresh().successes, 1);
    EXPECT_TRUE(KPRights::isVIP());
    EXPECT_TRUE(KPRights::expirationTime().endsWith(QStringLiteral("到期")));

    // A refused refresh leaves the rights as they were.
    fault(QStringLiteral("user/privileges"), 500, QStringLiteral("稍后再试"));
    EXPECT_EQ(refresh().failures, QStringList{QStringLiteral("稍后再试")});
    EXPECT_TRUE(KPRights::isVIP());
    // Still the 5 coins from sign-in: the card added membership and left the balance alone, and
    // the refused refresh reset neither.
    EXPECT_EQ(KPRights::coinCount(), 5);
}

TEST_F(KPPurchaseManagerTest, EachOwnerCancelsOnlyItsOwnRequests)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    QObject first;
    QObject second;
    int firstCalls = 0;
    int secondCalls = 0;
    const auto info = KPUser::shareInstance().userInfo();
    // Both owners send the same model, so the owner is the only thing by which the two requests
    // can be told apart.
    const KPVideoCommoditiesReqModel model{info->passport, info->authToken, QStringLiteral("1001"), QStringLiteral("1")};
    store().requestViedoCommoditiesWithVC(
        &first, model, [&](const KPVideoCommoditiesReturnModel&) { ++firstCalls; },
        [&](int, const QString&) { ++firstCalls; });
    store().requestViedoCommoditiesWithVC(
        &second, model, [&](const KPVideoCommoditiesReturnModel&) { ++secondCalls; },
        [&](int, const QString&) { ++secondCalls; });
    // Cancelled before the event loop has run, so the first request cannot have reported already.
    store().cancelNetworkRequest(&first);
    ASSERT_TRUE(testsupport::waitUntil([&] { return secondCalls > 0; }, 8000));
    // A callback that must not come cannot be waited for. The extra 200 ms give a late one time to
    // show up in the counts.
    testsupport::spin(200);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);

    // A request whose owner goes away reports nothing.
    int orphanCalls = 0;
    {
        // Destroyed at the end of the block with its request still open. The counter lives outside
        // the block, so a stray callback would be counted.
        QObject owner;
        store().requestViedoCommoditiesWithVC(
            &owner, model, [&](const KPVideoCommoditiesReturnModel&) { ++orphanCalls; },
            [&](int, const QString&) { ++orphanCalls; });
    }
    testsupport::spin(300);
    EXPECT_EQ(orphanCalls, 0);
}

TEST_F(KPPurchaseManagerTest, RequestsThatMoveMoneyAreNeverSentTwiceBehindTheBuyersBack)
{
    // Comes before the root is changed, because the service below gives only the replies scripted
    // for each row.
    signInBuyer();
    const auto info = KPUser::shareInstance().userInfo();
    // A service whose connection closes as each request arrives; a second try would get
    // an answer.
    testsupport::HostileServer service;
    // Saves the root and restores it on scope exit, even when an assertion returns early. The
    // member initializer runs before the constructor body, so the old value is read before it is
    // overwritten.
    struct StoreRoot {
        QByteArray saved = qgetenv("KP_STORE_ROOT");
        explicit StoreRoot(const QString& root) { qputenv("KP_STORE_ROOT", root.toUtf8()); }
        ~StoreRoot() { qputenv("KP_STORE_ROOT", saved); }
    } root(service.url(QStringLiteral("/api/")));

    KPReceiptRequestModel receipt;
    receipt.order_sn = QStringLiteral("201406070001");
    receipt.passport = info->passport;
    receipt.receipt_data = QStringLiteral("cmVjZWlwdA==");
    receipt.commodity_id = QStringLiteral("401");
    struct Case {
        const char* name;
        // The start of the first request line expected from this row, with method and path.
        const char* request;
        // Starts the request and returns without waiting. The callbacks write to the outcome,
        // which has to live until the loop has finished waiting.
        std::function<void(Outcome& outcome)> send;
    };
    // The two orders go out as GET, which HTTP lets a client repeat by itself after a lost
    // connection, although here each one places an order. The card and the receipt are sent as
    // POST.
    const Case cases[] = {
        {"an order", "GET /api/order/prepay?",
         [](Outcome& o) {
             store().requestVIPPurchaseWithVC(
                 nullptr, package(QStringLiteral("301")), [&o] { ++o.successes; },
                 [&o](const QString& message) { o.failures << message; });
         }},
        {"a film for coins", "GET /api/order/prepay?",
         [](Outcome& o) {
             KPPrePayRequestModel model = package(QStringLiteral("101001"));
             model.pay_method = QStringLiteral("f_coin");
             store().requestMoviePurchaseWithVC(
                 nullptr, model, [&o] { ++o.successes; }, [&o](const QString& message) { o.failures << message; });
         }},
        {"a card", "POST /api/card/active",
         [info](Outcome& o) {
             store().activateCardWithWithVC(
                 nullptr,
                 KPActivateCardModel{QStringLiteral("VIP-2014-0001"), info->passport, QStringLiteral("1004"),
                                     info->authToken},
                 [&o](const KPActivateCardReturnModel&) { ++o.successes; },
                 [&o](const QString& message) { o.failures << message; });
         }},
        {"a receipt", "POST /api/order/receipt",
         [receipt](Outcome& o) {
             store().validateReceipt(
                 receipt, [&o] { ++o.successes; }, [&o](const QString& message) { o.failures << message; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so that the first entry is the request this row sent.
        service.requests.clear();
        // The first connection closes without a byte of reply. The second entry would answer a
        // repeat with a 500, so a repeat would be recorded in the list rather than fail unseen.
        service.replies = {{QByteArray(), true}, {testsupport::HostileServer::reply(500, "{}"), true}};
        Outcome outcome;
        c.send(outcome);
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.calls() > 0; }, 8000));
        // Leaves time for a late repeat or a second report, which the checks below would then
        // catch.
        testsupport::spin(200);
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_EQ(outcome.failures.size(), 1);
        ASSERT_FALSE(service.requests.isEmpty());
        EXPECT_TRUE(service.requests[0].startsWith(c.request)) << service.requests[0].toStdString();
        // What follows a lost answer only reads: the rights and the bought films.
        for (qsizetype i = 1; i < service.requests.size(); ++i) {
            const QByteArray& later = service.requests[i];
            EXPECT_TRUE(later.startsWith("GET /api/user/privileges?") || later.startsWith("GET /api/film/my?"))
                << later.toStdString();
        }
    }
}

}  // namespace
