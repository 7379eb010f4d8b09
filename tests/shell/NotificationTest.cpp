// Remote notifications: each kind in each state (the alert and its buttons while
// active, at once from the background, after the profile page at launch), payloads of
// any shape, the push preference, a stack or the player presented over the root, the
// forced log-out, and the whole way from the push service to the screen. Also the URLs
// handed back by outside apps, directly and from a second start over the local socket.

#include "tests/shell/ShellFixture.h"

#include "account/KPSSOManager.h"
#include "player/KPVideoPlayerViewController.h"
#include "service/KPAFDataSource.h"
#include "service/KPAppSetting.h"
#include "service/KPConfig.h"
#include "shell/KPAPNSManager.h"
#include "ui/KPNavigationController.h"
#include "ui/KPStatusView.h"

#include "platform/application/ApplicationLifecycle.h"
#include "platform/application/IconBadge.h"
#include "platform/application/UrlHandBack.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/push/PushChannel.h"
#include "platform/push/PushRegistrar.h"
#include "platform/ui/Window.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Button.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// Builds a well-formed notification, with the id three levels down under data, paramets and id.
// Type and id are QVariant so that a test can pass a number, a text, a list or nothing at all in
// their place.
QVariantMap payload(const QVariant& type, const QVariant& id = QStringLiteral("1001"),
                    const QString& alert = QStringLiteral("新片上线"))
{
    return {{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), alert}, {QStringLiteral("badge"), 1}}},
            {QStringLiteral("data"), QVariantMap{{QStringLiteral("type"), type},
                                                 {QStringLiteral("paramets"), QVariantMap{{QStringLiteral("id"), id}}}}}};
}

// Gives each test a fresh stack that KPAPNSManager knows as its root, with push switched on.
// Alerts, badge, push preference and root are shared state outside the fixture, so tests set what
// they depend on.
class NotificationTest : public ShellTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShellTest::SetUp());
        KPAFDataSource::urlCacheInitialization();
        // The preference is stored outside the fixture and one test turns it off, so each test
        // starts by turning it on.
        KPAppSetting::setOpenPush(true);
        show();
    }
    void TearDown() override
    {
        // Alerts are shared by the whole process, and one left open would be the top alert of the
        // next test. Button 0 is the cancel button, or the only one, and the loop ends once the
        // last alert has closed.
        while (platform::AlertView* alert = platform::AlertView::topAlert())
            alert->tapButtonAtIndex(0);
        delete m_window;
        // Objects released with deleteLater go now, not during the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellTest::TearDown();
    }
    // Replaces window and stack, so a loop can begin each row with one plain screen.
    void show()
    {
        delete m_window;
        m_window = new platform::Window();
        navigation = new KPNavigationController(new KPViewController());
        m_window->setRootViewController(navigation);
        m_window->makeKeyAndVisible();
        // Must be repeated for every new stack, as the manager would otherwise go on using the one
        // deleted above.
        KPAPNSManager::setRootNavigationController(navigation);
        platform::TestDriver::layoutAll();
    }
    // The classes of the stack, bottom first.
    QStringList stack(platform::NavigationController* on = nullptr) const
    {
        QStringList names;
        // Reads the fixture's own stack unless another one is given, such as a presented one.
        for (platform::ViewController* screen : (on ? on : navigation)->viewControllers())
            names.append(screen->className());
        return names;
    }

    KPNavigationController* navigation = nullptr;

private:
    platform::Window* m_window = nullptr;
};

// Runs three types through three states. While active an alert comes first and nothing opens
// before its button is tapped; from the background the screen opens directly; at launch it opens
// on top of the profile page.
TEST_F(NotificationTest, EachKindOpensItsScreenInEachState)
{
    const QString home = QStringLiteral("KPViewController");
    const QString profile = QStringLiteral("KPProfileViewController");
    struct Kind {
        int type;
        QString screen;
        // A forced log-out (103) has one button only, so the user cannot ignore it.
        QStringList buttons;  // of the alert while active, cancel first
    } kinds[] = {
        {101, QStringLiteral("KPAlbumViewController"), {QStringLiteral("忽略"), QStringLiteral("查看")}},
        {102, QStringLiteral("KPVIPListViewController"), {QStringLiteral("忽略"), QStringLiteral("立即续费")}},
        {103, QStringLiteral("KPLoginViewController"), {QStringLiteral("重新登录")}},
    };
    for (const Kind& kind : kinds) {
        for (const int state : {KPAPNSManager::kStateActive, KPAPNSManager::kStateInactive, KPAPNSManager::kStateLaunch}) {
            SCOPED_TRACE(QStringLiteral("type %1 state %2").arg(kind.type).arg(state).toStdString());
            show();
            // Type and state together make a different account for each round: type 102 in a state
            // numbered 1 would end in 1021.
            signIn(QStringLiteral("1390000%1").arg(kind.type * 10 + state));
            // Starts above zero so that the clearing can be seen.
            platform::IconBadge::shared().setNumber(5);
            KPAPNSManager::remoteNotification(payload(kind.type), state);
            EXPECT_EQ(platform::IconBadge::shared().number(), 0);
            // The service ended the session: signed out before anything is shown.
            EXPECT_EQ(KPUser::shareInstance().isLogin(), kind.type != 103);
            if (state == KPAPNSManager::kStateActive) {
                platform::AlertView* alert = platform::AlertView::topAlert();
                ASSERT_NE(alert, nullptr);
                EXPECT_EQ(alert->title(), QStringLiteral("栎川影院"));
                EXPECT_EQ(alert->message(), QStringLiteral("新片上线"));
                EXPECT_EQ(alert->buttonTitles(), kind.buttons);
                // The alert alone must not have opened anything yet.
                EXPECT_EQ(stack(), QStringList{home});
                // The last button is the one that acts, also for 103, where it is the only one.
                alert->tapButtonAtIndex(alert->numberOfButtons() - 1);
            }
            platform::TestDriver::settle();
            const QStringList expected = state == KPAPNSManager::kStateLaunch ? QStringList{home, profile, kind.screen}
                                                                               : QStringList{home, kind.screen};
            EXPECT_EQ(stack(), expected);
            // Covers both ways: the tapped alert has closed, and the other two states have shown
            // none.
            EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
        }
    }
}

// The profile page opens the launching notification's screen as it appears, during its own
// slide in: that screen is what shows, in front and taking taps, slid in or not. An album
// page whose film is missing says so, and its 重新加载 asks again.
TEST_F(NotificationTest, AtLaunchTheNotificationsScreenShowsOverTheProfilePage)
{
    for (const bool slides : {false, true}) {
        SCOPED_TRACE(slides ? "with slides" : "at once");
        show();
        // Instant animations hide ordering mistakes between two pushes, so the second round lets
        // the slides really run.
        platform::Testing::setInstantAnimations(!slides);
        KPAPNSManager::remoteNotification(payload(101, QStringLiteral("9999")), KPAPNSManager::kStateLaunch);
        platform::TestDriver::settle();
        // The extra parentheses keep the macro from splitting the list at its commas.
        ASSERT_EQ(stack(), (QStringList{QStringLiteral("KPViewController"), QStringLiteral("KPProfileViewController"),
                                        QStringLiteral("KPAlbumViewController")}));
        auto* album = qobject_cast<KPViewController*>(navigation->topViewController());
        QList<platform::ViewController*> shown;
        // Gathers the screens whose views are attached to the stack's view right now, skipping
        // views that belong to no screen. Exactly one may remain; a profile page still attached
        // could cover the album or take its taps.
        for (platform::View* view : navigation->view()->subviews()) {
            if (view->owningViewController())
                shown.append(view->owningViewController());
        }
        EXPECT_EQ(shown, QList<platform::ViewController*>{album});
        ASSERT_TRUE(waitFor([&] { return album->statusView() != nullptr; }));
        // Counted before the tap, since opening the page has already asked and the second round
        // adds to the first; only a rise proves the reload.
        const qsizetype asked = standIn().requestCount(QStringLiteral("/v3/album/9999/"));
        EXPECT_TRUE(platform::TestDriver::tap(album->statusView()->reloadButton()));
        EXPECT_TRUE(waitFor([&] { return standIn().requestCount(QStringLiteral("/v3/album/9999/")) > asked; }));
        // The switch applies to the whole process, so the sliding round must not leave it off.
        platform::Testing::setInstantAnimations(true);
    }
}

TEST_F(NotificationTest, PayloadsOfAnyShapeOpenOnlyWhatTheyName)
{
    // Each broken payload is a valid one with a single part removed or replaced, so a rejection
    // can only come from that part.
    QVariantMap noAps = payload(101);
    noAps.remove(QStringLiteral("aps"));
    QVariantMap apsText = payload(101);
    apsText.insert(QStringLiteral("aps"), QStringLiteral("alert"));
    QVariantMap noData = payload(101);
    noData.remove(QStringLiteral("data"));
    QVariantMap numberAlert = payload(101);
    // insert replaces the value already stored under aps, leaving a number where a text belongs.
    numberAlert.insert(QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), 7}});
    // A payload without a usable alert text is dropped even though its data is whole and no alert
    // would show in this state. Type and id may be text or number: the text 101 works as a type,
    // and the number 1002 becomes the id 1002. An id that holds path characters opens nothing,
    // since the id ends up in the address of the album request.
    const struct {
        const char* name;
        QVariantMap payload;
        QString albumId;  // the album opened, or none
    } cases[] = {
        {"no aps", noAps, {}},
        {"aps not an object", apsText, {}},
        {"empty alert", payload(101, QStringLiteral("1001"), QString()), {}},
        {"alert not a text", numberAlert, {}},
        {"no data", noData, {}},
        {"unknown type", payload(999), {}},
        {"type as text", payload(QStringLiteral("101")), QStringLiteral("1001")},
        {"numeric id", payload(101, 1002), QStringLiteral("1002")},
        {"id that is a path", payload(101, QStringLiteral("../1001?x=1")), {}},
        {"id missing", payload(101, QVariant()), {}},
        {"list as type", payload(QVariantList{101}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        KPRouter::clearTrace();
        platform::IconBadge::shared().setNumber(3);
        KPAPNSManager::remoteNotification(c.payload, KPAPNSManager::kStateInactive);
        platform::TestDriver::settle();
        // The badge is cleared even when the payload turns out to be unusable.
        EXPECT_EQ(platform::IconBadge::shared().number(), 0);
        EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
        if (c.albumId.isEmpty()) {
            // Nothing pushed and nothing routed: a payload that is refused leaves no empty screen
            // behind.
            EXPECT_EQ(stack().size(), 1);
            EXPECT_TRUE(routes().isEmpty());
        } else {
            EXPECT_EQ(stack().last(), QStringLiteral("KPAlbumViewController"));
            // Exactly one route, so the album was not opened twice; the assertion also protects
            // the first() that follows.
            ASSERT_EQ(routes(), QStringList{QStringLiteral("album")});
            EXPECT_EQ(KPRouter::trace().first().args.value(QStringLiteral("album_id")).toString(), c.albumId);
        }
    }
}

// The preference silences alerts only while the application is active, and never holds back the
// sign-out that type 103 demands.
TEST_F(NotificationTest, WithPushOffAnActiveNotificationOnlySignsOutAForcedLogOut)
{
    KPAppSetting::setOpenPush(false);
    platform::IconBadge::shared().setNumber(3);
    KPAPNSManager::remoteNotification(payload(101), KPAPNSManager::kStateActive);
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
    // Unlike a payload that is handled, one that is silenced leaves the badge as it was.
    EXPECT_EQ(platform::IconBadge::shared().number(), 3);

    signIn();
    // The token must be known before the log-out, because the registration that follows is
    // expected to carry it.
    KPUser::shareInstance().setDeviceToken(QStringLiteral("0a1b2c3d"));
    KPAPNSManager::remoteNotification(payload(103), KPAPNSManager::kStateActive);
    EXPECT_FALSE(KPUser::shareInstance().isLogin());
    // Signed out, but without the alert that type 103 shows when push is on.
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
    // The device is registered again, without a passport and with push off.
    ASSERT_TRUE(waitFor([] { return requests(QStringLiteral("/v1/devices/")) == 1; }));
    const QJsonObject device = standIn().lastRequest(QStringLiteral("/v1/devices/")).value(QStringLiteral("json")).toObject();
    EXPECT_EQ(device.value(QStringLiteral("deviceToken")).toString(), QStringLiteral("0a1b2c3d"));
    // An empty passport separates the device from the account that has just been signed out.
    EXPECT_TRUE(device.value(QStringLiteral("passport")).toString().isEmpty());

    // From the background the preference does not matter.
    KPAPNSManager::remoteNotification(payload(101), KPAPNSManager::kStateInactive);
    platform::TestDriver::settle();
    // Push is still off at this point, and the album opens all the same.
    EXPECT_EQ(stack().last(), QStringLiteral("KPAlbumViewController"));
}

// The screen has to go onto the stack the user is looking at; pushed onto the root it would be
// hidden behind the presented one.
TEST_F(NotificationTest, AStackPresentedOverTheRootTakesTheScreen)
{
    auto* presented = new KPNavigationController(new KPViewController());
    navigation->presentViewController(presented, false);
    platform::TestDriver::settle();
    KPAPNSManager::remoteNotification(payload(102), KPAPNSManager::kStateInactive);
    platform::TestDriver::settle();
    // The root stack must be left exactly as it was.
    EXPECT_EQ(stack(), QStringList{QStringLiteral("KPViewController")});
    EXPECT_EQ(stack(presented), (QStringList{QStringLiteral("KPViewController"), QStringLiteral("KPVIPListViewController")}));
}

// A player covers the stack, so it has to be gone before the new screen can be seen.
TEST_F(NotificationTest, APlayerOnShowClosesForTheNotificationsScreen)
{
    KPVideoPlayerViewController::presentPlayerViewController_aid(
        qobject_cast<KPViewController*>(navigation->topViewController()), QStringLiteral("1003"));
    // The player appears some time after the call, and the notification must find it on show for
    // this test to mean anything.
    ASSERT_TRUE(waitFor([] { return KPVideoPlayerViewController::visiblePlayer() != nullptr; }));
    KPAPNSManager::remoteNotification(payload(101, QStringLiteral("1002")), KPAPNSManager::kStateInactive);
    ASSERT_TRUE(waitFor([] { return KPVideoPlayerViewController::visiblePlayer() == nullptr; }));
    platform::TestDriver::settle();
    // Checked on the stack as well, because the player no longer being visible does not prove that
    // the presentation has ended.
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    EXPECT_EQ(stack(), (QStringList{QStringLiteral("KPViewController"), QStringLiteral("KPAlbumViewController")}));
    // The newest entry is read, so whatever was traced while the player opened does not matter.
    EXPECT_EQ(KPRouter::trace().last().args.value(QStringLiteral("album_id")).toString(), QStringLiteral("1002"));
}

TEST_F(NotificationTest, APayloadPushedToTheDeviceReachesTheScreen)
{
    const QByteArray token = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // Set before launch() so that the registration reports this token, the one the sends below are
    // addressed to.
    platform::PushRegistrar::shared().setDeviceToken(token);
    AppDelegate* app = launch();
    // The fixture's own stack was the root until now; from here on the screens must open in the
    // application's stack.
    KPAPNSManager::setRootNavigationController(app->navigationController());
    platform::PushChannel channel;
    // Connected after launch() has returned, so the signal must come later, from the event loop
    // that waitFor keeps running. With the channel as context, the connection ends when the
    // channel is destroyed.
    QObject::connect(&platform::PushRegistrar::shared(), &platform::PushRegistrar::didRegisterForRemoteNotifications,
                     &channel, [&](const QByteArray& t) { channel.start(KPConfig::pushRoot(), t); });
    // All three must hold before anything is sent: a channel to receive it, push allowed so that
    // an active notification shows its alert, and the device known to the service.
    ASSERT_TRUE(waitFor([&] {
        return channel.isRunning() && KPAppSetting::isOpenPush() && requests(QStringLiteral("/v1/devices/")) == 1;
    }));
    // The service gets the token as lower-case hex, which is what toHex gives.
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/v1/devices/")).value(QStringLiteral("json")).toObject()
                  .value(QStringLiteral("deviceToken")).toString(),
              QString::fromLatin1(token.toHex()));

    // No id is needed for type 102, which opens a list and not a single film.
    const QJsonObject sent{{QStringLiteral("aps"), QJsonObject{{QStringLiteral("alert"), QStringLiteral("会员即将到期")}}},
                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("type"), 102}}}};
    control(QStringLiteral("push/send"), {{QStringLiteral("token"), QString::fromLatin1(token.toHex())},
                                          {QStringLiteral("payload"), sent}});
    ASSERT_TRUE(waitFor([] { return platform::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(platform::AlertView::topAlert()->message(), QStringLiteral("会员即将到期"));
    EXPECT_EQ(platform::AlertView::topAlert()->buttonTitles().last(), QStringLiteral("立即续费"));
    // Cancels, so that the stack is still untouched when the album arrives.
    platform::AlertView::topAlert()->tapButtonAtIndex(0);

    // The service's own album release, while the application is in the background.
    platform::ApplicationLifecycle::enterBackground();
    // Only a type is sent, so the service makes up the payload itself; the album it names is 1007,
    // as checked below.
    control(QStringLiteral("push/send"), {{QStringLiteral("token"), QString::fromLatin1(token.toHex())},
                                          {QStringLiteral("type"), 101}});
    // In the background no alert stands in between, so the album page itself is the thing to wait
    // for.
    ASSERT_TRUE(waitFor([app] {
        return app->navigationController()->topViewController()->className() == QLatin1String("KPAlbumViewController");
    }));
    EXPECT_TRUE(routes().contains(QStringLiteral("album")));
    EXPECT_EQ(KPRouter::trace().last().args.value(QStringLiteral("album_id")).toString(), QStringLiteral("1007"));
    // The lifecycle state is shared by the process and would otherwise carry over into later
    // tests.
    platform::ApplicationLifecycle::becomeActive();
    channel.stop();
}

// Sends the same table of URLs along both ways, first straight into openURL and then through the
// socket, and expects the same answers.
TEST_F(NotificationTest, AHandedBackUrlReachesOnlyTheLibraryOfItsScheme)
{
    AppDelegate* app = launch();
    const QString weChat = KPConfig::weChatAppId();
    // A URL is taken by its scheme alone: the WeChat id as it stands, or the Weibo key after wb.
    // Others are refused, including an ordinary web address and a scheme with nothing behind it.
    const struct {
        QString url;
        bool taken;
    } cases[] = {
        {weChat + QStringLiteral("://oauth?code=abc&state=s1"), true},
        {QStringLiteral("wb") + KPConfig::weiboAppKey() + QStringLiteral("://response?id=1"), true},
        {QStringLiteral("otherapp://oauth?code=abc"), false},
        {QStringLiteral("https://www.example.com/"), false},
        {QStringLiteral("x:"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(app->openURL(QUrl(c.url)), c.taken);
    }

    // A second start hands its URL over the local socket and hears the answer.
    platform::UrlHandBack handBack;
    // Keeps the socket name unique to this run; the folder is removed when the test ends.
    QTemporaryDir folder;
    const QString name = folder.path() + QStringLiteral("/hand-back");
    // The handler's result is what the sending side gets back as its answer.
    ASSERT_TRUE(handBack.listen(name, [app](const QUrl& url) { return app->openURL(url); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Empty until the call has returned, which keeps no answer apart from a refusal.
        std::optional<bool> answer;
        // sendToRunning waits for the reply, while the listener needs this thread's event loop to
        // give it. Called from here it would wait for itself, so it runs in a thread of its own
        // while waitFor keeps the loop turning.
        QThread* sender = QThread::create([&] { answer = platform::UrlHandBack::sendToRunning(name, QUrl(c.url)); });
        sender->start();
        ASSERT_TRUE(waitFor([&] { return sender->isFinished(); }));
        // A QThread must not be deleted while it runs. Once it has finished, answer can be read
        // here without a lock.
        delete sender;
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.taken);
    }
    // This URL would be accepted if anyone listened, so false can only mean that nobody does; the
    // limit of 300 keeps the wait short.
    EXPECT_FALSE(platform::UrlHandBack::sendToRunning(name + QStringLiteral("-none"), QUrl(cases[0].url), 300));

    // The desktop sends the client the schemes of the libraries it configures.
    QFile entry(platform::Bundle::resourcesFolder() + QStringLiteral("/varn-video.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString desktop = QString::fromUtf8(entry.readAll());
    // The schemes are built from the same settings the client uses, so changing an id without the
    // desktop entry fails here. The closing semicolon keeps a longer scheme from matching by its
    // beginning.
    for (const QString& scheme : {weChat, QStringLiteral("tencent") + KPConfig::qqAppId(),
                                  QStringLiteral("wb") + KPConfig::weiboAppKey()})
        EXPECT_TRUE(desktop.contains(QStringLiteral("x-scheme-handler/") + scheme + QLatin1Char(';'))) << scheme.toStdString();

    // The command line also carries options and paths, which must not be handed on as URLs. Having
    // a scheme is not enough either: a file URL is refused.
    const struct {
        const char* argument;
        bool url;
    } arguments[] = {{"wx5c1e8a9d3b7f2064://oauth?code=1", true}, {"--road", false}, {"out", false},
                     {"file:///etc/passwd", false},             {"/tmp/x", false},  {"tencent1101824537://qzapp", true}};
    for (const auto& a : arguments)
        EXPECT_EQ(platform::UrlHandBack::isHandBackArgument(QString::fromLatin1(a.argument)), a.url) << a.argument;
}

}  // namespace
