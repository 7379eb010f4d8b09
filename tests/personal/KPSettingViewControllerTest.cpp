// The settings page: rows by stage, the two switches writing through, the push
// preference reported once per visit when it changed, the cache's size and its
// clearing, the version row, rating and the feedback page.

#include "tests/personal/PersonalFixture.h"

#include "personal/KPSettingTableViewCell.h"
#include "personal/KPSettingViewController.h"
#include "service/KPAppSetting.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "ui/KPWebViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/ResponseCache.h"
#include "platform/ui/DesktopHandlers.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/SystemBrowser.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Switch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

namespace {

using S = KPSettingViewController;

// Cases about a whole visit push a page on the fixture's stack and pop it again. Cases about one
// row's text fill a cell directly and need no page.
class KPSettingViewControllerTest : public personaltest::PersonalFixture {
protected:
    // Makes a new page on each call, so every visit starts from the settings stored at that
    // moment.
    S* openSettings()
    {
        screen()->navigationController()->pushViewController(new S(), false);
        return top<S>();
    }
    // Section first, then the row within it; the order is turned round for IndexPath::forRow. The
    // index must exist in the current stage.
    static KPSettingTableViewCell* row(S* page, int section, int index)
    {
        return qobject_cast<KPSettingTableViewCell*>(
            page->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(index, section)));
    }
    // Ends a visit. Popping without animation and settling lets the page's leaving work run before
    // the caller looks at its effects. A further visit opens a new page.
    static void leave(S* page)
    {
        page->navigationController()->popViewController(false);
        platform::TestDriver::settle();
    }
};

TEST_F(KPSettingViewControllerTest, RowsByStage)
{
    for (bool review : {false, true}) {
        // Set before the page is made, so that its menu is built for this stage.
        KPUser::shareInstance().setIsReviewStage(review);
        S page;
        const KPKeyedRows& rows = page.settingArray();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows.at(0).size(), 2);
        EXPECT_EQ(rows.at(1).size(), 1);
        EXPECT_EQ(rows.at(2).size(), review ? 2 : 3);
        // The review stage drops the version row, which leaves two rows in the last section and
        // moves the rating row up from index 1 to 0.
        EXPECT_EQ(rows.at(2).first().first, QLatin1String(review ? S::kRating : S::kVersionUpdate));
    }
}

TEST_F(KPSettingViewControllerTest, SwitchesWriteThrough)
{
    // The two settings start with opposite values, so a switch showing or writing the other one's
    // setting would be noticed. Each tap then turns its own setting round.
    KPAppSetting::setOpen3G(true);
    KPAppSetting::setOpenPush(false);
    S* page = openSettings();
    ASSERT_TRUE(page);
    KPSettingTableViewCell* network = row(page, 0, 0);
    KPSettingTableViewCell* push = row(page, 0, 1);
    EXPECT_TRUE(network->switchView()->isOn());
    EXPECT_FALSE(push->switchView()->isOn());
    // A row with a switch leads nowhere, so it carries no arrow.
    EXPECT_TRUE(network->arrowImageView()->isHidden());
    ASSERT_TRUE(platform::TestDriver::tap(network->switchView()));
    ASSERT_TRUE(platform::TestDriver::tap(push->switchView()));
    EXPECT_FALSE(KPAppSetting::isOpen3G());
    EXPECT_TRUE(KPAppSetting::isOpenPush());
}

TEST_F(KPSettingViewControllerTest, PushChangeIsReportedOncePerVisit)
{
    KPUser::shareInstance().setDeviceToken(QStringLiteral("0a1b2c3d"));
    // The starting point for the first step: with the preference on, a visit that turns it off is
    // a change.
    KPAppSetting::setOpenPush(true);
    const QString devices = QStringLiteral("/v1/devices/");
    struct Step {
        std::vector<bool> flips;  // the push switch's states during the visit
        int reports;              // registrations sent by the end of the visit
        const char* isRevPushMsg;
    };
    // The report counts run on across the steps. Starting from on, the first visit ends off: one
    // report. The second turns it on and off, ends as it began, and the count stays 1 with the
    // same last request. The third ends on: count 2. What matters is the state at the end of a
    // visit against its start, not the number of flips. The flag runs against the switch: "1" for
    // off, "0" for on.
    const Step steps[] = {
        {{false}, 1, "1"},        // off: reported
        {{true, false}, 1, "1"},  // on and off again: nothing to report
        {{true}, 2, "0"},         // on: reported
    };
    for (const Step& step : steps) {
        S* page = openSettings();
        ASSERT_TRUE(page);
        for (bool on : step.flips) {
            // Setting the state and calling the cell's action by hand lets a step name the state
            // it wants, where a tap could only turn the present one round.
            row(page, 0, 1)->switchView()->setOn(on);
            row(page, 0, 1)->actionSwitch();
        }
        leave(page);
        // Returns as soon as the count is reached, which for the second step is at once. The spin
        // after it gives an unwanted extra report time to arrive before the exact comparison.
        testsupport::waitUntil([&] { return standIn().requestCount(devices) >= step.reports; }, 3000);
        testsupport::spin(100);
        EXPECT_EQ(standIn().requestCount(devices), step.reports);
        EXPECT_EQ(standIn().lastRequest(devices).value(QStringLiteral("json")).toObject()
                      .value(QStringLiteral("isRevPushMsg")).toString(),
                  QLatin1String(step.isRevPushMsg));
    }
}

TEST_F(KPSettingViewControllerTest, CacheSizeShownAndCleared)
{
    const QString folder = KPUtility::imageDiskCacheFolder();
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/picture"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 3072 bytes here and 1024 in the set-aside reply make 4096, the 4.0 KB expected below. The
    // sum holds only if both caches are otherwise empty.
    file.write(QByteArray(3 * 1024, 'x'));
    file.close();
    // A damaged reply the response cache set aside counts too.
    const QString aside =
        platform::ResponseCache::shared().folder() + QStringLiteral("/data8/7/0a1b2c3d.d.damaged-20140101T000000Z");
    // The reply lies several folders deep, and opening a file for writing does not create the
    // folders above it.
    QDir().mkpath(QFileInfo(aside).path());
    QFile copy(aside);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QByteArray(1024, 'd'));
    copy.close();

    S* page = openSettings();
    ASSERT_TRUE(page);
    KPSettingTableViewCell* cache = row(page, 1, 0);
    EXPECT_TRUE(cache->arrowImageView()->isHidden());
    // The size is worked out after the row is shown, so the text is polled for; a failure prints
    // what the row showed last.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cache->cellDesLabel()->text() == QStringLiteral("4.0 KB"); }, 5000))
        << cache->cellDesLabel()->text().toStdString();

    ASSERT_TRUE(tapRow(page->tableView(), 1, 0));
    // The clearing also finishes later. Its tip marks the end, so the row and the files are looked
    // at only after it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return tipOf(page) == QStringLiteral("清除完毕"); }, 5000));
    // An emptied cache leaves the detail blank and does not show a size of zero.
    EXPECT_EQ(row(page, 1, 0)->cellDesLabel()->text(), QString());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/picture")));
    EXPECT_FALSE(QFile::exists(aside));
    EXPECT_FALSE(isLoading(page));
}

TEST_F(KPSettingViewControllerTest, ReusedRowNeverShowsAnotherRowsDetail)
{
    KPSettingTableViewCell cell;
    // Both rows sit in one section and are given to one cell in turn, as a table does when it
    // reuses cells.
    KPKeyedRows rows{{{QLatin1String(S::kClearBuffer), QStringLiteral("清除应用缓存")},
                      {QLatin1String(S::kRating), QStringLiteral("为我打分")}}};
    cell.configurCellStyleWithIndexPath(platform::IndexPath::forRow(0, 0), rows);
    // Read before the event loop turns again, while the size is still being worked out.
    EXPECT_EQ(cell.cellDesLabel()->text(), QStringLiteral("正在计算"));
    // Reused for the rating row before the size came: the size does not land there.
    cell.configurCellStyleWithIndexPath(platform::IndexPath::forRow(1, 0), rows);
    // Gives the size asked for by the first row time to come in. If the cell did not drop it, it
    // would replace the blank detail of the rating row.
    testsupport::spin(200);
    EXPECT_EQ(cell.cellDesLabel()->text(), QString());
    // The cache row hides the arrow, so filling the cell again has to bring it back.
    EXPECT_FALSE(cell.arrowImageView()->isHidden());
}

TEST_F(KPSettingViewControllerTest, VersionRow)
{
    struct Case {
        QString published;  // "" for none stored
        QString detail;
        bool marked;
    };
    // The program's own version shows as 3.1.0. With nothing stored, or the same version stored,
    // the row says it is up to date; only the higher 3.2.0 is announced, marked and tinted.
    const Case cases[] = {
        {QString(), QStringLiteral("已经是新版V3.1.0"), false},
        {QStringLiteral("3.1.0"), QStringLiteral("已经是新版V3.1.0"), false},
        {QStringLiteral("3.2.0"), QStringLiteral("检测到新版V3.2.0"), true},
    };
    for (const Case& c : cases) {
        // The stored version outlives a case, so it is removed each time. The first case stores
        // nothing and would otherwise depend on what was left behind.
        platform::UserDefaults::standard().removeObject(QStringLiteral("kAppNewVersion"));
        if (!c.published.isEmpty())
            KPAppSetting::setNewVersion(QJsonValue(c.published));
        KPSettingTableViewCell cell;
        // The braces make one section holding a single row, which is why the index path is row 0
        // of section 0.
        cell.configurCellStyleWithIndexPath(platform::IndexPath::forRow(0, 0),
                                            {{{QLatin1String(S::kVersionUpdate), QStringLiteral("版本更新")}}});
        EXPECT_EQ(cell.cellDesLabel()->text(), c.detail);
        EXPECT_EQ(!cell.aNewLabel()->isHidden(), c.marked);
        EXPECT_EQ(cell.cellDesLabel()->textColor(),
                  c.marked ? KPSettingTableViewCell::onTintColour() : KPCommonTableViewCell::detailColour());
    }
}

TEST_F(KPSettingViewControllerTest, VersionRatingAndFeedbackLeadOut)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // The browser's record is shared by the whole program, so it is emptied for the counts below
    // to cover this case alone.
    platform::SystemBrowser::shared().clearRecord();
    S* page = openSettings();
    ASSERT_TRUE(page);
    ASSERT_TRUE(tapRow(page->tableView(), 2, 0));  // no newer version: nothing
    EXPECT_TRUE(platform::SystemBrowser::shared().openedURLs().isEmpty());
    // The store's page reaches the program the desktop names for web addresses.
    ASSERT_TRUE(tapRow(page->tableView(), 2, 1));
    // Exactly one address after two taps: the version row added none and the rating row opened its
    // page once.
    ASSERT_EQ(platform::SystemBrowser::shared().openedURLs().size(), 1);
    EXPECT_EQ(platform::SystemBrowser::shared().openedURLs().first(), QUrl(KPAppSetting::appStoreURL()));
    EXPECT_EQ(testsupport::handedToDesktop(), QList<QUrl>{QUrl(KPAppSetting::appStoreURL())});
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);

    ASSERT_TRUE(tapRow(page->tableView(), 2, 2));
    auto* web = top<KPWebViewController>();
    ASSERT_TRUE(web);
    EXPECT_EQ(web->title(), QStringLiteral("意见反馈"));
    const QUrl feedback = web->httpReqeust().url();
    EXPECT_EQ(feedback, S::feedbackUrl(storetest::kBuyer));
    EXPECT_EQ(feedback.scheme(), QStringLiteral("https"));
    // Read fully decoded, so that characters escaped in the address compare equal to the passport
    // as written.
    EXPECT_EQ(QUrlQuery(feedback).queryItemValue(QStringLiteral("passport"), QUrl::FullyDecoded), storetest::kBuyer);
    EXPECT_EQ(feedback.path(), QStringLiteral("/feedback"));
}

// Where nothing can open the store's page (no browser, the desktop's library out of
// reach, a browser the desktop could not start) the person is told, with the address to
// open elsewhere, as the hotline gives its number; nothing reaches any program.
TEST_F(KPSettingViewControllerTest, RatingWhereNothingOpensWebPagesSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    S* page = openSettings();
    ASSERT_TRUE(page);
    // The address is part of the expected message, on a line of its own after the text, so the
    // person can copy it elsewhere.
    const QString message =
        QString::fromUtf8(KPAppSetting::kNoBrowserText) + QLatin1Char('\n') + KPAppSetting::appStoreURL();
    // Declared ahead of the table because the last case keeps a pointer to it, and it must live as
    // long as the loop uses that pointer.
    const testsupport::UnstartablePrograms refusing("browser.desktop could not be started: gone");
    const struct {
        const char* name;
        bool browser;
        // Tells two null handlers apart: with false the handlers are left as they are, with true a
        // null pointer takes their place and stands for a library out of reach.
        bool exchanged;  // the desktop's library replaced by handlers
        const platform::DesktopHandlers* handlers;
        bool logged;
    } cases[] = {
        {"no browser", false, false, nullptr, false},
        {"the desktop's library out of reach", true, true, nullptr, false},
        {"a browser that could not be started", true, true, &refusing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, so every case has its own desktop, with or without a browser.
        testsupport::DesktopPrograms desktop(false, c.browser);
        const platform::DesktopHandlers* module = nullptr;
        if (c.exchanged)
            module = platform::exchangeDesktopHandlersForTesting(c.handlers);
        testsupport::LogCapture log;
        // The result is kept and asserted only after the former handlers are back. ASSERT_TRUE
        // returns from the test on failure, and doing so here would leave the replaced handlers in
        // place for later cases.
        const bool tapped = tapRow(page->tableView(), 2, 1);
        if (c.exchanged)
            platform::exchangeDesktopHandlersForTesting(module);
        ASSERT_TRUE(tapped);
        platform::AlertView* alert = platform::AlertView::topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), QStringLiteral("提示信息"));
        EXPECT_EQ(alert->message(), message);
        EXPECT_EQ(alert->buttonTitles(), QStringList{QStringLiteral("确定")});
        // Closes the alert, so that the one found in the next round is that round's own.
        alert->tapButtonAtIndex(0);
        EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
        EXPECT_TRUE(platform::SystemBrowser::shared().openedURLs().isEmpty());
        EXPECT_TRUE(testsupport::handedToDesktop().isEmpty());
        // Only a program that would not start is the terminal's business too.
        EXPECT_EQ(log.text().contains(QStringLiteral("desktop: browser.desktop could not be started")), c.logged)
            << log.text().toStdString();
    }
}

// Nobody signed in: the feedback page's address carries an empty passport, never a
// placeholder text.
TEST_F(KPSettingViewControllerTest, FeedbackWithNobodySignedInSendsNoPassport)
{
    // The case means nothing with a session present, so it stops here if one was left over.
    ASSERT_FALSE(KPUser::shareInstance().isLogin());
    S* page = openSettings();
    ASSERT_TRUE(page);
    ASSERT_TRUE(tapRow(page->tableView(), 2, 2));
    auto* web = top<KPWebViewController>();
    ASSERT_TRUE(web);
    const QUrl feedback = web->httpReqeust().url();
    EXPECT_EQ(feedback.path(), QStringLiteral("/feedback"));
    const QUrlQuery query(feedback);
    // Asked separately from the value: queryItemValue() also gives an empty string for a missing
    // key, so the next check alone could not tell an empty passport from none.
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("passport"))) << feedback.toString().toStdString();
    EXPECT_EQ(query.queryItemValue(QStringLiteral("passport")), QString()) << feedback.toString().toStdString();
}

}  // namespace
