// The real client as a process. In a real X window (Xvfb) it starts against the stand-in, shows the
// launch picture and then the home page, saves a screenshot of its window and quits; its
// start loads nothing of the desktop's programs; the signals of an ordinary stop end it in order; a start whose session
// renewal never got its answer leaves the user signed in. The player turns a real window scaled to its desktop and
// turns it back, and a desktop without a camera or a dialler says so where a person clicks (one with a dialler
// gets the number), each in a child of this program on an X display of its own.

#include "BuildPaths.h"

#include "account/qr/KPQRCodeReaderBaseVC.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPStagephotoCollectionViewCell.h"
#include "personal/KPImagePickerDelegate.h"
#include "personal/KPProfileInfoViewController.h"
#include "personal/KPProfileViewController.h"
#include "personal/KPSettingViewController.h"
#include "player/KPPlayerBottomView.h"
#include "player/KPPlayerLayerView.h"
#include "player/KPPlayerTitleView.h"
#include "player/KPVideoPlayerViewController.h"
#include "service/KPAFDataSource.h"
#include "service/KPProxyProtocol.h"
#include "store/KPStoreListViewController.h"
#include "store/KPVIPListViewController.h"
#include "tests/album/photos/StillsFixture.h"
#include "tests/app/RealWindowRun.h"
#include "tests/personal/PersonalFixture.h"
#include "tests/player/PlayerFixture.h"
#include "tests/support/FakeCamera.h"
#include "tests/support/KeyringSession.h"
#include "tests/support/StandInTest.h"
#include "ui/KPRouter.h"
#include "ui/KPUnderlinedButton.h"
#include "ui/KPWebViewController.h"

#include "platform/application/DesktopWindow.h"
#include "platform/application/UrlHandBack.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/MediaBackend.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/web/WebView.h"
#include "platform/ui/web/WebViewEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using testsupport::kRealWindowScale;
using testsupport::runInRealWindow;

QString findXvfbRun()
{
    return QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
}

using XWindowTest = testsupport::StandInTest;

TEST_F(XWindowTest, TheClientShowsTheHomePageInAnXWindow)
{
    const QString xvfb = findXvfbRun();
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/bootstrap installs it)";
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    ASSERT_TRUE(QFileInfo::exists(client)) << "build the cinema-client target first";

    QTemporaryDir home;
    const QString shot = home.filePath(QStringLiteral("window.png"));
    // A web host killed with its client left its private home: the next start removes it,
    // and keeps the home of a host that runs.
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QProcess gone;
    gone.start(QStandardPaths::findExecutable(QStringLiteral("true")), {});
    ASSERT_TRUE(gone.waitForStarted(10000));
    const QString left = QStringLiteral("cinema-webhost-%1-abcdef").arg(gone.processId());
    ASSERT_TRUE(gone.waitForFinished(10000));
    const QString running = QStringLiteral("cinema-webhost-%1-abcdef").arg(QCoreApplication::applicationPid());
    for (const QString& name : {left, running}) {
        ASSERT_TRUE(runtime.mkpath(name + QStringLiteral("/.pki/nssdb")));
        QFile::setPermissions(runtime.filePath(name),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const auto removeRunning = qScopeGuard([&] { QDir(runtime.filePath(running)).removeRecursively(); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("KP_HOME"), home.path());
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"), client,
                         QStringLiteral("--screenshot"), shot});
    ASSERT_TRUE(process.waitForStarted(10000));
    const bool ended = process.waitForFinished(90000);
    const QByteArray output = process.readAll();
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();

    // The window is the phone's screen scaled to fit the 1024-pixel-high display.
    const QImage window(shot);
    ASSERT_FALSE(window.isNull()) << output.toStdString();
    EXPECT_NEAR(double(window.width()) / window.height(), 320.0 / 568.0, 0.01);
    EXPECT_GE(window.height(), 568);
    // The home page asked the stand-in for its sections, and drew them (not one colour).
    EXPECT_GE(standIn().requestCount(QStringLiteral("/v3/channel/")), 1);
    QSet<QRgb> colours;
    for (int y = 0; y < window.height(); y += 7)
        for (int x = 0; x < window.width(); x += 7)
            colours.insert(window.pixel(x, y));
    EXPECT_GT(colours.size(), 200);
    EXPECT_FALSE(runtime.exists(left));
    EXPECT_TRUE(runtime.exists(running));
}

// The start, to the home page drawn, loads neither the desktop's library for the programs
// of kinds of address (GIO) nor the module that asks it: a tap on a hotline loads them. The
// loader names every library it loads, linked or opened later.
TEST_F(XWindowTest, TheStartLoadsNoLibraryOfTheDesktopsPrograms)
{
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    ASSERT_TRUE(QFileInfo::exists(client)) << "build the cinema-client target first";
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KP_HOME"), home.path());
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(client, {QStringLiteral("--screenshot"), home.filePath(QStringLiteral("home.png"))});
    const bool ended = process.waitForFinished(90000);
    const QByteArray output = process.readAll();
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("home.png")))) << output.toStdString();
    ASSERT_TRUE(output.contains("libQt6Gui.so")) << "the loader named no library";
    for (const char* library : {"libgio-2.0.so", "libcinema-desktop.so"})
        EXPECT_FALSE(output.contains(library)) << library;
}

// SIGTERM (a desktop's log-out or shut-down), SIGINT and SIGHUP end the client as closing
// its window does: it says so and exits of itself, not killed by the signal.
TEST_F(XWindowTest, AnOrdinaryStopEndsTheClientAsClosingItsWindowDoes)
{
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    ASSERT_TRUE(QFileInfo::exists(client)) << "build the cinema-client target first";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const QByteArray name = QByteArray("SIG") + sigabbrev_np(signal);
        SCOPED_TRACE(name.constData());
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KP_HOME"), home.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        const int asked = standIn().requestCount(QStringLiteral("/v3/channel/"));
        process.start(client, {});
        ASSERT_TRUE(process.waitForStarted(10000));
        // Its home page asks for its rows once its event loop runs.
        const bool running = testsupport::waitUntil(
            [&] { return standIn().requestCount(QStringLiteral("/v3/channel/")) > asked; }, 60000);
        // A desktop may send more than one: the quit still runs to its end.
        ::kill(pid_t(process.processId()), signal);
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(30000);
        const QByteArray output = process.readAll();
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
        }
        ASSERT_TRUE(running) << output.toStdString();
        ASSERT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        // Which of the two it names depends on the thread each reached first.
        EXPECT_EQ(output.count(": the client ends as when its window is closed"), 1) << output.toStdString();
    }
}

// The session's renewal at a start never answered: the start ended right after the service
// renewed (its answer still on the way), or the answer was lost. The user stays signed in:
// the next start renews with the token kept, which the service honours for a few minutes
// until the new one is first used, and is given the same new token again; from its first
// use on the old one no longer works.
TEST_F(XWindowTest, ARenewalWhoseAnswerNeverCameLeavesTheUserSignedIn)
{
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    ASSERT_TRUE(QFileInfo::exists(client)) << "build the cinema-client target first";
    const QString renewal = QStringLiteral("/api/user/login/token");
    auto control = [](const QByteArray& method, const QString& path, const QJsonObject& json = {}) {
        const QString query = json.isEmpty() ? QString()
                                             : QStringLiteral("?json=")
                                                   + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(
                                                       QJsonDocument(json).toJson(QJsonDocument::Compact))));
        return QJsonDocument::fromJson(standIn().control(method, QStringLiteral("/_control/") + path + query)).object();
    };
    auto sessionTool = [](const QProcessEnvironment& environment, const QStringList& commands) {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(CINEMA_SESSION_TOOL), commands);
        tool.waitForFinished(30000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    };
    auto end = [](QProcess& process, int signal) {
        ::kill(pid_t(process.processId()), signal);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            return false;
        }
        return true;
    };
    const struct {
        const char* name;
        bool killed;  // else the answer is lost and the start ends in order
    } cases[] = {{"ended right after the answer", true}, {"the answer lost", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home, runtime;
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        const QString passport = QStringLiteral("1390000030%1").arg(++n);
        const QString kept =
            control("POST", QStringLiteral("account/accounts"),
                    {{QStringLiteral("passport"), passport}, {QStringLiteral("pwd"), QStringLiteral("secret1")}})
                .value(QStringLiteral("auth_token"))
                .toString();
        QProcessEnvironment environment = testsupport::KeyringSession::withoutSession(home.path(), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ASSERT_EQ(sessionTool(environment, {QStringLiteral("sign-in"), passport, kept}), QStringLiteral("ok"));
        if (c.killed) {
            control(
                "POST", QStringLiteral("hold"),
                {{QStringLiteral("path"), renewal}, {QStringLiteral("after"), 30000}, {QStringLiteral("times"), 1}});
        } else {
            ASSERT_TRUE(
                standIn().replaceReply(renewal, {{QStringLiteral("drop"), true}, {QStringLiteral("acted"), true}}));
        }

        QProcess first;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(client, {});
        ASSERT_TRUE(first.waitForStarted(10000));
        // The service renewed: the new token and the one it replaced both work.
        const bool renewed = testsupport::waitUntil([&] { return standIn().sessions(passport).size() == 2; }, 60000);
        ASSERT_TRUE(end(first, c.killed ? SIGKILL : SIGTERM)) << first.readAll().toStdString();
        ASSERT_TRUE(renewed) << first.readAll().toStdString();
        const QStringList given = standIn().sessions(passport);
        EXPECT_EQ(sessionTool(environment, {QStringLiteral("start")}),
                  QStringLiteral("signed-in %1 %2").arg(passport, kept));

        // The next start renews with the token it kept, is given the answer it lost, and
        // keeps it.
        QString now;
        for (const QString& token : given) {
            if (token != kept)
                now = token;
        }
        ASSERT_FALSE(now.isEmpty());
        const int renewals = standIn().requestCount(renewal);
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(client, {});
        ASSERT_TRUE(second.waitForStarted(10000));
        const QString signedIn = QStringLiteral("signed-in %1 %2").arg(passport, now);
        const bool stored = testsupport::waitUntil(
            [&] { return sessionTool(environment, {QStringLiteral("start")}) == signedIn; }, 60000);
        EXPECT_TRUE(end(second, SIGTERM));
        const QByteArray log = second.readAll();
        ASSERT_TRUE(stored) << log.toStdString();
        for (const QString& token : standIn().sessions(passport))
            EXPECT_TRUE(given.contains(token)) << "a second new token was given";
        ASSERT_EQ(standIn().requestCount(renewal), renewals + 1) << log.toStdString();
        EXPECT_EQ(standIn()
                      .lastRequest(renewal)
                      .value(QStringLiteral("params"))
                      .toObject()
                      .value(QStringLiteral("auth_token")),
                  kept);
        EXPECT_EQ(sessionTool(environment, {QStringLiteral("start")}), signedIn);

        // Once the new token is used, the old one ends.
        std::optional<bool> answered;
        auto source = KPAFDataSource::manager();
        source->GET(
            KPProxyProtocol::userRecordsWithType(1, passport, now, 1, 20),
            [&](platform::RequestOperation*, const QJsonValue& reply) {
                answered = KPAFDataSource::statusIsNormal(reply);
            },
            [&](platform::RequestOperation*, const platform::Error&) { answered = false; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return answered.has_value(); }, 10000));
        EXPECT_TRUE(*answered);
        EXPECT_EQ(standIn().sessions(passport), QStringList({now}));
    }
}

// The part of a view inside its window, in points, and where it shows on the desktop's view.
QRectF inWindow(platform::View* view)
{
    return view->convertRectToView(view->bounds(), nullptr).intersected(view->window()->bounds());
}
QRectF onScreen(QGraphicsView* screen, platform::View* view)
{
    return screen->viewportTransform().mapRect(inWindow(view));
}

// A fixture run by RealWindowRunTest in a child on an X display of its own, whose window is
// shown there at the scale that test names; the desktop's window is deleted before the
// fixture tears down.
template <class Fixture>
class OnDisplay : public Fixture {
protected:
    void TearDown() override
    {
        delete m_desktop;
        Fixture::TearDown();
    }
    // window shown on the display; false when there is none to show on.
    bool showOnDisplay(platform::Window* window, const QString& title, double scale)
    {
        m_desktop = new platform::DesktopWindow(window, title);
        m_view = window->graphicsView();
        return m_view && m_desktop->scale() == scale && QTest::qWaitForWindowExposed(m_view);
    }
    // A click where the view shows on the display.
    void clickWhereShown(platform::View* view)
    {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, onScreen(m_view, view).center().toPoint());
    }

    QPointer<platform::DesktopWindow> m_desktop;
    QGraphicsView* m_view = nullptr;
};

// Run by RealWindowRunTest in a child on an X display of its own, where the desktop scales the
// window by the factor that test names.
using RealWindowTest = testsupport::PlayerFixture;

TEST_F(RealWindowTest, ThePlayerTurnsTheWindowAtItsScaleAndBack)
{
    const double scale = qEnvironmentVariable(kRealWindowScale).toDouble();
    if (!platform::Window::hasDisplay() || scale <= 0)
        GTEST_SKIP() << "runs in a child on a display of its own (RealWindowRunTest)";
    showPresenter();
    platform::Window* phone = window();
    auto* desktop = new platform::DesktopWindow(phone, QStringLiteral("turning"));
    ASSERT_DOUBLE_EQ(desktop->scale(), scale);
    QGraphicsView* screen = phone->graphicsView();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
    const QSize portrait(qRound(320 * scale), qRound(568 * scale));
    ASSERT_EQ(screen->size(), portrait);
    const QPoint place = screen->pos();

    // A trailer plays at once, in the window turned to landscape at the same scale and place.
    const KPVideoPlayModel trailer(
        QJsonObject{{"album_id", "1003"},
                    {"vid", "100300"},
                    {"name", "春风十里"},
                    {"is_trailer", 1},
                    {"version_map_name", QJsonArray{QJsonObject{{"normal", "标清"}}}},
                    {"play_urls", QJsonObject{{"normal", media(QStringLiteral("clip.mp4"))}}}});
    KPVideoPlayerViewController::presentPlayerViewController(presenter(), trailer);
    KPVideoPlayerViewController* player = KPVideoPlayerViewController::visiblePlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(pump([&] { return player->playerView()->isPlaying(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->size(), QSize(qRound(568 * scale), qRound(320 * scale)));
    EXPECT_EQ(screen->pos(), place);
    EXPECT_DOUBLE_EQ(screen->transform().m11(), scale);
    // Every control of the player shows where the scene puts it, scaled, inside the window.
    const QRectF whole(QPointF(0, 0), QSizeF(screen->viewport()->size()));
    for (platform::View* control : std::initializer_list<platform::View*>{
             player->titleView()->backButton(), player->bottomView()->definitionButton(),
             player->bottomView()->totalTimeLabel(), player->bottomView()->playButton()}) {
        const QRectF shown = onScreen(screen, control);
        const QRectF expected = inWindow(control);
        ASSERT_FALSE(expected.isEmpty()) << control->metaObject()->className();
        EXPECT_TRUE(whole.contains(shown)) << control->metaObject()->className();
        EXPECT_NEAR(shown.left(), expected.left() * scale, 0.5) << control->metaObject()->className();
        EXPECT_NEAR(shown.top(), expected.top() * scale, 0.5) << control->metaObject()->className();
        EXPECT_NEAR(shown.width(), expected.width() * scale, 0.5) << control->metaObject()->className();
    }

    // The back button, clicked where it shows, ends playback; the window turns back to exactly
    // its size before, at its scale and place, and the page below fills it.
    QTest::mouseClick(screen->viewport(), Qt::LeftButton, {},
                      onScreen(screen, player->titleView()->backButton()).center().toPoint());
    ASSERT_TRUE(pump([] { return KPVideoPlayerViewController::visiblePlayer() == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->size(), portrait);
    EXPECT_EQ(screen->pos(), place);
    EXPECT_DOUBLE_EQ(screen->transform().m11(), scale);
    EXPECT_EQ(onScreen(screen, presenter()->view()), QRectF(QPointF(0, 0), QSizeF(portrait)));
}

// Run by RealWindowRunTest in a child on an X display of its own, scaled as that test says.
class RealWindowDevicesTest : public OnDisplay<personaltest::PersonalFixture> {
protected:
    // The fixture's window, shown on the display; false when there is none to show on.
    bool showOnDisplay(double scale)
    {
        return OnDisplay::showOnDisplay(screen()->view()->window(), QStringLiteral("devices"), scale);
    }
    // A click where the view shows on the display, then the clock's due calls.
    void click(platform::View* view)
    {
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(inWindow(view).isEmpty()) << view->metaObject()->className();
        clickWhereShown(view);
        platform::TestDriver::settle();
    }
    // The button of an alert or a sheet with that title.
    static platform::Button* button(platform::View* overlay, const QString& title)
    {
        for (platform::Button* candidate : platform::TestDriver::findViews<platform::Button>(overlay)) {
            if (candidate->currentTitle() == title)
                return candidate;
        }
        return nullptr;
    }
    static bool waitFor(const std::function<bool()>& shown)
    {
        return testsupport::waitUntil(
            [&] {
                platform::Clock::advance(0);
                platform::TestDriver::settle();
                return shown();
            },
            10000);
    }
};

// 扫一扫, the avatar's 拍照 and the hotline, clicked in a real window of a desktop that has
// neither a camera nor a program for tel addresses: each says so, and the scanner's alert
// closes it.
TEST_F(RealWindowDevicesTest, WithoutACameraOrADiallerTheScreensSaySo)
{
    const double scale = qEnvironmentVariable(kRealWindowScale).toDouble();
    if (!platform::Window::hasDisplay() || scale <= 0)
        GTEST_SKIP() << "runs in a child on a display of its own (RealWindowRunTest)";
    // The media module answers for the desktop; one with a camera is told it has none.
    std::optional<testsupport::FakeCameraDesktop> noCamera;
    if (platform::media::hasCamera())
        noCamera.emplace(testsupport::FakeCameraDesktop::Kind::None);
    platform::camera::FrameSource::shared().stopFeeding();
    std::optional<testsupport::DesktopPrograms> noDialler(std::in_place, false);
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    ASSERT_TRUE(showOnDisplay(scale));
    KPRouter::openProfile(screen());
    auto* profile = top<KPProfileViewController>();
    ASSERT_NE(profile, nullptr);

    // 扫一扫: the alert, no box; its button closes the scanner.
    click(profile->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 2)));
    auto* scanner = top<KPQRCodeReaderBaseVC>();
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(waitFor([] { return platform::AlertView::topAlert() != nullptr; }));
    platform::AlertView* alert = platform::AlertView::topAlert();
    EXPECT_EQ(alert->message(), QString::fromUtf8(KPQRCodeReaderBaseVC::kNoCameraMessage));
    EXPECT_EQ(scanner->scanBox(), nullptr);
    click(button(alert, QStringLiteral("确定")));
    ASSERT_TRUE(waitFor([&] { return top<KPProfileViewController>() == profile; }));
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);

    // The avatar's 拍照: refused with the reason, no picker.
    click(profile->photoImageView());
    auto* info = top<KPProfileInfoViewController>();
    ASSERT_NE(info, nullptr);
    click(info->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0)));
    ASSERT_NE(platform::ActionSheet::topSheet(), nullptr);
    click(button(platform::ActionSheet::topSheet(), QStringLiteral("拍照")));
    EXPECT_EQ(info->presentedViewController(), nullptr);
    EXPECT_EQ(tipOf(info), QStringLiteral("此设备没有可用的相机"));
    platform::Clock::advance(3000);
    info->navigationController()->popViewController(false);

    // The hotline: nothing can dial it, so the alert gives the number.
    click(profile->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 1)));
    auto* vip = top<KPVIPListViewController>();
    ASSERT_NE(vip, nullptr);
    ASSERT_TRUE(waitFor([&] { return vip->contactBtn() != nullptr; }));
    platform::TestDriver::layoutAll();
    click(vip->contactBtn());
    ASSERT_NE(platform::AlertView::topAlert(), nullptr);
    EXPECT_EQ(platform::AlertView::topAlert()->title(), QStringLiteral("提示信息"));
    EXPECT_EQ(platform::AlertView::topAlert()->message(),
              QStringLiteral("此设备不支持拨打电话或号码无效\n400-600-8080"));
    EXPECT_TRUE(testsupport::handedToDesktop().isEmpty());
    click(button(platform::AlertView::topAlert(), QStringLiteral("确定")));
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);

    // A dialler installed: the number reaches it, started by the desktop's library, with
    // no opener (xdg-open, a browser) on PATH.
    noDialler.reset();
    const testsupport::DesktopPrograms dialler(true);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(QDir::temp().filePath(QStringLiteral("no-programs-here"))));
    click(vip->contactBtn());
    qputenv("PATH", path);
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
    EXPECT_EQ(testsupport::handedToDesktop(), QList<QUrl>{QUrl(QStringLiteral("tel:400-600-8080"))});
}

// Run by RealWindowRunTest in a child on an X display of its own, scaled as that test says:
// the stills viewer of an album page, clicked through the X server (xdotool) as a person's
// mouse is, at moments of the bars' fade set on the clock.
class RealWindowStillsTest : public OnDisplay<stillstest::StillsFixture> {
protected:
    // The fixture's window, shown on the display; false when there is none to show on.
    bool showOnDisplay(double scale)
    {
        if (!OnDisplay::showOnDisplay(m_window, QStringLiteral("stills"), scale))
            return false;
        m_view->viewport()->installEventFilter(&m_buttons);
        return true;
    }
    // Where a view is drawn now, in the window.
    static QPointF seen(platform::View* view) { return view->mapToScene(view->boundingRect().center()); }
    // The mouse through the X server at a point of the window, each step waited for until
    // the window has taken it.
    void mouse(const QPointF& windowPoint, const QStringList& steps)
    {
        const QPoint onScreen = m_view->viewport()->mapToGlobal(m_view->mapFromScene(windowPoint));
        // The server takes the move before the buttons (no --sync: a move to where the
        // pointer already is would wait for a motion that never comes).
        QStringList arguments{QStringLiteral("mousemove"), QString::number(onScreen.x()),
                              QString::number(onScreen.y())};
        arguments << steps;
        const int presses = m_buttons.presses + int(steps.count(QStringLiteral("mousedown")))
                            + int(steps.count(QStringLiteral("click")));
        const int releases = m_buttons.releases + int(steps.count(QStringLiteral("mouseup")))
                             + int(steps.count(QStringLiteral("click")));
        QProcess tool;
        tool.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")), arguments);
        ASSERT_TRUE(tool.waitForFinished(30000) && tool.exitCode() == 0) << tool.readAllStandardError().toStdString();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return m_buttons.presses >= presses && m_buttons.releases >= releases; }, 30000))
            << "the window never saw the mouse at " << windowPoint.x() << "," << windowPoint.y();
    }
    void click(const QPointF& windowPoint) { mouse(windowPoint, {QStringLiteral("click"), QStringLiteral("1")}); }
    static bool waitFor(const std::function<bool()>& done)
    {
        return testsupport::waitUntil(
            [&] {
                platform::Clock::advance(0);
                return done();
            },
            30000);
    }
    // The album page is on top and shown again, nothing over it.
    ::testing::AssertionResult albumShown(KPAlbumViewController* album)
    {
        platform::Clock::advance(1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_navigation->presentedViewController())
            return ::testing::AssertionFailure() << "the viewer is still shown";
        if (page() != album || !album->isVisible() || album->view()->window() != m_window)
            return ::testing::AssertionFailure() << "the album page is not shown";
        return ::testing::AssertionSuccess();
    }
    // Opens the viewer at the first still with a click on it; the clock then stands at the
    // moment it began to open.
    YqPhotoBrowser* openWithAClick(KPAlbumViewController* album)
    {
        // The first still, the leftmost of its row.
        KPStagephotoCollectionViewCell* first = nullptr;
        for (KPStagephotoCollectionViewCell* still :
             platform::TestDriver::findViews<KPStagephotoCollectionViewCell>(album->view())) {
            if (!first || seen(still).x() < seen(first).x())
                first = still;
        }
        if (!first)
            return nullptr;
        // The stills row brought up from below the page's first screen.
        KPAlbumScrollView* scroll = album->scrollView();
        const QRectF row = first->convertRectToView(first->bounds(), scroll);
        scroll->setContentOffset(QPointF(0, std::max(0.0, row.top() - 200)));
        platform::TestDriver::layoutAll();
        click(seen(first));
        platform::TestDriver::layoutAll();
        return shownBrowser();
    }

    struct Buttons final : QObject {
        int presses = 0;
        int releases = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
                ++presses;
            else if (event->type() == QEvent::MouseButtonRelease)
                ++releases;
            return QObject::eventFilter(watched, event);
        }
    } m_buttons;
};

// ‹ and 详情>, clicked through the X server while the viewer opens, before the bars fade, as
// they fade, once they are gone (a click brings them back, the next leaves) and right after a
// still was saved, each time take the viewer away: the album page shows again.
TEST_F(RealWindowStillsTest, TheViewerIsLeftWhateverTheMomentOfTheClick)
{
    const double scale = qEnvironmentVariable(kRealWindowScale).toDouble();
    if (!platform::Window::hasDisplay() || scale <= 0)
        GTEST_SKIP() << "runs in a child on a display of its own (RealWindowRunTest)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is not installed (scripts/bootstrap installs it)";
    KPAlbumViewController* album = openStills(QStringLiteral("1031"));
    ASSERT_NE(album, nullptr);
    ASSERT_TRUE(showOnDisplay(scale));
    platform::Testing::setInstantAnimations(false);

    enum class Control { Back, Details };
    const struct {
        const char* name;
        qint64 after;  // ms since the viewer began to open; the bars fade from 5000 ms for 350 ms
        Control control;
        bool hidden;
    } moments[] = {
        {"while it opens", 100, Control::Back, false},     {"before the bars fade", 4900, Control::Back, false},
        {"as they fade", 5100, Control::Back, false},      {"as they fade, 详情>", 5100, Control::Details, false},
        {"once they are gone", 5600, Control::Back, true},
    };
    for (const auto& moment : moments) {
        YqPhotoBrowser* browser = openWithAClick(album);
        ASSERT_NE(browser, nullptr) << moment.name;
        platform::Clock::advance(moment.after);
        const auto control = [&]() -> platform::View* {
            if (moment.control == Control::Details)
                return browser->pageDisplayedAtIndex(0)->captionView()->actionBtn();
            return browser->navigationItem()->leftBarButtonItem()->customView();
        };
        ASSERT_NO_FATAL_FAILURE(click(seen(control())));
        if (moment.hidden) {
            platform::Clock::advance(500);
            ASSERT_EQ(shownBrowser(), browser) << moment.name;
            EXPECT_FALSE(browser->areControlsHidden()) << moment.name;
            ASSERT_NO_FATAL_FAILURE(click(seen(control())));
        }
        EXPECT_TRUE(albumShown(album)) << moment.name;
        if (m_navigation->presentedViewController())
            m_navigation->dismissViewController(false);
    }

    // A long press offers to save the still; saved, the viewer is left at the next click.
    YqPhotoBrowser* browser = openWithAClick(album);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitForPicture(browser, 0, 30000));
    const QPointF middle = seen(browser->pageDisplayedAtIndex(0));
    ASSERT_NO_FATAL_FAILURE(mouse(middle, {QStringLiteral("mousedown"), QStringLiteral("1")}));
    platform::Clock::advance(600);
    ASSERT_NO_FATAL_FAILURE(mouse(middle, {QStringLiteral("mouseup"), QStringLiteral("1")}));
    platform::ActionSheet* sheet = platform::ActionSheet::topSheet();
    ASSERT_NE(sheet, nullptr);
    platform::Button* save = nullptr;
    for (platform::Button* candidate : platform::TestDriver::findViews<platform::Button>(sheet))
        if (candidate->currentTitle() == QString::fromUtf8(YqPhotoBrowser::kSaveTitle))
            save = candidate;
    ASSERT_NE(save, nullptr);
    ASSERT_NO_FATAL_FAILURE(click(seen(save)));
    platform::ProgressHUD* hud = platform::ProgressHUD::HUDForView(browser->view());
    ASSERT_TRUE(waitFor([&] { return hud && hud->labelText() == QString::fromUtf8(YqPhotoBrowser::kSavedText); }));
    ASSERT_NO_FATAL_FAILURE(click(seen(browser->navigationItem()->leftBarButtonItem()->customView())));
    EXPECT_TRUE(albumShown(album));
}

// Run by RealWindowRunTest in a child on an X display of its own, scaled as that test says:
// 设置 → 意见反馈 opened with a new web host and again with the host kept, the push held
// halfway until the page has loaded, and the page's part of the display read through the X
// server at every frame from the tap until the page shows.
class RealWindowWebPageTest : public OnDisplay<personaltest::PersonalFixture> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PersonalFixture::SetUp());
        // The feedback page is asked for over https, which the stand-in serves on its other port.
        m_webHost = qgetenv("KP_WEB_HOST");
        qputenv("KP_WEB_HOST", QStringLiteral("127.0.0.1:%1").arg(standIn().httpsPort()).toUtf8());
    }
    void TearDown() override
    {
        platform::WebViewEngine::setHostKeptFor(50000);
        qputenv("KP_WEB_HOST", m_webHost);
        OnDisplay::TearDown();
    }
    bool showOnDisplay(double scale)
    {
        return OnDisplay::showOnDisplay(screen()->view()->window(), QStringLiteral("web page"), scale);
    }
    // A tap where the view shows; the clock is left as it is.
    void tap(platform::View* view)
    {
        ASSERT_NE(view, nullptr);
        clickWhereShown(view);
        QCoreApplication::processEvents();
    }
    // 意见反馈 tapped on the settings page: the page pushed.
    KPWebViewController* openFeedback(KPSettingViewController* settings)
    {
        tap(settings->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(2, 2)));
        return qobject_cast<KPWebViewController*>(settings->navigationController()->topViewController());
    }
    void leave(KPWebViewController* page)
    {
        const QPointer<KPWebViewController> gone(page);
        page->navigationController()->popViewController(false);
        platform::Clock::advance(1);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return gone.isNull();
            },
            10000));
    }
    // Where the page lies at rest, in the viewport's pixels (below the bar lying over it).
    static QRect pageArea(QGraphicsView* view, platform::WebView* web)
    {
        const QRectF page = web->bounds().adjusted(0, web->pageInsets().top, 0, -web->pageInsets().bottom);
        return view->viewportTransform().mapRect(web->mapRectToScene(page)).toAlignedRect();
    }
    QImage onDisplay(const QRect& area) const
    {
        const QPoint at = m_view->viewport()->mapToGlobal(area.topLeft());
        return m_view->screen()
            ->grabWindow(0, at.x(), at.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage drawnByClient(const QRect& area) const
    {
        return m_view->viewport()->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    }
    static bool alike(QRgb a, QRgb b)
    {
        return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) <= 24;
    }
    // The page's buttons and heading.
    static bool gold(QRgb p) { return alike(p, qRgb(0xc3, 0xa0, 0x60)); }
    static bool white(QRgb p) { return qRed(p) >= 250 && qGreen(p) >= 250 && qBlue(p) >= 250; }
    // The page drawn: a row of its 提交 button's gold across all but its margins.
    static bool showsWholePage(const QImage& shown, double scale)
    {
        const int wanted = int(shown.width() - 2 * 20 * scale) - 4;
        for (int y = 0; y < shown.height(); ++y) {
            int run = 0;
            for (int x = 0; x < shown.width() && run < wanted; ++x)
                run = gold(shown.pixel(x, y)) ? run + 1 : 0;
            if (run >= wanted)
                return true;
        }
        return false;
    }

    // What one frame showed of the page's part of the display.
    struct Frame {
        qsizetype foreign = 0;  // pixels neither the client's drawing nor the page's
        qsizetype white = 0;    // of them, white
        qsizetype gold = 0;     // of them, the page's gold: the page laid out elsewhere
        qsizetype asPage = 0;   // pixels as the page at rest shows them
    };
    // Each pixel shows what the client draws there (or drew there last, until the page's
    // window draws over it), or the page at rest moved `shift` pixels right (one either
    // way for rounding).
    static Frame judge(const QImage& shown, const QImage& drawn, const QImage& drawnBefore, const QImage& page,
                       int shift)
    {
        Frame frame;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb p = shown.pixel(x, y);
                bool likePage = false;
                for (int dx = -1; dx <= 1 && !likePage; ++dx) {
                    const int px = x - shift + dx;
                    likePage = px >= 0 && px < page.width() && alike(p, page.pixel(px, y));
                }
                frame.asPage += shift == 0 && alike(p, page.pixel(x, y));
                if (likePage || alike(p, drawn.pixel(x, y))
                    || (!drawnBefore.isNull() && alike(p, drawnBefore.pixel(x, y))))
                    continue;
                ++frame.foreign;
                frame.white += white(p);
                frame.gold += gold(p);
            }
        }
        return frame;
    }

    // Opens the page with a tap and reads the display at every frame until it shows, the
    // push held halfway until the page has loaded and a second after.
    void watchOpening(KPSettingViewController* settings, const QRect& area, const QImage& page, const char* name)
    {
        platform::Testing::setInstantAnimations(false);
        const auto instant = qScopeGuard([] { platform::Testing::setInstantAnimations(true); });
        KPWebViewController* screen = openFeedback(settings);
        ASSERT_NE(screen, nullptr) << name;
        platform::WebView* web = screen->webView();
        const double restX = settings->view()->mapToScene(QPointF(0, 0)).x();
        const double scale = m_view->transform().m11();
        const qsizetype pixels = qsizetype(area.width()) * area.height();
        QImage drawn = drawnByClient(area);
        QImage drawnBefore;
        bool changed = false;
        const QMetaObject::Connection redrawn =
            QObject::connect(m_view->scene(), &QGraphicsScene::changed, m_view, [&changed] { changed = true; });
        const auto disconnectRedrawn = qScopeGuard([&] { QObject::disconnect(redrawn); });
        int frames = 0;
        int shownFrames = 0;
        const auto sample = [&]() -> bool {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (std::exchange(changed, false)) {
                QImage now = drawnByClient(area);
                if (now != drawn)
                    drawnBefore = std::exchange(drawn, now);
            }
            const int shift = int(std::lround((web->mapToScene(QPointF(0, 0)).x() - restX) * scale));
            const QImage shown = onDisplay(area);
            const Frame frame = judge(shown, drawn, drawnBefore, page, shift);
            ++frames;
            EXPECT_LE(frame.white, pixels / 100) << name << ", frame " << frames << ": a white frame";
            EXPECT_LE(frame.gold, 50) << name << ", frame " << frames << ": the page laid out at another width";
            EXPECT_LE(frame.foreign, pixels / 100) << name << ", frame " << frames << ": another picture";
            // Once the page shows, it stays whole: no box left over it.
            const bool whole = frame.asPage >= pixels * 99 / 100;
            if (shownFrames > 0) {
                EXPECT_TRUE(whole) << name << ", frame " << frames << ": " << pixels - frame.asPage
                                   << " pixels unlike the page after it had shown";
            }
            shownFrames += whole || shownFrames > 0;
            return !::testing::Test::HasFailure();
        };
        // Halfway through the push, held while the page loads.
        for (int i = 0; i < 10; ++i) {
            platform::Clock::advance(16);
            ASSERT_TRUE(sample()) << name;
        }
        QDeadlineTimer loaded(60000);
        while (web->isLoading() && !loaded.hasExpired())
            ASSERT_TRUE(sample()) << name;
        ASSERT_FALSE(web->isLoading()) << name << ": the page did not load";
        for (QDeadlineTimer more(1000); !more.hasExpired();)
            ASSERT_TRUE(sample()) << name;
        // The rest of the push, and on until the page shows a while.
        for (QDeadlineTimer limit(60000); shownFrames < 10 && !limit.hasExpired();) {
            platform::Clock::advance(16);
            ASSERT_TRUE(sample()) << name;
        }
        EXPECT_GE(shownFrames, 10) << name << ": the page never showed";
    }

    QByteArray m_webHost;
};

// From the tap until the page has drawn at its size, the page's part of the display shows
// the client's loading view: never the page laid out at the width that shows mid-push, a
// white frame or another screen's pixels; then the page whole, with no box left over it.
TEST_F(RealWindowWebPageTest, AWebPageOpensWithoutFlicker)
{
    const double scale = qEnvironmentVariable(kRealWindowScale).toDouble();
    if (!platform::Window::hasDisplay() || scale <= 0)
        GTEST_SKIP() << "runs in a child on a display of its own (RealWindowRunTest)";
    ASSERT_TRUE(showOnDisplay(scale));
    KPRouter::openProfile(screen());
    auto* profile = top<KPProfileViewController>();
    ASSERT_NE(profile, nullptr);
    tap(profile->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 2)));
    platform::TestDriver::settle();
    auto* settings = top<KPSettingViewController>();
    ASSERT_NE(settings, nullptr);

    // The page at rest as the display shows it once drawn: what the frames are held to.
    KPWebViewController* first = openFeedback(settings);
    ASSERT_NE(first, nullptr);
    platform::TestDriver::settle();
    const QRect area = pageArea(m_view, first->webView());
    QImage page;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            platform::Clock::advance(16);
            const QImage shown = onDisplay(area);
            if (!first->loadingProgressHUD() && showsWholePage(shown, scale) && shown == page)
                return true;
            page = shown;
            testsupport::spin(200);
            return false;
        },
        60000))
        << "the page never showed at rest";

    // A new host.
    platform::WebViewEngine::setHostKeptFor(0);
    ASSERT_NO_FATAL_FAILURE(leave(first));
    ASSERT_TRUE(testsupport::waitUntil(
        [] {
            platform::Clock::advance(16);
            return platform::WebViewEngine::hostProcessId() == 0;
        },
        20000));
    ASSERT_NO_FATAL_FAILURE(watchOpening(settings, area, page, "a new host"));
    const qint64 host = platform::WebViewEngine::hostProcessId();
    ASSERT_GT(host, 0);

    // The host kept.
    platform::WebViewEngine::setHostKeptFor(50000);
    ASSERT_NO_FATAL_FAILURE(
        leave(qobject_cast<KPWebViewController*>(settings->navigationController()->topViewController())));
    ASSERT_NO_FATAL_FAILURE(watchOpening(settings, area, page, "the host kept"));
    EXPECT_EQ(platform::WebViewEngine::hostProcessId(), host);
}
}  // namespace

// The player turns a real window on a desktop that scales it (1.5 on a 1024-pixel-high screen, 1
// on a 720-pixel one) and turns it back: run in a child of this program on an X display of its own.
TEST(RealWindowRunTest, ThePlayerTurnsTheScaledWindowAndBack)
{
    const QString xvfb = findXvfbRun();
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/bootstrap installs it)";
    const struct {
        const char* screen;
        const char* scale;
    } cases[] = {{"1280x1024x24", "1.5"}, {"1280x720x24", "1"}};
    for (const auto& c : cases)
        runInRealWindow(xvfb, "RealWindowTest.ThePlayerTurnsTheWindowAtItsScaleAndBack", c.screen, c.scale);
}

// A desktop without a camera or a dialler, clicked in a real window at 1.5; then one with a
// dialler.
TEST(RealWindowRunTest, WithoutACameraOrADiallerTheScreensSaySo)
{
    const QString xvfb = findXvfbRun();
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/bootstrap installs it)";
    runInRealWindow(xvfb, "RealWindowDevicesTest.WithoutACameraOrADiallerTheScreensSaySo", "1280x1024x24", "1.5");
}

// The stills viewer in a real window at 1.5, on a quiet machine and beside loops that keep
// every core busy.
TEST(RealWindowRunTest, TheStillsViewerIsLeftWhateverTheMomentOfTheClick)
{
    const QString xvfb = findXvfbRun();
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/bootstrap installs it)";
    for (int busyLoops : {0, QThread::idealThreadCount()}) {
        SCOPED_TRACE(busyLoops);
        runInRealWindow(xvfb, "RealWindowStillsTest.TheViewerIsLeftWhateverTheMomentOfTheClick", "1280x1024x24", "1.5",
                        busyLoops);
    }
}

// The feedback page opened in a real window at 1.5 and at 1.75, with a new host and the host
// kept.
TEST(RealWindowRunTest, AWebPageOpensWithoutFlicker)
{
    const QString xvfb = findXvfbRun();
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/bootstrap installs it)";
    const struct {
        const char* screen;
        const char* scale;
    } cases[] = {{"1280x1024x24", "1.5"}, {"1280x1080x24", "1.75"}};
    for (const auto& c : cases)
        runInRealWindow(xvfb, "RealWindowWebPageTest.AWebPageOpensWithoutFlicker", c.screen, c.scale, 0, 300000);
}

// Help and a wrong option end the client at once, before any of its start's work ahead
// begins: it must end cleanly every time (an exit() from under them crashed now and then,
// and a worker still readying the crypto library left its allocations behind). The
// loader names every library it loads: no module of the client's may be among them.
TEST(ClientCommandLineTest, HelpAndAWrongOptionEndCleanly)
{
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    ASSERT_TRUE(QFileInfo::exists(client)) << "build the cinema-client target first";
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KP_HOME"), home.path());
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const struct {
        const char* option;
        int exitCode;
        QList<QByteArray> says;
    } cases[] = {{"--help", 0, {"--road", "whatever KP_HOME says"}}, {"--no-such-option", 1, {"no-such-option"}}};
    for (const auto& c : cases) {
        for (int run = 0; run < 8; ++run) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(client, {QString::fromLatin1(c.option)});
            ASSERT_TRUE(process.waitForFinished(30000)) << c.option;
            const QByteArray output = process.readAll();
            ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << c.option << " run " << run;
            EXPECT_EQ(process.exitCode(), c.exitCode) << c.option;
            for (const QByteArray& text : c.says)
                EXPECT_TRUE(output.simplified().contains(text)) << output.toStdString();
            EXPECT_FALSE(output.contains("libcinema-")) << c.option;
        }
    }
}

// A display number no X server of this machine has taken: no lock file, no socket.
QString displayNobodyAnswers()
{
    for (int number = 4901; number < 5000; ++number) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
    return {};
}

// Without a display (an SSH session, a server), with a display nobody answers at and with
// a platform plugin that is not there: help and a wrong option are answered as with a
// display, a URL goes to the running client as with one, and a start says in one line why
// no window opens and what to do instead. Each ends with its own status, never by a signal
// (Qt's abort with a core dump).
TEST(ClientCommandLineTest, WithoutADisplayTheClientAnswersOrSaysWhatToDo)
{
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    ASSERT_TRUE(QFileInfo::exists(client)) << "build the cinema-client target first";
    const QString silent = displayNobodyAnswers();
    ASSERT_FALSE(silent.isEmpty());
    const QString url = QStringLiteral("wx5c1e8a9d3b7f2064://oauth?code=without-a-display");
    enum class Display { None, NobodyAnswers, PluginMissing };
    const struct {
        const char* name;
        Display display;
        QStringList arguments;
        bool clientRuns;  // a client of this user listens for handed-back URLs
        int exitCode;
        QList<QByteArray> says;
    } cases[] = {
        {"help", Display::None, {QStringLiteral("--help")}, false, 0, {"--road", "--measure-start", "KP_START_TRACE"}},
        {"a wrong option", Display::None, {QStringLiteral("--no-such-option")}, false, 1, {"no-such-option"}},
        {"a start",
         Display::None,
         {},
         false,
         1,
         {"DISPLAY and WAYLAND_DISPLAY are not set", "scripts/run --road", "QT_QPA_PLATFORM=offscreen"}},
        {"a screenshot",
         Display::None,
         {QStringLiteral("--screenshot"), QStringLiteral("home.png")},
         false,
         1,
         {"scripts/run --road"}},
        {"a URL for the running client", Display::None, {url}, true, 0, {"handed to the running client"}},
        {"a URL and no client runs", Display::None, {url}, false, 1, {"scripts/run --road"}},
        {"help, nobody answers", Display::NobodyAnswers, {QStringLiteral("--help")}, false, 0, {"--road"}},
        {"a wrong option, nobody answers",
         Display::NobodyAnswers,
         {QStringLiteral("--no-such-option")},
         false,
         1,
         {"no-such-option"}},
        {"a start, nobody answers",
         Display::NobodyAnswers,
         {},
         false,
         1,
         {"DISPLAY=" + silent.toUtf8(), "scripts/run --road", "QT_QPA_PLATFORM=offscreen"}},
        {"help, no plugin", Display::PluginMissing, {QStringLiteral("-h")}, false, 0, {"--road"}},
        {"a start, no plugin",
         Display::PluginMissing,
         {},
         false,
         1,
         {"\"no-such-platform\"", "scripts/run --road", "QT_QPA_PLATFORM=offscreen"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home, runtime;
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_DEBUG_PLUGINS", "QT_FATAL_WARNINGS"})
            environment.remove(QString::fromLatin1(name));
        if (c.display == Display::NobodyAnswers)
            environment.insert(QStringLiteral("DISPLAY"), silent);
        if (c.display == Display::PluginMissing)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        environment.insert(QStringLiteral("KP_HOME"), home.path());
        // The hand-back's socket in a folder of this case's own: never a client of this machine's.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QUrl handed;
        const auto take = [&handed](const QUrl& given) {
            handed = given;
            return true;
        };
        platform::UrlHandBack running;
        if (c.clientRuns) {
            ASSERT_TRUE(running.listen(platform::UrlHandBack::serverPath(runtime.path(), QDir::tempPath()), take));
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(client, c.arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        // The events run meanwhile: the running client here answers.
        const bool ended = testsupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
        const QByteArray output = process.readAll();
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(process.exitCode(), c.exitCode) << output.toStdString();
        for (const QByteArray& text : c.says)
            EXPECT_TRUE(output.simplified().contains(text)) << text.toStdString() << "\n" << output.toStdString();
        if (c.exitCode != 0) {
            EXPECT_EQ(output.trimmed().count('\n'), 0) << output.toStdString();
        }
        EXPECT_FALSE(output.contains("feedback-page")) << output.toStdString();
        EXPECT_EQ(handed, c.clientRuns ? QUrl(url) : QUrl());
    }
}

// The screens tool answers its options and refuses what it cannot render before it writes
// anything: no option is taken for the output folder, no set name is silently empty.
TEST(ScreensCommandLineTest, OptionsAndUnknownSetsWriteNothing)
{
    const QString screens = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/screens/screens");
    ASSERT_TRUE(QFileInfo::exists(screens)) << "build the screens target first";
    const struct {
        QStringList arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "Sets: "},
        {{QStringLiteral("-h")}, 0, "Sets: "},
        {{QStringLiteral("--no-such-option")}, 1, "no-such-option"},
        {{}, 1, "folder"},
        {{QStringLiteral("shots"), QStringLiteral("no-such-set")}, 1, "no set named no-such-set"},
        {{QStringLiteral("shots"), QStringLiteral("album"), QStringLiteral("more")}, 1, "folder"},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        QTemporaryDir work;
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(screens, c.arguments);
        ASSERT_TRUE(process.waitForFinished(30000)) << name;
        const QByteArray output = process.readAll();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << name << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains(c.says)) << name << "\n" << output.toStdString();
        EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << name;
    }
}
