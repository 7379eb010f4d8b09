// The album page's purchase and play bar for every answer of the stand-in's store,
// the coin exchange with its alerts (also in the review stage), the way to the
// membership and coin pages and back, and the play buttons, trailer and episodes.

#include "album/KPAlbumDetailsTitleView.h"
#include "album/KPAlbumDetailsView.h"
#include "album/KPEpisodeBtn.h"
#include "album/KPEpisodeBtnView.h"
#include "album/KPEpisodeView.h"
#include "album/KPStagephotoCollectionView.h"
#include "album/KPStorylineViewController.h"
#include "player/KPVideoPlayerViewController.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPRights.h"
#include "tests/album/AlbumPageFixture.h"
#include "tests/support/FileModes.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using AlbumPurchaseTest = albumtest::AlbumPageFixture;

// Milliseconds in one day, 24 * 60 * 60 * 1000. It is a qint64 because the figures made from it
// are added to times since the epoch, which do not fit in 32 bits.
constexpr qint64 kDayMs = 86400000;

// Builds a membership right that ends the given number of days from now. Fractions count in "time"
// but are cut off in "expire_in": member(1.5) ends 36 hours ahead, yet its "expire_in" is 1.
QJsonObject member(double days)
{
    // The cast comes after the multiplication, so half days survive: 1.5 gives 129600000 ms.
    // Casting days first would end the membership a full 12 hours early.
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + qint64(days * kDayMs);
    return QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("name"), QStringLiteral("VIP会员")},
                       {QStringLiteral("time"), end}, {QStringLiteral("expire_in"), qint64(days)}};
}

// Builds a coin balance right. Unlike member() it has no "time", so a balance has no end date to
// show.
QJsonObject coins(int count)
{
    return QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("name"), QStringLiteral("影币")},
                       {QStringLiteral("count"), count}};
}

// One element of the bar: its text (lines joined by "|"), frame and whether it takes taps.
struct Element {
    // The lines come from the button's own labels, for example "兑换本片|50影币" for a title above a
    // price.
    QString text;
    QRectF frame;
    bool active = false;
};

// Flattens a bar into elements in subview order, so the tests can compare texts and frames without
// knowing the view classes. A null bar gives an empty list. Button frames are relative to the bar,
// while a strip's text gets the bar's own frame within the page, so the two kinds cannot be
// compared with each other.
QList<Element> elementsOf(platform::View* bar)
{
    QList<Element> out;
    if (!bar)
        return out;
    for (platform::View* view : bar->subviews()) {
        if (auto* button = qobject_cast<platform::Button*>(view)) {
            // Labels are found by object name, so other subviews of the button are skipped. A
            // subview whose name starts with "purchase" has to be a Label, since the cast result
            // is used at once.
            QStringList lines;
            for (platform::View* part : button->subviews()) {
                if (part->objectName().startsWith(QLatin1String("purchase")))
                    lines << qobject_cast<platform::Label*>(part)->text();
            }
            // The interaction flag tells a real button from one that merely explains something,
            // such as the second element of an exchange-only film.
            out.append({lines.join(QLatin1Char('|')), button->frame(), button->isUserInteractionEnabled()});
        } else {
            // A strip: its picture with the label over it.
            for (const QString& text : platform::TestDriver::visibleTexts(view))
                out.append({text, bar->frame(), false});
        }
    }
    return out;
}

// Joins the elements into one string that a table of cases can hold. Two buttons with two lines
// each read "兑换本片|50影币 / 开通会员|每月". A null bar gives an empty string.
QString textsOf(platform::View* bar)
{
    QStringList texts;
    for (const Element& element : elementsOf(bar))
        texts << element.text;
    return texts.join(QStringLiteral(" / "));
}

// Names the requested routes in order, repeats included. The trace goes on growing, so tests clear
// it just before the action they check.
QStringList routes()
{
    QStringList names;
    for (const KPRouter::Request& request : KPRouter::trace())
        names << request.route;
    return names;
}

// Counts the bars a page builds, so a test can wait for a new bar instead of sleeping. The order
// matters: open the page with openWithBar(), read *built, act, then pass the value read to
// waitForAnotherBar().
class AlbumBarTest : public AlbumPurchaseTest {
protected:
    // The page once its bar is built; null (a failure reported) when it never is.
    KPAlbumViewController* openWithBar(const QString& albumId)
    {
        // The counter is connected after openId() returns, so this relies on the bar being built
        // later, once the store's answer has been handled.
        KPAlbumViewController* album = openId(albumId);
        // Each page gets a new counter. A signal still coming from a page opened earlier then
        // raises that page's old counter and cannot be mistaken for a bar of the new one.
        built = std::make_shared<int>(0);
        auto count = built;
        // The lambda holds its own share of the counter, so a late signal never writes to freed
        // memory. With album as the context object, the connection ends when the page is deleted.
        QObject::connect(album->control(), &KPAlbumControl::purchaseBarBuilt, album, [count](bool) { ++*count; });
        if (!testsupport::waitUntil([&] { return *count > 0; })) {
            ADD_FAILURE() << "album " << albumId.toStdString() << ": no purchase bar";
            return nullptr;
        }
        return album;
    }
    // The value passed in must be read before the action that rebuilds the bar. Read afterwards,
    // it might already include the new bar, and the wait would run out.
    bool waitForAnotherBar(int before)
    {
        return testsupport::waitUntil([&] { return *built > before; });
    }
    // The next answer of the store for the film is this "data".
    static void commoditiesAnswer(const QJsonObject& data)
    {
        // Must be called before the page is opened, because opening it sends the request that
        // takes this answer. Status 200 makes the page treat the data as a normal reply.
        accountControl(QStringLiteral("fault"), {{QStringLiteral("path"), QStringLiteral("film/commodities")},
                                                 {QStringLiteral("status"), 200},
                                                 {QStringLiteral("data"), data}});
    }
    // Starts with a valid counter, so waitForAnotherBar() can be called before any page has been
    // opened.
    std::shared_ptr<int> built = std::make_shared<int>(0);
};

// Runs the combinations of film and buyer through the store's usual answers. Film 1004 appears
// twice to show that the same exchange gives buttons to a non-member and a strip to a member.
TEST_F(AlbumBarTest, EveryCaseOfTheStoresAnswer)
{
    const QString vip = QStringLiteral("开通会员|每月");
    struct Case {
        const char* name;
        QString albumId;
        // An empty list means the case runs signed out, not signed in without rights.
        QJsonArray rights;  // signed in with these when not empty
        QString texts;      // the bar's texts, lines joined by "|", elements by " / "
        bool strip;
    } cases[] = {
        {"exchange or membership", QStringLiteral("1001"), {}, QStringLiteral("兑换本片|50影币 / ") + vip, false},
        {"membership only", QStringLiteral("1002"), {}, vip, false},
        {"free film", QStringLiteral("1003"), {}, QStringLiteral("立即播放"), false},
        {"exchanged, not a member", QStringLiteral("1004"), {}, QStringLiteral("已兑换本片 / ") + vip, false},
        {"exchanged, a member", QStringLiteral("1004"), {member(30)}, QStringLiteral("您已经兑换本片"), true},
        {"exchange only", QStringLiteral("1005"), {}, QStringLiteral("兑换本片|50影币 / 不支持会员观看|版权方要求"), false},
        {"member", QStringLiteral("1001"), {member(30)}, QStringLiteral("您已经开通会员"), true},
        {"membership about to end", QStringLiteral("1002"), {member(1.5)}, QStringLiteral("会员续费|剩余2天"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The user is shared by the whole process, so the account of the previous case has to go
        // before a signed-out case can mean anything.
        KPUser::shareInstance().logout();
        // The last four digits come from the case name: a remainder of 42 is padded to 0042. Cases
        // thereby normally use different accounts and do not meet each other's rights.
        if (!c.rights.isEmpty())
            signIn(QStringLiteral("1380000%1").arg(qHash(QString::fromLatin1(c.name)) % 10000, 4, 10, QLatin1Char('0')),
                   c.rights);
        KPAlbumViewController* album = openWithBar(c.albumId);
        ASSERT_NE(album, nullptr);
        platform::View* bar = album->purchaseBtnView();
        ASSERT_NE(bar, nullptr);
        // Only the beginning is compared, so text that follows, such as a further line on the last
        // button, does not break the case.
        EXPECT_TRUE(textsOf(bar).startsWith(c.texts)) << textsOf(bar).toStdString();
        // A strip is flush with the lower edge of the 568 point page: 542 + 26 = 568, over the
        // full width of 320. A bar with buttons starts at 508 and ends at 558, leaving 10 points
        // below it.
        if (c.strip)
            EXPECT_EQ(bar->frame(), QRectF(0, 568 - 26, 320, 26));
        else
            EXPECT_EQ(bar->frame(), QRectF(10, 568 - 60, 304, 50));
        // The bar belongs to the page's own view and not to the details view inside it.
        EXPECT_EQ(bar->superview(), album->view());
    }
}

// Checks the layout of the two buttons and the offer the control keeps from the store's answer,
// for a film that membership also covers and for one that can only be exchanged.
TEST_F(AlbumBarTest, ElementsAndTheOfferKeptForTheExchange)
{
    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    const QList<Element> elements = elementsOf(album->purchaseBtnView());
    ASSERT_EQ(elements.size(), 2);
    // The two buttons fill the bar without a gap: 108 + 196 = 304, the width of the bar.
    EXPECT_EQ(elements[0].frame, QRectF(0, 0, 108, 50));
    EXPECT_EQ(elements[1].frame, QRectF(108, 0, 196, 50));
    EXPECT_TRUE(elements[0].active && elements[1].active);
    // The offer is read once the bar is there, because it is filled from the same answer. Its
    // commodity id is the one the exchange later sends in its order.
    const KPMoviePurchaseUIModel& offer = album->control()->moviePurchaseUIModel();
    EXPECT_EQ(offer.coinNum, QStringLiteral("50"));
    EXPECT_EQ(offer.commodity_id, QStringLiteral("101001"));
    EXPECT_FALSE(offer.isTVOD);
    EXPECT_FALSE(offer.vipPrice.isEmpty());
    EXPECT_EQ(offer.movieTitle, QStringLiteral("长河落日"));
    // The poster is checked by the size in its address, so the rest of the address may change.
    EXPECT_TRUE(offer.posterView.contains(QLatin1String("320x180")));

    KPAlbumViewController* only = openWithBar(QStringLiteral("1005"));
    ASSERT_NE(only, nullptr);
    const QList<Element> tvod = elementsOf(only->purchaseBtnView());
    ASSERT_EQ(tvod.size(), 2);
    // The second element says that members cannot watch this film. It has the look of a button but
    // must not react to taps.
    EXPECT_FALSE(tvod[1].active);
    EXPECT_TRUE(only->control()->moviePurchaseUIModel().isTVOD);
    // With no membership offer in the answer there is no membership price to keep. An empty price
    // goes together with isTVOD here.
    EXPECT_TRUE(only->control()->moviePurchaseUIModel().vipPrice.isEmpty());
}

// Feeds the page hand-made answers, for the combinations and limits the regular films do not give.
// Where nothing can be sold, the bar falls back to the play button and is still built.
TEST_F(AlbumBarTest, AnswersTheBarCannotShowGiveAPlayButton)
{
    // A complete film offer, payable with 50 coins. The cases below are variations on it.
    const QJsonObject film{{QStringLiteral("id"), 101001}, {QStringLiteral("buy_type"), 1},
                           {QStringLiteral("pay_method"), QJsonArray{QStringLiteral("f_coin")}},
                           {QStringLiteral("pay_price"), QJsonObject{{QStringLiteral("f_coin"), 50}}}};
    // The same offer without "pay_price". It cannot be shown as an exchange: alone it leads to the
    // play button, beside a membership offer just the membership remains.
    const QJsonObject priceless{{QStringLiteral("id"), 101001}, {QStringLiteral("buy_type"), 1},
                                {QStringLiteral("pay_method"), QJsonArray{QStringLiteral("f_coin")}}};
    // A membership offer without a price, which still gets its button.
    const QJsonObject vipOffer{{QStringLiteral("id"), 3001}, {QStringLiteral("buy_type"), 3}};
    // In "user_info" the remaining time is in milliseconds, unlike the days that member() puts
    // into its "expire_in". The renewal notice includes its limit: 3 * 86400000 = 259200000 still
    // reads "剩余3天", while 259200001 gives the plain member strip. With film and membership in
    // reverse order, the exchange still comes first on the bar.
    struct Case {
        const char* name;
        QJsonObject data;
        QString texts;
    } cases[] = {
        {"no offer", QJsonObject{{QStringLiteral("cate_comodities"), QJsonArray()}}, QStringLiteral("立即播放")},
        {"three offers", QJsonObject{{QStringLiteral("cate_comodities"), QJsonArray{film, vipOffer, vipOffer}}},
         QStringLiteral("立即播放")},
        {"single film without a coin price", QJsonObject{{QStringLiteral("cate_comodities"), QJsonArray{priceless}}},
         QStringLiteral("立即播放")},
        {"film without a coin price beside membership",
         QJsonObject{{QStringLiteral("cate_comodities"), QJsonArray{vipOffer, priceless}}}, QStringLiteral("开通会员")},
        {"film offer second", QJsonObject{{QStringLiteral("cate_comodities"), QJsonArray{vipOffer, film}}},
         QStringLiteral("兑换本片|50影币 / 开通会员")},
        {"membership ended",
         QJsonObject{{QStringLiteral("user_info"), QJsonObject{{QStringLiteral("buy_status"), 1},
                                                               {QStringLiteral("buy_type"), 3},
                                                               {QStringLiteral("expire_in"), 0}}}},
         QStringLiteral("会员续费|会员已到期")},
        {"exactly three days left",
         QJsonObject{{QStringLiteral("user_info"), QJsonObject{{QStringLiteral("buy_status"), 0},
                                                               {QStringLiteral("buy_type"), 3},
                                                               {QStringLiteral("expire_in"), 259200000}}}},
         QStringLiteral("会员续费|剩余3天")},
        {"one millisecond more",
         QJsonObject{{QStringLiteral("user_info"), QJsonObject{{QStringLiteral("buy_status"), 0},
                                                               {QStringLiteral("buy_type"), 3},
                                                               {QStringLiteral("expire_in"), 259200001}}}},
         QStringLiteral("您已经开通会员")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before each opening, since the page asks the store as it opens. The film id stays
        // 1001 throughout, so the differences come from the data alone.
        commoditiesAnswer(c.data);
        KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
        ASSERT_NE(album, nullptr);
        EXPECT_TRUE(textsOf(album->purchaseBtnView()).startsWith(c.texts)) << textsOf(album->purchaseBtnView()).toStdString();
    }
}

// Status 40006 does more than fail the request: it also ends the session. The page has to stay
// usable, with a bar that reports the failure and a retry that works.
TEST_F(AlbumBarTest, AStoreFailureLeavesTheSectionsAndOffersARetry)
{
    signIn();
    accountControl(QStringLiteral("fault"), {{QStringLiteral("path"), QStringLiteral("film/commodities")},
                                             {QStringLiteral("status"), 40006},
                                             {QStringLiteral("statusText"), QStringLiteral("登录已失效")}});
    // A failure also builds a bar and raises the signal, otherwise this call would time out.
    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    // The sign-in from the start of the test is gone, so the retry below runs as a signed-out
    // visitor.
    EXPECT_FALSE(KPUser::shareInstance().isLogin());
    EXPECT_EQ(tipOf(album), QStringLiteral("登录已失效"));
    EXPECT_TRUE(textsOf(album->purchaseBtnView()).startsWith(QStringLiteral("购买信息加载失败")));
    // The catalogue's sections still come.
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("stills"), QStringLiteral("videos")}));
    // A height above zero shows that the stills were laid out, not just that their request ended.
    EXPECT_GT(album->detailsView()->stagephotoView()->frame().height(), 0);

    // The fault applies to one answer, so the retry meets the regular store and gets the usual
    // offer of film 1001.
    const int before = *built;
    album->control()->retryBtnAction();
    ASSERT_TRUE(waitForAnotherBar(before));
    EXPECT_TRUE(textsOf(album->purchaseBtnView()).startsWith(QStringLiteral("兑换本片")));
    // The current bar is in the page once. Adding the same view twice would show up here as a
    // count of 2.
    EXPECT_EQ(album->view()->subviews().count(album->purchaseBtnView()), 1);
}

// Follows a successful exchange from button to new bar: 120 coins less the price of 50 leave 70.
// The checks cover what the buyer sees, the reloaded balance and the order that was sent.
TEST_F(AlbumBarTest, ExchangeForCoinsThenTheBarSaysTheFilmIsHeld)
{
    signIn(QStringLiteral("13800000001"), {coins(120)});
    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    album->control()->leftBtnAction();
    // The page is already marked for a new bar when the confirmation opens, before anything has
    // been bought.
    EXPECT_EQ(album->purchaseRefeshType(), KPAlbumViewController::RefreshBar);
    platform::AlertView* confirm = platform::AlertView::topAlert();
    ASSERT_NE(confirm, nullptr);
    // The tag tells the exchange confirmation from the recharge alert, which opens on the same
    // button when the coins do not suffice.
    EXPECT_EQ(confirm->tag(), KPAlbumControl::kExchangeAlertTag);
    EXPECT_EQ(confirm->title(), QStringLiteral("确定兑换本片?"));
    EXPECT_TRUE(confirm->message().contains(QStringLiteral("影币余额 : 120")));
    // A coin balance has no end date, so the message must not speak of one.
    EXPECT_FALSE(confirm->message().contains(QStringLiteral("有效期")));

    const int before = *built;
    // Index 1 is the confirming button. Index 0 closes the alert without an order.
    confirm->tapButtonAtIndex(1);
    ASSERT_TRUE(waitForAnotherBar(before));
    EXPECT_EQ(tipOf(album), QString::fromUtf8(KPAlbumControl::kExchangedText));
    EXPECT_EQ(KPRights::coinCount(), 70);
    EXPECT_TRUE(textsOf(album->purchaseBtnView()).startsWith(QStringLiteral("已兑换本片")));
    // The order must carry the payment method and the commodity id of the offer. The film's own
    // id, 1001, would be the wrong value here.
    const QJsonObject order = standIn().lastRequest(QStringLiteral("/api/order/prepay"));
    EXPECT_EQ(order.value(QStringLiteral("params")).toObject().value(QStringLiteral("pay_method")).toString(),
              QStringLiteral("f_coin"));
    EXPECT_EQ(order.value(QStringLiteral("params")).toObject().value(QStringLiteral("commodity_id")).toString(),
              QStringLiteral("101001"));
}

// The order succeeds but the reload of the rights after it fails. The buyer must still be told of
// the exchange, because an error here would suggest that the coins were not spent.
TEST_F(AlbumBarTest, AFailedRightsRefreshStillReportsTheExchange)
{
    signIn(QStringLiteral("13800000002"), {coins(60)});
    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    // Set after the sign-in and the first bar, so that it meets the reload after the exchange and
    // not an earlier request.
    accountControl(QStringLiteral("fault"), {{QStringLiteral("path"), QStringLiteral("user/privileges")},
                                             {QStringLiteral("status"), 500},
                                             {QStringLiteral("statusText"), QStringLiteral("忙")}});
    album->control()->leftBtnAction();
    const int before = *built;
    platform::AlertView* confirm = platform::AlertView::topAlert();
    ASSERT_NE(confirm, nullptr);
    confirm->tapButtonAtIndex(1);
    ASSERT_TRUE(waitForAnotherBar(before));
    EXPECT_EQ(tipOf(album), QString::fromUtf8(KPAlbumControl::kExchangedText));
    // The bar can say this although the rights were not reloaded. No balance is checked, since the
    // reload that would update it failed.
    EXPECT_TRUE(textsOf(album->purchaseBtnView()).startsWith(QStringLiteral("已兑换本片")));
}

// The exchange has to finish even when the page that started it is gone, or the balance would stay
// at 120 after the coins were spent.
TEST_F(AlbumBarTest, LeavingThePageDuringTheExchangeStillReloadsTheRights)
{
    signIn(QStringLiteral("13800000006"), {coins(120)});
    // A QPointer turns null when the page is deleted, which makes it possible to wait for the
    // deletion. A plain pointer would dangle.
    QPointer<KPAlbumViewController> album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    album->control()->leftBtnAction();
    platform::AlertView* confirm = platform::AlertView::topAlert();
    ASSERT_NE(confirm, nullptr);
    // Requests made before the exchange are counted first, so the check at the end sees just the
    // reload that the exchange causes.
    const int reloads = standIn().requestCount(QStringLiteral("/api/user/privileges"));
    confirm->tapButtonAtIndex(1);

    // The person goes back at once; the page and its control go.
    m_navigation->popViewController(false);
    // Deferred deletions are not handled by ordinary event processing at every loop level, so they
    // are sent by hand on each pass. Without this the page could outlive the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return album.isNull();
    }));
    // A balance of 70 can only be seen once the reloaded rights have arrived, here after the page
    // is gone.
    ASSERT_TRUE(testsupport::waitUntil([] { return KPRights::coinCount() == 70; }));
    // A second reload would come a little later. The pause gives it time to show before the exact
    // count is compared.
    testsupport::spin(100);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/privileges")), reloads + 1);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/order/prepay")), 1);
}

// A refused order changes nothing for the buyer, so the exchange button must remain and can be
// tried again.
TEST_F(AlbumBarTest, AFailedExchangeKeepsTheBar)
{
    signIn(QStringLiteral("13800000003"), {coins(80)});
    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    // Kept to compare identity later: a rebuilt bar would be another view, even with the same
    // texts.
    platform::View* bar = album->purchaseBtnView();
    accountControl(QStringLiteral("fault"), {{QStringLiteral("path"), QStringLiteral("order/prepay")},
                                             {QStringLiteral("status"), 40010},
                                             {QStringLiteral("statusText"), QStringLiteral("兑换失败")}});
    album->control()->leftBtnAction();
    platform::AlertView* confirm = platform::AlertView::topAlert();
    ASSERT_NE(confirm, nullptr);
    confirm->tapButtonAtIndex(1);
    // No new bar is expected, so there is no signal to wait for. The tip marks the end of the
    // attempt.
    ASSERT_TRUE(testsupport::waitUntil([&] { return tipOf(album) == QStringLiteral("兑换失败"); }));
    EXPECT_EQ(album->purchaseBtnView(), bar);
}

// An exchange whose answer never arrives may have been carried out: the bar follows
// what the reloaded rights and bought films show.
TEST_F(AlbumBarTest, AnExchangeWhoseAnswerIsLostFollowsTheReloadedRights)
{
    // The "acted" flag says whether the service carries out the order before it drops the answer.
    // From the page both cases look the same at first, and only the later lookup tells them apart:
    // the balance stays at 80, or becomes 80 - 50 = 30.
    struct Case {
        const char* passport;
        bool acted;
        const char* tip;
        qint64 coins;
        const char* bar;  // how the bar begins once the answer is told
    };
    const Case cases[] = {
        {"13800000011", false, "网络连接失败，请检查网络设置", 80, "兑换本片"},
        {"13800000012", true, KPAlbumControl::kExchangedText, 30, "已兑换本片"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.passport);
        signIn(name, {coins(80)});
        KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
        ASSERT_NE(album, nullptr) << c.passport;
        // Set after the page has opened and before the alert is confirmed, so the order is the
        // request that loses its answer.
        control(QStringLiteral("store/drop"),
                {{QStringLiteral("path"), QStringLiteral("order/prepay")}, {QStringLiteral("acted"), c.acted}});
        album->control()->leftBtnAction();
        platform::AlertView* confirm = platform::AlertView::topAlert();
        ASSERT_NE(confirm, nullptr) << c.passport;
        const int before = *built;
        confirm->tapButtonAtIndex(1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return tipOf(album) == QString::fromUtf8(c.tip); })) << c.passport;
        // A new bar is awaited only where the order was carried out. In the other case the bar
        // that reads "兑换本片" is already the right one.
        if (c.acted) {
            ASSERT_TRUE(waitForAnotherBar(before)) << c.passport;
        }
        // The balance proves that the rights reflect the service's side and were not simply
        // lowered by the price on the page.
        EXPECT_EQ(KPRights::coinCount(), c.coins) << c.passport;
        EXPECT_TRUE(textsOf(album->purchaseBtnView()).startsWith(QString::fromUtf8(c.bar)))
            << c.passport << ": " << textsOf(album->purchaseBtnView()).toStdString();
        // Looked up among the buyer's films, never sent twice.
        EXPECT_EQ(standIn()
                      .lastRequest(QStringLiteral("/api/film/my"))
                      .value(QStringLiteral("params"))
                      .toObject()
                      .value(QStringLiteral("passport"))
                      .toString(),
                  name);
        // A count of 1 also shows that the lost order was not repeated, which could charge the
        // buyer twice. It holds for the second case because the service is reset after the first.
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/order/prepay")), 1) << c.passport;
        // The page is removed before the reset, so the next case starts from the root page with
        // fresh counts and its own account.
        m_navigation->popToRootViewController(false);
        ASSERT_TRUE(standIn().reset());
    }
}

// With 49 coins against a price of 50 the buyer is one coin short. The button then offers the coin
// page, and the interrupted exchange is taken up again on return.
TEST_F(AlbumBarTest, TooFewCoinsOfferTheCoinPageAndTheExchangeAfterIt)
{
    signIn(QStringLiteral("13800000004"), {coins(49)});
    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    album->control()->leftBtnAction();
    platform::AlertView* recharge = platform::AlertView::topAlert();
    ASSERT_NE(recharge, nullptr);
    // The same button action as in a normal exchange leads to the other alert, so the tag is
    // checked before any button is tapped.
    EXPECT_EQ(recharge->tag(), KPAlbumControl::kRechargeAlertTag);
    EXPECT_EQ(recharge->message(), QStringLiteral("很抱歉，影币余额不足，请先充值影币。"));
    KPRouter::clearTrace();
    recharge->tapButtonAtIndex(1);
    // Exactly one route: the coin page opens without any order or login in between.
    ASSERT_EQ(routes(), QStringList{QStringLiteral("coins")});
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("launchType")).toInt(), 4);
    // This state, unlike RefreshBar, makes the page ask for the exchange again when it returns.
    EXPECT_EQ(album->purchaseRefeshType(), KPAlbumViewController::RefreshAfterCoins);

    // Back with enough coins: the confirmation comes once the page is on screen.
    auto info = KPUser::shareInstance().userInfo();
    // The balance is changed directly in the current user's data, in place of a real recharge.
    // Exactly 50 is enough, so the comparison with the price has to include equality.
    info->privileges = {KPPrivileges(coins(50))};
    // Both calls are made by hand, in the order of a page coming back on screen. The confirmation
    // is looked for after the second one.
    album->viewWillAppear(false);
    album->viewDidAppear(false);
    ASSERT_NE(platform::AlertView::topAlert(), nullptr);
    EXPECT_EQ(platform::AlertView::topAlert()->tag(), KPAlbumControl::kExchangeAlertTag);
    // The state is cleared once it has been used, so showing the page again does not bring up
    // another confirmation.
    EXPECT_EQ(album->purchaseRefeshType(), KPAlbumViewController::RefreshNothing);
    // Cancelling closes the alert, so no order is sent and nothing remains on top for a later
    // test.
    platform::AlertView::topAlert()->tapButtonAtIndex(0);
}

// Both buttons of the bar need an account first. Once signed in, the membership button leads to
// the membership page, and the bar is renewed on the way back.
TEST_F(AlbumBarTest, SignedOutBuyersLogInFirstAndMembersGoToTheVipPage)
{
    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    KPRouter::clearTrace();
    album->control()->leftBtnAction();
    album->control()->rightBtnAction();
    EXPECT_EQ(routes(), (QStringList{QStringLiteral("login"), QStringLiteral("login")}));
    // A signed-out visitor must get to the login without seeing a confirmation or a recharge
    // alert.
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);

    signIn();
    KPRouter::clearTrace();
    album->control()->allBtnAction();
    ASSERT_EQ(routes(), QStringList{QStringLiteral("vip")});
    // The launch type tells the pages opened from here apart: 2 for membership, 4 for coins.
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("launchType")).toInt(), 2);
    EXPECT_EQ(album->purchaseRefeshType(), KPAlbumViewController::RefreshBar);

    // Coming back rebuilds the bar once.
    const int before = *built;
    album->viewWillAppear(false);
    ASSERT_TRUE(waitForAnotherBar(before));
    // Back to RefreshNothing, so later appearances of the page do not ask the store again.
    EXPECT_EQ(album->purchaseRefeshType(), KPAlbumViewController::RefreshNothing);
}

// After a purchase that should lead straight into the film, playing must not wait for the store's
// answer.
TEST_F(AlbumBarTest, ABuyThatShouldPlayRebuildsTheBarAndPlaysOnReturn)
{
    signIn();
    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    // The film to play is taken from the video list, so the list has to be loaded before the page
    // returns.
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("videos")}));
    // Set directly, as a purchase would leave it, so the test needs no purchase page.
    album->setPurchaseRefeshType(KPAlbumViewController::RefreshBarAndPlay);
    KPRouter::clearTrace();
    // Read before viewWillAppear(), which starts both the playing and the new bar. The route is
    // checked right after it without a wait, so it has to be requested within the call.
    const int before = *built;
    album->viewWillAppear(false);
    // The feature starts before the new bar is there.
    ASSERT_EQ(routes(), QStringList{QStringLiteral("play")});
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("video_id")).toString(),
              album->control()->videoListModel()->video.first().vid);
    ASSERT_TRUE(waitForAnotherBar(before));
    EXPECT_EQ(album->purchaseRefeshType(), KPAlbumViewController::RefreshNothing);
}

// Here the buyer is known by a sandbox passport and not by a login, so the exchange has to use the
// sandbox order path. From 90 coins it leaves 90 - 50 = 40.
TEST_F(AlbumBarTest, InTheReviewStageTheExchangeNeedsNoLogIn)
{
    const QString passport = QStringLiteral("sandbox-0042");
    accountControl(QStringLiteral("sandbox"), {{QStringLiteral("passport"), passport},
                                               {QStringLiteral("privileges"), QJsonArray{coins(90)}}});
    // Switched on before the page is opened, because the page decides by it what to show, such as
    // hiding the share button.
    KPUser::shareInstance().setIsReviewStage(true);
    // The user data holds just the sandbox passport and no login, which is the state this test is
    // about.
    auto device = std::make_shared<KPUserInfo>();
    device->passport_sandbox = passport;
    KPUser::shareInstance().setUserInfo(device);
    bool refreshed = false;
    // The rights must be loaded before the page opens, or the confirmation could not show the 90
    // coins. A failure is not reported by the callback but appears as the wait below running out.
    KPPurchaseManager_SandBox::shareInstance().refreshPrivileges_SandBoxPassport(
        passport, [&] { refreshed = true; }, [](const QString&) {}, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshed; }));

    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    EXPECT_TRUE(album->navBarView()->shareBtn()->isHidden());
    album->control()->leftBtnAction();
    platform::AlertView* confirm = platform::AlertView::topAlert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->message().contains(QStringLiteral("影币余额 : 90")));
    const int before = *built;
    confirm->tapButtonAtIndex(1);
    ASSERT_TRUE(waitForAnotherBar(before));
    const QJsonObject order = standIn().lastRequest(QStringLiteral("/api/sandbox/order/prepay"));
    EXPECT_EQ(order.value(QStringLiteral("params")).toObject().value(QStringLiteral("passport")).toString(), passport);
    // The sandbox order names the buyer by passport. A token in it would mean that the request was
    // built as for a signed-in user.
    EXPECT_FALSE(order.value(QStringLiteral("params")).toObject().contains(QStringLiteral("auth_token")));
    EXPECT_EQ(KPRights::coinCount(), 40);
    // The flag sits in the shared user object and would otherwise carry over to the tests that run
    // afterwards.
    KPUser::shareInstance().setIsReviewStage(false);
}

// --- Playing ---

using AlbumPlayTest = AlbumPurchaseTest;

// Taps the real buttons, so the wiring from button to control is covered along with the choice of
// video and the reported clicks.
TEST_F(AlbumPlayTest, FeatureAndTrailerButtonsPlayTheFirstOfTheirLists)
{
    signIn();
    KPAlbumViewController* album = openId(QStringLiteral("1001"));
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("videos")}));
    // A reference into the control's optional, so the videos must have arrived first. It stays
    // usable here because nothing in this test loads the list again.
    const KPVideoListModel& videos = *album->control()->videoListModel();
    // Cleared after loading, so that only records from the taps are counted.
    platform::Analytics::shared().clear();
    KPRouter::clearTrace();
    KPAlbumDetailsTitleView* title = album->detailsView()->titleView();
    title->issuePlayBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    title->trailerPlayBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_EQ(routes(), (QStringList{QStringLiteral("play"), QStringLiteral("play")}));
    EXPECT_EQ(KPRouter::trace().at(0).args.value(QStringLiteral("video_id")).toString(), videos.video.first().vid);
    EXPECT_EQ(KPRouter::trace().at(1).args.value(QStringLiteral("video_id")).toString(),
              videos.trailer_video.first().vid);
    // The player that opens reports its own page views.
    QList<platform::Analytics::Record> events;
    // Page views are left out because their number depends on the player. Just the two click
    // events are compared.
    for (const platform::Analytics::Record& record : platform::Analytics::shared().records()) {
        if (record.kind == platform::Analytics::Kind::Event)
            events.append(record);
    }
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).name, QStringLiteral("KEY_FEATURE_CLICK"));
    EXPECT_EQ(events.at(0).attributes.value(QStringLiteral("KEY_FEATURE_NAME")).toString(), videos.video.first().name);
    EXPECT_EQ(events.at(1).name, QStringLiteral("KEY_TRAILER_CLICK"));
}

// The click is counted before or regardless of the login question, so the figures include visitors
// who never sign in.
TEST_F(AlbumPlayTest, SignedOutFeatureAsksForLogInAndStillCountsTheClick)
{
    KPAlbumViewController* album = openId(QStringLiteral("1001"));
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("videos")}));
    platform::Analytics::shared().clear();
    KPRouter::clearTrace();
    // Calls the control as the title view would, with the feature tag choosing the main video over
    // the trailer.
    album->control()->DetailsTitleView(album->detailsView()->titleView(), KPAlbumDetailsTitleView::kFeatureTag);
    EXPECT_EQ(routes(), QStringList{QStringLiteral("login")});
    EXPECT_EQ(platform::Analytics::shared().names(platform::Analytics::Kind::Event),
              QStringList{QStringLiteral("KEY_FEATURE_CLICK")});
}

// The first request for the lists fails, so the tap on the feature finds nothing to play. It has
// to load the list itself and then carry on.
TEST_F(AlbumPlayTest, PlayingBeforeTheListsCameFetchesThemFirst)
{
    signIn();
    control(QStringLiteral("player/fault"), {{QStringLiteral("path"), QStringLiteral("album/video")},
                                             {QStringLiteral("http"), 500}});
    KPAlbumViewController* album = openId(QStringLiteral("1001"));
    // The section counts as done even when its request failed. The check that follows makes sure
    // that the list is really absent.
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("videos")}));
    ASSERT_FALSE(album->control()->videoListModel().has_value());
    platform::Analytics::shared().clear();
    KPRouter::clearTrace();
    album->control()->DetailsTitleView(album->detailsView()->titleView(), KPAlbumDetailsTitleView::kFeatureTag);
    // The route appears only after the repeated request has been answered, so it cannot be checked
    // right after the call.
    ASSERT_TRUE(testsupport::waitUntil([] { return !KPRouter::trace().isEmpty(); }));
    EXPECT_EQ(routes(), QStringList{QStringLiteral("play")});
    // On this path no click is reported, unlike a tap with the list already loaded.
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::Event).isEmpty());
}

// Episodes are chosen by an index from zero: index 2 plays the third video. Nobody is signed in,
// yet the request goes straight to the player, which does its own rights check.
TEST_F(AlbumPlayTest, AnEpisodeMissingFromTheListIsFetchedThenExplained)
{
    KPAlbumViewController* album = openId(QStringLiteral("1031"));
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("videos")}));
    KPRouter::clearTrace();
    album->control()->KPEpisodeView_didSelectedAtItemIndex(album->detailsView()->episodeView(), 2);
    ASSERT_EQ(routes(), QStringList{QStringLiteral("play")});
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("video_id")).toString(),
              album->control()->videoListModel()->video.at(2).vid);

    // The grid counts 40, the list holds fewer: the list is asked for again first.
    control(QStringLiteral("player/fault"),
            {{QStringLiteral("path"), QStringLiteral("album/video")},
             {QStringLiteral("status"), 200},
             {QStringLiteral("data"), QJsonObject{{QStringLiteral("video"), QJsonArray{QJsonObject{{QStringLiteral("vid"), QStringLiteral("103101")}}}}}}});
    // Counted after the fault is set and before the tap, so the difference is the number of
    // requests that the missing episode causes.
    const int asked = standIn().requestCount(QStringLiteral("/v3/album/1031/video/"));
    KPRouter::clearTrace();
    album->control()->KPEpisodeView_didSelectedAtItemIndex(album->detailsView()->episodeView(), 44);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tipOf(album).isEmpty(); }));
    // Index 44 is shown as episode 45. The fresh list holds a single video, so the episode is
    // still missing and the text explains it.
    EXPECT_EQ(tipOf(album), QStringLiteral("第45集暂未上线"));
    // One more request and no further one: a second attempt with the same short list would never
    // end.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/album/1031/video/")), asked + 1);
    EXPECT_TRUE(KPRouter::trace().isEmpty());

    // A list the service refuses: its text as the tip.
    control(QStringLiteral("player/fault"), {{QStringLiteral("path"), QStringLiteral("album/video")},
                                             {QStringLiteral("status"), 500},
                                             {QStringLiteral("statusText"), QStringLiteral("服务繁忙")}});
    // The same index asks again, because the short list received before still does not reach it.
    // This time the refusal's text takes the place of the episode text.
    album->control()->KPEpisodeView_didSelectedAtItemIndex(album->detailsView()->episodeView(), 44);
    EXPECT_TRUE(testsupport::waitUntil([&] { return tipOf(album) == QStringLiteral("服务繁忙"); }));
    EXPECT_TRUE(KPRouter::trace().isEmpty());
}

// A played episode is marked in the grid and kept in a file under the album's id. A film with a
// single feature leaves no entry there.
TEST_F(AlbumPlayTest, AGrantedEpisodeIsHighlightedAndRemembered)
{
    KPAlbumViewController* series = openId(QStringLiteral("1031"));
    ASSERT_TRUE(waitForSections(series, {QStringLiteral("videos")}));
    series->control()->playedEpisode(2);
    EXPECT_TRUE(series->detailsView()->episodeView()->episodeBtnView()->buttonAt(2)->isCurrent());
    // The later episode replaces the earlier one in the same entry: index 4 is stored as "第5集",
    // and nothing of "第3集" remains.
    series->control()->playedEpisode(4);
    // Read from the file and not from the page, so it is the stored state that is checked.
    const std::optional<QVariantMap> memory = platform::KeyedArchive::read(KPAlbumViewController::episodeMemoryPath());
    ASSERT_TRUE(memory.has_value());
    EXPECT_EQ(memory->value(QStringLiteral("1031")).toString(), QStringLiteral("第5集"));
    // Shown again when the page next comes on screen.
    series->viewWillAppear(false);
    EXPECT_EQ(series->detailsView()->titleView()->issuePlayBtn()->titleForState(platform::ControlStateNormal),
              QStringLiteral("第5集"));

    KPAlbumViewController* film = openId(QStringLiteral("1001"));
    ASSERT_TRUE(waitForSections(film, {QStringLiteral("videos")}));
    film->control()->playedEpisode(0);
    // The file exists because of the series above, so the result of read() can be used directly.
    // What is tested is the missing entry and not a missing file.
    EXPECT_FALSE(platform::KeyedArchive::read(KPAlbumViewController::episodeMemoryPath())->contains(QStringLiteral("1001")));
}

// Gives the raw content of a file. One that cannot be opened gives the same empty result as an
// empty one, so callers must make it readable before comparing.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One file remembers the episode of every album: a damaged one is set aside, said in
// the log, before a new one is begun, and a second one set aside leaves the first copy
// whole; one that cannot be opened is said and left with every album's memory in it.
TEST_F(AlbumPlayTest, AnEpisodeMemoryThatCannotBeReadIsNeverWrittenOver)
{
    KPAlbumViewController* series = openId(QStringLiteral("1031"));
    ASSERT_TRUE(waitForSections(series, {QStringLiteral("videos")}));
    const QString path = KPAlbumViewController::episodeMemoryPath();
    const QFileInfo info(path);
    // Collects the contents of the copies in order of their names. The later comparison with the
    // written cases therefore also needs names that sort in the order the copies were made.
    const auto setAsideCopies = [&] {
        QList<QByteArray> out;
        for (const QString& name :
             info.dir().entryList({QStringLiteral("tvseries.plist.damaged-*")}, QDir::Files, QDir::Name))
            out.append(fileBytes(info.dir().filePath(name)));
        return out;
    };
    // Three kinds of damage: plain text, an empty file and a few raw bytes. The last one gives its
    // length of 3, because a constructor that stops at a zero byte would make it empty.
    const QByteArray cases[] = {QByteArray("bplist00 of another album's memory"), QByteArray(),
                                QByteArray("\x00\x01\x02", 3)};
    QList<QByteArray> damaged;
    for (const QByteArray& bytes : cases) {
        // Hex keeps the zero bytes printable in the test output.
        SCOPED_TRACE(bytes.toHex().toStdString());
        {
            // The file is closed at the end of this block, so its content is on disk before the
            // page reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        // A new capture for each case, so a message from an earlier case cannot satisfy the check.
        testsupport::LogCapture log;
        series->control()->playedEpisode(2);
        EXPECT_TRUE(log.text().contains(path + QStringLiteral(" is damaged (not a keyed archive)")))
            << log.text().toStdString();
        // The new archive holds just the episode played now. Index 2 is stored as "第3集".
        EXPECT_EQ(platform::KeyedArchive::read(path), (QVariantMap{{QStringLiteral("1031"), QStringLiteral("第3集")}}));
        damaged.append(bytes);
    }
    // Each damaged content is still there, byte for byte and in order. Had a later copy replaced
    // an earlier one, the list would be shorter.
    EXPECT_EQ(setAsideCopies(), damaged);

    // The entry for album 2002 does not belong to the open page. It shows whether saving for one
    // album touches the memory of another.
    const QVariantMap memory{{QStringLiteral("1031"), QStringLiteral("第3集")},
                             {QStringLiteral("2002"), QStringLiteral("第9集")}};
    ASSERT_TRUE(platform::KeyedArchive::write(path, memory));
    // Read while the file can still be opened, for the comparison after the failed attempts.
    const QByteArray sound = fileBytes(path);
    // Without any permissions the content is intact but out of reach, which has to be handled
    // differently from damage.
    QFile::setPermissions(path, {});
    {
        testsupport::FileModesBind modes;
        testsupport::LogCapture log;
        // Tries both directions on the locked file: saving an episode, then showing the remembered
        // one as the page appears.
        series->control()->playedEpisode(4);
        series->viewWillAppear(false);
        EXPECT_TRUE(log.text().contains(path + QStringLiteral(" cannot be read"))) << log.text().toStdString();
    }
    // Reading must be allowed again before the comparison, or fileBytes() would return an empty
    // array.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(fileBytes(path), sound);
    // No new copy either: a file that cannot be opened is not set aside like a damaged one.
    EXPECT_EQ(setAsideCopies(), damaged);
    // With access restored, the same call saves normally: 1031 moves from "第3集" to "第5集" and 2002
    // keeps "第9集".
    series->control()->playedEpisode(4);
    EXPECT_EQ(platform::KeyedArchive::read(path)->value(QStringLiteral("2002")).toString(), QStringLiteral("第9集"));
    EXPECT_EQ(platform::KeyedArchive::read(path)->value(QStringLiteral("1031")).toString(), QStringLiteral("第5集"));
}

// The storyline page is pushed onto the navigation stack, so it is looked for there and not in the
// router's trace.
TEST_F(AlbumPlayTest, TheStorylineButtonOpensTheStorylines)
{
    KPAlbumViewController* album = openId(QStringLiteral("1031"));
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("videos")}));
    KPRouter::clearTrace();
    album->detailsView()->episodeView()->plotDetailsBtn()->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);
    auto* storyline = qobject_cast<KPStorylineViewController*>(m_navigation->topViewController());
    ASSERT_NE(storyline, nullptr);
    // The new page gets as many videos as the control has loaded, which is why the list is awaited
    // before the tap.
    EXPECT_EQ(storyline->videoListModel().video.size(), album->control()->videoListModel()->video.size());
}

}  // namespace

namespace {

// With the real player: the rights check decides, and a granted episode is marked.
TEST_F(AlbumPlayTest, AFreeEpisodeIsGrantedAndRememberedARefusedOneIsNot)
{
    // Nobody is signed in, so the free badge alone decides between the two episodes tapped below.
    KPAlbumViewController* series = openId(QStringLiteral("1031"));
    // The free badges have their own section. Waiting for the videos alone could leave the grid
    // without them.
    ASSERT_TRUE(waitForSections(series, {QStringLiteral("videos"), QStringLiteral("free")}));
    KPEpisodeBtnView* grid = series->detailsView()->episodeView()->episodeBtnView();
    ASSERT_TRUE(grid->buttonAt(1)->hasFreeBadge());
    ASSERT_FALSE(grid->buttonAt(5)->hasFreeBadge());

    // The refused episode comes first, while nothing is marked yet. A mark set too early, before
    // the rights check has answered, would then be visible.
    grid->buttonAt(5)->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tipOf(series).isEmpty(); }));
    EXPECT_EQ(tipOf(series), QStringLiteral("请先开通会员后观看正片"));
    // -1 means that no button is marked, so the refused tap has left no trace in the grid.
    EXPECT_EQ(grid->currentBtn(), -1);
    EXPECT_EQ(KPVideoPlayerViewController::visiblePlayer(), nullptr);

    // The granted episode is marked once the rights check has answered, hence the wait on the grid
    // and not an immediate check.
    grid->buttonAt(1)->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(testsupport::waitUntil([&] { return grid->currentBtn() == 1; }));
    EXPECT_TRUE(grid->buttonAt(1)->isCurrent());
    const std::optional<QVariantMap> memory = platform::KeyedArchive::read(KPAlbumViewController::episodeMemoryPath());
    ASSERT_TRUE(memory.has_value());
    // The mark and the stored memory belong together: button 1 is episode 2.
    EXPECT_EQ(memory->value(QStringLiteral("1031")).toString(), QStringLiteral("第2集"));
    // The player is awaited separately, since it need not be on screen yet when the episode is
    // marked.
    ASSERT_TRUE(testsupport::waitUntil([] { return KPVideoPlayerViewController::visiblePlayer() != nullptr; }));
    EXPECT_EQ(KPVideoPlayerViewController::visiblePlayer()->videoModel().vid,
              series->control()->videoListModel()->video.at(1).vid);
}

// For a free film the bar's button plays the first video of the list through the real player, and
// no purchase is involved.
TEST_F(AlbumPlayTest, TheFreeFilmsBarPlaysIt)
{
    signIn();
    KPAlbumViewController* film = openId(QStringLiteral("1003"));
    // This fixture does not count bars, so the bar itself is polled until it exists.
    ASSERT_TRUE(testsupport::waitUntil([&] { return film->purchaseBtnView() != nullptr; }));
    ASSERT_TRUE(waitForSections(film, {QStringLiteral("videos")}));
    // Called when both the bar and the videos are there, so the list does not have to be fetched
    // first.
    film->control()->playBtnAction();
    ASSERT_TRUE(testsupport::waitUntil([] { return KPVideoPlayerViewController::visiblePlayer() != nullptr; }));
    EXPECT_EQ(KPVideoPlayerViewController::visiblePlayer()->videoModel().vid,
              film->control()->videoListModel()->video.first().vid);
}

}  // namespace
