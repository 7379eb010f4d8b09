// The profile page: its menu by stage, what the header and the rows show signed in
// and out, where every row and the avatar lead, and the opener's block.

#include "tests/personal/PersonalFixture.h"

#include "catalogue/KPRecommendViewController.h"
#include "personal/KPMyMoviesViewController.h"
#include "personal/KPProfileInfoViewController.h"
#include "personal/KPProfileTableViewCell.h"
#include "personal/KPProfileViewController.h"
#include "personal/KPSettingViewController.h"
#include "purchase/KPRights.h"
#include "service/KPUser.h"
#include "store/KPActivateCardVC.h"
#include "store/KPPurchasedRecordsViewController.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/views/ImageView.h"

#include <QDateTime>

namespace {

using P = KPProfileViewController;

// The page is opened through the router on a navigation stack wherever a case taps, appears or
// reads cells. Only the menu case builds a bare page, as settingArray() needs nothing on screen.
class KPProfileViewControllerTest : public personaltest::PersonalFixture {
protected:
    // An empty block is the default for cases that do not care about it. Callers assert the result
    // before using it, since the page they want has to be the one on top.
    KPProfileViewController* openProfile(std::function<void()> block = {})
    {
        KPRouter::openProfile(screen(), std::move(block));
        return top<KPProfileViewController>();
    }
    // Flattens the sections into one list and closes each with a bar, so {A}, {B, C} becomes A | B
    // C |. A key that moves across a section border therefore changes the list even when the order
    // of the keys stays the same.
    static QStringList keys(const KPKeyedRows& rows)
    {
        QStringList out;
        for (const auto& section : rows) {
            for (const KPKeyedRow& row : section)
                out << row.first;
            out << QStringLiteral("|");
        }
        return out;
    }
    // Takes the section first, while IndexPath::forRow takes the row first. The callers use the
    // cell at once, so the indexes must name a row the current stage really has.
    static KPProfileTableViewCell* row(KPProfileViewController* page, int section, int row)
    {
        return qobject_cast<KPProfileTableViewCell*>(
            page->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(row, section)));
    }
};

TEST_F(KPProfileViewControllerTest, MenuFollowsTheStageAtItsFirstUse)
{
    struct Case {
        bool review;
        QStringList keys;
    };
    const QString bar = QStringLiteral("|");
    // Only the middle section differs: the review stage drops the purchase records and the redeem
    // row, so it goes from four rows to two.
    const Case cases[] = {
        {false, {P::kMyMovies, bar, P::kVip, P::kMovieCoins, P::kPurchaseRecord, P::kActivateCard, bar, P::kScan,
                 P::kSetting, bar}},
        {true, {P::kMyMovies, bar, P::kVip, P::kMovieCoins, bar, P::kScan, P::kSetting, bar}},
    };
    for (const Case& c : cases) {
        // The stage has to be set before the first settingArray() call, because that call settles
        // the menu.
        KPUser::shareInstance().setIsReviewStage(c.review);
        KPProfileViewController page;
        EXPECT_EQ(keys(page.settingArray()), c.keys) << c.review;
        // Kept for the page's life.
        KPUser::shareInstance().setIsReviewStage(!c.review);
        // The stage is now the opposite one. A menu rebuilt on each call would give the other
        // case's list here.
        EXPECT_EQ(keys(page.settingArray()), c.keys) << c.review;
    }
}

// Nothing signs in here, so the case rests on the fixture starting with nobody signed in.
TEST_F(KPProfileViewControllerTest, SignedOutHeaderAndRows)
{
    KPProfileViewController* page = openProfile();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("未登录"));
    EXPECT_FALSE(page->photoImageView()->image().isNull());
    EXPECT_EQ(row(page, 1, 0)->cellDesLabel()->text(), QStringLiteral("未开通"));
    // The coin row stays blank instead of showing a zero, unlike the VIP row above it, which has a
    // text of its own for not being opened.
    EXPECT_EQ(row(page, 1, 1)->cellDesLabel()->text(), QString());
    EXPECT_EQ(row(page, 0, 0)->cellTitleLabel()->text(), QStringLiteral("我的片单"));
    EXPECT_FALSE(row(page, 0, 0)->cellIconImageView()->image().isNull());
    // The bar of the stack is hidden under the page's own.
    EXPECT_TRUE(page->navigationController()->isNavigationBarHidden());
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageBegin).contains(QLatin1String(P::kPageName)));

    // The avatar and the redeem row ask for a log-in first.
    KPRouter::clearTrace();
    ASSERT_TRUE(platform::TestDriver::tap(page->photoImageView()));
    EXPECT_EQ(routes(), QStringList{QStringLiteral("login")});
    page->navigationController()->popToViewController(page, false);
    KPRouter::clearTrace();
    // Row 3 of section 1 is the redeem row only outside the review stage, after VIP, coins and
    // purchase records at 0, 1 and 2.
    ASSERT_TRUE(tapRow(page->tableView(), 1, 3));
    EXPECT_EQ(routes(), QStringList{QStringLiteral("login")});
}

// A start that could not read the stored session's secrets restores its record without
// them: the page shows no one signed in, none of that record's name or rights, until
// the session comes back.
TEST_F(KPProfileViewControllerTest, ARecordRestoredWithoutItsSecretsShowsSignedOut)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    KPUser& user = KPUser::shareInstance();
    // Holds on to the full record, so that it can be put back after the user has been given the
    // stripped copy.
    const std::shared_ptr<KPUserInfo> session = user.userInfo();
    session->nickname = QStringLiteral("影迷小王");
    // Rights that would show if the page read the record without asking whether anyone is signed
    // in: 260 coins under id 4, and under id 3 a right running for 30 days. The LL matters: 30 *
    // 86400000 is 2592000000 milliseconds, more than a 32-bit int holds.
    session->privileges = {
        KPPrivileges(QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("count"), 260}}),
        KPPrivileges(QJsonObject{{QStringLiteral("id"), 3},
                                 {QStringLiteral("expire_in"), 30},
                                 {QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch() + 30LL * 86400000}})};
    // A copy of the record itself, not of the pointer, so clearing its token leaves the session's
    // token in place.
    auto unread = std::make_shared<KPUserInfo>(*session);
    unread->authToken.clear();
    user.setUserInfo(unread);
    // An empty token alone is enough to count as signed out, although the name and the rights are
    // still in the record.
    ASSERT_FALSE(user.isLogin());

    KPProfileViewController* page = openProfile();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("未登录"));
    EXPECT_EQ(row(page, 1, 0)->cellDesLabel()->text(), QStringLiteral("未开通"));
    EXPECT_EQ(row(page, 1, 1)->cellDesLabel()->text(), QString());
    // The rights are asked directly as well, so other callers of KPRights get the same signed-out
    // answer as the page.
    EXPECT_FALSE(KPRights::isVIP());
    EXPECT_EQ(KPRights::coinCount(), 0);

    // The session back: the page shows it when it shows again.
    user.setUserInfo(session);
    // Covering the page and uncovering it makes it appear again, which is when it has to take up
    // the restored session. The layout pass then brings the cells up to date before they are read.
    page->navigationController()->pushViewController(new KPViewController(), false);
    page->navigationController()->popViewController(false);
    platform::TestDriver::layoutAll();
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("影迷小王"));
    // Only the signed-out text is ruled out here; the wording for a running right is left open.
    EXPECT_NE(row(page, 1, 0)->cellDesLabel()->text(), QStringLiteral("未开通"));
    EXPECT_EQ(row(page, 1, 1)->cellDesLabel()->text(), QStringLiteral("剩余260个影币"));
}

TEST_F(KPProfileViewControllerTest, CoinDetailFromOneCoin)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    struct Case {
        qint64 coins;
        QString detail;
    };
    // Zero gives a blank and one is the smallest count that is spelled out. The text comes from a
    // static method of the cell, so no page is needed.
    for (const Case& c : {Case{0, QString()}, Case{1, QStringLiteral("剩余1个影币")}, Case{25, QStringLiteral("剩余25个影币")}}) {
        // The whole list is replaced each time, so the count of the case before cannot add to this
        // one.
        KPUser::shareInstance().userInfo()->privileges = {
            KPPrivileges(QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("count"), c.coins}})};
        EXPECT_EQ(KPProfileTableViewCell::detailForKey(QLatin1String(P::kMovieCoins)), c.detail) << c.coins;
    }
}

TEST_F(KPProfileViewControllerTest, EveryRowLeadsToItsPage)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // Set before the page opens, because the header takes the name when the page appears.
    KPUser::shareInstance().userInfo()->nickname = QStringLiteral("小王");
    KPProfileViewController* page = openProfile();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("小王"));

    struct Case {
        int section;
        int row;
        const char* route;            // nullptr: no router entry
        const char* pushedClass;      // the page on top afterwards
    };
    // The indexes follow the menu outside the review stage. Rows with a null route leave no router
    // entry to compare and are checked only by the class on top; the others are checked by both.
    const Case cases[] = {
        {0, 0, nullptr, "KPMyMoviesViewController"},
        {1, 0, "vip", "KPVIPListViewController"},
        {1, 1, "coins", "KPCoinListViewController"},
        {1, 2, nullptr, "KPPurchasedRecordsViewController"},
        {1, 3, "activateCard", "KPActivateCardVC"},
        {2, 0, "scanner", "KPSystemQRCodeReaderVC"},
        {2, 1, nullptr, "KPSettingViewController"},
    };
    for (const Case& c : cases) {
        KPRouter::clearTrace();
        ASSERT_TRUE(tapRow(page->tableView(), c.section, c.row)) << c.section << c.row;
        if (c.route) {
            ASSERT_FALSE(KPRouter::trace().isEmpty()) << c.route;
            // The trace was emptied just before the tap, so its first entry is the route the row
            // itself asked for.
            EXPECT_EQ(KPRouter::trace().first().route, QLatin1String(c.route));
        }
        if (c.pushedClass) {
            platform::ViewController* shown = page->navigationController()->topViewController();
            EXPECT_EQ(shown->className(), QLatin1String(c.pushedClass)) << c.section << c.row;
        }
        // The next tap needs the profile page on top again, and settling lets work left from the
        // closed page finish first.
        page->navigationController()->popToViewController(page, false);
        platform::TestDriver::settle();
    }
    // The store pages open as the profile page's: launch type 0, redeem type 0.
    KPRouter::clearTrace();
    page->openKey(QLatin1String(P::kVip));
    // The trace is emptied once for both store pages, so the VIP page is read as its first entry
    // and the redeem page, opened later, as its last.
    EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("launchType")).toInt(), 0);
    page->navigationController()->popToViewController(page, false);
    page->openKey(QLatin1String(P::kActivateCard));
    EXPECT_EQ(KPRouter::trace().last().args.value(QStringLiteral("type")).toInt(), 0);
    page->navigationController()->popToViewController(page, false);

    // The same tap asks for a log-in when nobody is signed in; with the buyer signed in it leads
    // to the profile's details.
    ASSERT_TRUE(platform::TestDriver::tap(page->photoImageView()));
    EXPECT_TRUE(top<KPProfileInfoViewController>());
}

TEST_F(KPProfileViewControllerTest, OpenersBlockRunsOnceOnTheFirstAppearance)
{
    int runs = 0;
    KPProfileViewController* page = openProfile([&runs] { ++runs; });
    ASSERT_TRUE(page);
    // The block has already run by the time openProfile() returns.
    EXPECT_EQ(runs, 1);
    // Going to the settings and back gives the page a second appearance. A block kept after its
    // first run would bring the count to 2.
    page->openKey(QLatin1String(P::kSetting));
    platform::TestDriver::settle();
    page->navigationController()->popToViewController(page, false);
    platform::TestDriver::settle();
    EXPECT_EQ(runs, 1);
}

TEST_F(KPProfileViewControllerTest, ReviewStageSectionEndsWithoutHairline)
{
    // Set before the page opens, since a menu once made does not follow a later change of stage.
    KPUser::shareInstance().setIsReviewStage(true);
    KPProfileViewController* page = openProfile();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(1), 2);
    EXPECT_FALSE(row(page, 1, 0)->separatorStyleView()->isHidden());
    // The coin row closes its section only in this stage; otherwise two more rows follow it. The
    // hairline must thus follow the row's place in the menu and not its key.
    EXPECT_TRUE(row(page, 1, 1)->separatorStyleView()->isHidden());
}

TEST_F(KPProfileViewControllerTest, HomePageProfileButtonOpensThePage)
{
    auto* home = new KPRecommendViewController();
    screen()->navigationController()->pushViewController(home, false);
    platform::TestDriver::settle();
    const QList<platform::BarButtonItem*> right = home->navigationItem()->rightBarButtonItems();
    // The profile button is the second item on the right, so the size is checked before at(1) is
    // used.
    ASSERT_GE(right.size(), 2);
    ASSERT_TRUE(platform::TestDriver::tap(right.at(1)->customView()));
    KPProfileViewController* page = top<KPProfileViewController>();
    ASSERT_TRUE(page);
    // The home page stays at index 1, above the fixture's screen, so the profile page was pushed
    // over it in the same stack and did not replace it.
    EXPECT_EQ(page->navigationController()->viewControllers().at(1), home);
}

}  // namespace
