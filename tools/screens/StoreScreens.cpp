// The store pages: the VIP page for somebody who is not a member, for a member and
// during the review stage, the movie-coin page, the platform store's payment sheet, a
// package being paid for and one being confirmed, and every row the two pages are made
// of; fed by the service stand-in started for these looks.

#include "Screens.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPReceiptManager.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "store/KPCoinListController.h"
#include "store/KPCoinListViewController.h"
#include "store/KPStoreCells.h"
#include "store/KPStorePage.h"
#include "store/KPVIPListController.h"
#include "store/KPVIPListViewController.h"
#include "ui/KPRouter.h"

#include "platform/store/PaymentQueue.h"
#include "platform/store/PaymentSheet.h"
#include "platform/store/StoreTesting.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

using namespace screens;

namespace {

// The same account is created, credited, signed in and later made a member, so each of those calls
// must use this one name.
const QString kPassport = QStringLiteral("xiaowang@varn.example");
const QString kPassword = QStringLiteral("looks-1");

// Opens a store page through the router and waits for its packages and hotline.
template <class Page>
Page* openPage(KPNavigationController* navigation, bool vip)
{
    // The page type and the flag have to agree: KPVIPListViewController goes with true and
    // KPCoinListViewController with false. A mismatch opens one page and casts to the other, which
    // is reported as a missing store page.
    auto* from = static_cast<KPViewController*>(navigation->topViewController());
    if (vip)
        KPRouter::openVip(from, 0);
    else
        KPRouter::openCoins(from, 0);
    // The page is read from the top of the stack next, so the navigation gets time to finish
    // first.
    platform::TestDriver::settle();
    auto* page = qobject_cast<Page*>(navigation->topViewController());
    if (!page) {
        fail(QStringLiteral("the store page"));
        return nullptr;
    }
    // The contact button serves as the sign that the page's content is there. A failed wait still
    // returns the page, so callers check the rows and models they take from it.
    expect(QStringLiteral("the packages and the hotline"), [page] { return page->contactBtn() != nullptr; });
    platform::TestDriver::layoutAll();
    return page;
}

}  // namespace

SCREENS_SET(store)
{
    // Outlives the looks, one of which holds a reference to it in order to set a fault.
    StandIn standIn;
    if (!standIn.start()) {
        shots.failSet(QStringLiteral("the service stand-in"));
        return;
    }
    KPUser::shareInstance().initializeUserInfo();
    // The account must exist on the service before coins are credited to it and before the sign-in
    // below.
    standIn.control(QStringLiteral("account/accounts"),
                    QJsonObject{{QStringLiteral("passport"), kPassport},
                                {QStringLiteral("pwd"), kPassword},
                                {QStringLiteral("nickname"), QStringLiteral("影迷小王")}});
    standIn.control(QStringLiteral("store/coins"),
                    QJsonObject{{QStringLiteral("passport"), kPassport}, {QStringLiteral("count"), 120}});
    // The rights are refreshed only after a successful sign-in. If either step fails the set
    // stops, since the looks that follow show this buyer's pages.
    if (!signInAs(kPassport, kPassword) || !refreshRights()) {
        shots.failSet(QStringLiteral("the buyer's sign-in"));
        return;
    }

    // Taken before the membership is granted further down; moved below that point it would show a
    // member.
    shots.shoot(QStringLiteral("store_vip_not_member"), [](platform::Window*, KPNavigationController* navigation) {
        openPage<KPVIPListViewController>(navigation, true);
    });
    shots.shoot(QStringLiteral("store_coins"), [](platform::Window*, KPNavigationController* navigation) {
        openPage<KPCoinListViewController>(navigation, false);
    });
    shots.shoot(QStringLiteral("store_coins_confirm"), [](platform::Window*, KPNavigationController* navigation) {
        auto* page = openPage<KPCoinListViewController>(navigation, false);
        if (!page)
            return;
        // The payment waits for the sheet's answer.
        showsPendingReply();
        // Set before the pay button is used, so the payment stops at the sheet and does not go
        // straight on.
        platform::StoreTesting::setConfirmation(platform::StoreTesting::Confirmation::Ask);
        // Row 1 of section 1, counted from zero. The cell can be null or of another class, in
        // which case nothing is paid and the wait below reports it.
        auto* row = qobject_cast<KPCoinListContentCell*>(
            page->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 1)));
        if (row)
            row->payBtnAction();
        // Shown once 购买 takes taps.
        expect(QStringLiteral("the payment sheet taking taps"),
               [] { return platform::PaymentSheet::shownSheet() && platform::PaymentSheet::shownSheet()->isArmed(); });
    });
    shots.shoot(QStringLiteral("store_coins_paying"), [](platform::Window*, KPNavigationController* navigation) {
        auto* page = openPage<KPCoinListViewController>(navigation, false);
        if (!page)
            return;
        // Confirmed on the sheet, the payment held where the store pays.
        showsPendingReply();
        platform::StoreTesting::setConfirmation(platform::StoreTesting::Confirmation::Confirm);
        // The outcome is scripted before the payment starts. Hold keeps the transaction in the
        // queue, which is what the wait below looks for. It is still there when this look ends,
        // and the confirming look clears it before buying again.
        platform::StoreTesting::scriptPayments({{platform::StoreTesting::Outcome::Hold, 0}});
        auto* row = qobject_cast<KPCoinListContentCell*>(page->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 1)));
        if (row)
            row->payBtnAction();
        expect(QStringLiteral("the payment"),
               [] { return !platform::PaymentQueue::defaultQueue().transactions().isEmpty(); });
        pause(300);
    });

    // The service's record changes first and the rights are refreshed after it, because the
    // signed-in user would otherwise still count as a non-member. The looks from here to the
    // logout show a member with 45 set for the expiry.
    standIn.control(QStringLiteral("store/member"),
                    QJsonObject{{QStringLiteral("passport"), kPassport}, {QStringLiteral("expire_in"), 45}});
    refreshRights();
    shots.shoot(QStringLiteral("store_vip_member"), [](platform::Window*, KPNavigationController* navigation) {
        openPage<KPVIPListViewController>(navigation, true);
    });

    // The two store pages are opened only to obtain real packages from the service. Each is popped
    // again, and the rows are then laid out one below another on a plain screen.
    shots.shoot(QStringLiteral("store_cells"), [](platform::Window*, KPNavigationController* navigation) {
        auto* vip = openPage<KPVIPListViewController>(navigation, true);
        if (!vip || !vip->VIPListController()->returnModel())
            return;
        // Copied by value, so the package stays usable after its page is popped on the next line.
        // Taking the last one needs a list that is not empty.
        const KPVIPCommodityModel year = vip->VIPListController()->returnModel()->commodityArray.last();
        // Popped before the coin page is opened, so that page starts from the same screen as this
        // one did.
        navigation->popViewController(false);
        auto* coins = openPage<KPCoinListViewController>(navigation, false);
        if (!coins || !coins->CoinListController()->returnModel())
            return;
        // The third package, so the list must hold at least three.
        const KPVIPCommodityModel most = coins->CoinListController()->returnModel()->commodityArray.at(2);
        navigation->popViewController(false);
        // Both packages are captured by value, so the drawing code does not depend on the
        // variables or pages they came from.
        pushScreen(navigation, QStringLiteral("商品行"), [year, most](FixtureScreen* screen) {
            platform::View* root = screen->view();
            root->setBackgroundColor(QColor(17, 17, 17));
            double y = kTop + 2;
            // Puts a caption and a cell at y and moves y on by 22 + 44 + 3 = 69. The captions thus
            // start at kTop + 2, kTop + 71, kTop + 140 and so on, and the seven rows take up 483
            // in height. The order of the calls is the order on the screen.
            auto place = [&](platform::TableViewCell* cell, const QString& caption) {
                platform::View* header = KPStorePage::makeSectionHeader(320, caption);
                header->setFrame(QRectF(0, y, 320, 22));
                root->addSubview(header);
                KPStorePage::styleSectionHeader(header);
                y += 22;
                cell->setFrame(QRectF(0, y, 320, 44));
                root->addSubview(cell);
                y += 44 + 3;
            };
            auto* member = new KPVIPListTitleCell();
            member->loadDataByVIP(true);
            place(member, QStringLiteral("会员状态（会员）"));
            auto* other = new KPVIPListTitleCell();
            other->loadDataByVIP(false);
            place(other, QStringLiteral("会员状态（非会员）"));
            // No list controller fills this cell, so its texts are set by hand from the copied
            // package, using the same price formatting helper as the coin cell below.
            auto* package = new KPVIPListContentCell(platform::TableViewCell::CellStyle::Default,
                                                     QStringLiteral("VIPListContentCell"), 0);
            package->title()->setText(year.name);
            package->price()->setText(KPStorePage::priceText(year.price));
            package->priceDetail()->setText(QStringLiteral("(%1元/月)").arg(year.priceForVIP()));
            package->payBtn()->setTitle(QStringLiteral("续费"));
            package->line()->setHidden(true);
            place(package, QStringLiteral("会员套餐"));
            place(new KPVIPActivateCardCell(), QStringLiteral("兑换码（会员）"));
            place(new KPCoinListTitleCell(), QStringLiteral("影币余额"));
            auto* coin = new KPCoinListContentCell(platform::TableViewCell::CellStyle::Default,
                                                   QStringLiteral("CoinListContentCell"), 0);
            coin->title()->setText(most.name);
            coin->price()->setText(KPStorePage::priceText(most.price));
            // The saving is the original price less the current one: with 60 and 50, the formatter
            // is given 10.
            coin->priceDetail()->setText(QStringLiteral("省%1元").arg(KPYuanText(most.oriPrice - most.price)));
            coin->payBtn()->setTitle(QStringLiteral("充值"));
            coin->line()->setHidden(true);
            place(coin, QStringLiteral("影币套餐"));
            place(new KPCoinActivateCardCell(), QStringLiteral("兑换码（影币）"));
        });
    });

    // A package paid whose receipt the service refused for its session: the page says
    // the payment is being confirmed until a later send has it credited.
    shots.shoot(QStringLiteral("store_coins_payment_confirming"), [&standIn](platform::Window*,
                                                                             KPNavigationController* navigation) {
        // The payment the look before left held ends first: one purchase at a time.
        for (const platform::PaymentTransaction& held : platform::PaymentQueue::defaultQueue().transactions()) {
            // Only transactions still being purchased are cancelled; those in another state are
            // left alone.
            if (held.transactionState == platform::PaymentTransactionState::Purchasing)
                platform::StoreTesting::completeTransaction(held.transactionIdentifier,
                                                            {platform::StoreTesting::Outcome::Cancel, 0});
        }
        expect(QStringLiteral("the end of the held payment"),
               [] { return !KPPurchaseManager::shareInstance().isPurchasing(); });
        auto* page = openPage<KPCoinListViewController>(navigation, false);
        if (!page)
            return;
        // Only the receipt request is made to fail. The purchase itself can go through while the
        // service answers 401, the HTTP status for a request that is not authorised, so the
        // receipt stays uncredited.
        standIn.control(QStringLiteral("account/fault"),
                        QJsonObject{{QStringLiteral("path"), QStringLiteral("order/receipt")},
                                    {QStringLiteral("status"), 401},
                                    {QStringLiteral("statusText"), QStringLiteral("登录已过期，请重新登录")}});
        platform::StoreTesting::setConfirmation(platform::StoreTesting::Confirmation::Confirm);
        // An empty script, so this payment is not given the Hold used by the paying look.
        platform::StoreTesting::scriptPayments({});
        // Row 0 this time, in the same section as the earlier purchases.
        auto* row = qobject_cast<KPCoinListContentCell*>(
            page->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 1)));
        if (row)
            row->payBtnAction();
        // Both conditions are needed: the receipt must be waiting for its confirmation and the
        // purchase must be over, so the page is not caught between the two states.
        expect(QStringLiteral("the payment being confirmed"), [] {
            return KPPurchaseManager::shareInstance().receipts().isConfirmingPayment()
                   && !KPPurchaseManager::shareInstance().isPurchasing();
        });
        // Once the refusal's tip has gone.
        pause(2600);
        platform::TestDriver::layoutAll();
    });
    // The later looks show no payment waiting.
    KPReceiptManager& receipts = KPPurchaseManager::shareInstance().receipts();
    // Each order is looked up again because an archived receipt is optional, and remove takes the
    // whole receipt, not just its order.
    for (const QString& order : receipts.archivedOrders()) {
        if (const std::optional<KPReceiptRequestModel> receipt = receipts.archived(order))
            receipts.remove(*receipt);
    }

    // The review look is taken signed out, so the membership granted above does not show in it.
    KPUser::shareInstance().logout();
    KPUser::shareInstance().setIsReviewStage(true);
    shots.shoot(QStringLiteral("store_vip_review"), [](platform::Window*, KPNavigationController* navigation) {
        openPage<KPVIPListViewController>(navigation, true);
    });
    // The flag sits in the shared user, so without this line pages opened after the set would
    // still be in the review stage.
    KPUser::shareInstance().setIsReviewStage(false);
}
