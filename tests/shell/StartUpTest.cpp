// Start-up: its steps in their order against the stand-in, the first-launch flags over
// two launches, the signed-in start's watch-record sync, the soft-update check after
// the review stage's answer, the start not waiting on the network, the life cycle and
// the drawn status bar.

#include "tests/shell/ShellFixture.h"

#include "catalogue/KPRecommendViewController.h"
#include "personal/KPImagePickerDelegate.h"
#include "personal/KPProfileInfoViewController.h"
#include "personal/KPProfileViewController.h"
#include "purchase/KPPurchaseManager.h"
#include "purchase/KPReceiptManager.h"
#include "service/KPCacheManage.h"
#include "service/KPPreferences.h"
#include "ui/KPNavigationController.h"
#include "ui/KPViewController.h"

#include "platform/analytics/Analytics.h"
#include "platform/application/ApplicationLifecycle.h"
#include "platform/application/IconBadge.h"
#include "platform/application/StatusBarView.h"
#include "platform/crash/CrashReporter.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilityManager.h"
#include "platform/net/ResponseCache.h"
#include "platform/push/PushRegistrar.h"
#include "platform/security/CryptoEngine.h"
#include "platform/security/Keychain.h"
#include "platform/security/KeyringEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/ImagePickerController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "tests/support/FileModes.h"
#include "tests/support/ScriptedKeyring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

const QString kReview = QStringLiteral("/v3/app/version/ios/is_approved/");
const QString kConditions = QStringLiteral("/v3/search_condition/");
const QString kRecords = QStringLiteral("/api/film/myrecords");
const QString kVersion = QStringLiteral("/v3/app/version/ios/");
const QString kDevices = QStringLiteral("/v1/devices/");

QStringList stepsBefore(const QStringList& tail)
{
    return QStringList{QStringLiteral("firstLaunchFlags"), QStringLiteral("analytics"), QStringLiteral("restoreUser"),
                       QStringLiteral("responseCache"),    QStringLiteral("reachability"), QStringLiteral("cellularDefault"),
                       QStringLiteral("launchPicture"),    QStringLiteral("reviewStage"), QStringLiteral("filterConditions"),
                       QStringLiteral("crashReporter"),    QStringLiteral("transactionObserver")}
        + tail;
}

bool flag(const KPPreference<bool>& preference)
{
    return platform::UserDefaults::standard().boolForKey(preference.key());
}

using StartUpTest = ShellTest;

TEST_F(StartUpTest, RunsItsStepsInOrderWithoutWaitingForTheNetwork)
{
    // A slow service cannot hold the start: everything is in place when the launch
    // returns, before any reply could have been read.
    control(QStringLiteral("catalogue/fault"), {{QStringLiteral("path"), QStringLiteral("channel")},
                                                {QStringLiteral("mode"), QStringLiteral("slow")},
                                                {QStringLiteral("ms"), 1500}});
    launchReply(QStringLiteral("slow"), QStringLiteral("normal"), 1500);
    AppDelegate* app = launch();
    EXPECT_EQ(app->launchTrace(), stepsBefore({QStringLiteral("pushRegistration")}));
    ASSERT_NE(app->window(), nullptr);
    EXPECT_EQ(app->window()->rootViewController(), app->navigationController());
    EXPECT_EQ(app->navigationController()->topViewController(), app->homeViewController());
    // The launch picture lies over everything in the stack, the bar included.
    EXPECT_EQ(app->navigationController()->view()->subviews().last(), app->lanucherImgViewVC()->view());

    const platform::Analytics::Record start = platform::Analytics::shared().records().value(0);
    EXPECT_EQ(start.kind, platform::Analytics::Kind::Start);
    EXPECT_EQ(start.name, QStringLiteral("6d1f0b9c2e7a4d3f8c5b1e09"));
    EXPECT_EQ(start.attributes.value(QStringLiteral("reportPolicy")), QVariant(0));
    EXPECT_TRUE(start.attributes.value(QStringLiteral("channelId")).toString().isEmpty());
    EXPECT_TRUE(platform::ReachabilityManager::sharedManager().isMonitoring());
    platform::CrashReporter& crash = platform::CrashReporter::shared();
    EXPECT_EQ(crash.apiKey(), QStringLiteral("3b0c5a1d7e2f9a4c6b8d0e1f2a3b4c5d6e7f8091"));
    EXPECT_TRUE(crash.userName().isEmpty());
    EXPECT_FALSE(crash.isActive());
    EXPECT_EQ(platform::Application::shared().statusBarStyle(), platform::StatusBarStyle::LightContent);

    // Each step's request reaches the service (their order there is the connections');
    // signed out, no watch records are asked for.
    ASSERT_TRUE(waitFor([] { return requests(kReview) == 1 && requests(kConditions) == 1; }));
    // Not in review: the soft-update check follows the answer.
    ASSERT_TRUE(waitFor([] { return requests(kVersion) == 1; }));
    EXPECT_EQ(app->launchTrace().last(), QStringLiteral("softUpdate"));
    EXPECT_EQ(requests(kRecords), 0);
    advance(3000);
    EXPECT_TRUE(crash.isActive());
}

TEST_F(StartUpTest, ASignedInStartReplacesTheWatchRecordsAndRegistersItsDevice)
{
    signIn();
    quitAndRelaunchServices();
    platform::PushRegistrar::shared().setDeviceToken(QByteArray::fromHex("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
    AppDelegate* app = launch();
    EXPECT_EQ(app->launchTrace(), stepsBefore({QStringLiteral("watchRecords"), QStringLiteral("pushRegistration")}));
    ASSERT_TRUE(waitFor([] { return requests(kRecords) == 1 && requests(kDevices) == 1; }));
    const QJsonObject records = standIn().lastRequest(kRecords).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(records.value(QStringLiteral("passport")).toString(), QStringLiteral("13800000001"));
    EXPECT_EQ(records.value(QStringLiteral("catalog")).toString(), QStringLiteral("1"));
    const QJsonObject device = standIn().lastRequest(kDevices).value(QStringLiteral("json")).toObject();
    EXPECT_EQ(device.value(QStringLiteral("deviceToken")).toString(), QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
    // It carries the passport, so it never goes in the clear.
    EXPECT_EQ(device.value(QStringLiteral("passport")).toString(), QStringLiteral("13800000001"));
    EXPECT_EQ(standIn().lastRequest(kDevices).value(QStringLiteral("scheme")).toString(), QStringLiteral("https"));
}

TEST_F(StartUpTest, InTheReviewStageNoSoftUpdateIsOffered)
{
    control(QStringLiteral("account/review"), {{QStringLiteral("approved"), true}});
    launch();
    ASSERT_TRUE(waitFor([] { return KPUser::shareInstance().isReviewStage(); }));
    testsupport::spin(300);
    EXPECT_EQ(requests(kVersion), 0);
    EXPECT_FALSE(delegate()->launchTrace().contains(QStringLiteral("softUpdate")));
}

TEST_F(StartUpTest, TheSystemVersionDecidesTheBarStyleAndTheWayOfRegistering)
{
    const platform::DeviceProfile original = platform::DeviceProfile::current();
    const struct {
        const char* version;
        platform::StatusBarStyle style;
    } cases[] = {{"6.1", platform::StatusBarStyle::Default},
                 {"7.1", platform::StatusBarStyle::LightContent},
                 {"8.0", platform::StatusBarStyle::LightContent}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        quitAndRelaunchServices();
        platform::DeviceProfile profile = original;
        profile.systemVersion = QString::fromLatin1(c.version);
        platform::DeviceProfile::setCurrent(profile);
        launch();
        EXPECT_EQ(platform::Application::shared().statusBarStyle(), c.style);
        // One token request for badge, sound and alert, whichever way the system takes.
        EXPECT_EQ(platform::PushRegistrar::shared().registrationCount(), 1);
        EXPECT_EQ(platform::PushRegistrar::shared().enabledTypes(), 7);
    }
    platform::DeviceProfile::setCurrent(original);
}

TEST_F(StartUpTest, TheLaunchPictureFadesOutAndLeavesTheHomePageUsable)
{
    launchReply(QStringLiteral("fail"));
    AppDelegate* app = launch();
    platform::View* launchView = app->lanucherImgViewVC()->view();
    ASSERT_TRUE(pump([&] { return app->isLaunchPictureGone(); }));
    EXPECT_EQ(launchView->superview(), nullptr);
    EXPECT_FALSE(app->navigationController()->view()->isHidden());
    // The screen stays with the delegate; a second end changes nothing.
    ASSERT_NE(app->lanucherImgViewVC(), nullptr);
    app->endShowLauncherImageViewController();
    EXPECT_EQ(launchView->superview(), nullptr);
    EXPECT_EQ(app->navigationController()->topViewController(), app->homeViewController());
}

// A start that cannot read the stored session's secrets shows the viewer signed out and,
// once the launch picture is gone, says why, once; it changes nothing stored, so the
// first start that can read them is signed in again.
TEST_F(StartUpTest, AStartThatCannotReadTheStoredSessionSaysWhyOnceAndTheNextOneRestoresIt)
{
    const QString session = QString::fromLatin1(KPUser::kSessionService);
    const QString passport = QStringLiteral("13800000001");
    const QString store = platform::Keychain::storePath();
    auto readAll = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    testsupport::ScriptedKeyring keyring;
    const platform::CryptoEngine* cipher = platform::exchangeCryptoEngineForTesting(nullptr);
    platform::exchangeCryptoEngineForTesting(cipher);
    // Whatever happens below, the engines are the usual ones again afterwards.
    const std::shared_ptr<void> restore(nullptr, [cipher](void*) {
        platform::exchangeKeyringEngineForTesting(nullptr);
        platform::exchangeCryptoEngineForTesting(cipher);
    });
    const struct {
        const char* what;
        bool withKeyring;  // the session is kept in the desktop's keyring, else in the sealed file
        std::function<void()> fault;
        std::function<void()> mend;
        const char* said;
        bool comesBack;
    } cases[] = {
        {"the keyring does not answer", true, [&] { keyring.refuse(true); }, [&] { keyring.refuse(false); },
         KPUser::kSecretsUnreadableText, true},
        // A folder in its place: file modes would not stop a test run as root.
        {"the sealed file cannot be read", false,
         [&] {
             ASSERT_TRUE(QFile::rename(store, store + QStringLiteral(".kept")));
             ASSERT_TRUE(QDir().mkdir(store));
         },
         [&] {
             ASSERT_TRUE(QDir().rmdir(store));
             ASSERT_TRUE(QFile::rename(store + QStringLiteral(".kept"), store));
         },
         KPUser::kSecretsUnreadableText, true},
        {"the cipher module is missing", false, [] { platform::exchangeCryptoEngineForTesting(nullptr); },
         [cipher] { platform::exchangeCryptoEngineForTesting(cipher); }, KPUser::kSecretsUnreadableText, true},
        // The keyring answers and holds no session: it is gone, not out of reach.
        {"the keyring lost the session", true, [&] { keyring.remove(session, passport, 0); }, [] {},
         KPUser::kSecretsLostText, false},
    };
    auto tips = [](AppDelegate* app) {
        QStringList texts;
        for (platform::ProgressHUD* hud : platform::ProgressHUD::allHUDsForView(app->window()))
            texts.append(hud->detailsLabelText());
        return texts;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        quitAndRelaunchServices();
        QFile::remove(store);
        platform::exchangeKeyringEngineForTesting(c.withKeyring ? &keyring : nullptr);
        signIn(passport);
        const QString token = KPUser::shareInstance().userInfo()->authToken;
        const QByteArray sealed = readAll(store);
        quitAndRelaunchServices();
        c.fault();
        const std::optional<QByteArray> kept = keyring.value(session, passport);

        launchReply(QStringLiteral("fail"));
        AppDelegate* app = launch();
        EXPECT_FALSE(KPUser::shareInstance().isLogin());
        EXPECT_EQ(tips(app), QStringList());
        ASSERT_TRUE(pump([&] { return app->isLaunchPictureGone(); }));
        EXPECT_EQ(tips(app), QStringList({QString::fromUtf8(c.said)}));
        app->endShowLauncherImageViewController();
        EXPECT_EQ(tips(app).size(), 1);

        quitAndRelaunchServices();
        c.mend();
        if (c.withKeyring) {
            EXPECT_EQ(keyring.value(session, passport), kept);
        } else {
            EXPECT_EQ(readAll(store), sealed);
        }
        app = launch();
        EXPECT_EQ(KPUser::shareInstance().isLogin(), c.comesBack);
        if (c.comesBack) {
            EXPECT_EQ(KPUser::shareInstance().userInfo()->authToken, token);
        }
        ASSERT_TRUE(pump([&] { return app->isLaunchPictureGone(); }));
        EXPECT_EQ(tips(app).size(), c.comesBack ? 0 : 1);
    }
}

// A place of the client's closed to its owner (mode 000) is said at the start that meets
// it, as every place that cannot be read is; nothing it holds is lost. The folders kept
// owner-only (the secrets', the response cache's) are made so again; the others are left
// as they are, their mode too.
TEST_F(StartUpTest, PlacesClosedToTheirOwnerAreSaidAtTheStartAndLoseNothing)
{
    const auto modeOf = [](const QString& path) {
        return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString preferences = platform::UserDefaults::standard().filePath();
    const struct {
        const char* what;
        QString closed;
        QString said;
        bool madeOwnerOnly;
    } cases[] = {
        {"the secrets' folder", QFileInfo(platform::Keychain::storePath()).path(), {}, true},
        {"the response cache", platform::ResponseCache::shared().folder(), {}, true},
        {"the receipts' folder", KPCacheManage::shareInstance().receiptPath(), {}, false},
        {"the preferences' folder", QFileInfo(preferences).path(), preferences, false},
    };
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        quitAndRelaunchServices();
        const QFile::Permissions mode = modeOf(c.closed);
        ASSERT_TRUE(QFile::setPermissions(c.closed, {}));
        {
            testsupport::FileModesBind modes;
            testsupport::LogCapture log;
            launch();
            const QString said = (c.said.isEmpty() ? c.closed : c.said) + QStringLiteral(" cannot be read");
            EXPECT_TRUE(log.text().contains(said)) << log.text().toStdString();
            // The stored session is read all the same.
            EXPECT_TRUE(KPUser::shareInstance().isLogin());
        }
        EXPECT_EQ(modeOf(c.closed), c.madeOwnerOnly ? kOwnerOnly : QFile::Permissions());
        ASSERT_TRUE(QFile::setPermissions(c.closed, mode));
        quitAndRelaunchServices();
        launch();
        EXPECT_TRUE(KPUser::shareInstance().isLogin());
    }
}

TEST_F(StartUpTest, TheFirstLaunchFlagsChangeOnceOnTheSecondStart)
{
    launch();
    EXPECT_TRUE(flag(KPPreferences::kEverLaunched));
    EXPECT_TRUE(flag(KPPreferences::kFirstLaunch));
    EXPECT_FALSE(flag(KPPreferences::kIsRestored));
    EXPECT_FALSE(flag(KPPreferences::kIsPurchased));

    // The store marks a restore meanwhile; later starts keep it.
    platform::UserDefaults::standard().setBool(KPPreferences::kIsRestored.key(), true);
    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE(start);
        quitAndRelaunchServices();
        launch();
        EXPECT_TRUE(flag(KPPreferences::kEverLaunched));
        EXPECT_FALSE(flag(KPPreferences::kFirstLaunch));
        EXPECT_TRUE(flag(KPPreferences::kIsRestored));
        EXPECT_FALSE(flag(KPPreferences::kIsPurchased));
    }
}

// A payment the store credited later is news told over the whole window, the launch
// picture too; one whose purchase tells it itself is not told again.
TEST_F(StartUpTest, APaymentCreditedLaterIsToldOverTheWindow)
{
    AppDelegate* app = launch();
    KPReceiptManager& receipts = KPPurchaseManager::shareInstance().receipts();
    emit receipts.credited(QStringLiteral("A1"), true);
    EXPECT_EQ(platform::ProgressHUD::HUDForView(app->window()), nullptr);
    emit receipts.credited(QStringLiteral("A2"), false);
    platform::ProgressHUD* tip = platform::ProgressHUD::HUDForView(app->window());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->detailsLabelText(), KPReceiptManager::kConfirmedText);
}

TEST_F(StartUpTest, TheLifeCycleClearsTheBadgeAndTellsTheScannersOfTheForeground)
{
    launch();
    int foreground = 0;
    QObject context;
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(platform::kApplicationWillEnterForegroundNotification), &context,
        [&](const QVariantMap&, QObject*) { ++foreground; });

    platform::IconBadge::shared().setNumber(4);
    platform::ApplicationLifecycle::resignActive();
    platform::ApplicationLifecycle::becomeActive();
    EXPECT_EQ(platform::IconBadge::shared().number(), 0);
    EXPECT_EQ(foreground, 0);

    platform::IconBadge::shared().setNumber(2);
    platform::ApplicationLifecycle::enterBackground();
    EXPECT_EQ(platform::IconBadge::shared().number(), 2);
    platform::ApplicationLifecycle::becomeActive();
    EXPECT_EQ(foreground, 1);
    EXPECT_EQ(platform::IconBadge::shared().number(), 0);

    platform::ApplicationLifecycle::terminate();
    EXPECT_FALSE(platform::ReachabilityManager::sharedManager().isMonitoring());
}

// Whether the window's top strip shows the drawn status bar: the bar's colour with
// white marks on it, the battery at the window's right end (device pixels, row by row).
::testing::AssertionResult showsStatusBar(AppDelegate* app)
{
    platform::StatusBarView* bar = app->statusBarView();
    const QImage shot = app->window()->renderImage();
    const QColor colour = bar->barColour();
    int white = 0;
    int whiteAtRightEnd = 0;
    int background = 0;
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = 0; y < 40; ++y) {
            const QColor pixel = shot.pixelColor(x, y);
            const bool isWhite = pixel.red() > 240 && pixel.green() > 240 && pixel.blue() > 240;
            white += isWhite;
            whiteAtRightEnd += isWhite && x >= shot.width() - 80;
            background += pixel == colour;
        }
    }
    if (white > 40 && whiteAtRightEnd > 20 && background > shot.width() * 40 / 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << white << " white, " << whiteAtRightEnd << " of them at the right end, and "
                                         << background << " pixels of the bar's colour";
}

// The marks (time, signal, battery) in the window's top strip: its pixels lighter and
// darker than the bar's colour.
struct StripMarks {
    int lighter = 0;
    int darker = 0;
};
StripMarks marksOf(const QImage& shot, const QColor& bar)
{
    StripMarks marks;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const int lightness = shot.pixelColor(x, y).lightness();
            marks.lighter += lightness > bar.lightness();
            marks.darker += lightness < bar.lightness();
        }
    }
    return marks;
}

TEST_F(StartUpTest, TheStatusBarCoversItsStripAndHidesWhenAScreenAsks)
{
    launchReply(QStringLiteral("fail"));
    AppDelegate* app = launch();
    ASSERT_TRUE(pump([&] { return app->isLaunchPictureGone(); }));
    platform::StatusBarView* bar = app->statusBarView();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->frame(), QRectF(0, 0, 320, 20));
    EXPECT_EQ(app->window()->subviews().last(), bar);
    EXPECT_TRUE(showsStatusBar(app));

    platform::Application::shared().setStatusBarHidden(true);
    EXPECT_TRUE(bar->isHidden());
    platform::Application::shared().setStatusBarHidden(false);
    EXPECT_FALSE(bar->isHidden());

    // A landscape screen (the player) turns the window: the bar spans its long side, and
    // the portrait window has it as before.
    const int orientations[] = {platform::InterfaceOrientationLandscapeRight, platform::InterfaceOrientationPortrait,
                                platform::InterfaceOrientationLandscapeLeft, platform::InterfaceOrientationPortrait};
    for (const int orientation : orientations) {
        platform::Application::shared().setStatusBarOrientation(orientation);
        const double width = orientation == platform::InterfaceOrientationPortrait ? 320 : 568;
        EXPECT_EQ(app->window()->bounds().size(),
                  orientation == platform::InterfaceOrientationPortrait ? QSizeF(320, 568) : QSizeF(568, 320));
        EXPECT_EQ(bar->frame(), QRectF(0, 0, width, 20)) << orientation;
        EXPECT_TRUE(showsStatusBar(app)) << orientation;
    }
}

// Screens presented over the root stack (the search page in its own stack, an album
// page pushed on it, a page presented from there) lie under the bar as every other.
TEST_F(StartUpTest, TheStatusBarStaysOverPresentedScreens)
{
    launchReply(QStringLiteral("fail"));
    AppDelegate* app = launch();
    ASSERT_TRUE(pump([&] { return app->isLaunchPictureGone(); }));
    KPRouter::openSearch(app->homeViewController());
    auto* search =
        qobject_cast<platform::NavigationController*>(app->navigationController()->presentedViewController());
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(pump([&] { return search->view()->window() != nullptr; }));
    EXPECT_TRUE(showsStatusBar(app)) << "search";

    KPRouter::openAlbumId(qobject_cast<KPViewController*>(search->topViewController()), QStringLiteral("1007"));
    ASSERT_TRUE(pump([&] { return search->viewControllers().size() == 2; }));
    EXPECT_TRUE(showsStatusBar(app)) << "album page over search";

    auto* sheet = new platform::NavigationController(new KPViewController());
    search->topViewController()->presentViewController(sheet, false);
    ASSERT_TRUE(pump([&] { return sheet->view()->window() != nullptr; }));
    EXPECT_TRUE(showsStatusBar(app)) << "presented from the album page";
    EXPECT_EQ(app->window()->subviews().last(), app->statusBarView());
}

// The album's picture picker has a light bar of its own: the strip takes its colour and
// dark marks while it shows, and the information page under it has the light marks on
// its dark bar again once it has gone.
TEST_F(StartUpTest, ThePicturePickersLightBarHasTheDarkStatusBar)
{
    signIn();
    quitAndRelaunchServices();
    launchReply(QStringLiteral("fail"));
    AppDelegate* app = launch();
    ASSERT_TRUE(pump([&] { return app->isLaunchPictureGone(); }));
    KPRouter::openProfile(app->homeViewController());
    auto* profile = qobject_cast<KPProfileViewController*>(app->navigationController()->topViewController());
    ASSERT_NE(profile, nullptr);
    profile->actionLogin();
    auto* info = qobject_cast<KPProfileInfoViewController*>(app->navigationController()->topViewController());
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(pump([&] { return !app->navigationController()->isNavigationBarHidden(); }));
    EXPECT_TRUE(showsStatusBar(app)) << "information page";

    info->selectedPhotoWithCell(nullptr);
    platform::ActionSheet* sheet = platform::ActionSheet::topSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet is an overlay: the bar stays as it is.
    EXPECT_TRUE(showsStatusBar(app)) << "avatar sheet";
    sheet->tapButtonAtIndex(int(sheet->buttonTitles().indexOf(QStringLiteral("手机相册"))));
    platform::ImagePickerController* picker = info->imagePicker()->imagePicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(pump([&] { return picker->view()->window() && !picker->isBeingPresented(); }));
    const QColor bar = app->statusBarView()->barColour();
    EXPECT_GT(bar.lightness(), 200);
    const StripMarks onPicker = marksOf(app->window()->renderImage(), bar);
    EXPECT_GT(onPicker.darker, 40);
    EXPECT_EQ(onPicker.lighter, 0);

    picker->cancel();
    ASSERT_TRUE(pump([&] { return !info->presentedViewController(); }));
    EXPECT_TRUE(showsStatusBar(app)) << "information page again";
}

TEST_F(StartUpTest, ARelaunchStartsWithAnEmptyRouterTrace)
{
    KPRouter::note(QStringLiteral("album"), {{QStringLiteral("album_id"), QStringLiteral("1007")}});
    ASSERT_EQ(routes(), QStringList{QStringLiteral("album")});
    quitAndRelaunchServices();
    EXPECT_TRUE(routes().isEmpty());
}

// Its marks are dark only in the default style over a light bar: the default style
// is meant for light bars, and a dark bar keeps white marks whatever the style.
TEST_F(StartUpTest, TheStatusBarsMarksAreDarkInTheDefaultStyleOverALightBar)
{
    platform::Window window;
    window.makeKeyAndVisible();
    QColor colour;
    auto* bar = new platform::StatusBarView(&window);
    bar->setColourProvider([&colour] { return colour; });
    const struct Case {
        platform::StatusBarStyle style;
        QColor bar;
        bool dark;
    } cases[] = {
        {platform::StatusBarStyle::Default, QColor(247, 247, 247), true},
        {platform::StatusBarStyle::Default, QColor(20, 20, 20), false},
        {platform::StatusBarStyle::LightContent, QColor(247, 247, 247), false},
        {platform::StatusBarStyle::LightContent, QColor(Qt::black), false},
        {platform::StatusBarStyle::BlackOpaque, QColor(Qt::black), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar.name().toStdString());
        platform::Application::shared().setStatusBarStyle(c.style);
        colour = c.bar;
        const StripMarks marks = marksOf(window.renderImage(), c.bar);
        EXPECT_GT(c.dark ? marks.darker : marks.lighter, 40);
        EXPECT_EQ(c.dark ? marks.lighter : marks.darker, 0);
    }
    platform::Application::shared().setStatusBarStyle(platform::StatusBarStyle::Default);
}

TEST_F(StartUpTest, TheStatusBarAsksItsColourAtEveryDrawing)
{
    platform::Window window;
    window.makeKeyAndVisible();
    QColor colour(200, 30, 30);
    auto* bar = new platform::StatusBarView(&window);
    bar->setColourProvider([&colour] { return colour; });
    EXPECT_EQ(window.renderImage().pixelColor(1, 1), colour);
    colour = QColor(20, 140, 40);
    EXPECT_EQ(window.renderImage().pixelColor(1, 1), colour);

    // Its pixels are kept for the frames that follow (a page scrolls under it), and
    // drawn anew once its colour changes.
    ASSERT_EQ(bar->keptPixels().size(), QSize(640, 40));
    bar->keptPixels().fill(Qt::magenta);
    EXPECT_EQ(window.renderImage().pixelColor(1, 1), QColor(Qt::magenta));
    colour = QColor(30, 30, 160);
    EXPECT_EQ(window.renderImage().pixelColor(1, 1), colour);
}

}  // namespace
