// The redeem-code page: what an empty, a good, a used and a spaced code lead to, the
// channel of each opener, the button held while a code is on its way, the hotline
// and the scanner.

#include "tests/store/StoreFixture.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPRights.h"
#include "service/KPUser.h"
#include "store/KPActivateCardController.h"
#include "store/KPActivateCardVC.h"
#include "ui/KPRouter.h"
#include "ui/KPTextField.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Button.h"

namespace {

class KPActivateCardTest : public storetest::StoreFixture {
protected:
    // A fatal assertion only leaves the function it stands in, so both calls are wrapped: a failed
    // base set-up or sign-in ends SetUp here instead of running on half prepared.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StoreFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(signInBuyer());
    }
    // The type picks the channel sent with the code: 0 gives 1004, 1 gives 1006. The result is
    // null when another screen is on top, so callers assert it before use.
    KPActivateCardVC* openPage(int type = 0)
    {
        KPRouter::openActivateCard(screen(), type);
        platform::TestDriver::settle();
        return qobject_cast<KPActivateCardVC*>(screen()->navigationController()->topViewController());
    }
    // Gives the same empty string for a page without a tip and for a tip without text.
    static QString tipOf(KPViewController* page)
    {
        return page->alertMessageHUD() ? page->alertMessageHUD()->detailsLabelText() : QString();
    }
    // The tests use privilege 3 for a membership counted in days and 4 for coins: 3 with 30 is
    // announced as "VIP会员30天", 4 with 50 raises the coin count by 50.
    static void addCard(const QString& number, int privilege, int amount)
    {
        storeControl("POST", QStringLiteral("card"),
                     QJsonObject{{QStringLiteral("card_no"), number},
                                 {QStringLiteral("privilege_id"), privilege},
                                 {QStringLiteral("amount"), amount}});
    }
    // Waits for at least n requests, so one too many passes here; callers compare the exact count
    // afterwards. It tells only that the request has arrived, not that the page has dealt with the
    // answer.
    static bool redeemed(int n = 1)
    {
        return testsupport::waitUntil([n] { return standIn().requestCount(QStringLiteral("/api/card/active")) >= n; },
                                      8000);
    }
};

TEST_F(KPActivateCardTest, GrantedRightsAreListedOnceTheyReloaded)
{
    addCard(QStringLiteral("VIP-0001"), 3, 30);
    KPActivateCardVC* page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("兑换码"));
    page->textField()->setText(QStringLiteral("VIP-0001"));
    ASSERT_TRUE(platform::TestDriver::tap(page->activateBtn()));
    // Held while the code is on its way.
    EXPECT_FALSE(page->activateBtn()->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::AlertView::topAlert() != nullptr; }, 8000));
    platform::AlertView* alert = platform::AlertView::topAlert();
    EXPECT_EQ(alert->title(), QStringLiteral("兑换成功"));
    EXPECT_EQ(alert->message(), QStringLiteral("您已获得以下特权:\nVIP会员30天\r\n\n您可以在个人中心查看相应特权"));
    EXPECT_TRUE(page->activateBtn()->isEnabled());
    // Read without a wait: the new rights have to be in place by the time the alert is up.
    EXPECT_TRUE(KPRights::isVIP());
    const QJsonObject form = standIn().lastRequest(QStringLiteral("/api/card/active")).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(form.value(QStringLiteral("channel_id")).toString(), QStringLiteral("1004"));
    EXPECT_EQ(form.value(QStringLiteral("card_no")).toString(), QStringLiteral("VIP-0001"));
    alert->tapButtonAtIndex(0);
}

TEST_F(KPActivateCardTest, TwoRightsMakeTwoLines)
{
    KPActivateCardReturnModel model(QJsonArray{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("VIP会员")}, {QStringLiteral("amount"), QStringLiteral("30")},
                    {QStringLiteral("unit"), QStringLiteral("天")}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("影币")}, {QStringLiteral("amount"), QStringLiteral("100")},
                    {QStringLiteral("unit"), QStringLiteral("个")}}});
    // Each right is its name, amount and unit closed by "\r\n"; one more "\n" then sets the
    // closing sentence apart.
    EXPECT_EQ(KPActivateCardController::grantedMessage(model),
              QStringLiteral("您已获得以下特权:\nVIP会员30天\r\n影币100个\r\n\n您可以在个人中心查看相应特权"));
    EXPECT_EQ(KPActivateCardController::channelForType(0), QStringLiteral("1004"));
    EXPECT_EQ(KPActivateCardController::channelForType(1), QStringLiteral("1006"));
    // A type without a channel gives an empty string.
    EXPECT_EQ(KPActivateCardController::channelForType(7), QString());
}

TEST_F(KPActivateCardTest, WhatEachCodeLeadsTo)
{
    addCard(QStringLiteral("COIN-1"), 4, 50);
    struct Case {
        QString code;
        // Empty here means the tip is not checked for that row.
        QString tip;  // the answer shown on the page
        int requests;  // redemptions sent so far
    };
    // The order matters: the first COIN-1 spends the card, so the second meets a used one. Blank
    // codes leave the running count at 0, and each later row adds one, refused codes included.
    const Case cases[] = {
        {QString(), QStringLiteral("请输入兑换码"), 0},
        {QStringLiteral("   "), QStringLiteral("请输入兑换码"), 0},    // only blanks: nothing to send
        {QStringLiteral("#&?=;"), QStringLiteral("兑换码无效"), 1},     // reaches the service whole
        {QStringLiteral("COIN-1"), QString(), 2},
        {QStringLiteral("COIN-1"), QStringLiteral("该兑换码已使用"), 3},
    };
    KPActivateCardVC* page = openPage(1);
    ASSERT_TRUE(page);
    for (const Case& c : cases) {
        // Takes down the tip of the row before. The first two rows expect the same text, so a
        // leftover would let the second pass without a tip of its own.
        page->alertMessageHUD() ? page->alertMessageHUD()->hide(false) : void();
        page->textField()->setText(c.code);
        page->textField()->becomeFirstResponder();
        platform::TestDriver::pressReturn(page->textField());
        if (c.requests > 0) {
            ASSERT_TRUE(redeemed(c.requests)) << c.code.toStdString();
        }
        // The button is enabled again once the answer has been handled; the short spin after it
        // gives a stray request time to show up in the exact count below.
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->activateBtn()->isEnabled(); }, 8000));
        testsupport::spin(50);
        if (!c.tip.isEmpty()) {
            EXPECT_EQ(tipOf(page), c.tip) << c.code.toStdString();
        }
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/card/active")), c.requests);
        if (!c.code.isEmpty() && c.requests > 0) {
            EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/card/active")).value(QStringLiteral("params")).toObject()
                          .value(QStringLiteral("card_no")).toString(),
                      c.code);
        }
        // A granted card raises an alert, which must not stay over the page for the next row.
        while (platform::AlertView::topAlert())
            platform::AlertView::topAlert()->tapButtonAtIndex(0);
    }
    // 50 and not 100: the second use of COIN-1 granted nothing.
    EXPECT_EQ(KPRights::coinCount(), 50);
}

TEST_F(KPActivateCardTest, SpentCardWhoseRightsFailToReloadIsToldSoAndReloadedLater)
{
    // The second round leaves the page before the alert is up: the outcome must be told without
    // it. Each round needs its own card, as the first one is spent.
    for (const bool pageStays : {true, false}) {
        SCOPED_TRACE(pageStays);
        const QString card = pageStays ? QStringLiteral("VIP-2") : QStringLiteral("VIP-3");
        addCard(card, 3, 7);
        KPActivateCardVC* page = openPage();
        ASSERT_TRUE(page);
        // Fails the reload of the rights, not the redemption, so the card is spent while its
        // rights are still unknown to the client.
        fault(QStringLiteral("user/privileges"), 500, QStringLiteral("稍后再试"));
        page->textField()->setText(card);
        page->activateCardController()->activateBtnAction();
        if (!pageStays) {
            // The page may be gone after this, so nothing below touches it.
            page->navigationController()->popViewController(false);
            platform::TestDriver::settle();
        }
        ASSERT_TRUE(testsupport::waitUntil([] { return platform::AlertView::topAlert() != nullptr; }, 8000));
        EXPECT_EQ(platform::AlertView::topAlert()->title(), QStringLiteral("兑换成功"));
        EXPECT_EQ(platform::AlertView::topAlert()->message(),
                  QStringLiteral("您已获得以下特权:\nVIP会员7天\r\n\n"
                                 "特权信息暂未更新，稍后会自动刷新，刷新后可在个人中心查看相应特权"));
        platform::AlertView::topAlert()->tapButtonAtIndex(0);
        // The reload is tried again on its own and brings the rights.
        const int asked = standIn().requestCount(QStringLiteral("/api/user/privileges"));
        // The delay is in seconds and the clock takes milliseconds; the extra 100 carries it past
        // the moment the retry is due.
        platform::Clock::advance(qint64(KPPurchaseManager::kRefreshRetryDelays[0] * 1000) + 100);
        ASSERT_TRUE(testsupport::waitUntil(
            [asked] { return standIn().requestCount(QStringLiteral("/api/user/privileges")) > asked; }, 8000));
        // In the second round the first card may already make this true; there the request count
        // above is what shows the reload.
        ASSERT_TRUE(testsupport::waitUntil([] { return KPRights::isVIP(); }, 8000));
    }
}

// A card whose answer never arrives may have been redeemed: the reloaded rights tell,
// and what grew is what the card granted.
TEST_F(KPActivateCardTest, ACardWhoseAnswerIsLostIsToldByTheReloadedRights)
{
    struct Case {
        const char* name;
        // Whether the service redeemed the card before its answer was lost.
        bool acted;
        bool garbled;
        int privilege;
        int amount;
        const char* granted;  // the line of the alert; none: the failure's own text
    };
    // The first two rows differ only in whether the service acted, so the same 100 coins must be
    // granted in one and not in the other.
    const Case cases[] = {
        {"dropped before the service acted", false, false, 4, 100, nullptr},
        {"dropped after it acted", true, false, 4, 100, "影币100个"},
        {"garbled after it acted, a membership", true, true, 3, 30, "VIP会员30天"},
    };
    int sent = 0;
    for (const Case& c : cases) {
        // Uses the count before this row's request is added, which gives LOST-0, LOST-1 and
        // LOST-2.
        const QString card = QStringLiteral("LOST-%1").arg(sent);
        addCard(card, c.privilege, c.amount);
        KPActivateCardVC* page = openPage();
        ASSERT_TRUE(page) << c.name;
        drop(QStringLiteral("card/active"), c.acted, c.garbled);
        const qint64 coinsBefore = KPRights::coinCount();
        page->textField()->setText(card);
        page->activateCardController()->activateBtnAction();
        ASSERT_TRUE(redeemed(++sent)) << c.name;
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->activateBtn()->isEnabled(); }, 8000)) << c.name;
        testsupport::spin(50);
        if (c.granted) {
            platform::AlertView* alert = platform::AlertView::topAlert();
            ASSERT_TRUE(alert) << c.name;
            EXPECT_EQ(alert->title(), QStringLiteral("兑换成功")) << c.name;
            // The line break is part of the match, so the granted line must end right after its
            // unit.
            EXPECT_TRUE(alert->message().contains(QString::fromUtf8(c.granted) + QStringLiteral("\r\n")))
                << c.name << ": " << alert->message().toStdString();
            alert->tapButtonAtIndex(0);
        } else {
            EXPECT_EQ(platform::AlertView::topAlert(), nullptr) << c.name;
            EXPECT_EQ(tipOf(page), QStringLiteral("网络连接失败，请检查网络设置")) << c.name;
            EXPECT_EQ(KPRights::coinCount(), coinsBefore) << c.name;
        }
        // Sent once only.
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/card/active")), sent) << c.name;
        page->navigationController()->popViewController(false);
        platform::TestDriver::settle();
    }
    // Only the second row's coins count: the first card was never redeemed, and the third brought
    // a membership.
    EXPECT_EQ(KPRights::coinCount(), 100);
    EXPECT_TRUE(KPRights::isVIP());
}

TEST_F(KPActivateCardTest, HotlineAndScanner)
{
    KPActivateCardVC* page = openPage();
    ASSERT_TRUE(page);
    // The hotline button is null at first, so the request and its place can be checked only after
    // this wait.
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->contactBtn() != nullptr; }, 8000));
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/privilege/contact")).value(QStringLiteral("params")).toObject()
                  .value(QStringLiteral("privilege_id")).toString(),
              QStringLiteral("4"));
    EXPECT_DOUBLE_EQ(page->contactBtn()->frame().top(), page->view()->bounds().height() - 32);
    // Drops what opening the page may have noted, so the first route below comes from the tap.
    KPRouter::clearTrace();
    ASSERT_TRUE(platform::TestDriver::tap(page->scanButton()));
    ASSERT_FALSE(KPRouter::trace().isEmpty());
    EXPECT_EQ(KPRouter::trace().first().route, QStringLiteral("scanner"));
}

}  // namespace
