// The film purchase page (form, exchange, result, the way to the coin page) and the
// store's small widgets: the purchase bar helper and the profile store buttons.

#include "tests/store/StoreFixture.h"

#include "purchase/KPRights.h"
#include "service/KPUser.h"
#include "store/KPMoviePurchaseController.h"
#include "store/KPMoviePurchaseVC.h"
#include "store/KPProfileMovieCoinsButton.h"
#include "store/KPProfileVipButton.h"
#include "store/KPPurchaseHelper.h"
#include "ui/KPRouter.h"

#include "platform/net/ResponseCache.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

namespace {

// Drives the film page and the store widgets and compares the texts, frames and recorded requests
// that result. The page tests sign in, set a balance, reload the rights until KPRights shows it,
// and then push a page with a price. That order matters, because the page picks its button from
// the balance already loaded. The exchange tests then start the purchase through the page's
// controller and wait for the result view or the new balance. The widget tests at the end need no
// account.
class KPMoviePurchaseTest : public storetest::StoreFixture {
protected:
    // The page is pushed without animation and settled, so its views can be read as soon as this
    // returns. The plain pointer must not be used after the page is popped, since popping leads to
    // its deletion.
    KPMoviePurchaseVC* openPage(const QString& coinNum, bool isTVOD)
    {
        KPMoviePurchaseUIModel model;
        model.coinNum = coinNum;
        model.commodity_id = QStringLiteral("101001");  // a film's offer: 100000 + its album
        model.movieTitle = QStringLiteral("长河落日");
        model.vipPrice = QStringLiteral("19.90");
        model.isTVOD = isTVOD;
        model.aid = QStringLiteral("1001");
        auto* page = new KPMoviePurchaseVC(nullptr, model);
        screen()->navigationController()->pushViewController(page, false);
        platform::TestDriver::settle();
        return page;
    }
    // Lists the button titles in subview order and skips other views. A two-line title becomes one
    // string, so "会员续费" above "剩余3天" reads "会员续费|剩余3天".
    static QStringList titles(platform::View* bar)
    {
        QStringList out;
        for (platform::View* view : bar->subviews()) {
            if (auto* button = qobject_cast<platform::Button*>(view))
                out << button->currentTitle().replace(QStringLiteral("\r\n"), QStringLiteral("|"));
        }
        return out;
    }
};

TEST_F(KPMoviePurchaseTest, ExchangeButtonFollowsTheBalance)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    setCoins(30);
    // The reload is asynchronous and gets empty callbacks here, so the wait on coinCount below is
    // what tells that the balance has arrived.
    KPPurchaseManager::shareInstance().refreshPrivilegesSuccessBlock({}, {});
    ASSERT_TRUE(testsupport::waitUntil([] { return KPRights::coinCount() == 30; }, 8000));
    KPMoviePurchaseVC* page = openPage(QStringLiteral("30"), false);
    EXPECT_EQ(page->title(), QStringLiteral("支付"));
    EXPECT_EQ(page->buyBtn()->currentTitle(), QStringLiteral("30影币兑换"));
    EXPECT_EQ(page->coinLabel()->text(), QStringLiteral("影币余额 : 30"));
    // isTVOD is false, so membership is offered as well, below the exchange button. With true, as
    // in the next test, there is no such button.
    ASSERT_TRUE(page->vipBtn());
    EXPECT_GT(page->vipBtn()->frame().top(), page->buyBtn()->frame().bottom());

    // The balance fell while the page was hidden.
    KPUser::shareInstance().userInfo()->privileges = {
        KPPrivileges(QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("count"), 10}})};
    // Called by hand, since the page did not really leave the screen. The button is chosen afresh
    // here: 10 coins no longer cover the price of 30, so it turns into the way to top up.
    page->viewWillAppear(false);
    EXPECT_EQ(page->buyBtn()->currentTitle(), QStringLiteral("影币不够，立即充值"));
    KPRouter::clearTrace();
    ASSERT_TRUE(platform::TestDriver::tap(page->buyBtn()));
    ASSERT_FALSE(KPRouter::trace().isEmpty());
    EXPECT_EQ(KPRouter::trace().first().route, QStringLiteral("coins"));
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("launchType")).toInt(), 2);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/order/prepay")), 0);
}

TEST_F(KPMoviePurchaseTest, ExchangeEndsInItsResult)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    setCoins(100);
    KPPurchaseManager::shareInstance().refreshPrivilegesSuccessBlock({}, {});
    ASSERT_TRUE(testsupport::waitUntil([] { return KPRights::coinCount() == 100; }, 8000));
    KPMoviePurchaseVC* page = openPage(QStringLiteral("50"), true);
    EXPECT_FALSE(page->vipBtn());
    // The exchange runs asynchronously. Its end shows as a non-null refreshView, which takes the
    // place of the then hidden parentView.
    page->moviePurchaseController()->buyBtnAction();
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->refreshView() != nullptr; }, 8000));
    EXPECT_TRUE(page->parentView()->isHidden());
    EXPECT_TRUE(platform::TestDriver::findViewByText(QStringLiteral("交易成功"), page->refreshView()));
    EXPECT_TRUE(platform::TestDriver::findViewByText(QStringLiteral("立即观看"), page->refreshView()));
    // An exchange orders through the same prepay path as a package purchase. The pay_method tells
    // them apart: "f_coin" here, "ios_iap" for the platform store.
    const QJsonObject prepay = standIn().lastRequest(QStringLiteral("/api/order/prepay"));
    EXPECT_EQ(prepay.value(QStringLiteral("params")).toObject().value(QStringLiteral("pay_method")).toString(),
              QStringLiteral("f_coin"));
    // An order's answer is about that order alone: never kept to answer another.
    platform::ResponseCache::shared().flush();
    EXPECT_FALSE(platform::ResponseCache::shared().cachedResponse(testsupport::StandIn::urlOf(prepay)));
}

TEST_F(KPMoviePurchaseTest, LeavingThePageDuringTheExchangeStillReloadsTheRights)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    setCoins(100);
    KPPurchaseManager::shareInstance().refreshPrivilegesSuccessBlock({}, {});
    ASSERT_TRUE(testsupport::waitUntil([] { return KPRights::coinCount() == 100; }, 8000));
    QPointer<KPMoviePurchaseVC> page = openPage(QStringLiteral("50"), true);
    const int reloads = standIn().requestCount(QStringLiteral("/api/user/privileges"));
    page->moviePurchaseController()->buyBtnAction();
    // No wait stands between the action and the pop, so the page goes while the exchange is still
    // unanswered.
    screen()->navigationController()->popViewController(false);
    // Qt posts deferred deletions as events and may hold them back in nested loops. Sending them
    // explicitly lets the page really die within the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
    }));
    ASSERT_TRUE(testsupport::waitUntil([] { return KPRights::coinCount() == 50; }, 8000));
    testsupport::spin(100);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/privileges")), reloads + 1);
    EXPECT_EQ(credits(), 1);
}

// An exchange whose answer never arrives may have been carried out: what the reloaded
// rights and bought films show decides the result.
TEST_F(KPMoviePurchaseTest, AnExchangeWhoseAnswerIsLostEndsAsTheReloadedRightsSay)
{
    const QString lost = QStringLiteral("网络连接失败，请检查网络设置");
    // Each row says how the answer to prepay is lost and what must then be shown. Where acted is
    // true, 50 of the 100 coins are gone, even under the failure heading of the last row.
    struct Case {
        const char* name;
        bool acted;
        bool garbled;
        bool filmsFail;  // the bought films cannot be read afterwards
        const char* heading;
        QString message;
        int coins;
    };
    // The second and fourth rows differ in filmsFail alone. The balance falls to 50 in both, but
    // without the list of bought films the exchange cannot be confirmed, so the page reports an
    // unknown outcome in place of success.
    const Case cases[] = {
        {"dropped before the service acted", false, false, false, "交易失败", lost, 100},
        {"dropped after it acted", true, false, false, "交易成功", {}, 50},
        {"garbled after it acted", true, true, false, "交易成功", {}, 50},
        {"dropped after, the films unreadable", true, false, true, "交易失败", KPPurchaseManager::kUnknownOutcomeText,
         50},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(signInBuyer());  // a new account: nothing bought yet
        setCoins(100);
        ASSERT_TRUE(refreshRights()) << c.name;
        KPMoviePurchaseVC* page = openPage(QStringLiteral("50"), true);
        drop(QStringLiteral("order/prepay"), c.acted, c.garbled);
        if (c.filmsFail)
            fault(QStringLiteral("film/my"), 500, QStringLiteral("系统错误"));
        const int reloads = standIn().requestCount(QStringLiteral("/api/user/privileges"));
        page->moviePurchaseController()->buyBtnAction();
        ASSERT_TRUE(testsupport::waitUntil([page] { return page->refreshView() != nullptr; }, 8000)) << c.name;
        EXPECT_TRUE(platform::TestDriver::findViewByText(QString::fromUtf8(c.heading), page->refreshView())) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(platform::TestDriver::findViewByText(c.message, page->refreshView())) << c.name;
        }
        EXPECT_EQ(KPRights::coinCount(), c.coins) << c.name;
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/privileges")), reloads + 1) << c.name;
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/order/prepay")), 1) << c.name;  // never sent twice
        const QJsonObject looked =
            standIn().lastRequest(QStringLiteral("/api/film/my")).value(QStringLiteral("params")).toObject();
        EXPECT_EQ(looked.value(QStringLiteral("passport")).toString(), storetest::kBuyer) << c.name;
        // The page goes and the service forgets its requests, so the prepay count above can be
        // compared with a plain 1 in each row instead of with a baseline.
        screen()->navigationController()->popToRootViewController(false);
        ASSERT_TRUE(standIn().reset());
    }
}

TEST_F(KPMoviePurchaseTest, PurchaseBarByTheAnswer)
{
    // Builds an answer from the fields the rows below vary. The list's key must stay spelled as it
    // is, or the rows with offers would be read as having none.
    auto answer = [](int buyStatus, int buyType, double expireIn, QList<int> offers) {
        QJsonArray list;
        for (int type : offers)
            list.append(QJsonObject{{QStringLiteral("buy_type"), type}});
        return KPVideoCommoditiesReturnModel(QJsonObject{
            {QStringLiteral("user_info"), QJsonObject{{QStringLiteral("buy_status"), buyStatus},
                                                      {QStringLiteral("buy_type"), buyType},
                                                      {QStringLiteral("expire_in"), expireIn}}},
            {QStringLiteral("cate_comodities"), list}});
    };
    struct Case {
        KPVideoCommoditiesReturnModel model;
        QStringList titles;
    };
    const QString vip = QStringLiteral("开通会员|每月12.3元起观看本片+海量大片");
    // expire_in counts milliseconds: 259200000 is exactly 3 days and gets the renewal button, one
    // more gets the plain member title. With status 2 the offers decide: 1 gives the single
    // purchase, 3 the membership, and both together give both buttons. Status 3 adds the note
    // about single purchase, and status 7 gives no button even though offers are present.
    const Case cases[] = {
        {answer(1, 1, 0, {}), {QStringLiteral("已购买本片")}},
        {answer(0, 3, 259200000, {}), {QStringLiteral("会员续费|剩余3天")}},
        {answer(0, 3, 259200001, {}), {QStringLiteral("已开通会员")}},
        {answer(2, 0, 0, {1, 3}), {QStringLiteral("购买本片|5影币"), vip}},
        {answer(3, 0, 0, {1}), {QStringLiteral("购买本片|5影币"), QStringLiteral("本片仅支持单片购买|版权方要求")}},
        {answer(2, 0, 0, {3}), {vip}},
        {answer(7, 0, 0, {1, 3}), {}},
    };
    KPPurchaseHelper& helper = KPPurchaseHelper::shareInstance();
    for (const Case& c : cases) {
        // The helper hands over a new bar that the caller owns. Even the row without buttons gets
        // a bar of full size, not null.
        std::unique_ptr<platform::View> bar(helper.purchaseBtnByModel(c.model));
        EXPECT_EQ(bar->frame(), QRectF(10, 450, 304, 50));
        EXPECT_EQ(titles(bar.get()), c.titles);
    }
}

TEST_F(KPMoviePurchaseTest, PurchaseButtonsReportTheirSide)
{
    struct Listener : KPPurchaseHelperDelegate {
        QList<int> sides;
        void purchaseBtnAction(int side, const QString& coinNum) override
        {
            sides << side;
            EXPECT_TRUE(coinNum.isEmpty());
        }
    } listener;
    KPPurchaseHelper& helper = KPPurchaseHelper::shareInstance();
    helper.setPurchaseHelperDelegate(&listener);
    // Style 9 has an empty rectangle, yet a button is still built for it. Six buttons fire but
    // three reports arrive, in the order 1, 2, 2, so some styles stay silent.
    for (int style : {1, 2, 3, 4, 5, 9}) {
        std::unique_ptr<platform::Button> button(helper.purchaseBtnConstructWithStyle(style, QStringLiteral("买"), {}));
        EXPECT_EQ(button->frame(), KPPurchaseHelper::btnRectWithStyle(style));
        button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        EXPECT_EQ(button->isUserInteractionEnabled(), style != 3 && style != 5) << style;
    }
    EXPECT_EQ(listener.sides, (QList<int>{1, 2, 2}));
    EXPECT_EQ(KPPurchaseHelper::btnRectWithStyle(9), QRectF());
    // The listener lives on this function's stack while the helper is shared, so leaving it set
    // would give the helper a dangling pointer.
    helper.setPurchaseHelperDelegate(nullptr);
}

TEST_F(KPMoviePurchaseTest, ProfileStoreButtons)
{
    KPProfileVipButton vip(QRectF(0, 0, 150, 40));
    EXPECT_TRUE(vip.vipIconView()->isHidden());
    vip.setVip(true, QStringLiteral("2030-01-01到期"));
    EXPECT_EQ(vip.vipTagLabel()->text(), QStringLiteral("会员"));
    EXPECT_EQ(vip.vipExpiresTimeLabel()->text(), QStringLiteral("2030-01-01到期"));
    EXPECT_FALSE(vip.vipIconView()->isHidden());
    vip.setVip(false, QStringLiteral("2030-01-01到期"));
    EXPECT_EQ(vip.vipTagLabel()->text(), QStringLiteral("非会员"));
    EXPECT_EQ(vip.vipExpiresTimeLabel()->text(), QStringLiteral("未开通"));

    KPProfileMovieCoinsButton coins(QRectF(0, 0, 150, 40));
    EXPECT_EQ(coins.coinsCountLabel()->text(), QStringLiteral("金额：30"));
    coins.setMovieCoinsCount(7);
    EXPECT_EQ(coins.coinsCountLabel()->text(), QStringLiteral("金额：7"));
    EXPECT_EQ(coins.coinsCountLabel()->frame(), QRectF(84, 10, 62, 20));
}

}  // namespace
