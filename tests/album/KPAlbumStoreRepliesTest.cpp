// The album page's purchase bar against answers of the store it must not take at
// face value: a standing that says nothing, replies of the wrong types, a refresh
// that fails over a held film; the exchange's confirmation; and a video list that
// cannot be played from.

#include "album/KPAlbumDetailsTitleView.h"
#include "tests/album/AlbumPageFixture.h"

#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Opens album pages, scripts the store's next answer and reads the purchase bar back as text. Each
// wait relies on a count of bars built, so a test sets the answer first, notes the count, triggers
// the request and only then waits for the count to grow.
class AlbumStoreRepliesTest : public albumtest::AlbumPageFixture {
protected:
    // Opens album and waits for its first bar (or the store's failure); null (a failure
    // reported) when no bar comes.
    KPAlbumViewController* openWithBar(const QString& albumId)
    {
        KPAlbumViewController* album = openId(albumId);
        // Each page gets a counter of its own. The connection of an earlier page keeps its old
        // counter alive through the shared pointer, so a late bar there cannot be mistaken for one
        // of this page.
        m_bars = std::make_shared<int>(0);
        auto count = m_bars;
        // The album is the context object, so the connection ends with the page. The lambda holds
        // a copy of the shared pointer and not the fixture. Only bars built after openId has
        // returned are counted.
        QObject::connect(album->control(), &KPAlbumControl::purchaseBarBuilt, album, [count](bool) { ++*count; });
        if (!testsupport::waitUntil([count] { return *count > 0; })) {
            ADD_FAILURE() << "album " << albumId.toStdString() << ": no purchase bar";
            return nullptr;
        }
        return album;
    }
    // before must be read ahead of the action that asks the store. Read afterwards, it could
    // already include the new bar, and the wait would then be for one more that never comes.
    bool waitForAnotherBar(int before)
    {
        auto count = m_bars;
        return testsupport::waitUntil([count, before] { return *count > before; });
    }
    // The next answer of the store for a film: this envelope, or an HTTP status.
    static void storeAnswer(const QJsonObject& fault)
    {
        // The caller's object is copied so that the path can be added, which limits the fault to
        // the store's commodities request.
        QJsonObject json = fault;
        json.insert(QStringLiteral("path"), QStringLiteral("film/commodities"));
        accountControl(QStringLiteral("fault"), json);
    }
    // The bar's texts: the lines of each element joined by "|", elements by " / ".
    static QString textsOf(platform::View* bar)
    {
        QStringList elements;
        if (!bar)
            return QString();
        for (platform::View* view : bar->subviews()) {
            // Buttons are read through their parts named "purchase...", each of which must be a
            // Label; other parts are ignored. Every other element gives all its visible texts. A
            // null bar gives an empty string, so a comparison fails instead of crashing.
            if (qobject_cast<platform::Button*>(view)) {
                QStringList lines;
                for (platform::View* part : view->subviews()) {
                    if (part->objectName().startsWith(QLatin1String("purchase")))
                        lines << qobject_cast<platform::Label*>(part)->text();
                }
                elements << lines.join(QLatin1Char('|'));
            } else {
                elements << platform::TestDriver::visibleTexts(view).join(QLatin1Char('|'));
            }
        }
        return elements.join(QStringLiteral(" / "));
    }
    // A membership that ends the given number of days from now, told both as a time in
    // milliseconds and as days left. The cast comes before the multiplication because 30 *
    // 86400000 is 2592000000, more than a 32-bit int can hold.
    static QJsonObject member(int days)
    {
        return QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("name"), QStringLiteral("VIP会员")},
                           {QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch() + qint64(days) * 86400000},
                           {QStringLiteral("expire_in"), days}};
    }

    // Starts with a counter so that waitForAnotherBar has something to read before a page is
    // opened; openWithBar replaces it.
    std::shared_ptr<int> m_bars = std::make_shared<int>(0);
};

// Written in the form textsOf returns: one element with two lines, the message and the call to
// tap.
const QString kRetry = QStringLiteral("购买信息加载失败|点击重试");

TEST_F(AlbumStoreRepliesTest, AStandingThatSaysNothingIsNoneAndWrongTypesAreAFailure)
{
    // A film offer priced at 50 coins and a membership offer form the sound pair that most answers
    // below are built from, so a failing case fails for the one thing changed in it.
    const QJsonObject film{{QStringLiteral("id"), 101001}, {QStringLiteral("buy_type"), 1},
                           {QStringLiteral("pay_method"), QJsonArray{QStringLiteral("f_coin")}},
                           {QStringLiteral("pay_price"), QJsonObject{{QStringLiteral("f_coin"), 50}}}};
    const QJsonObject vip{{QStringLiteral("id"), 301}, {QStringLiteral("buy_type"), 3}};
    const QJsonArray offers{film, vip};
    // Adds one key beside the sound offers, so that only the standing varies. offers is captured
    // by reference and must outlive the calls.
    auto with = [&](const char* key, const QJsonValue& value) {
        return QJsonObject{{QStringLiteral("cate_comodities"), offers}, {QLatin1String(key), value}};
    };
    // A copy of the film offer whose coin price is a word instead of a number; insert replaces the
    // old price.
    QJsonObject priceless = film;
    priceless.insert(QStringLiteral("pay_price"), QJsonObject{{QStringLiteral("f_coin"), QStringLiteral("五十")}});
    // The 50 comes from the film's f_coin price. Only the beginning is compared, since the
    // membership button may have further lines.
    const QString exchange = QStringLiteral("兑换本片|50影币 / 开通会员");
    // A standing that is absent, null or empty counts as none, and the number 2 written as text is
    // accepted. An unknown status such as 7, a missing status or a single unreadable offer spoils
    // the whole answer: even with a sound film beside it, only the retry is expected.
    struct Case {
        const char* name;
        QJsonObject fault;
        QString bar;  // the bar's texts start so
    } const cases[] = {
        {"no standing at all",
         {{"status", 200}, {"data", QJsonObject{{QStringLiteral("cate_comodities"), offers}}}},
         exchange},
        {"a null standing", {{"status", 200}, {"data", with("user_info", QJsonValue::Null)}}, exchange},
        {"an empty standing", {{"status", 200}, {"data", with("user_info", QJsonObject())}}, exchange},
        {"numbers as decimal text",
         {{"status", 200},
          {"data", with("user_info", QJsonObject{{QStringLiteral("buy_status"), QStringLiteral("2")}})}},
         exchange},
        {"HTTP 500", {{"http", 500}}, kRetry},
        {"data a list", {{"status", 200}, {"data", QJsonArray{film, vip}}}, kRetry},
        {"data missing", {{"status", 200}}, kRetry},
        {"text where the standing's numbers belong",
         {{"status", 200},
          {"data", with("user_info", QJsonObject{{QStringLiteral("buy_status"), QStringLiteral("未购买")},
                                                 {QStringLiteral("buy_type"), QStringLiteral("会员")},
                                                 {QStringLiteral("expire_in"), QStringLiteral("无")}})}},
         kRetry},
        {"a standing that is a list", {{"status", 200}, {"data", with("user_info", QJsonArray{2})}}, kRetry},
        {"offers that are no list",
         {{"status", 200}, {"data", QJsonObject{{QStringLiteral("cate_comodities"), film}}}},
         kRetry},
        {"an offer that is a text",
         {{"status", 200},
          {"data", QJsonObject{{QStringLiteral("cate_comodities"), QJsonArray{film, QStringLiteral("vip")}}}}},
         kRetry},
        {"a standing of no known status",
         {{"status", 200},
          {"data", with("user_info", QJsonObject{{QStringLiteral("buy_status"), 7}, {QStringLiteral("buy_type"), 1}})}},
         kRetry},
        {"a standing of numbers no one knows",
         {{"status", 200},
          {"data",
           with("user_info", QJsonObject{{QStringLiteral("buy_status"), 12}, {QStringLiteral("buy_type"), 12}})}},
         kRetry},
        {"a standing without its status",
         {{"status", 200}, {"data", with("user_info", QJsonObject{{QStringLiteral("buy_type"), 1}})}},
         kRetry},
        {"an empty offer",
         {{"status", 200}, {"data", QJsonObject{{QStringLiteral("cate_comodities"), QJsonArray{QJsonObject()}}}}},
         kRetry},
        {"an offer of no known kind",
         {{"status", 200},
          {"data", QJsonObject{{QStringLiteral("cate_comodities"),
                                QJsonArray{QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("buy_type"), 2}}}}}}},
         kRetry},
        {"a coin price that is no number",
         {{"status", 200}, {"data", QJsonObject{{QStringLiteral("cate_comodities"), QJsonArray{priceless, vip}}}}},
         kRetry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the page is opened, because the page asks the store while loading and that
        // request has to meet the scripted answer.
        storeAnswer(c.fault);
        KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
        ASSERT_NE(album, nullptr);
        EXPECT_TRUE(textsOf(album->purchaseBtnView()).startsWith(c.bar)) << textsOf(album->purchaseBtnView()).toStdString();
        // When the retry takes the place of the offers, the page must also show a tip.
        if (c.bar == kRetry) {
            EXPECT_FALSE(tipOf(album).isEmpty());
        }
        // Leaves the page so that the next case opens a fresh one, with no bar held from this one.
        m_navigation->popViewController(false);
    }
}

TEST_F(AlbumStoreRepliesTest, AFailedRefreshKeepsWhatIsHeldAndOffersTheRetryBesideIt)
{
    // Thirty days left is enough for the plain membership strip, with no renewal button in it.
    signIn(QStringLiteral("13800000011"), {member(30)});
    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(textsOf(album->purchaseBtnView()), QStringLiteral("您已经开通会员"));
    // Kept for comparison: adding the retry must not move or resize the strip.
    const QRectF strip = album->purchaseBtnView()->frame();

    for (int attempt = 0; attempt < 2; ++attempt) {
        storeAnswer({{QStringLiteral("http"), 500}});
        // Taken before the refresh, so that the bar built after the failed answer is the one
        // waited for.
        const int before = *m_bars;
        album->refreshPurchaseBtn(false);
        ASSERT_TRUE(waitForAnotherBar(before));
        // Twice failed, the retry is still there once.
        EXPECT_EQ(textsOf(album->purchaseBtnView()), QStringLiteral("您已经开通会员 / 加载失败 点击重试"));
        EXPECT_EQ(album->purchaseBtnView()->frame(), strip);
    }

    // The retry stands whole between the strip's picture and its text.
    platform::Button* retry = nullptr;
    // The strip's parts are told apart by type: the button is the retry, and the other part that
    // has subviews carries the held text as its first one.
    platform::Label* held = nullptr;
    for (platform::View* part : album->purchaseBtnView()->subviews()) {
        if (auto* button = qobject_cast<platform::Button*>(part))
            retry = button;
        else if (!part->subviews().isEmpty())
            held = qobject_cast<platform::Label*>(part->subviews().first());
    }
    ASSERT_NE(retry, nullptr);
    ASSERT_NE(held, nullptr);
    auto* retryText = qobject_cast<platform::Label*>(retry->subviews().first());
    ASSERT_NE(retryText, nullptr);
    // The text's natural width must fit in the button, otherwise it would be cut off.
    EXPECT_LE(retryText->sizeThatFits(QSizeF()).width(), retry->frame().width());
    EXPECT_GE(retry->frame().left(), 80);  // the picture's sign and name
    // Subtracting the text's natural width from the label's right edge gives the point where
    // right-aligned text begins. With an edge at 300 and a text 120 wide, the retry would have to
    // end at 180 or before.
    EXPECT_LE(retry->frame().right(), held->frame().right() - held->sizeThatFits(QSizeF()).width());

    // The retry asks again; the strip comes back without it.
    const int before = *m_bars;
    // No new fault is set, so this request gets the store's ordinary answer and the strip is
    // rebuilt from it.
    retry->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(waitForAnotherBar(before));
    EXPECT_EQ(textsOf(album->purchaseBtnView()), QStringLiteral("您已经开通会员"));
}

TEST_F(AlbumStoreRepliesTest, AFailedRefreshKeepsTheButtonsBesideWhatIsHeldWithTheRetryAbove)
{
    // Both bars consist of buttons rather than a strip, one with a single purchase and one with a
    // membership about to end. bar is only the beginning of the expected text.
    struct Case {
        const char* name;
        const char* albumId;
        QJsonArray rights;
        QString bar;  // as the store's answer built it
    } const cases[] = {
        {"a film exchanged by a non-member", "1004", {}, QStringLiteral("已兑换本片 / 开通会员|每月")},
        {"a membership ending", "1002", {member(2)}, QStringLiteral("会员续费|剩余2天")},
    };
    int account = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case signs in to an account of its own, numbered 01, 02 and so on with zero
        // padding, so the rights of one case do not reach the next.
        signIn(QStringLiteral("138000001%1").arg(++account, 2, 10, QLatin1Char('0')), c.rights);
        KPAlbumViewController* album = openWithBar(QString::fromLatin1(c.albumId));
        ASSERT_NE(album, nullptr);
        // The full text is kept, because the later comparisons are exact while the table gives
        // only the beginning.
        const QString held = textsOf(album->purchaseBtnView());
        ASSERT_TRUE(held.startsWith(c.bar)) << held.toStdString();
        // Where each button stands on the page, and that it still answers.
        QList<QRectF> places;
        // Positions are taken in the page's coordinates. Within the bar they could shift when a
        // line is added above, even though nothing moves on the screen.
        for (platform::View* part : album->purchaseBtnView()->subviews())
            places << part->convertRectToView(part->bounds(), album->view());

        for (int attempt = 0; attempt < 2; ++attempt) {
            storeAnswer({{QStringLiteral("http"), 500}});
            const int before = *m_bars;
            album->refreshPurchaseBtn(false);
            ASSERT_TRUE(waitForAnotherBar(before));
            // The retry is expected as one extra element at the end. The second failure must leave
            // the same text, not a second retry.
            EXPECT_EQ(textsOf(album->purchaseBtnView()), held + QStringLiteral(" / 购买信息加载失败 点击重试"));
        }
        const QList<platform::View*> parts = album->purchaseBtnView()->subviews();
        // Exactly one part more than before. The loop below compares by index, so it also requires
        // the old parts to keep their order with the retry last.
        ASSERT_EQ(parts.size(), places.size() + 1);
        for (qsizetype i = 0; i < places.size(); ++i)
            EXPECT_EQ(parts.at(i)->convertRectToView(parts.at(i)->bounds(), album->view()), places.at(i));
        // The membership's button under the line still takes its taps.
        platform::View* vip = parts.at(places.size() - 1);
        // The button's centre is converted to window coordinates by passing no target view. The
        // hit may be a label inside the button, so a descendant counts as well; a retry line
        // covering the button would fail here.
        platform::View* hit = m_window->hitTestWindowPoint(vip->convertPointToView(vip->bounds().center(), nullptr));
        EXPECT_TRUE(hit && (hit == vip || hit->isDescendantOfView(vip)));
        // The retry is a line of its own above the buttons, inside the page.
        platform::View* retry = parts.last();
        const QRectF line = retry->convertRectToView(retry->bounds(), album->view());
        EXPECT_LE(line.bottom(), places.first().top());
        // Places the line within the lowest 100 units of the page, so it sits by the bar rather
        // than somewhere higher up.
        EXPECT_GE(line.top(), album->view()->bounds().height() - 100);

        // The retry asks again; the bar comes back without it.
        const int before = *m_bars;
        ASSERT_TRUE(platform::TestDriver::tap(retry));
        ASSERT_TRUE(waitForAnotherBar(before));
        EXPECT_EQ(textsOf(album->purchaseBtnView()), held);
        m_navigation->popViewController(false);
    }
}

TEST_F(AlbumStoreRepliesTest, TheExchangeConfirmationGivesTheBalanceOnly)
{
    // The right with id 4 carries the coin balance, and its count of 120 is the number expected in
    // the message.
    signIn(QStringLiteral("13800000012"),
           {QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("name"), QStringLiteral("影币")},
                        {QStringLiteral("count"), 120}}});
    KPAlbumViewController* album = openWithBar(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    // Calls the bar's left action directly. The confirmation is looked up at once without waiting,
    // so it has to be raised within the call.
    album->control()->leftBtnAction();
    platform::AlertView* confirm = platform::AlertView::topAlert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title(), QStringLiteral("确定兑换本片?"));
    // An exact comparison, so a price or any other addition to the message would fail the test.
    EXPECT_EQ(confirm->message(), QStringLiteral("影币余额 : 120"));
    confirm->tapButtonAtIndex(0);
}

TEST_F(AlbumStoreRepliesTest, AVideoListWithoutIdsIsAFailureWithARetry)
{
    signIn();
    // Wrong types throughout: no usable video id, and the page's own load gets the same.
    const QJsonObject unusable{
        {QStringLiteral("video"),
         QJsonArray{QJsonObject{{QStringLiteral("vid"), QJsonObject{{QStringLiteral("id"), 1}}},
                                {QStringLiteral("album_id"), QJsonArray{1001}}}}},
        {QStringLiteral("trailer_video"), QStringLiteral("none")}};
    // The status is 200, so the request itself succeeds and only the content can make the page
    // treat it as a failure.
    control(QStringLiteral("player/fault"), {{QStringLiteral("path"), QStringLiteral("album/video")},
                                             {QStringLiteral("status"), 200},
                                             {QStringLiteral("data"), unusable}});
    KPAlbumViewController* album = openId(QStringLiteral("1001"));
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("videos")}));
    // A list without a usable video id is not stored at all, so later code sees no model rather
    // than one with empty ids.
    EXPECT_FALSE(album->control()->videoListModel().has_value());

    // The fault is set again because the page's own load used up the first one, and the tap below
    // makes a request of its own.
    control(QStringLiteral("player/fault"), {{QStringLiteral("path"), QStringLiteral("album/video")},
                                             {QStringLiteral("status"), 200},
                                             {QStringLiteral("data"), unusable}});
    // Cleared just before the tap, so any route found later was caused by it.
    KPRouter::clearTrace();
    // Stands in for a tap on the feature button by calling the title view's callback with that
    // button's tag. With no list held, this has to fetch one first.
    album->control()->DetailsTitleView(album->detailsView()->titleView(), KPAlbumDetailsTitleView::kFeatureTag);
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::AlertView::topAlert() != nullptr; }));
    platform::AlertView* alert = platform::AlertView::topAlert();
    EXPECT_EQ(alert->message(), QStringLiteral("视频信息加载失败，请重试"));
    EXPECT_EQ(alert->buttonTitles(), (QStringList{QStringLiteral("取消"), QStringLiteral("重试")}));
    // While the alert is up nothing may have been routed, so playback is not started without a
    // video.
    EXPECT_TRUE(KPRouter::trace().isEmpty());

    // The retry asks again and plays what a sound list gives.
    alert->tapButtonAtIndex(1);
    // No fault is left for this request, so the sound list arrives and the play route follows
    // without another tap.
    ASSERT_TRUE(testsupport::waitUntil([] { return !KPRouter::trace().isEmpty(); }));
    // Fatal on failure, since the model is dereferenced below.
    ASSERT_TRUE(album->control()->videoListModel().has_value());
    EXPECT_EQ(KPRouter::trace().first().route, QStringLiteral("play"));
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("video_id")).toString(),
              album->control()->videoListModel()->video.first().vid);
    // The equality above would also hold for two empty ids, so the routed id is checked to be
    // non-empty as well.
    EXPECT_FALSE(KPRouter::trace().first().args.value(QStringLiteral("video_id")).toString().isEmpty());
}

}  // namespace
