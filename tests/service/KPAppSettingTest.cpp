/*
 * Checks how KPAppSetting keeps its preferences and decides whether to offer an update.
 * Preferences are set through its static methods and compared with the raw text held in the
 * standard UserDefaults. For updates, a test sets the running version, tells the test service what
 * to reply, runs the check to its end, and then looks at the recorded version, the top alert and
 * the addresses opened in the browser. That order matters, because a check works from the running
 * version and the reply in place when it starts.
 */
#include "service/KPAppSetting.h"
#include "tests/service/SessionFixture.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/ui/Window.h"
#include "platform/ui/overlays/AlertView.h"

#include "platform/ui/SystemBrowser.h"

#include <QUrl>

namespace {

class KPAppSettingTest : public testsupport::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        // Alerts show over the key window.
        m_window = std::make_unique<platform::Window>();
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Each tap on button 0 closes the top alert, so the loop ends once none is left. Alerts go
        // before the window they show over, and the window goes before the base fixture's own
        // teardown.
        while (platform::AlertView* alert = platform::AlertView::topAlert())
            alert->tapButtonAtIndex(0);
        m_window.reset();
        SessionFixture::TearDown();
    }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    // The version is a QJsonValue rather than text so that tests can also send null or a number.
    // The status is fixed at 200 here; a failing reply has to be built by hand through control().
    static void serveVersion(const QJsonValue& version, int updateType, const QString& description = {})
    {
        control(QStringLiteral("version"),
                QJsonObject{{QStringLiteral("status"), 200},
                            {QStringLiteral("statusText"), QString()},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("version"), version},
                                                                 {QStringLiteral("update_type"), updateType},
                                                                 {QStringLiteral("description"), description}}}});
    }
    // Runs the check and waits for its reply.
    static void check()
    {
        // Taken before the check starts, so that requests of earlier checks in the same test
        // cannot satisfy the wait.
        const int before = standIn().requestCount(QStringLiteral("/v3/app/version/ios/"));
        KPAppSetting::checkSoftUpdate();
        // The reply is handled in the same call that ends the request's activity.
        testsupport::waitUntil(
            [&] {
                // Both halves are needed: the activity count is also zero before the request
                // begins, and the request count rises before the reply has been handled.
                return standIn().requestCount(QStringLiteral("/v3/app/version/ios/")) > before
                       && platform::NetworkActivityIndicator::sharedManager().activityCount() == 0;
            },
            8000);
    }
    static void setRunning(const QString& version)
    {
        platform::Bundle::setInfo({version, QStringLiteral("310"), QStringLiteral("com.varn.video"), QStringLiteral("Varn Video")});
    }

    // The addresses the application asked the system browser to open.
    static const QList<QUrl>& opened() { return platform::SystemBrowser::shared().openedURLs(); }
    std::unique_ptr<platform::Window> m_window;
};

TEST_F(KPAppSettingTest, PreferencesLiveInUserDefaultsUnderTheirKeys)
{
    // True and false are not mirror images for defaultIsOpen3G: true fills in a missing value but
    // leaves a stored "0", while false turns a stored "1" off.
    EXPECT_FALSE(KPAppSetting::isOpen3G());
    KPAppSetting::defaultIsOpen3G(true);
    EXPECT_TRUE(KPAppSetting::isOpen3G());
    EXPECT_EQ(defaults().value(QStringLiteral("APP_PREFERENCE_NETWORK")).toString(), QStringLiteral("1"));
    KPAppSetting::setOpen3G(false);
    KPAppSetting::defaultIsOpen3G(true);  // a stored "0" stays
    EXPECT_EQ(defaults().value(QStringLiteral("APP_PREFERENCE_NETWORK")).toString(), QStringLiteral("0"));
    KPAppSetting::setOpen3G(true);
    KPAppSetting::defaultIsOpen3G(false);
    EXPECT_FALSE(KPAppSetting::isOpen3G());

    EXPECT_FALSE(KPAppSetting::isOpenPush());
    KPAppSetting::setOpenPush(true);
    EXPECT_EQ(defaults().value(QStringLiteral("APP_PREFERENCE_PUSH_ACCESS")).toString(), QStringLiteral("1"));
    // Only the text "1" reads as on.
    defaults().setValue(QStringLiteral("APP_PREFERENCE_PUSH_ACCESS"), QStringLiteral("yes"));
    EXPECT_FALSE(KPAppSetting::isOpenPush());
    // Puts "1" back after "yes", so that the check after the relaunch finds push on.
    KPAppSetting::setOpenPush(true);

    // Asking changes the answer: the first call returns true and leaves its key behind, which
    // makes later calls return false, even after a relaunch.
    EXPECT_TRUE(KPAppSetting::isFirstFollow());
    EXPECT_FALSE(KPAppSetting::isFirstFollow());
    EXPECT_TRUE(defaults().contains(QStringLiteral("APP_FIRST_FOLLOW")));

    relaunch();
    EXPECT_FALSE(KPAppSetting::isOpen3G());
    EXPECT_TRUE(KPAppSetting::isOpenPush());
    EXPECT_FALSE(KPAppSetting::isFirstFollow());
}

TEST_F(KPAppSettingTest, VersionsCompareNumberByNumber)
{
    // Parts compare as numbers, so 1.10 beats 1.9.1 because 10 is greater than 9, though as text
    // it would sort lower. A missing part counts as zero, which makes 1.5.0 equal to 1.5, and
    // equal is not newer. Empty text and "abc" do not count as newer than 1.0.
    const struct {
        const char* candidate;
        const char* running;
        bool newer;
    } cases[] = {
        {"2.1.0", "2.0.9", true}, {"2.0", "1.9.1", true},  {"1.10", "1.9.1", true}, {"1.5", "1.5", false},
        {"1.5.0", "1.5", false},  {"1.6", "1.5", true},    {"", "1.0", false},      {"1.4.9", "1.5", false},
        {"abc", "1.0", false},    {"3.1.1", "3.1.0", true}, {"10.0", "9.9.9", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KPAppSetting::isNewerVersion(QString::fromUtf8(c.candidate), QString::fromUtf8(c.running)), c.newer)
            << c.candidate << " vs " << c.running;
    }
}

TEST_F(KPAppSettingTest, NewerVersionIsOfferedUntilIgnored)
{
    setRunning(QStringLiteral("1.5"));
    // An equal version is still recorded as newVersion, but raises no alert.
    serveVersion(QStringLiteral("1.5"), 2);
    check();
    EXPECT_EQ(KPAppSetting::newVersion(), QStringLiteral("1.5"));
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);

    serveVersion(QStringLiteral("1.6"), 2, QStringLiteral("修复若干问题"));
    check();
    platform::AlertView* alert = platform::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("发现新版本"));
    EXPECT_EQ(alert->message(), QStringLiteral("修复若干问题"));
    EXPECT_EQ(alert->buttonTitles(), (QStringList{QStringLiteral("取消"), QStringLiteral("立即更新"), QStringLiteral("忽略此版本")}));
    // Index 2 is the ignore button: it stores the offered version and opens nothing.
    alert->tapButtonAtIndex(2);
    EXPECT_EQ(defaults().value(QStringLiteral("kAppIgnoreVersion")).toString(), QStringLiteral("1.6"));
    EXPECT_TRUE(opened().isEmpty());

    // 1.6 is still newer than 1.5, so the stored ignored version is what keeps this check silent.
    check();
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);

    // Ignoring 1.6 does not cover 1.7, so the alert returns.
    serveVersion(QStringLiteral("1.7"), 2);
    check();
    alert = platform::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    alert->tapButtonAtIndex(1);
    ASSERT_EQ(opened().size(), 1);
    EXPECT_EQ(opened().first(), QUrl(KPAppSetting::appStoreURL()));
    EXPECT_TRUE(opened().first().path().startsWith(QStringLiteral("/app/id")));
    EXPECT_EQ(opened().first().scheme(), QStringLiteral("https"));
}

TEST_F(KPAppSettingTest, ForcedUpdateHasOnlyTheUpdateButtonButRespectsTheIgnoredVersion)
{
    setRunning(QStringLiteral("1.5"));
    serveVersion(QStringLiteral("2.0"), 1, QStringLiteral("必须更新"));
    check();
    platform::AlertView* alert = platform::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->buttonTitles(), QStringList{QStringLiteral("立即更新")});
    // With a single button, update sits at index 0, not at 1 as in the optional alert.
    alert->tapButtonAtIndex(0);
    EXPECT_EQ(opened().size(), 1);

    // Written straight to the defaults because the forced alert has no ignore button to tap.
    defaults().setValue(QStringLiteral("kAppIgnoreVersion"), QStringLiteral("2.0"));
    check();
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);

    // Any other kind of update shows nothing.
    serveVersion(QStringLiteral("2.1"), 3);
    // 2.1 is newer than 1.5 and differs from the ignored 2.0, so it is the update type that holds
    // the alert back.
    check();
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
}

TEST_F(KPAppSettingTest, FailedOrEmptyVersionRepliesChangeNothing)
{
    setRunning(QStringLiteral("1.5"));
    // Update type 0 records the version without an alert. The topAlert check further down covers
    // this reply too, since nothing closes an alert in between.
    serveVersion(QStringLiteral("1.6"), 0);
    check();
    EXPECT_EQ(KPAppSetting::newVersion(), QStringLiteral("1.6"));

    serveVersion(QJsonValue::Null, 0);
    check();
    EXPECT_EQ(KPAppSetting::newVersion(), QStringLiteral("1.6"));

    // The data is complete and would offer 9.9 over 1.5, so this shows that status 500 keeps it
    // from being used.
    control(QStringLiteral("version"), QJsonObject{{QStringLiteral("status"), 500},
                                                   {QStringLiteral("statusText"), QStringLiteral("busy")},
                                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("version"), QStringLiteral("9.9")},
                                                                                        {QStringLiteral("update_type"), 2}}}});
    check();
    EXPECT_EQ(KPAppSetting::newVersion(), QStringLiteral("1.6"));
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);

    // A number is kept as its text.
    serveVersion(1.8, 0);
    check();
    EXPECT_EQ(KPAppSetting::newVersion(), QStringLiteral("1.8"));
    EXPECT_TRUE(KPAppSetting::isNewVersion());
    EXPECT_FALSE(KPAppSetting::isIgnoreVersion());
}

}  // namespace

