// The VIP and movie-coin pages with their controllers and rows, against the stand-in:
// what the rows and footers show, buying from a pay button, the ways out to the
// log-in, redeem-code and agreement pages and the dialler, and the review stage's
// restore and device passport.

#include "tests/store/StoreFixture.h"

#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPRights.h"
#include "service/KPUser.h"
#include "store/KPCoinListController.h"
#include "store/KPCoinListViewController.h"
#include "store/KPMoviePurchaseVC.h"
#include "store/KPStoreCells.h"
#include "store/KPStorePage.h"
#include "store/KPVIPListController.h"
#include "store/KPVIPListViewController.h"
#include "ui/KPRouter.h"
#include "ui/KPWebViewController.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/store/PaymentSheet.h"
#include "platform/store/StoreTesting.h"
#include "platform/ui/PhoneDialer.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewHeaderFooterView.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPointer>
#include <QSignalSpy>

namespace {

using platform::IndexPath;
using storetest::Outcome;

// Records the row numbers a package row reports, in the order they arrive. It is a QObject, so its
// deletion can be noticed: RowsLookAndReport deletes one while a row still has it as delegate.
class Buyer final : public QObject, public KPVIPListContentCellDelegate {
public:
    QList<qint64> rows;
    void buyBtnPressed(qint64 row) override { rows << row; }
};

class KPStorePagesTest : public storetest::StoreFixture {
protected:
    // The page opened through the router over the fixture's screen, once its list and
    // hotline requests have ended.
    template <class Page>
    Page* open(bool vip)
    {
        // The router pushes the page on the navigation controller of this screen, so after
        // settling the page is its top controller. If something else is on top, the cast gives
        // null and the caller's assertion stops the test.
        storetest::Screen* root = screen();
        if (vip)
            KPRouter::openVip(root, 2);
        else
            KPRouter::openCoins(root, 4);
        platform::TestDriver::settle();
        auto* page = qobject_cast<Page*>(root->navigationController()->topViewController());
        if (!page)
            return nullptr;
        // The hotline is asked for once the packages came, and the rows are rebuilt
        // when it is answered; a failed list or hotline ends in a tip.
        testsupport::waitUntil([page] { return page->contactBtn() != nullptr || !tipOf(page).isEmpty(); }, 8000);
        // The result of the wait above is not checked, so a timeout shows in the caller's own
        // expectations. The extra 200 ms lets the row rebuild that goes with the hotline's answer
        // finish, and the layout pass after it gives cells and footers their final frames.
        testsupport::spin(200);
        platform::TestDriver::layoutAll();
        return page;
    }
    // Takes the section first and the row second, the reverse of IndexPath::forRow. Swapping them
    // at a call still compiles and reads another cell.
    static platform::TableViewCell* cell(platform::TableView* table, int section, int row)
    {
        return table->cellForRowAtIndexPath(IndexPath::forRow(row, section));
    }
    static QString header(platform::TableView* table, int section)
    {
        auto* view = qobject_cast<platform::TableViewHeaderFooterView*>(table->headerViewForSection(section));
        return view ? view->textLabel()->text() : QStringLiteral("<none>");
    }
    // Gives an empty string while the page has no message HUD, so it can be polled from the first
    // moment of a wait.
    static QString tipOf(KPViewController* page)
    {
        return page->alertMessageHUD() ? page->alertMessageHUD()->detailsLabelText() : QString();
    }
    // Needs a table that already has its footer view, which is dereferenced without a check.
    static double footerHeight(platform::TableView* table) { return table->tableFooterView()->frame().height(); }
    static void setMember(int days, bool sandbox = false, const QString& passport = storetest::kBuyer)
    {
        storeControl("POST", QStringLiteral("member"),
                     QJsonObject{{QStringLiteral("passport"), passport},
                                 {QStringLiteral("expire_in"), days},
                                 {QStringLiteral("sandbox"), sandbox}});
    }
    // Back to page once a route pushed something over it.
    static void backTo(KPViewController* page)
    {
        // The pop is not animated, and the events are settled before returning, so the next tap or
        // the next look at the top controller finds the page in place.
        page->navigationController()->popToViewController(page, false);
        platform::TestDriver::settle();
    }
    // Settles after the tap, so a route it opened is already recorded and pushed when this
    // returns. The result tells only whether the driver could tap the view, not whether the tap
    // had an effect.
    static bool tapped(platform::View* view)
    {
        const bool ok = platform::TestDriver::tap(view);
        platform::TestDriver::settle();
        return ok;
    }
    // The pay button of a package row of either page.
    static platform::Button* payButton(KPStoreListViewController* page, int row)
    {
        // Package rows are in section 1 while the list has loaded. The cast to the VIP row is
        // tried first, then the coin row; any other cell, or none, gives null. A coin page whose
        // list failed has its redeem-code row in section 1, so it gives null as well.
        platform::TableViewCell* package = cell(page->tableView(), 1, row);
        if (auto* vip = qobject_cast<KPVIPListContentCell*>(package))
            return vip->payBtn();
        auto* coins = qobject_cast<KPCoinListContentCell*>(package);
        return coins ? coins->payBtn() : nullptr;
    }
    // The point is worked out once and kept as the place of the finger, so later taps go to the
    // same spot even when a payment sheet has come to lie over the button.
    static QPointF centreInWindow(platform::View* view)
    {
        return view->convertPointToView(view->bounds().center(), nullptr);
    }
    // A finger put down and lifted at a window point, whatever is on top there.
    static void tapAt(platform::Window* window, const QPointF& point)
    {
        platform::TestDriver::tapWindow(window, point);
    }
    // The same tap, waiting in the event queue behind everything already there.
    static void queueTap(platform::Window* window, const QPointF& point)
    {
        // A tap is a press followed by a release, and posting them in this order keeps that order
        // in the queue. On the release the button still names what was lifted, while the set of
        // held buttons is empty, as Qt reports it for real input.
        for (const QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
            auto* event = new QGraphicsSceneMouseEvent(type);
            const QPointF scenePoint = window->mapToScene(point);
            // The events go to the scene itself and not to an item, so the scene point serves for
            // both positions.
            event->setScenePos(scenePoint);
            event->setPos(scenePoint);
            event->setButton(Qt::LeftButton);
            event->setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
            // postEvent takes ownership of the event, which is why it is made on the heap and not
            // deleted here.
            QCoreApplication::postEvent(window->scene(), event);
        }
    }
    static int orders() { return standIn().requestCount(QStringLiteral("/api/order/prepay")); }
    static bool waitForSheet()
    {
        return testsupport::waitUntil([] { return platform::PaymentSheet::shownSheet() != nullptr; }, 8000);
    }
};

TEST_F(KPStorePagesTest, RowsLookAndReport)
{
    // A fatal assertion inside signInBuyer returns from that helper only. The wrapper carries the
    // failure out here, so the test does not go on with nobody signed in.
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // One look of the status row: the rights to put in place first, the flag handed to the cell,
    // and the texts expected from the two together.
    struct Case {
        std::function<void()> rights;
        bool isVIP;
        const char* title;
        const char* detail;  // nullptr: ends with "到期"
    };
    // The rights are written straight into the signed-in user, without the service, so the cell
    // can be checked against an exact state.
    auto ended = [] {
        KPUser::shareInstance().userInfo()->privileges = {KPPrivileges(vip(1400000000000, 0))};
    };
    auto running = [] {
        KPUser::shareInstance().userInfo()->privileges = {KPPrivileges(vip(4102444800000, 30))};
    };
    // The flag picks the title and the rights pick the detail among members. The last case passes
    // false while a membership is running: the cell must follow the flag and say "未开通", not the
    // rights.
    const Case cases[] = {
        {ended, true, "会员", "已过期"},
        {running, true, "会员", nullptr},
        {running, false, "非会员", "未开通"},
    };
    for (const Case& c : cases) {
        // The rights go in before the cell loads, since the detail it shows depends on them.
        c.rights();
        KPVIPListTitleCell status;
        status.loadDataByVIP(c.isVIP);
        // These cells live outside a table, so nothing sizes them. The frame and the layout pass
        // have to be given by hand before a subview's frame means anything.
        status.setFrame(QRectF(0, 0, 320, 44));
        status.layoutIfNeeded();
        EXPECT_EQ(status.title()->text(), QString::fromUtf8(c.title));
        if (c.detail)
            EXPECT_EQ(status.detail()->text(), QString::fromUtf8(c.detail));
        else
            EXPECT_TRUE(status.detail()->text().endsWith(QStringLiteral("到期")));
        // The icon is 20 high at y 12, so its middle is at 22, the middle of a 44 high row.
        EXPECT_EQ(status.vipIcon()->frame(), QRectF(15, 12, 34.5, 20));
        EXPECT_EQ(status.backgroundColor(), QColor(34, 34, 34));
    }

    // Cleared before the balance row is made: no load call follows, so the row takes the balance
    // while it is being constructed.
    KPUser::shareInstance().userInfo()->privileges = {};
    KPCoinListTitleCell balance;
    EXPECT_EQ(balance.title()->text(), QStringLiteral("影币余额 : 0"));
    ASSERT_EQ(balance.title()->attributes().size(), 1);
    // The highlight covers the number alone. "影币余额 : " is four characters, a space, a colon and a
    // space, seven in all, so the number starts at index 7, and "0" has length 1.
    EXPECT_EQ(balance.title()->attributes().first().start, 7);
    EXPECT_EQ(balance.title()->attributes().first().length, 1);
    EXPECT_EQ(balance.title()->attributes().first().color, QColor(195, 160, 96));

    // The pay button starts in its selected look and reports its row while its
    // delegate lives.
    auto* buyer = new Buyer();
    // The last argument is the row number the cell hands to its delegate; the 2 given here is the
    // 2 expected from the buyer below.
    KPVIPListContentCell row(platform::TableViewCell::CellStyle::Default, QStringLiteral("VIPListContentCell"), 2);
    row.setFrame(QRectF(0, 0, 320, 44));
    // Prices are given in hundredths of a yuan: 15800 becomes "￥158.00".
    row.price()->setText(KPStorePage::priceText(15800));
    row.priceDetail()->setText(QStringLiteral("(13.17元/月)"));
    row.layoutIfNeeded();
    EXPECT_TRUE(row.payBtn()->isSelected());
    EXPECT_EQ(row.payBtn()->currentTitleColor(), QColor(198, 198, 198));
    // In a row 320 wide and 44 high, 255 + 55 = 310 leaves a margin of 10 on the right, and 7 + 30
    // + 7 = 44 centres the button. The separator below it takes the last unit of height, 43 to 44,
    // with the same margin of 10 at both ends.
    EXPECT_EQ(row.payBtn()->frame(), QRectF(255, 7, 55, 30));
    EXPECT_EQ(row.line()->frame(), QRectF(10, 43, 300, 1));
    // A long price beside a long detail is the tight case: price, detail and button must follow
    // one another without overlapping.
    EXPECT_LE(row.price()->frame().right(), row.priceDetail()->frame().left());
    EXPECT_LE(row.priceDetail()->frame().right(), row.payBtn()->frame().left());
    EXPECT_EQ(row.price()->text(), QStringLiteral("￥158.00"));
    row.setVIPListContentCellDelegate(buyer);
    row.payBtnAction();
    EXPECT_EQ(buyer->rows, QList<qint64>{2});
    // The row still has this delegate set when it is deleted. The action after it must find that
    // out by itself, for nothing tells the row.
    delete buyer;
    row.payBtnAction();  // nobody to tell: nothing happens
}

TEST_F(KPStorePagesTest, VipPageForAMemberAboutToEnd)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    setMember(2);
    Outcome refreshed;
    store().refreshPrivilegesSuccessBlock([&] { ++refreshed.successes; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshed.calls() > 0; }, 8000));

    KPVIPListViewController* page = open<KPVIPListViewController>(true);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("开通会员"));
    platform::TableView* table = page->tableView();
    // The user's status, the packages and the redeem-code row, in that order.
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(header(table, 0), storetest::kBuyer);  // the nickname the service gave
    EXPECT_EQ(header(table, 1), QStringLiteral("会员套餐"));
    EXPECT_EQ(header(table, 2), QStringLiteral("其他兑换方式"));
    auto* status = qobject_cast<KPVIPListTitleCell*>(cell(table, 0, 0));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->title()->text(), QStringLiteral("会员"));
    EXPECT_TRUE(status->detail()->text().endsWith(QStringLiteral("到期")));
    auto* first = qobject_cast<KPVIPListContentCell*>(cell(table, 1, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title()->text(), QStringLiteral("1个月会员"));
    EXPECT_EQ(first->price()->text(), QStringLiteral("￥19.90"));
    // The detail is the price for one month, so for the one-month package it repeats the price
    // itself.
    EXPECT_EQ(first->priceDetail()->text(), QStringLiteral("(19.90元/月)"));
    // A member is offered a renewal; a user without a membership sees "开通" on the same button, as
    // the purchase test below checks.
    EXPECT_EQ(first->payBtn()->currentTitle(), QStringLiteral("续费"));
    EXPECT_FALSE(first->line()->isHidden());
    // Row 2 is the last of three packages, and the last one has no separator under it.
    EXPECT_TRUE(qobject_cast<KPVIPListContentCell*>(cell(table, 1, 2))->line()->isHidden());
    EXPECT_NE(qobject_cast<KPVIPActivateCardCell*>(cell(table, 2, 0)), nullptr);

    // The footer: the agreement at y 10 and the hotline at 47.
    EXPECT_EQ(footerHeight(table), 70);
    EXPECT_EQ(page->underLinedBtn()->frame().y(), 10);
    ASSERT_NE(page->contactBtn(), nullptr);
    EXPECT_EQ(page->contactBtn()->frame().y(), 47);
    EXPECT_EQ(page->contactBtn()->currentTitle(), QStringLiteral("会员客服热线：400-600-8080"));
    // The underline covers the number only: "会员客服热线：" is 7 characters, and "400-600-8080" is the
    // 12 after it.
    EXPECT_EQ(page->contactBtn()->underlinedRange(), (KPTextRange{7, 12}));
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageBegin).contains(QStringLiteral("BuyVipView")));
}

TEST_F(KPStorePagesTest, VipPurchaseFromThePayButtonShowsTheNewMembership)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    KPVIPListViewController* page = open<KPVIPListViewController>(true);
    ASSERT_NE(page, nullptr);
    platform::TableView* table = page->tableView();
    // The buyer was signed in without rights, so the page starts from a non-member. The same row
    // must have changed by the end.
    EXPECT_EQ(qobject_cast<KPVIPListTitleCell*>(cell(table, 0, 0))->title()->text(), QStringLiteral("非会员"));
    auto* row = qobject_cast<KPVIPListContentCell*>(cell(table, 1, 1));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->payBtn()->currentTitle(), QStringLiteral("开通"));

    // The spy is made before the tap, so a refresh that comes quickly is still counted.
    QSignalSpy refreshed(&store(), &KPPurchaseManager::privilegesRefreshed);
    ASSERT_TRUE(platform::TestDriver::tap(row->payBtn()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshed.count() > 0; }, 8000));
    // The signal says the store has the new rights. The short spin lets the page finish showing
    // them before its rows and tip are read.
    testsupport::spin(50);
    EXPECT_EQ(tipOf(page), QStringLiteral("支付成功授权成功"));
    EXPECT_TRUE(KPRights::isVIP());
    // The cells are asked for again instead of reusing the pointers from before the purchase,
    // since the table may have put other cells in their place.
    EXPECT_EQ(qobject_cast<KPVIPListTitleCell*>(cell(table, 0, 0))->title()->text(), QStringLiteral("会员"));
    // The package bought was row 1, but row 0 is looked at: the membership changes the button of
    // the other packages too.
    EXPECT_EQ(qobject_cast<KPVIPListContentCell*>(cell(table, 1, 0))->payBtn()->currentTitle(), QStringLiteral("续费"));
    EXPECT_EQ(credits(), 1);
    const QJsonObject prepay = standIn().lastRequest(QStringLiteral("/api/order/prepay")).value(QStringLiteral("params")).toObject();
    // The id belongs to the package in row 1, which shows that the row tapped is the one ordered.
    EXPECT_EQ(prepay.value(QStringLiteral("commodity_id")), QStringLiteral("302"));
}

TEST_F(KPStorePagesTest, APageClosedWhileItsPurchaseRunsStillLeavesTheNewRights)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    store().startTransactionObserver();
    for (const bool vip : {true, false}) {
        SCOPED_TRACE(vip ? "VIP page" : "coin page");
        // Both rounds use the same account, so the second one starts with the first one's credit,
        // and only the difference counts.
        const int creditsBefore = credits();
        // The guarded pointer turns null when the page is destroyed, which is what the wait
        // further down looks for. The casts give both branches of the conditional one type, which
        // two unrelated page pointers do not have.
        QPointer<KPStoreListViewController> page =
            vip ? static_cast<KPStoreListViewController*>(open<KPVIPListViewController>(true))
                : static_cast<KPStoreListViewController*>(open<KPCoinListViewController>(false));
        ASSERT_FALSE(page.isNull());
        // Scripted before the tap, so the payment stays in the queue until the test completes it
        // by its identifier. That holds the purchase open while the page is closed.
        platform::StoreTesting::scriptPayments({{platform::StoreTesting::Outcome::Hold, 0}});
        ASSERT_TRUE(tapped(qobject_cast<KPVIPListContentCell*>(cell(page->tableView(), 1, 0))
                               ? qobject_cast<KPVIPListContentCell*>(cell(page->tableView(), 1, 0))->payBtn()
                               : qobject_cast<KPCoinListContentCell*>(cell(page->tableView(), 1, 0))->payBtn()));
        // Leaving before the payment is in the queue would test another moment, when only the
        // order was under way.
        ASSERT_TRUE(testsupport::waitUntil([] { return queue().transactions().size() == 1; }, 8000));

        // The user leaves the page while the payment runs.
        backTo(screen());
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // Qt runs a deferred delete only when control is back at the loop level it was asked
            // from, so spinning inside the test may never reach it. Sending these events
            // explicitly makes the page really go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return page.isNull();
        }));
        // From here on the page no longer exists, so the refresh and the credit below can only
        // come from the store.
        QSignalSpy refreshed(&store(), &KPPurchaseManager::privilegesRefreshed);
        ASSERT_TRUE(platform::StoreTesting::completeTransaction(queue().transactions().first().transactionIdentifier,
                                                                {platform::StoreTesting::Outcome::Succeed, 0}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return refreshed.count() > 0; }, 8000));
        EXPECT_EQ(credits(), creditsBefore + 1);
        if (vip) {
            EXPECT_TRUE(KPRights::isVIP());
        } else {
            EXPECT_GT(KPRights::coinCount(), 0);
        }
        // The purchase's remaining work must be over before the other page opens and starts one of
        // its own.
        ASSERT_TRUE(waitIdle());
    }
}

TEST_F(KPStorePagesTest, ABurstOfTapsOnAPayButtonPaysOnceForEachConfirmation)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    store().startTransactionObserver();
    // Payments now stop at the sheet until it is answered, which leaves time for more taps to pile
    // up on the pay button.
    platform::StoreTesting::setConfirmation(platform::StoreTesting::Confirmation::Ask);
    for (const bool vip : {true, false}) {
        SCOPED_TRACE(vip ? "开通会员 → 开通" : "充值影币 → 充值");
        KPStoreListViewController* page =
            vip ? static_cast<KPStoreListViewController*>(open<KPVIPListViewController>(true))
                : static_cast<KPStoreListViewController*>(open<KPCoinListViewController>(false));
        ASSERT_NE(page, nullptr);
        platform::Button* pay = payButton(page, 0);
        ASSERT_NE(pay, nullptr);
        platform::Window* window = pay->window();
        const QPointF finger = centreInWindow(pay);
        // The second round uses the same page and button, so it also shows that ignoring surplus
        // taps does not leave the button dead.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            const int ordersBefore = orders();
            const int paidBefore = credits();
            qint64 last = 0;
            // The taps come at 0, 40, 80 and 250 ms, so the steps are 0, 40, 40 and 170. The test
            // clock and the event loop both move by the step, because a guard may measure time by
            // the one or wait on the other.
            for (const qint64 at : {0, 40, 80, 250}) {
                platform::Clock::advance(at - last);
                testsupport::spin(int(at - last));
                last = at;
                tapAt(window, finger);
            }
            ASSERT_TRUE(waitForSheet());
            testsupport::spin(100);
            EXPECT_EQ(orders(), ordersBefore + 1);
            EXPECT_EQ(credits(), paidBefore);

            // Confirmed once (a double tap on 购买): one payment, and the taps right
            // after it start nothing.
            platform::Clock::advance(qint64(platform::PaymentSheet::kArmSeconds * 1000));
            platform::Button* confirm = platform::PaymentSheet::shownSheet()->confirmButton();
            tapAt(window, centreInWindow(confirm));
            tapAt(window, centreInWindow(confirm));
            ASSERT_TRUE(testsupport::waitUntil([] { return !store().isPurchasing(); }, 8000));
            // The store already says it is not purchasing, so that flag alone cannot turn these
            // two taps away. The order count must still stay at one more than before the round.
            tapAt(window, finger);
            tapAt(window, finger);
            testsupport::spin(100);
            EXPECT_EQ(credits(), paidBefore + 1);
            EXPECT_EQ(orders(), ordersBefore + 1);
            EXPECT_EQ(tipOf(page), QStringLiteral("支付成功授权成功"));
            // The finished sheet stays up for a while. It has to be gone before the next round, or
            // the finger would land on it and not on the pay button.
            platform::Clock::advance(qint64(platform::PaymentSheet::kFinishSeconds * 1000));
            ASSERT_TRUE(testsupport::waitUntil([] { return platform::PaymentSheet::shownSheet() == nullptr; }, 8000));
        }
        backTo(screen());
    }
}

TEST_F(KPStorePagesTest, TapsQueuedBeforeAPurchaseEndedStartNothing)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    store().startTransactionObserver();
    platform::StoreTesting::setConfirmation(platform::StoreTesting::Confirmation::Ask);
    auto* page = open<KPCoinListViewController>(false);
    ASSERT_NE(page, nullptr);
    platform::Button* pay = payButton(page, 1);
    ASSERT_NE(pay, nullptr);
    platform::Window* window = pay->window();
    const QPointF finger = centreInWindow(pay);
    tapAt(window, finger);
    ASSERT_TRUE(waitForSheet());
    // Read once the sheet is up, so it already includes the order of the first tap. The queued
    // taps must not add to it.
    const int ordersBefore = orders();

    // The sheet is cancelled; taps made meanwhile still wait in the queue when the
    // purchase ends, and reach the page after it.
    ASSERT_TRUE(platform::StoreTesting::answerConfirmation(false));
    // The taps are posted after the cancel answer, so they wait in the queue behind what that
    // answer has already posted.
    queueTap(window, finger);
    queueTap(window, finger);
    ASSERT_TRUE(testsupport::waitUntil([] { return !store().isPurchasing(); }, 8000));
    testsupport::spin(100);
    EXPECT_EQ(tipOf(page), QStringLiteral("您已取消购买"));
    EXPECT_EQ(orders(), ordersBefore);
    EXPECT_EQ(platform::PaymentSheet::shownSheet(), nullptr);
    EXPECT_EQ(credits(), 0);

    // A tap once that moment has passed is a purchase of its own, which asks again.
    platform::Clock::advance(KPStoreListController::kSettleMs);
    tapAt(window, finger);
    ASSERT_TRUE(waitForSheet());
    EXPECT_EQ(orders(), ordersBefore + 1);
    EXPECT_EQ(platform::PaymentSheet::shownSheet()->productTitle(), QStringLiteral("300影币"));
    // The sheet writes the half-width yen sign, while the rows of the pages write the full-width
    // one. The two strings are not interchangeable in comparisons.
    EXPECT_EQ(platform::PaymentSheet::shownSheet()->priceText(), QStringLiteral("¥28.00"));
    ASSERT_TRUE(platform::TestDriver::tap(platform::PaymentSheet::shownSheet()->cancelButton()));
    ASSERT_TRUE(testsupport::waitUntil([] { return !store().isPurchasing(); }, 8000));
    EXPECT_EQ(credits(), 0);
}

TEST_F(KPStorePagesTest, VipPageWaysOut)
{
    KPVIPListViewController* page = open<KPVIPListViewController>(true);
    ASSERT_NE(page, nullptr);
    platform::TableView* table = page->tableView();
    EXPECT_EQ(header(table, 0), QString());

    // Signed out: the pay button and the redeem-code row ask for a log-in.
    ASSERT_TRUE(tapped(qobject_cast<KPVIPListContentCell*>(cell(table, 1, 0))->payBtn()));
    // The log-in page covers this one after the tap, so it is popped before the next row can be
    // tapped.
    backTo(page);
    ASSERT_TRUE(tapped(cell(table, 2, 0)));
    // The type changes with the way taken: 1 after the redeem-code row sent a signed-out user to
    // log in, 0 once the page appears with a user, 3 after the redeem-code page was opened.
    EXPECT_EQ(page->type(), 1);
    backTo(page);
    ASSERT_EQ(KPRouter::trace().size(), 3);  // the page itself, then two log-ins
    EXPECT_EQ(KPRouter::trace().at(1).route, QStringLiteral("login"));
    EXPECT_EQ(KPRouter::trace().at(2).route, QStringLiteral("login"));

    // The log-in is seen when the page comes back.
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // The sign-in happened behind the page, which stayed on top, so no navigation makes it appear
    // again. The call stands in for the return from the log-in page.
    page->viewWillAppear(false);
    EXPECT_EQ(page->type(), 0);
    EXPECT_EQ(header(table, 0), storetest::kBuyer);
    KPRouter::clearTrace();
    ASSERT_TRUE(tapped(cell(table, 2, 0)));
    ASSERT_EQ(KPRouter::trace().size(), 1);
    EXPECT_EQ(KPRouter::trace().first().route, QStringLiteral("activateCard"));
    // The VIP page passes 0 here and the coin page 1, so the redeem-code page can tell which of
    // the two it was opened from.
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("type")).toInt(), 0);
    EXPECT_EQ(page->type(), 3);

    // The agreement opens over https; the hotline goes to the dialler, or an alert.
    page->VIPListController()->hyperlinksBtnAction();
    platform::TestDriver::settle();
    auto* web = qobject_cast<KPWebViewController*>(page->navigationController()->topViewController());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(KPStorePage::agreementUrl().scheme(), QStringLiteral("https"));
    EXPECT_EQ(KPStorePage::agreementUrl().path(), QStringLiteral("/upload/store/mall/agreement.html"));
    EXPECT_EQ(KPStorePage::agreementUrl().query(), QStringLiteral("qq-pf-to=pcqq.c2c"));
    page->navigationController()->popViewController(false);
    platform::TestDriver::settle();

    {
        // The block ends this set of desktop programs before the next one, which refuses to dial,
        // is put in place below.
        testsupport::DesktopPrograms desktop(true);
        page->VIPListController()->contactBtnAction();
        EXPECT_EQ(testsupport::handedToDesktop(), QList<QUrl>{QUrl(QStringLiteral("tel:400-600-8080"))});
        EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
        // The desktop module missing, the program there is never asked: the alert below.
        const platform::DesktopHandlers* module = platform::exchangeDesktopHandlersForTesting(nullptr);
        page->VIPListController()->contactBtnAction();
        // The handlers are put back before anything is checked: a fatal assertion returns at once
        // and would leave later tests without them.
        platform::exchangeDesktopHandlersForTesting(module);
        EXPECT_EQ(testsupport::handedToDesktop().size(), 1);
        ASSERT_NE(platform::AlertView::topAlert(), nullptr);
        EXPECT_EQ(platform::AlertView::topAlert()->message(),
                  QStringLiteral("此设备不支持拨打电话或号码无效\n400-600-8080"));
        // Closed here, so the alert found further down is known to be a new one.
        platform::AlertView::topAlert()->tapButtonAtIndex(0);
    }
    // A desktop that cannot dial: the alert, with the number to call from another phone.
    testsupport::DesktopPrograms desktop(false);
    page->VIPListController()->contactBtnAction();
    // The number is still offered to the desktop, and the alert follows because it was refused.
    // With the handlers taken away above, nothing was offered at all.
    EXPECT_EQ(testsupport::handedToDesktop().size(), 1);
    ASSERT_NE(platform::AlertView::topAlert(), nullptr);
    EXPECT_EQ(platform::AlertView::topAlert()->title(), QStringLiteral("提示信息"));
    EXPECT_EQ(platform::AlertView::topAlert()->message(),
              QStringLiteral("此设备不支持拨打电话或号码无效\n400-600-8080"));
    EXPECT_EQ(platform::AlertView::topAlert()->buttonTitles(), QStringList{QStringLiteral("确定")});
    platform::AlertView::topAlert()->tapButtonAtIndex(0);
}

TEST_F(KPStorePagesTest, UserSectionTitle)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    KPUserInfo& info = *KPUser::shareInstance().userInfo();
    // The nickname wins when there is one. Otherwise the title is the passport up to the "@", cut
    // after 11 characters: "abcdefghijk" has 11 and stays whole, "abcdefghijkl" has 12 and ends in
    // dots. A phone number of 11 digits has no "@" and just fits.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"影迷", "x@y.com", "影迷"},
        {"", "abcdefghijk@x.com", "abcdefghijk"},
        {"", "abcdefghijkl@x.com", "abcdefghijk..."},
        {"", "13800138000", "13800138000"},
    };
    for (const auto& [nickname, passport, title] : cases) {
        info.nickname = QString::fromUtf8(nickname);
        info.passport = QString::fromUtf8(passport);
        EXPECT_EQ(KPStorePage::userTitle(), QString::fromUtf8(title)) << passport;
    }
    KPUser::shareInstance().logout();
    EXPECT_EQ(KPStorePage::userTitle(), QString());
}

TEST_F(KPStorePagesTest, HotlineNumbersReachTheDiallerOnlyAsNumbers)
{
    // Spaces are dropped, while hyphens and a leading plus stay. Any of the other characters tried
    // here rejects the whole number instead of being cut out, so "400-600-8080;x" does not become
    // a shorter number. Hyphens alone have no digit and give nothing, and full-width digits are
    // refused although Unicode counts them as digits.
    const std::pair<const char*, const char*> cases[] = {
        {"400-600-8080", "tel:400-600-8080"},
        {"+86 10 6000 8080", "tel:+861060008080"},
        {"400-600-8080;x", ""},
        {"400600/../1", ""},
        {"", ""},
        {"--", ""},
        {"４００", ""},
    };
    for (const auto& [phone, url] : cases)
        EXPECT_EQ(KPStorePage::dialUrl(QString::fromUtf8(phone)).toString(), QString::fromLatin1(url)) << phone;
}

TEST_F(KPStorePagesTest, ReviewStageFootersAndRestore)
{
    // Set before a page is made, because the footer and the sections are built according to the
    // stage.
    KPUser::shareInstance().setIsReviewStage(true);
    {
        // Before any answer: hint, restore button and agreement.
        KPVIPListViewController fresh;
        // Asking for the view is what loads it. The page is never opened through the router here,
        // so its footer is seen as it stands before any request is answered.
        ASSERT_NE(fresh.view(), nullptr);
        EXPECT_EQ(footerHeight(fresh.tableView()), 132);
        EXPECT_EQ(fresh.vipLabel()->text(), QStringLiteral("登录后可跨设备恢复购买"));
        EXPECT_EQ(fresh.vipLabel()->frame(), QRectF(10, 5, 284, 22));
        // 18 + 284 + 18 = 320 centres the button. The hint above it ends at 5 + 22 = 27, which
        // leaves a gap of 5.
        EXPECT_EQ(fresh.restoreBtn()->frame(), QRectF(18, 32, 284, 43));
        EXPECT_EQ(fresh.underLinedBtn()->frame().y(), 90);
    }
    // Set before the page opens, since the page asks for its packages as it opens.
    fault(QStringLiteral("commodities"), 500, QStringLiteral("暂无套餐"));
    KPVIPListViewController* page = open<KPVIPListViewController>(true);
    ASSERT_NE(page, nullptr);
    platform::TableView* table = page->tableView();
    // Only the status row is left: the failed list gives no packages, and the redeem-code row is
    // not shown at this stage. The coin page in the normal stage keeps two sections after the same
    // failure.
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(tipOf(page), QStringLiteral("暂无套餐"));
    EXPECT_EQ(footerHeight(table), 122);  // rebuilt after the failed list, without a hotline
    KPRouter::clearTrace();
    // The status row is no way out, so tapping it must not open a route. Whether the tap itself
    // was taken does not matter here.
    tapped(cell(table, 0, 0));
    EXPECT_TRUE(KPRouter::trace().isEmpty());

    // Nobody signed in and no device passport: the alert; "确定" goes to the log-in.
    KPRouter::clearTrace();
    ASSERT_TRUE(tapped(page->restoreBtn()));
    platform::AlertView* alert = platform::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("提示"));
    EXPECT_EQ(alert->buttonTitles(), (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    alert->tapButtonAtIndex(alert->firstOtherButtonIndex());
    ASSERT_EQ(KPRouter::trace().size(), 1);
    EXPECT_EQ(KPRouter::trace().first().route, QStringLiteral("login"));
    backTo(page);

    // With the device passport: its membership comes back, once, and stays.
    ASSERT_TRUE(KPPurchaseManager_SandBox::setStorePassport(QStringLiteral("sandbox-0042")));
    setMember(30, true, QStringLiteral("sandbox-0042"));
    // Three coins are already held before the restore. They have to be there afterwards next to
    // the membership, which shows that the restore adds to the sandbox rights and does not replace
    // them.
    KPPurchaseManager_SandBox::shareInstance().setPrivileges_sandbox({KPPrivileges(coins(3))});
    ASSERT_TRUE(tapped(page->restoreBtn()));
    ASSERT_TRUE(testsupport::waitUntil([] { return KPPurchaseManager_SandBox::isRestored(); }, 8000));
    EXPECT_EQ(tipOf(page), QStringLiteral("恢复购买成功"));
    EXPECT_TRUE(KPRights::isVIP());
    EXPECT_EQ(KPRights::coinCount(), 3);
    EXPECT_EQ(KPUser::shareInstance().userInfo()->passport_sandbox, QStringLiteral("sandbox-0042"));
    EXPECT_EQ(qobject_cast<KPVIPListTitleCell*>(cell(table, 0, 0))->title()->text(), QStringLiteral("会员"));

    // A reply without a membership keeps the one held.
    control(QStringLiteral("sandbox"), QJsonObject{{QStringLiteral("passport"), QStringLiteral("sandbox-0042")},
                                                  {QStringLiteral("privileges"), rights({coins(9)})}});
    page->VIPListController()->setIsVIP(false);
    bool completed = false;
    // Starts as true, so the false expected below can only have been set by the callback.
    bool restored = true;
    page->VIPListController()->restorePurchaseWithLocalPassportBlock([&](bool isVIP) {
        completed = true;
        restored = isVIP;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed; }, 8000));
    EXPECT_FALSE(restored);
    EXPECT_EQ(tipOf(page), QStringLiteral("您尚未开通会员，请开通"));
    // The answer and the tip speak of this reply alone; the membership restored earlier is still
    // held.
    EXPECT_TRUE(KPRights::isVIP());
}

TEST_F(KPStorePagesTest, ReviewStagePurchaseKeepsOrBindsTheDevicePassport)
{
    KPUser::shareInstance().setIsReviewStage(true);
    KPVIPListViewController* page = open<KPVIPListViewController>(true);
    ASSERT_NE(page, nullptr);
    platform::TableView* table = page->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);  // no redeem-code row while reviewed
    // Taller than the 122 of the failed list above, since this page got its packages and with them
    // the hotline.
    EXPECT_EQ(footerHeight(table), 149);

    // Nobody signed in: no log-in needed; the device passport goes to the keychain.
    QSignalSpy changed(&KPPurchaseManager_SandBox::shareInstance(), &KPPurchaseManager_SandBox::privilegesChanged);
    ASSERT_TRUE(tapped(qobject_cast<KPVIPListContentCell*>(cell(table, 1, 0))->payBtn()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return changed.count() > 0; }, 8000));
    // No passport was set by the test. The purchase made one, and the user's copy and the stored
    // copy have to agree, or a later restore would ask for another one.
    const QString device = KPUser::shareInstance().userInfo()->passport_sandbox;
    EXPECT_TRUE(device.startsWith(QStringLiteral("sandbox-")));
    EXPECT_EQ(KPPurchaseManager_SandBox::storePassport(), device);
    EXPECT_TRUE(KPPurchaseManager_SandBox::isPurchased());
    EXPECT_TRUE(KPRights::isVIP());
    // With nobody signed in there is no account to bind the purchase to, so the binding request
    // must not be sent.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/sandbox/user/binding")), 0);
    EXPECT_TRUE(receipts().archivedOrders().isEmpty());

    // Signed in: the purchase is bound to the account.
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // The binding needs both passports at once, so the device's is put on the user who has just
    // signed in.
    KPUser::shareInstance().userInfo()->passport_sandbox = device;
    ASSERT_TRUE(waitIdle());
    // Without this the tap would fall in the pause after the first purchase and be ignored, and
    // the wait for the binding would run out.
    platform::Clock::advance(KPStoreListController::kSettleMs);
    ASSERT_TRUE(tapped(qobject_cast<KPVIPListContentCell*>(cell(table, 1, 0))->payBtn()));
    ASSERT_TRUE(testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/sandbox/user/binding")) > 0; }, 8000));
    const QJsonObject bind = standIn().lastRequest(QStringLiteral("/api/sandbox/user/binding")).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(bind.value(QStringLiteral("passport")), storetest::kBuyer);
    EXPECT_EQ(bind.value(QStringLiteral("sandbox_passport")), device);
}

TEST_F(KPStorePagesTest, CoinPageBalanceSavingsAndTopUp)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer(rights({coins(5)})));
    Outcome refreshed;
    store().refreshPrivilegesSuccessBlock([&] { ++refreshed.successes; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshed.calls() > 0; }, 8000));

    KPCoinListViewController* page = open<KPCoinListViewController>(false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("充值影币"));
    platform::TableView* table = page->tableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(qobject_cast<KPCoinListTitleCell*>(cell(table, 0, 0))->title()->text(), QStringLiteral("影币余额 : 5"));
    struct Row {
        int row;
        const char* price;
        const char* saving;
    } const rows[] = {{0, "￥6.00", ""}, {1, "￥28.00", "省2.00元"}, {2, "￥88.00", "省10.00元"}, {3, "￥0.99", ""}};
    for (const Row& r : rows) {
        auto* package = qobject_cast<KPCoinListContentCell*>(cell(table, 1, r.row));
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(package->price()->text(), QString::fromUtf8(r.price));
        EXPECT_EQ(package->priceDetail()->text(), QString::fromUtf8(r.saving));
        EXPECT_EQ(package->payBtn()->currentTitle(), QStringLiteral("充值"));
        // Row 3 is the last of the four, and the last row has no separator.
        EXPECT_EQ(package->line()->isHidden(), r.row == 3);
    }
    EXPECT_EQ(footerHeight(table), 70);
    EXPECT_EQ(page->contactBtn()->frame().y(), 47);

    // A second spy, made after the refresh at the start of the test, so only the refresh that
    // follows the purchase can end the wait.
    QSignalSpy refreshedAgain(&store(), &KPPurchaseManager::privilegesRefreshed);
    ASSERT_TRUE(tapped(qobject_cast<KPCoinListContentCell*>(cell(table, 1, 0))->payBtn()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshedAgain.count() > 0; }, 8000));
    testsupport::spin(50);
    // The 5 coins held before and the 60 just bought.
    EXPECT_EQ(qobject_cast<KPCoinListTitleCell*>(cell(table, 0, 0))->title()->text(), QStringLiteral("影币余额 : 65"));

    ASSERT_TRUE(tapped(cell(table, 2, 0)));
    EXPECT_EQ(KPRouter::trace().last().route, QStringLiteral("activateCard"));
    EXPECT_EQ(KPRouter::trace().last().args.value(QStringLiteral("type")).toInt(), 1);
    EXPECT_EQ(page->type(), 3);
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageBegin).contains(QStringLiteral("CoinListView")));
}

TEST_F(KPStorePagesTest, CoinPageFailuresAndSignedOutTaps)
{
    fault(QStringLiteral("commodities"), 500, QStringLiteral("暂无套餐"));
    KPCoinListViewController* page = open<KPCoinListViewController>(false);
    ASSERT_NE(page, nullptr);
    platform::TableView* table = page->tableView();
    // The balance and the redeem-code row remain. With the packages gone, the redeem-code section
    // moves up from 2 to 1, which is why it is tapped at section 1 below.
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(header(table, 1), QStringLiteral("其他兑换方式"));
    EXPECT_EQ(footerHeight(table), 32);
    // The hotline is asked for only after the packages came, so there is no button to find and the
    // footer is shorter.
    EXPECT_EQ(page->contactBtn(), nullptr);
    EXPECT_EQ(tipOf(page), QStringLiteral("暂无套餐"));

    KPRouter::clearTrace();
    ASSERT_TRUE(tapped(cell(table, 1, 0)));
    ASSERT_EQ(KPRouter::trace().size(), 1);
    EXPECT_EQ(KPRouter::trace().first().route, QStringLiteral("login"));
    EXPECT_EQ(page->type(), 1);
}

// A purchase that fails is told on its page once: by the store, which ends it there.
TEST_F(KPStorePagesTest, APurchaseThatFailsIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    store().startTransactionObserver();
    KPCoinListViewController* page = open<KPCoinListViewController>(false);
    ASSERT_NE(page, nullptr);
    // The three places where a purchase can end early: at the payment, before it at the order, and
    // after it at the receipt. The last is a refusal with a code of its own and ends the purchase,
    // unlike the 503 of the next test, which leaves the receipt waiting.
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    } cases[] = {
        {"the payment cancelled",
         [] {
             platform::StoreTesting::scriptPayments({{platform::StoreTesting::Outcome::Cancel, 0}});
         },
         "您已取消购买"},
        {"the order refused", [] { fault(QStringLiteral("order/prepay"), 500, QStringLiteral("下单失败")); },
         "下单失败"},
        {"the receipt refused", [] { fault(QStringLiteral("order/receipt"), 40161, QStringLiteral("支付凭证无效")); },
         "支付凭证无效"},
    };
    for (const auto& c : cases) {
        c.arrange();
        // One spy for each case, so tips from the case before are not counted.
        QSignalSpy tips(page, &KPViewController::tipShown);
        ASSERT_TRUE(tapped(payButton(page, 0))) << c.name;
        // Both conditions are needed: a tip alone could be seen while the purchase is still
        // ending, and the next case could not start yet.
        ASSERT_TRUE(testsupport::waitUntil([&] { return tips.count() > 0 && !store().isPurchasing(); }, 8000))
            << c.name;
        // Leaves time for a second tip, which is the failure this test looks for.
        testsupport::spin(100);
        ASSERT_EQ(tips.count(), 1) << c.name;
        EXPECT_EQ(tips.first().first().toString(), QString::fromUtf8(c.message)) << c.name;
        // Moves past the pause after a purchase, or the tap of the next case would be ignored.
        platform::Clock::advance(KPStoreListController::kSettleMs);
    }
    EXPECT_EQ(credits(), 0);
}

// While a paid receipt waits for the service, every store page that shows the user's
// rights says so; once a later send has it credited, the new rights show and the user
// is told.
TEST_F(KPStorePagesTest, APaymentBeingConfirmedIsSaidUntilItIsCredited)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer(rights({coins(5)})));
    ASSERT_TRUE(refreshRights());
    KPCoinListViewController* coinPage = open<KPCoinListViewController>(false);
    ASSERT_TRUE(coinPage);
    EXPECT_EQ(coinPage->numberOfRowsInSection(coinPage->tableView(), 0), 1);
    // An unavailable service is no verdict on the receipt, so the purchase ends while the receipt
    // is kept to be sent again.
    control(QStringLiteral("fault"),
            QJsonObject{{QStringLiteral("path"), QStringLiteral("order/receipt")}, {QStringLiteral("http"), 503}});
    ASSERT_TRUE(tapped(payButton(coinPage, 0)));  // 60 coins
    ASSERT_TRUE(
        testsupport::waitUntil([] { return !store().isPurchasing() && receipts().isConfirmingPayment(); }, 8000));
    platform::TestDriver::layoutAll();

    // The notice is a second row in the section of the user's rights. The count, the kind of cell
    // and its text are checked together, so a leftover cell or an empty row does not pass.
    auto saysIt = [](KPStoreListViewController* page) {
        auto* line = qobject_cast<KPPaymentConfirmingCell*>(cell(page->tableView(), 0, 1));
        return page->numberOfRowsInSection(page->tableView(), 0) == 2 && line
               && line->title()->text() == KPReceiptManager::kConfirmingText;
    };
    // This page was open before the payment, so it had to add the row while shown. The VIP page
    // below is opened afterwards and has to be built with it.
    EXPECT_TRUE(saysIt(coinPage));
    KPVIPListViewController* vipPage = open<KPVIPListViewController>(true);
    ASSERT_TRUE(vipPage);
    EXPECT_TRUE(saysIt(vipPage));
    KPMoviePurchaseUIModel film;
    film.coinNum = QStringLiteral("50");
    film.commodity_id = QStringLiteral("101001");
    film.aid = QStringLiteral("1001");
    auto* filmPage = new KPMoviePurchaseVC(nullptr, film);
    screen()->navigationController()->pushViewController(filmPage, false);
    platform::TestDriver::settle();
    // The balance is still the old 5, for the 60 coins are not credited yet. The notice follows it
    // on the same label.
    EXPECT_EQ(filmPage->coinLabel()->text(), QStringLiteral("影币余额 : 5  ") + KPReceiptManager::kConfirmingText);

    // Not said to somebody else signed in on the device.
    createAccount(QStringLiteral("other@varn.example"), storetest::kPassword);
    ASSERT_TRUE(signIn(QStringLiteral("other@varn.example"), storetest::kPassword));
    EXPECT_FALSE(receipts().isConfirmingPayment());
    // The film page stayed open through the change of user, so its label had to drop the notice by
    // itself.
    EXPECT_FALSE(filmPage->coinLabel()->text().contains(KPReceiptManager::kConfirmingText));
    // The buyer's sign-in sends it again; the service still failing, the pause sends it next.
    const int posted = standIn().requestCount(QStringLiteral("/api/order/receipt"));
    control(QStringLiteral("fault"),
            QJsonObject{{QStringLiteral("path"), QStringLiteral("order/receipt")}, {QStringLiteral("http"), 503}});
    ASSERT_TRUE(signIn(storetest::kBuyer, storetest::kPassword));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return standIn().requestCount(QStringLiteral("/api/order/receipt")) == posted + 1; }, 8000));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(receipts().isConfirmingPayment());
    // Moving by the longest delay gets past whichever pause is running, so the test does not
    // depend on how many attempts have lengthened it. No fault is set now, and this send goes
    // through.
    platform::Clock::advance(qint64(KPReceiptManager::kLongestRetryDelay * 1000));
    ASSERT_TRUE(
        testsupport::waitUntil([] { return !receipts().isConfirmingPayment() && KPRights::coinCount() == 65; }, 8000));
    // The news is looked for on the window and not on a page, since the credit can come while any
    // page is on top.
    ASSERT_TRUE(testsupport::waitUntil([&] { return windowTip() == KPReceiptManager::kConfirmedText; }, 8000));
    EXPECT_EQ(filmPage->coinLabel()->text(), QStringLiteral("影币余额 : 65"));
    platform::TestDriver::layoutAll();
    // Both pages were covered by others when the credit came, and still had to take the notice out
    // again.
    EXPECT_EQ(vipPage->numberOfRowsInSection(vipPage->tableView(), 0), 1);
    EXPECT_EQ(coinPage->numberOfRowsInSection(coinPage->tableView(), 0), 1);
    auto* balance = qobject_cast<KPCoinListTitleCell*>(cell(coinPage->tableView(), 0, 0));
    ASSERT_TRUE(balance);
    EXPECT_EQ(balance->title()->text(), QStringLiteral("影币余额 : 65"));
    EXPECT_EQ(credits(), 1);
}

}  // namespace
