// The purchase records: the order records, the price and state texts of every kind of
// order (money exactly from fen), the bought-film row's remaining validity, and the
// page's paging, empty view, failures and log-in.

#include "tests/store/StoreFixture.h"

#include "common/KPPurchasedTableViewCell.h"
#include "service/KPUser.h"
#include "store/KPPurchasedRecordModel.h"
#include "store/KPPurchasedRecordsTableViewCell.h"
#include "store/KPPurchasedRecordsViewController.h"
#include "ui/KPRouter.h"
#include "ui/KPStatusView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QTimeZone>

namespace {

// Red marks an order that is unpaid or failed. Gold marks one that went through, including one
// that was paid but whose authorization failed.
const QColor kRed(214, 92, 92);
const QColor kGold(195, 160, 96);

// Covers the records page together with its models and cells. The cell and model tests build their
// objects directly; the paging tests open the real page and script its replies.
class KPPurchaseRecordsTest : public storetest::StoreFixture {
protected:
    KPPurchasedRecordsViewController* openPage()
    {
        auto* page = new KPPurchasedRecordsViewController();
        screen()->navigationController()->pushViewController(page, false);
        // Lets the push finish, so that the page has appeared and started its first load or put up
        // its status view before the test looks at it.
        platform::TestDriver::settle();
        return page;
    }
    static QString statusText(KPViewController* page)
    {
        // A status view can exist without being shown. Without a superview it counts as hidden and
        // gives an empty text, which is how the tests check that it has gone.
        return page->statusView() && page->statusView()->superview() ? page->statusView()->labTitle()->text() : QString();
    }
    static QJsonObject order(int id, const QString& payMethod = QStringLiteral("ios_iap"))
    {
        // The id is sent as text and the price as a number in fen, so 1999 stands for ￥19.99.
        return QJsonObject{{QStringLiteral("id"), QString::number(id)},
                           {QStringLiteral("title"), QStringLiteral("订单%1").arg(id)},
                           {QStringLiteral("payMethod"), payMethod},
                           {QStringLiteral("price"), 1999},
                           {QStringLiteral("status"), 3},
                           {QStringLiteral("createdAt"), 1700000000}};
    }
    // The next "orders/all" reply: ids from first down, count of them, total orders.
    static void scriptPage(int first, int count, int total)
    {
        // Ids run downwards, newest first: scriptPage(45, 20, 45) gives 45 to 26, and the next
        // page starts at 25. With a count of 0 the loop does not run and the content is an empty
        // list.
        QJsonArray content;
        for (int i = 0; i < count; ++i)
            content.append(order(first - i));
        // The fault helper also serves for good replies: status 200 with a body of its own.
        fault(QStringLiteral("orders/all"), 200, QString(),
              QJsonObject{{QStringLiteral("total"), total}, {QStringLiteral("content"), content}});
    }
    static bool pageLoaded(KPPurchasedRecordsViewController* page)
    {
        // An idle table also reads as not reloading, so callers first wait until the request has
        // been seen at the service, or until the rows are there.
        return testsupport::waitUntil([page] { return !page->tableView()->reloading(); }, 8000);
    }
};

TEST_F(KPPurchaseRecordsTest, PriceAndStateOfEveryKindOfOrder)
{
    struct Case {
        const char* payMethod;
        qint64 price;
        qint64 status;
        const char* addition;
        const char* priceText;
        const char* state;
        QColor colour;
    };
    // Money is turned from fen into yuan with two decimals: 1999 gives 19.99, 15 gives 0.15, and
    // 1250 keeps its last zero as 12.50. For f_coin the price is the number of coins itself. A
    // cost_coin above zero, as number or text, is shown first, with the money after it if there is
    // any; with a card it also changes the state from an exchange to a payment wording. Zero, text
    // that is not JSON and a JSON array are ignored.
    const Case cases[] = {
        {"ios_iap", 1999, 3, "", "￥19.99", "购买成功", kGold},
        {"ios_iap", 15, 0, "", "￥0.15", "未支付", kRed},
        {"ios_iap", 1250, 2, "", "￥12.50", "支付成功授权失败", kGold},
        {"f_coin", 30, 1, "", "30影币", "兑换失败", kRed},
        {"f_coin", 30, 0, "", "30影币", "", kRed},  // an exchange not yet done tells no state
        {"f_coin", 30, 3, "", "30影币", "兑换成功", kGold},
        {"card", 0, 2, "", "兑换卡", "兑换成功授权失败", kGold},
        {"card", 0, 0, "", "兑换卡", "未兑换", kRed},
        {"gift", 0, 3, "", "赠送", "已获取", kGold},
        {"gift", 0, 1, "", "赠送", "赠送失败", kRed},
        {"card", 0, 1, R"({"cost_coin": 30})", "30影币", "支付失败", kRed},
        {"ios_iap", 1250, 3, R"({"cost_coin": "30"})", "30影币 +￥12.50", "购买成功", kGold},
        {"ios_iap", 1250, 3, R"({"cost_coin": 0})", "￥12.50", "购买成功", kGold},
        {"ios_iap", 1250, 3, "not json", "￥12.50", "购买成功", kGold},
        {"ios_iap", 1250, 3, "[30]", "￥12.50", "购买成功", kGold},
    };
    for (const Case& c : cases) {
        KPRecordModel record(QJsonObject{{QStringLiteral("payMethod"), QLatin1String(c.payMethod)},
                                         {QStringLiteral("price"), c.price},
                                         {QStringLiteral("status"), c.status},
                                         {QStringLiteral("orderAddition"), QString::fromUtf8(c.addition)}});
        // A new cell for each case, so nothing can be left over from the row before.
        KPPurchasedRecordsTableViewCell cell;
        cell.setRecordModel(record);
        // Names the case in the failure message, since the loop would otherwise report the same
        // line for every row of the table.
        const std::string name = std::string(c.payMethod) + " " + std::to_string(c.price) + " " + c.addition;
        EXPECT_EQ(cell.priceLable()->text(), QString::fromUtf8(c.priceText)) << name;
        EXPECT_EQ(cell.stateLable()->text(), QString::fromUtf8(c.state)) << name;
        EXPECT_EQ(cell.stateLable()->textColor(), c.colour) << name;
        // The whole price stands on the row's one line.
        EXPECT_LE(cell.priceLable()->sizeThatFits(QSizeF()).width(), cell.priceLable()->frame().width()) << name;
        // So does the whole state, at the row's right edge and clear of the day.
        const QRectF state = cell.stateLable()->frame();
        EXPECT_LE(cell.stateLable()->sizeThatFits(QSizeF()).width(), state.width()) << name;
        // QRectF::right() is left plus width, so the edge is exactly 310 with no pixel taken off,
        // as the integer QRect would do.
        EXPECT_EQ(state.right(), 310) << name;
        EXPECT_GE(state.left(), cell.timeLable()->frame().right()) << name;
    }
}

TEST_F(KPPurchaseRecordsTest, RecordsReadWhatTheServiceSends)
{
    // The expected day is worked out in local time, as the record does it. 1700000000 is 22:13:20
    // UTC on 14 November 2023, which is already the 15th further east, so a fixed date would fail
    // in some time zones.
    const QString day = QDateTime::fromSecsSinceEpoch(1700000000).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    struct Case {
        QJsonValue createdAt;
        QString shown;
    };
    // Seconds, milliseconds and seconds as text must all lead to the same day: 1700000000123
    // divided by 1000 is again 1700000000. A null gives an empty text, not the day of the epoch.
    const Case cases[] = {
        {1700000000, day},
        {QJsonValue(qint64(1700000000123)), day},  // milliseconds: the same day
        {QStringLiteral("1700000000"), day},
        {QStringLiteral("2014-05-01"), QStringLiteral("2014-05-01")},  // no count of seconds: as sent
        {QJsonValue(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPRecordModel(QJsonObject{{QStringLiteral("createdAt"), c.createdAt}}).createdAt, c.shown);

    // Null, an empty list and a value of the wrong type all mean no orders.
    for (const QJsonValue& content : {QJsonValue(), QJsonValue(QJsonArray()), QJsonValue(QStringLiteral("x"))})
        EXPECT_TRUE(KPPurchasedRecordModel(QJsonObject{{QStringLiteral("content"), content}}).contents.isEmpty());
    const KPPurchasedRecordModel page(QJsonObject{{QStringLiteral("total"), QStringLiteral("45")},
                                                  {QStringLiteral("content"), QJsonArray{order(9), order(8)}},
                                                  {QStringLiteral("total_page"), QJsonValue()}});
    // The total was sent as text and is still read as a number, while the null total_page falls
    // back to 0.
    EXPECT_EQ(page.total, 45);
    EXPECT_EQ(page.total_page, 0);
    ASSERT_EQ(page.contents.size(), 2);
    // The second order keeps its place behind the first, and its id stays text.
    EXPECT_EQ(page.contents.at(1).id, QStringLiteral("8"));
}

TEST_F(KPPurchaseRecordsTest, BoughtFilmValidity)
{
    // All times here are in milliseconds. The model brings its own system_time, so the results do
    // not depend on the clock of the machine.
    const qint64 now = 1700000000000;
    const qint64 hour = 3600 * 1000;
    const QColor grey(145, 145, 145);
    const QColor red(255, 80, 80);
    const QString ended = QDateTime::fromMSecsSinceEpoch(now - hour).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    const QString endsNow = QDateTime::fromMSecsSinceEpoch(now).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    struct Case {
        // A double, as in the model, because the last case is far beyond what a 64-bit integer can
        // hold.
        double expire;
        QString text;
        QColor colour;
    };
    // Zero or less means the period has not started. Otherwise the time left is cut down to whole
    // hours: 1 hour 59 minutes shows 1, and 90 hours stays 90 with no change to days. The borders
    // matter: exactly one hour left already reads as less than one, and an end equal to now has
    // expired. The 27777777777 hours of the last case are just under 1e17 milliseconds, which a
    // 64-bit integer holds easily.
    const Case cases[] = {
        {0, QStringLiteral("观看后开始计时"), grey},
        {-5, QStringLiteral("观看后开始计时"), grey},
        {double(now + hour + 59 * 60 * 1000), QStringLiteral("剩余1小时到期"), red},
        {double(now + 90 * hour), QStringLiteral("剩余90小时到期"), red},
        {double(now + 30 * 60 * 1000), QStringLiteral("剩余不足1小时"), red},
        {double(now + hour), QStringLiteral("剩余不足1小时"), red},
        {double(now - hour), ended + QStringLiteral(" 已过期"), grey},
        {double(now), endsNow + QStringLiteral(" 已过期"), grey},
        // A reply's absurd time is held to the latest representable hour, never cast blindly.
        {4.77e69, QStringLiteral("剩余27777777777小时到期"), red},
    };
    KPPurchasedTableViewCell cell;
    for (const Case& c : cases) {
        KPPurchasedInfoModel film;
        film.expire_time = c.expire;
        film.system_time = double(now);
        film.album_name = QStringLiteral("单片");
        // One cell for every case: each fill sets text and colour anew.
        cell.updateWithModel(film);
        EXPECT_EQ(cell.timeLable()->text(), c.text) << c.expire;
        EXPECT_EQ(cell.timeLable()->textColor(), c.colour) << c.expire;
        EXPECT_EQ(cell.titleLable()->text(), QStringLiteral("单片"));
    }
}

TEST_F(KPPurchaseRecordsTest, SignedOutAsksForALogInBeforeSending)
{
    // Opened with nobody signed in, so the page asks for a log-in instead of loading.
    KPPurchasedRecordsViewController* page = openPage();
    EXPECT_EQ(page->title(), QStringLiteral("购买记录"));
    EXPECT_EQ(statusText(page), QStringLiteral("当前无购买记录，登录后进行同步"));
    EXPECT_FALSE(page->hotlineBar());
    // Clears the routes recorded while the page opened, so the first entry below belongs to the
    // tap on the button.
    KPRouter::clearTrace();
    page->statusView()->reloadButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_FALSE(KPRouter::trace().isEmpty());
    EXPECT_EQ(KPRouter::trace().first().route, QStringLiteral("login"));
    // Gives a wrongly sent request time to arrive; without the pause a count of 0 would prove
    // little.
    testsupport::spin(100);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/orders/all")), 0);

    // Back signed in, the list loads by itself.
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // Signing in happened behind the page's back. Returning to it makes it appear again, and that
    // is what starts the load: no button is pressed.
    screen()->navigationController()->popToViewController(page, false);
    platform::TestDriver::settle();
    ASSERT_TRUE(testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/orders/all")) > 0; }, 8000));
    ASSERT_TRUE(pageLoaded(page));
    EXPECT_TRUE(page->hotlineBar());
    // The same empty list now reads differently, because there is no log-in left to ask for.
    EXPECT_EQ(statusText(page), QStringLiteral("当前无购买记录"));
}

TEST_F(KPPurchaseRecordsTest, FortyFiveOrdersInThreePages)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // The reply is scripted before the page opens, because opening it already sends the first
    // request.
    scriptPage(45, 20, 45);
    KPPurchasedRecordsViewController* page = openPage();
    ASSERT_TRUE(testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/orders/all")) == 1; }, 8000));
    ASSERT_TRUE(pageLoaded(page));
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 20);
    // 20 of 45 orders are loaded, so the footer for fetching more has to be there.
    EXPECT_TRUE(page->tableView()->bFooter());
    QJsonObject query = standIn().lastRequest(QStringLiteral("/api/orders/all")).value(QStringLiteral("params")).toObject();
    // The first page is asked for with cursor 0 and refresh 1; later pages carry a real cursor and
    // refresh 0.
    EXPECT_EQ(query.value(QStringLiteral("cursor")).toString(), QStringLiteral("0"));
    EXPECT_EQ(query.value(QStringLiteral("refresh")).toString(), QStringLiteral("1"));
    EXPECT_EQ(query.value(QStringLiteral("page_size")).toString(), QStringLiteral("20"));

    scriptPage(25, 20, 45);
    // Position 1 is the footer, which loads the next page; position 0 is the header, which starts
    // over.
    page->tableView()->_beginToReloadData(1);
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->recordsData().size() == 40; }, 8000));
    query = standIn().lastRequest(QStringLiteral("/api/orders/all")).value(QStringLiteral("params")).toObject();
    // The cursor is the id of the last row held: 20 orders from 45 down end at 45 - 19 = 26.
    EXPECT_EQ(query.value(QStringLiteral("cursor")).toString(), QStringLiteral("26"));
    EXPECT_EQ(query.value(QStringLiteral("refresh")).toString(), QStringLiteral("0"));

    // The last page is short, with orders 5 to 1. That makes 45 rows of 45, and the footer goes.
    scriptPage(5, 5, 45);
    page->tableView()->_beginToReloadData(1);
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->recordsData().size() == 45; }, 8000));
    ASSERT_TRUE(pageLoaded(page));
    EXPECT_FALSE(page->tableView()->bFooter());

    // A failure keeps the rows and says so.
    fault(QStringLiteral("orders/all"), 500, QStringLiteral("服务忙"));
    // A refresh from the top fails here. The old rows may be replaced only when a good reply is
    // in, so all 45 must still stand beside the message.
    page->tableView()->_beginToReloadData(0);
    ASSERT_TRUE(testsupport::waitUntil([page] {
        return page->alertMessageHUD() && page->alertMessageHUD()->detailsLabelText() == QStringLiteral("服务忙");
    }, 8000));
    EXPECT_EQ(page->recordsData().size(), 45);

    // A pull-down starts again from the first page.
    scriptPage(45, 20, 45);
    // The reply replaces the rows instead of joining them: 20 remain, not 65.
    page->tableView()->_beginToReloadData(0);
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->recordsData().size() == 20; }, 8000));
}

TEST_F(KPPurchaseRecordsTest, EmptyViewGoesWhenOrdersCome)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // A total of 0 with no content brings up the empty view and leaves the footer out.
    scriptPage(0, 0, 0);
    KPPurchasedRecordsViewController* page = openPage();
    ASSERT_TRUE(testsupport::waitUntil([] { return standIn().requestCount(QStringLiteral("/api/orders/all")) == 1; }, 8000));
    ASSERT_TRUE(pageLoaded(page));
    EXPECT_EQ(statusText(page), QStringLiteral("当前无购买记录"));
    EXPECT_FALSE(page->tableView()->bFooter());
    scriptPage(3, 3, 3);
    // For a signed-in user the empty view's button loads the list again; signed out, the same
    // button leads to the log-in.
    page->statusView()->reloadButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->recordsData().size() == 3; }, 8000));
    // An empty text here means that the status view has been taken off the page, so it cannot
    // cover the three new rows.
    EXPECT_EQ(statusText(page), QString());
    // The rows lead nowhere when tapped, so they must not light up as if they did.
    EXPECT_FALSE(page->shouldHighlightRowAtIndexPath(page->tableView(), platform::IndexPath::forRow(0, 0)));
    EXPECT_EQ(page->heightForRowAtIndexPath(page->tableView(), platform::IndexPath::forRow(0, 0)), 65);
}

}  // namespace
