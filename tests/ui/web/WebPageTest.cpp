// The in-app web page on the real browser engine, against the stand-in's web pages:
// the request with and without the common headers, the title, back and forward, the
// failure status view and its reload, addresses of other schemes, "open in the system
// browser", the toolbar and the modal stack, and the web host the pages run in. The
// host starts with the first page (slow) and its pages share its profile; each test
// keeps to a few page loads.

#include "BuildPaths.h"

#include "ui/KPModalWebViewController.h"
#include "ui/KPNavigationController.h"
#include "ui/KPStatusView.h"
#include "ui/KPWebViewController.h"

#include "service/KPAppSetting.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "service/UIDeviceHardware.h"

#include "platform/application/DesktopWindow.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/ui/SystemBrowser.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/text/TextField.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/LayerAnimation.h"
#include "platform/ui/web/HostJudge.h"
#include "platform/ui/web/WebHostHomes.h"
#include "platform/ui/web/WebHostProcess.h"
#include "platform/ui/web/WebHostProtocol.h"
#include "platform/ui/web/WebViewEngine.h"

#include "tests/support/HostileServer.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using platform::BarButtonItem;
namespace URLError = platform::URLError;
using platform::WebViewDelegate;

// Page loads over loopback are quick; the first one also starts the engine.
constexpr int kLoadMs = 20000;

// Links of the stand-in's pages: 280 x 80 blocks from y 120 of the page, one every
// 100 points; the page starts below the bar lying over the view.
QPointF linkPoint(platform::WebView* webView, int index)
{
    return QPointF(160, webView->pageInsets().top + 160 + 100 * index);
}

struct Recorder : KPWebViewControllerDelegate {
    bool KPWebView_shouldStartLoadWithRequest_navigationType(platform::WebView*, const platform::URLRequest& request,
                                                             WebViewDelegate::NavigationType) override
    {
        asked.append(request.url());
        // The answer waits, the client's events running meanwhile (as a dialog would).
        if (const int hold = std::exchange(holdNextAnswerMs, 0); hold > 0)
            testsupport::spin(hold);
        return !refused.contains(request.url());
    }
    void KPWebViewDidStartLoad(platform::WebView*) override { ++started; }
    void KPWebViewDidFinishLoad(platform::WebView*) override { ++finished; }
    bool KPWebView_didFailLoadWithError(platform::WebView*, const platform::Error& error) override
    {
        errors.append(error);
        return showFailures;
    }

    QList<QUrl> asked;
    QList<QUrl> refused;
    int started = 0;
    int finished = 0;
    QList<platform::Error> errors;
    bool showFailures = true;
    int holdNextAnswerMs = 0;
};

class WebPageTest : public testsupport::StandInTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::StandInTest::SetUp());
        m_profile = platform::DeviceProfile::current();
        m_window = new platform::Window();
        m_navigation = new KPNavigationController(new KPViewController());
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        for (platform::ActionSheet* sheet : platform::ActionSheet::visibleSheets())
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        delete m_window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::DeviceProfile::setCurrent(m_profile);
        testsupport::Test::TearDown();
    }

    static QString pageUrl(const QString& path) { return QStringLiteral("http://") + standIn().webHost() + path; }

    // Pushes the screen with a recording delegate, its first load under way.
    KPWebViewController* push(KPWebViewController* screen)
    {
        m_screen = screen;
        screen->setDelegate(&m_recorder);
        m_navigation->pushViewController(screen, false);
        platform::TestDriver::layoutAll();
        return screen;
    }
    // Pushes the screen and waits for its first load to end.
    void show(KPWebViewController* screen, int loads = 1)
    {
        push(screen);
        waitForLoads(loads);
    }
    // Waits until `count` loads in all have finished or failed.
    void waitForLoads(int count)
    {
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return m_recorder.finished + int(m_recorder.errors.size()) >= count; }, kLoadMs))
            << "loads ended: " << m_recorder.finished + m_recorder.errors.size() << " of " << count;
        // The loading overlay hides on the process clock.
        platform::Clock::advance(1);
        platform::TestDriver::layoutAll();
    }
    void tapLink(int index)
    {
        ASSERT_TRUE(platform::TestDriver::tapAt(m_screen->webView(), linkPoint(m_screen->webView(), index)));
    }
    // Whether the page shows something drawn: more than one colour in its snapshot.
    bool pageDrawn()
    {
        const QImage shot = m_screen->webView()->updateSnapshot();
        if (shot.isNull())
            return false;
        const QRgb first = shot.pixel(0, 0);
        for (int y = 0; y < shot.height(); y += 5)
            for (int x = 0; x < shot.width(); x += 5)
                if (shot.pixel(x, y) != first)
                    return true;
        return false;
    }
    // The engine drops a tap its page takes before it has drawn (a busy machine can take
    // seconds after the load for that): taps wait for the drawing, and a link whose
    // effect a test waits for is tapped again until seen() holds.
    void tapLinkUntil(int index, const std::function<bool()>& seen)
    {
        testsupport::waitUntil([&] { return seen() || pageDrawn(); }, kLoadMs);
        for (int attempt = 0; attempt < 5 && !seen(); ++attempt) {
            tapLink(index);
            testsupport::waitUntil(seen, 4000);
        }
    }
    // A link that must lead somewhere, tapped until its load starts.
    void followLink(int index)
    {
        const int started = m_recorder.started;
        tapLinkUntil(index, [&] { return m_recorder.started > started; });
        ASSERT_GT(m_recorder.started, started) << "the link never started a load";
    }
    bool loadingOverlayShown() const
    {
        return m_screen->loadingProgressHUD() && m_screen->loadingProgressHUD()->isShown();
    }
    bool statusViewShown() const { return m_screen->statusView() && m_screen->statusView()->superview(); }
    // The last host, if this process runs one and it has no page, ends: the next page starts
    // another, kept 50 s after its last page.
    static void endKeptHost()
    {
        platform::WebViewEngine::setHostKeptFor(0);
        ASSERT_TRUE(testsupport::waitUntil(
            [] {
                platform::Clock::advance(1);
                return platform::WebViewEngine::hostProcessId() == 0;
            },
            kLoadMs));
        platform::WebViewEngine::setHostKeptFor(50000);
    }

    platform::Window* m_window = nullptr;
    KPNavigationController* m_navigation = nullptr;
    KPWebViewController* m_screen = nullptr;
    Recorder m_recorder;
    platform::DeviceProfile m_profile;
};

// Runs this one test again in a process of its own (a fresh engine), marked by
// CINEMA_TEST_ALONE, under the wrapper when one is given (xvfb-run).
void runAlone(const char* test, const QProcessEnvironment& extra, const QStringList& wrapper = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    environment.insert(QStringLiteral("CINEMA_TEST_ALONE"), QStringLiteral("1"));
    QStringList arguments = wrapper;
    arguments << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=WebPageTest.%1").arg(test);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(arguments.takeFirst(), arguments);
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

QJsonObject headersOf(const QJsonObject& request)
{
    return request.value(QStringLiteral("headers")).toObject();
}

// The eleven common header fields, as the HTTP client sends them.
void expectCommonHeaders(const QJsonObject& headers)
{
    const QString uid = KPUser::shareInstance().deviceUUID();
    const platform::DeviceProfile device = platform::DeviceProfile::current();
    EXPECT_EQ(headers.value("uid").toString(), uid);
    EXPECT_EQ(uid.size(), 32);
    EXPECT_EQ(headers.value("plat").toString(), "3");
    EXPECT_EQ(headers.value("sver").toString(), platform::Bundle::shortVersion());
    EXPECT_EQ(headers.value("sys").toString(), device.systemName);
    EXPECT_EQ(headers.value("sysver").toString(), device.systemVersion);
    EXPECT_EQ(headers.value("app_id").toString(), "2");
    EXPECT_EQ(headers.value("pn").toString(), "0001");
    EXPECT_EQ(headers.value("gid").toString(), QStringLiteral("01010110741000") + KPUtility::md5Hash(uid));
    EXPECT_EQ(headers.value("gid").toString().size(), 46);
    EXPECT_EQ(headers.value("mfo").toString(), "Apple");
    EXPECT_EQ(headers.value("mfov").toString(), UIDeviceHardware::platformString());
    EXPECT_EQ(headers.value("user-agent").toString(), "VarnMovie");
}

void expectNoCommonHeaders(const QJsonObject& headers)
{
    for (const char* name : {"uid", "plat", "sver", "sys", "sysver", "app_id", "pn", "gid", "mfo", "mfov"})
        EXPECT_FALSE(headers.contains(QLatin1String(name))) << name;
    EXPECT_NE(headers.value("user-agent").toString(), "VarnMovie");
}

TEST_F(WebPageTest, HeaderRequestSendsCommonHeadersOnlyWithTheFirstPageAndHistoryDrivesTheButtons)
{
    auto* screen = KPWebViewController::initWithRequestHeaderWithURL(pageUrl("/pages/first"));
    screen->setBLeftBtnShowed(true);
    show(screen);

    ASSERT_EQ(m_recorder.finished, 1);
    EXPECT_EQ(m_recorder.started, 1);
    ASSERT_EQ(standIn().requestCount("/pages/first"), 1);
    expectCommonHeaders(headersOf(standIn().lastRequest("/pages/first")));
    // No title was given: the page names the screen.
    EXPECT_EQ(screen->navigationItem()->title(), "第一页");
    EXPECT_NE(screen->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_FALSE(loadingOverlayShown());
    EXPECT_FALSE(statusViewShown());
    EXPECT_FALSE(screen->backBarButtonItem()->isEnabled());
    EXPECT_FALSE(screen->forwardBarButtonItem()->isEnabled());
    EXPECT_FALSE(platform::NetworkActivityIndicator::sharedManager().activityCount() > 0);

    // A link followed inside the page is an ordinary request of the engine.
    followLink(0);
    waitForLoads(2);
    ASSERT_EQ(standIn().requestCount("/pages/second"), 1);
    expectNoCommonHeaders(headersOf(standIn().lastRequest("/pages/second")));
    EXPECT_EQ(screen->webView()->documentTitle(), "第二页");
    // Later pages do not rename the screen.
    EXPECT_EQ(screen->navigationItem()->title(), "第一页");
    EXPECT_EQ(screen->webView()->request().url(), QUrl(pageUrl("/pages/second")));
    EXPECT_TRUE(screen->backBarButtonItem()->isEnabled());
    EXPECT_FALSE(screen->forwardBarButtonItem()->isEnabled());

    screen->backBarButtonItem()->trigger();
    waitForLoads(3);
    EXPECT_EQ(screen->webView()->request().url(), QUrl(pageUrl("/pages/first")));
    EXPECT_FALSE(screen->backBarButtonItem()->isEnabled());
    EXPECT_TRUE(screen->forwardBarButtonItem()->isEnabled());
    EXPECT_TRUE(m_recorder.errors.isEmpty());
}

// A site that is not the service's, on a loopback port of its own: answers every request
// with a small page and keeps the header fields of each (names in lower case).
class OtherSite {
public:
    OtherSite()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }
    [[nodiscard]] QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // The requests for path, oldest first.
    [[nodiscard]] QList<QJsonObject> requests(const QString& path) const { return m_requests.value(path); }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& head = m_heads[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
        QJsonObject headers;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                headers.insert(QString::fromLatin1(line.left(colon).trimmed().toLower()),
                               QString::fromLatin1(line.mid(colon + 1).trimmed()));
        }
        // "GET /path?query HTTP/1.1"
        const QUrl target(QString::fromLatin1(lines.value(0).split(' ').value(1)));
        m_requests[target.path()].append(headers);
        m_heads.remove(socket);
        const QByteArray page =
            QByteArrayLiteral("<html><head><title>elsewhere</title></head><body>elsewhere</body></html>");
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(page.size()) + "\r\n\r\n" + page);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_heads;
    QHash<QString, QList<QJsonObject>> m_requests;
};

// The common headers, the device's id among them, go with the first page and its
// redirects only to the service's own hosts, and never from https to plain http: the
// same fields the client's own requests keep to the service.
TEST_F(WebPageTest, TheCommonHeadersFollowARedirectOnlyToTheServicesHostsAndNeverToHttpFromHttps)
{
    const OtherSite other;
    const auto redirect = [](const QString& from, const QString& to) {
        return from + QStringLiteral("/_test/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(to));
    };
    const QString http = QStringLiteral("http://") + standIn().webHost();
    const QString https = standIn().httpsUrl(QString());
    struct Case {
        const char* name;
        QString first;    // the service's listener that redirects
        QString landing;  // to this page
        bool landingGetsThem;
    } const cases[] = {
        {"to another site", http, other.url(QStringLiteral("/elsewhere")), false},
        {"from https to the service's own http", https, http + QStringLiteral("/pages/first"), false},
        {"from http to the service's https", http, https + QStringLiteral("/pages/second"), true},
    };
    for (const Case& c : cases) {
        const int ended = m_recorder.finished + int(m_recorder.errors.size());
        show(KPWebViewController::initWithRequestHeaderWithURL(redirect(c.first, c.landing)), ended + 1);
        ASSERT_TRUE(m_recorder.errors.isEmpty())
            << c.name << ": " << m_recorder.errors[0].localizedDescription().toStdString();
        EXPECT_EQ(m_screen->webView()->request().url(), QUrl(c.landing)) << c.name;
        const QJsonObject hop = standIn().lastRequest(QStringLiteral("/_test/redirect"));
        EXPECT_EQ(hop.value("scheme").toString(), c.first == https ? "https" : "http") << c.name;
        expectCommonHeaders(headersOf(hop));
        const QString path = QUrl(c.landing).path();
        QList<QJsonObject> landed = other.requests(path);
        for (const QJsonValue request : standIn().requests(path))
            landed.append(headersOf(request.toObject()));
        ASSERT_EQ(landed.size(), 1) << c.name;
        if (c.landingGetsThem)
            expectCommonHeaders(landed[0]);
        else
            expectNoCommonHeaders(landed[0]);
        m_navigation->popToRootViewController(false);
        standIn().reset();
    }
    // A first page elsewhere gets none either.
    show(KPWebViewController::initWithRequestHeaderWithURL(other.url(QStringLiteral("/direct"))),
         m_recorder.finished + 1);
    ASSERT_EQ(other.requests(QStringLiteral("/direct")).size(), 1);
    expectNoCommonHeaders(other.requests(QStringLiteral("/direct"))[0]);
}

// Whether a library whose path contains name is mapped into this process.
bool mapsLibrary(const char* name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

bool processExists(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The private homes of the host pid in the runtime folder.
QList<QFileInfo> hostHomes(qint64 pid)
{
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
        .entryInfoList({QStringLiteral("cinema-webhost-%1-*").arg(pid)}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// The process id of a process that has ended.
qint64 goneProcess()
{
    QProcess gone;
    gone.start(QStandardPaths::findExecutable(QStringLiteral("true")), {});
    const qint64 pid = gone.waitForStarted(kLoadMs) ? gone.processId() : 0;
    gone.waitForFinished(kLoadMs);
    return pid;
}

// What hosts leave in the runtime folder: the homes of hosts that are gone go, and nothing
// else: not a running host's, not what is not a home of this user's (a link, a file, a
// folder open to others or another user's), not a home's links' targets.
TEST(WebHostHomesTest, OnlyTheHomesOfHostsGoneGoAndNoLinkIsFollowed)
{
    const QTemporaryDir folder;
    const QTemporaryDir outside;
    ASSERT_TRUE(QDir(outside.path()).mkpath(QStringLiteral("kept")));
    const QString outsideFile = outside.filePath(QStringLiteral("kept/file"));
    QFile(outsideFile).open(QIODevice::WriteOnly);
    const qint64 dead = goneProcess();
    const qint64 otherDead = goneProcess();
    ASSERT_GT(dead, 0);
    ASSERT_GT(otherDead, 0);
    enum class Kind { Home, Link, File };
    struct Case {
        const char* name;
        QString entry;
        Kind kind;
        QFileDevice::Permissions mode;
        bool othersOwn;
        bool removedForAll;
        bool removedForDead;  // when only the homes of `dead` are removed
    } const cases[] = {
        {"a gone host's home", QStringLiteral("cinema-webhost-%1-aaaaaa").arg(dead), Kind::Home,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, false, true, true},
        {"another gone host's home", QStringLiteral("cinema-webhost-%1-bbbbbb").arg(otherDead), Kind::Home,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, false, true, false},
        {"a running host's home", QStringLiteral("cinema-webhost-%1-cccccc").arg(QCoreApplication::applicationPid()),
         Kind::Home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, false, false, false},
        {"a link named as a gone host's home", QStringLiteral("cinema-webhost-%1-dddddd").arg(dead), Kind::Link,
         QFileDevice::Permissions(), false, false, false},
        {"a file named as a gone host's home", QStringLiteral("cinema-webhost-%1-eeeeee").arg(dead), Kind::File,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner, false, false, false},
        {"a home open to others", QStringLiteral("cinema-webhost-%1-ffffff").arg(dead), Kind::Home,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
             | QFileDevice::ExeOther,
         false, false, false},
        {"another user's home", QStringLiteral("cinema-webhost-%1-gggggg").arg(dead), Kind::Home,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, true, false, false},
        {"no process in the name", QStringLiteral("cinema-webhost-x-hhhhhh"), Kind::Home,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, false, false, false},
        {"another program's", QStringLiteral("other-%1-iiiiii").arg(dead), Kind::Home,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, false, false, false},
    };
    const QDir dir(folder.path());
    for (const bool onlyDead : {true, false}) {
        for (const Case& c : cases) {
            const QString path = dir.filePath(c.entry);
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                continue;
            switch (c.kind) {
            case Kind::Home:
                // What a home holds: a file, a folder, and links out of it.
                ASSERT_TRUE(dir.mkpath(c.entry + QStringLiteral("/.pki/nssdb"))) << c.name;
                QFile(path + QStringLiteral("/.pki/nssdb/cert9.db")).open(QIODevice::WriteOnly);
                ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("kept")), path + QStringLiteral("/folder")));
                ASSERT_TRUE(QFile::link(outsideFile, path + QStringLiteral("/.pki/file")));
                ASSERT_TRUE(QFile::setPermissions(path, c.mode)) << c.name;
                if (c.othersOwn) {
                    if (::getuid() != 0)
                        continue;
                    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4242, 4242), 0) << c.name;
                }
                break;
            case Kind::Link:
                ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("kept")), path)) << c.name;
                break;
            case Kind::File:
                QFile(path).open(QIODevice::WriteOnly);
                ASSERT_TRUE(QFile::setPermissions(path, c.mode)) << c.name;
                break;
            }
        }
        platform::webhost::removeHomesOfDeadHosts(folder.path(), onlyDead ? dead : 0);
        for (const Case& c : cases) {
            const QFileInfo entry(dir.filePath(c.entry));
            const bool removed = onlyDead ? c.removedForDead : c.removedForAll;
            EXPECT_EQ(!entry.exists() && !entry.isSymLink(), removed) << c.name << (onlyDead ? ", of one host" : "");
        }
        EXPECT_TRUE(QFileInfo::exists(outsideFile));
    }
}

TEST_F(WebPageTest, TheEngineRunsInItsHostWhereThePageDraws)
{
    show(KPWebViewController::initWithRequestHeaderWithURL(pageUrl("/pages/first")));
    ASSERT_EQ(m_recorder.finished, 1);
    const qint64 host = platform::WebViewEngine::hostProcessId();
    EXPECT_TRUE(processExists(host));
    EXPECT_NE(host, QCoreApplication::applicationPid());
    // The client itself neither loads the engine nor makes an OpenGL context for it.
    EXPECT_FALSE(mapsLibrary("libQt6WebEngineCore"));
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    // The page draws: more than one colour once the engine has painted it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return pageDrawn(); }, kLoadMs));
}

// The host stays 50 s after the last page has gone (on the platform's clock): a page
// opened again meanwhile finds it running; then it ends, and the next page starts another.
TEST_F(WebPageTest, TheHostStaysAWhileAfterTheLastPageThenEndsAndTheNextPageStartsAnother)
{
    show(new KPWebViewController(pageUrl("/pages/first")));
    ASSERT_EQ(m_recorder.finished, 1);
    const qint64 first = platform::WebViewEngine::hostProcessId();
    ASSERT_TRUE(processExists(first));

    // A second page while the first is shown uses the same host.
    auto* second = new KPWebViewController(pageUrl("/pages/second"));
    second->setDelegate(&m_recorder);
    m_navigation->pushViewController(second, false);
    waitForLoads(2);
    EXPECT_EQ(platform::WebViewEngine::hostProcessId(), first);
    // Back to the root, the pages gone.
    const auto leave = [&] {
        const QPointer<KPWebViewController> page(m_screen);
        m_navigation->popToRootViewController(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return page.isNull(); }, kLoadMs));
    };

    ASSERT_NO_FATAL_FAILURE(leave());
    platform::Clock::advance(45000);
    testsupport::spin(100);
    ASSERT_TRUE(processExists(first));
    show(new KPWebViewController(pageUrl("/pages/third")), 3);
    EXPECT_EQ(platform::WebViewEngine::hostProcessId(), first);

    ASSERT_NO_FATAL_FAILURE(leave());
    platform::Clock::advance(49000);
    testsupport::spin(100);
    EXPECT_TRUE(processExists(first));
    platform::Clock::advance(1500);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !processExists(first); }, kLoadMs));
    EXPECT_EQ(platform::WebViewEngine::hostProcessId(), 0);

    show(new KPWebViewController(pageUrl("/pages/third")), 4);
    EXPECT_EQ(m_recorder.finished, 4);
    EXPECT_EQ(m_screen->webView()->documentTitle(), "第三页");
    const qint64 next = platform::WebViewEngine::hostProcessId();
    EXPECT_TRUE(processExists(next));
    EXPECT_NE(next, first);
}

// The engine is a service of the launch: a fresh one retires the last launch's host at
// once and starts its own.
TEST_F(WebPageTest, AFreshLaunchRetiresTheHostOfTheLastOne)
{
    show(new KPWebViewController(pageUrl("/pages/first")));
    ASSERT_EQ(m_recorder.finished, 1);
    const qint64 first = platform::WebViewEngine::hostProcessId();
    ASSERT_TRUE(processExists(first));
    m_navigation->popToRootViewController(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    relaunch();
    EXPECT_EQ(platform::WebViewEngine::hostProcessId(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !processExists(first); }, kLoadMs));
    show(new KPWebViewController(pageUrl("/pages/second")), 2);
    EXPECT_EQ(m_recorder.finished, 2);
    EXPECT_NE(platform::WebViewEngine::hostProcessId(), first);
}

// A host that dies under a page fails its load with the status view, the client goes
// on, and the page's next load starts a new host.
TEST_F(WebPageTest, AHostThatDiesMidLoadFailsThePageWhichLoadsAgainInANewHost)
{
    auto* screen = new KPWebViewController(pageUrl("/pages/slow"));
    m_screen = screen;
    screen->setDelegate(&m_recorder);
    m_navigation->pushViewController(screen, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.started == 1; }, kLoadMs));
    const qint64 host = platform::WebViewEngine::hostProcessId();
    ASSERT_TRUE(processExists(host));

    ASSERT_EQ(::kill(pid_t(host), SIGKILL), 0);
    waitForLoads(1);
    ASSERT_EQ(m_recorder.errors.size(), 1);
    EXPECT_EQ(m_recorder.errors[0].code(), URLError::kResourceUnavailable);
    EXPECT_TRUE(statusViewShown());
    EXPECT_FALSE(loadingOverlayShown());
    EXPECT_FALSE(screen->webView()->isLoading());

    screen->loadURL(QUrl(pageUrl("/pages/first")));
    waitForLoads(2);
    EXPECT_EQ(m_recorder.finished, 1);
    EXPECT_EQ(screen->webView()->documentTitle(), "第一页");
    EXPECT_FALSE(statusViewShown());
    EXPECT_NE(platform::WebViewEngine::hostProcessId(), host);
}

// A host stopped (as by SIGSTOP, or hung) while its page opens or shows is seen within
// a few seconds whatever the page does: it is ended, its page shows the failure view,
// and 重新加载 loads the page in a new host.
TEST_F(WebPageTest, AHostThatStopsAnsweringIsEndedAndItsPageOffersReload)
{
    struct Case {
        const char* name;
        const char* path;
        bool whileOpening;  // stopped once the load started, else once it finished
    } const cases[] = {
        {"while the page opens", "/pages/slow?ms=2000", true},
        {"while the page shows", "/pages/first", false},
    };
    for (const Case& c : cases) {
        const int ended = m_recorder.finished + int(m_recorder.errors.size());
        const int started = m_recorder.started;
        auto* screen = new KPWebViewController(pageUrl(QString::fromLatin1(c.path)));
        m_screen = screen;
        screen->setDelegate(&m_recorder);
        m_navigation->pushViewController(screen, false);
        if (c.whileOpening)
            ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.started > started; }, kLoadMs)) << c.name;
        else
            waitForLoads(ended + 1);
        const qint64 host = platform::WebViewEngine::hostProcessId();
        ASSERT_TRUE(processExists(host)) << c.name;
        const QList<QFileInfo> home = hostHomes(host);
        ASSERT_EQ(home.size(), 1) << c.name;
        const qsizetype failed = m_recorder.errors.size();
        ASSERT_EQ(::kill(pid_t(host), SIGSTOP), 0) << c.name;

        ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.errors.size() > failed; }, kLoadMs)) << c.name;
        platform::Clock::advance(1);
        EXPECT_EQ(m_recorder.errors.last().code(), URLError::kResourceUnavailable) << c.name;
        ASSERT_TRUE(statusViewShown()) << c.name;
        EXPECT_EQ(screen->statusView()->reloadButton()->currentTitle(), "重新加载") << c.name;
        EXPECT_FALSE(loadingOverlayShown()) << c.name;
        EXPECT_TRUE(testsupport::waitUntil([&] { return !processExists(host); }, kLoadMs)) << c.name;
        // Killed, it could not remove its private home: the client did.
        EXPECT_TRUE(testsupport::waitUntil([&] { return hostHomes(host).isEmpty(); }, kLoadMs)) << c.name;

        const int finished = m_recorder.finished;
        ASSERT_TRUE(platform::TestDriver::tap(screen->statusView()->reloadButton())) << c.name;
        ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.finished > finished; }, kLoadMs)) << c.name;
        platform::Clock::advance(1);
        EXPECT_FALSE(statusViewShown()) << c.name;
        EXPECT_NE(platform::WebViewEngine::hostProcessId(), host) << c.name;
        m_navigation->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Going back from a page whose host stopped and opening a page again, at once or a
// moment later, never hands the new page to the stopped host: it loads in a new one
// without a failure, and the stopped host is ended.
TEST_F(WebPageTest, ANewPageNeverGoesToAHostThatDoesNotAnswer)
{
    for (const int afterMs : {0, 2500}) {
        show(new KPWebViewController(pageUrl("/pages/first")), m_recorder.finished + 1);
        const qint64 host = platform::WebViewEngine::hostProcessId();
        ASSERT_TRUE(processExists(host)) << afterMs;
        ASSERT_EQ(::kill(pid_t(host), SIGSTOP), 0) << afterMs;
        m_navigation->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (afterMs > 0)
            testsupport::spin(afterMs);

        show(new KPWebViewController(pageUrl("/pages/second")), m_recorder.finished + 1);
        EXPECT_TRUE(m_recorder.errors.isEmpty()) << afterMs;
        EXPECT_EQ(m_screen->webView()->documentTitle(), "第二页") << afterMs;
        EXPECT_NE(platform::WebViewEngine::hostProcessId(), host) << afterMs;
        EXPECT_TRUE(testsupport::waitUntil([&] { return !processExists(host); }, kLoadMs)) << afterMs;
        m_navigation->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// What a page sees of its host in each phase: the page it shows as the host enters the
// phase (its load, its snapshot), and a page asked of the engine then. Killed and Exited
// last a moment on the way to Ended; a Retiring host is no longer the engine's.
TEST_F(WebPageTest, WhatAPageSeesInEachPhaseOfItsHost)
{
    using platform::HostPhase;
    enum class NewPage { Waits, LoadsInTheHost, LoadsInANewHost };
    enum class Picture { None, Given, TheLastOne };
    struct Row {
        const char* name;
        HostPhase phase;
        int signal;       // sent to a host that has shown the page (0: none, or not ready)
        bool shownFails;  // with kResourceUnavailable
        NewPage newPage;  // asked of the engine in the phase
        Picture picture;  // the shown page's snapshot
    } const rows[] = {
        {"starting", HostPhase::Starting, 0, false, NewPage::Waits, Picture::None},
        {"answering", HostPhase::Answering, 0, false, NewPage::LoadsInTheHost, Picture::Given},
        {"silent", HostPhase::Silent, SIGSTOP, true, NewPage::LoadsInANewHost, Picture::TheLastOne},
        {"ended", HostPhase::Ended, SIGKILL, true, NewPage::LoadsInANewHost, Picture::TheLastOne},
    };
    const auto restore = qScopeGuard([] {
        platform::WebViewEngine::setHostProgramForTesting(QString());
        platform::WebViewEngine::setHostKeptFor(50000);
    });
    const auto ended = [&] { return m_recorder.finished + int(m_recorder.errors.size()); };
    platform::WebViewEngine::setHostKeptFor(0);
    for (const Row& row : rows) {
        // Every row starts without a host: the last one's is kept no time once its pages
        // have gone.
        ASSERT_TRUE(testsupport::waitUntil(
            [] {
                platform::Clock::advance(1);
                return platform::WebViewEngine::hostProcessId() == 0;
            },
            kLoadMs))
            << row.name;
        platform::WebViewEngine::setHostKeptFor(50000);
        const bool ready = row.phase != HostPhase::Starting;
        // Held back: a host that never says it is ready.
        platform::WebViewEngine::setHostProgramForTesting(
            ready ? QString() : QStandardPaths::findExecutable(QStringLiteral("sleep")));

        const qsizetype failed = m_recorder.errors.size();
        int loads = ended();
        KPWebViewController* const shown = push(new KPWebViewController(pageUrl("/pages/first")));
        QImage drawn;
        if (ready) {
            waitForLoads(++loads);
            ASSERT_TRUE(testsupport::waitUntil([&] { return pageDrawn(); }, kLoadMs)) << row.name;
        }
        const qint64 host = platform::WebViewEngine::hostProcessId();
        ASSERT_GT(host, 0) << row.name;
        // The picture the view keeps when its host draws no more.
        drawn = shown->webView()->snapshot();
        if (row.signal != 0) {
            ASSERT_EQ(::kill(pid_t(host), row.signal), 0) << row.name;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return platform::WebViewEngine::hostPhase() == row.phase; }, kLoadMs))
            << row.name;

        KPWebViewController* const asked = push(new KPWebViewController(pageUrl("/pages/second")));
        if (row.newPage == NewPage::Waits) {
            EXPECT_EQ(platform::WebViewEngine::hostProcessId(), host) << row.name;
            const auto loading = [](KPWebViewController* screen) {
                return screen->loadingProgressHUD() && screen->loadingProgressHUD()->isShown();
            };
            EXPECT_TRUE(testsupport::waitUntil([&] { return loading(asked) && loading(shown); }, kLoadMs)) << row.name;
            EXPECT_EQ(ended(), loads) << row.name;
        } else {
            const int finished = m_recorder.finished;
            ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.finished > finished; }, kLoadMs)) << row.name;
            EXPECT_EQ(asked->webView()->documentTitle(), "第二页") << row.name;
            EXPECT_EQ(platform::WebViewEngine::hostProcessId() == host, row.newPage == NewPage::LoadsInTheHost)
                << row.name;
        }

        const QImage picture = shown->webView()->updateSnapshot();
        switch (row.picture) {
        case Picture::None:
            EXPECT_TRUE(picture.isNull()) << row.name;
            break;
        case Picture::Given:
            EXPECT_FALSE(picture.isNull()) << row.name;
            break;
        case Picture::TheLastOne:
            EXPECT_EQ(picture, drawn) << row.name;
            break;
        }

        if (row.shownFails) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.errors.size() > failed; }, kLoadMs)) << row.name;
            EXPECT_EQ(m_recorder.errors.size(), failed + 1) << row.name;
            EXPECT_EQ(m_recorder.errors.last().code(), URLError::kResourceUnavailable) << row.name;
            EXPECT_TRUE(testsupport::waitUntil([&] { return !processExists(host); }, kLoadMs)) << row.name;
        } else if (ready) {
            EXPECT_EQ(m_recorder.errors.size(), failed) << row.name;
        }
        // Its host, if it lives, ends with the pages.
        platform::WebViewEngine::setHostKeptFor(0);
        m_navigation->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A host kept busy (busy loops on every core beside it) or waiting in the engine's call
// for the client's answer to a navigation (held here longer than a host may stay silent)
// still answers, and keeps its page.
TEST_F(WebPageTest, AHostThatIsBusyOrWaitsForTheClientKeepsItsPage)
{
    std::vector<std::unique_ptr<QProcess>> loops;
    for (int i = 0; i < QThread::idealThreadCount(); ++i) {
        loops.push_back(std::make_unique<QProcess>());
        loops.back()->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    }
    const auto stopLoops = [&loops] {
        for (const auto& loop : loops) {
            loop->kill();
            loop->waitForFinished(5000);
        }
    };
    show(new KPWebViewController(pageUrl("/pages/first")));
    const qint64 host = platform::WebViewEngine::hostProcessId();
    // The snapshot of the page is taken first: it waits for the host, which would wait
    // for the answer.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_screen->webView()->snapshot().isNull(); }, kLoadMs));
    m_recorder.holdNextAnswerMs = 8000;
    m_screen->webView()->evaluateJavaScript(QStringLiteral("location.href = '/pages/second'"));
    waitForLoads(2);
    stopLoops();
    EXPECT_TRUE(m_recorder.errors.isEmpty()) << m_recorder.errors.value(0).localizedDescription().toStdString();
    EXPECT_EQ(m_screen->webView()->documentTitle(), "第二页");
    EXPECT_EQ(platform::WebViewEngine::hostProcessId(), host);
}

// The host gets only the part of the client's environment a page needs (the display,
// the engine's settings, the desktop's locale, input method and accessibility) and no
// descriptor but its standard three; meanwhile the page shows the loading view.
TEST_F(WebPageTest, TheHostGetsOnlyTheEnvironmentAndDescriptorsAPageNeeds)
{
    struct Variable {
        const char* name;
        const char* value;
        bool passes;
    } const variables[] = {
        {"KP_STANDIN_CONTROL_ROOT", "http://127.0.0.1:9/_control", false},
        {"CINEMA_TEST_TOKEN", "a person's secret", false},
        {"LD_PRELOAD", "/nonexistent/libspy.so.0", false},
        {"TZ", "Asia/Shanghai", true},
        {"LC_TIME", "zh_CN.UTF-8", true},
        {"XMODIFIERS", "@im=fcitx", true},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", true},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-logging", true},
    };
    std::vector<std::optional<QByteArray>> before;
    for (const Variable& v : variables) {
        before.push_back(qEnvironmentVariableIsSet(v.name) ? std::optional(qgetenv(v.name)) : std::nullopt);
        qputenv(v.name, v.value);
    }
    // Held back: a host that never says it is ready.
    platform::WebViewEngine::setHostProgramForTesting(QStandardPaths::findExecutable(QStringLiteral("sleep")));
    const int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 3);
    const auto restore = [&] {
        for (std::size_t i = 0; i < std::size(variables); ++i) {
            if (before[i])
                qputenv(variables[i].name, *before[i]);
            else
                qunsetenv(variables[i].name);
        }
        ::close(inherited);
        platform::WebViewEngine::setHostProgramForTesting(QString());
    };

    auto* screen = new KPWebViewController(pageUrl("/pages/first"));
    m_screen = screen;
    screen->setDelegate(&m_recorder);
    m_navigation->pushViewController(screen, false);
    qint64 host = 0;
    const auto started = [&] {
        host = platform::WebViewEngine::hostProcessId();
        return host > 0
               && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(host)).endsWith(QLatin1String("/sleep"));
    };
    if (!testsupport::waitUntil(started, kLoadMs)) {
        restore();
        FAIL() << "the host program did not start";
    }
    QFile environFile(QStringLiteral("/proc/%1/environ").arg(host));
    const bool readable = environFile.open(QIODevice::ReadOnly);
    QMap<QByteArray, QByteArray> environment;
    for (const QByteArray& entry : environFile.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    // The program's loader opens its libraries for a moment after the start: a descriptor
    // handed down stays, one of those goes.
    QStringList descriptors;
    testsupport::waitUntil(
        [&] {
            descriptors = QDir(QStringLiteral("/proc/%1/fd").arg(host))
                              .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            return descriptors == QStringList{"0", "1", "2"};
        },
        kLoadMs);
    const bool loadingShown = loadingOverlayShown();
    m_navigation->popToRootViewController(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    restore();

    ASSERT_TRUE(readable);
    for (const Variable& v : variables)
        EXPECT_EQ(environment.value(v.name), v.passes ? QByteArray(v.value) : QByteArray()) << v.name;
    // The stand-in's roots stay with the client; the CA file the host checks certificates
    // with goes along.
    EXPECT_FALSE(environment.contains("KP_CATALOGUE_ROOT"));
    EXPECT_EQ(environment.value("KP_EXTRA_CA_FILE"), qgetenv("KP_EXTRA_CA_FILE"));
    EXPECT_EQ(environment.value("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_EQ(environment.value("HOME"), qgetenv("HOME"));
    EXPECT_EQ(descriptors, (QStringList{"0", "1", "2"}));
    EXPECT_TRUE(loadingShown);
}

// A stand-in for the host: sends `frames` and then reads the client's commands until it
// is ended.
QString fakeHost(const QTemporaryDir& folder, const QByteArray& frames)
{
    const QString framesFile = folder.filePath(QStringLiteral("frames"));
    QFile file(framesFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(frames) != frames.size())
        return {};
    file.close();
    const QString program = folder.filePath(QStringLiteral("fake-host"));
    QFile script(program);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\ncat '" + QFile::encodeName(framesFile) + "'\nexec cat >/dev/null\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return program;
}

// Without a host to run (missing, ending at once, or saying what the protocol does not
// allow) every load fails with the status view, none hangs, and the client goes on.
TEST_F(WebPageTest, WithoutAWorkingHostEveryLoadFails)
{
    namespace wh = platform::webhost;
    // The last test's host, if this process ran one, ends first.
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::WebViewEngine::hostProcessId() == 0; }, kLoadMs));
    // Lists nested 40,000 deep in a stream of the old maps, which took the reader's stack.
    QByteArray nested;
    {
        QDataStream stream(&nested, QIODevice::WriteOnly);
        stream << quint32(1) << QStringLiteral("ev");
        for (int i = 0; i < 40000; ++i)
            stream << quint32(QMetaType::QVariantList) << quint8(0) << quint32(i < 39999 ? 1 : 0);
        nested.prepend(QByteArray(4, '\0'));
        qToBigEndian(quint32(nested.size() - 4), nested.data());
    }
    QByteArray lyingSnapshot = wh::frame(wh::Snapshot{1, 1, 2, 2, QByteArray(16, '\0')});
    lyingSnapshot[4 + 1 + 4 + 8 + 3] = 3;  // three wide: its six pixels need 24 bytes
    const QTemporaryDir folder;
    struct Case {
        const char* name;
        QString program;
        QByteArray frames;  // what a fake host sends
    } const cases[] = {
        {"missing", QStringLiteral("/nonexistent/cinema-webhost"), {}},
        {"ends at once", QStandardPaths::findExecutable(QStringLiteral("true")), {}},
        {"old nested lists", {}, nested},
        {"ready, then a snapshot short of its size", {}, wh::frame(wh::Ready{false}) + lyingSnapshot},
        {"a frame over the cap", {}, QByteArray("\xff\xff\xff\xff")},
        {"ready, then answers no ping", {}, wh::frame(wh::Ready{false})},
    };
    for (const Case& c : cases) {
        const QString program = c.program.isEmpty() ? fakeHost(folder, c.frames) : c.program;
        ASSERT_FALSE(program.isEmpty()) << c.name;
        platform::WebViewEngine::setHostProgramForTesting(program);
        const qsizetype failed = m_recorder.errors.size();
        show(new KPWebViewController(pageUrl("/pages/first")), int(failed) + 1);
        ASSERT_EQ(m_recorder.errors.size(), failed + 1) << c.name;
        EXPECT_EQ(m_recorder.errors.last().code(), URLError::kResourceUnavailable) << c.name;
        EXPECT_TRUE(statusViewShown()) << c.name;
        m_navigation->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(m_recorder.finished, 0);

    // The next page gets a working host.
    platform::WebViewEngine::setHostProgramForTesting(QString());
    show(new KPWebViewController(pageUrl("/pages/first")), int(m_recorder.errors.size()) + 1);
    EXPECT_EQ(m_recorder.finished, 1);
    EXPECT_EQ(m_screen->webView()->documentTitle(), "第一页");
}

// A web host of the tests' own, run as the host program by fakeHostProgram(): it says it
// is ready, answers pings and then does what CINEMA_FAKE_WEBHOST names, writing "ready" and
// the scripts it is asked to run into the file CINEMA_FAKE_WEBHOST_LOG names. Its frames go out on
// descriptor 3, its script keeping standard output for the test runner's own lines.
TEST(FakeWebHost, Run)
{
    namespace wh = platform::webhost;
    const QByteArray mode = qgetenv("CINEMA_FAKE_WEBHOST");
    if (mode.isEmpty())
        GTEST_SKIP() << "the web host of the tests that run it";
    // Its floods come in pieces as large as a pipe takes, so that on a loaded machine the
    // client's reading, not each turn it waits to be run, sets their pace.
    ::fcntl(3, F_SETPIPE_SZ, 1024 * 1024);
    const auto send = [](const QByteArray& bytes) {
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t written = ::write(3, bytes.constData() + at, size_t(bytes.size() - at));
            if (written <= 0)
                std::_Exit(0);  // the client is gone
            at += written;
        }
    };
    // Busy for ms, as a host is on a loaded machine.
    const auto work = [](qint64 ms) {
        QElapsedTimer busy;
        busy.start();
        for (volatile quint64 spins = 0; busy.elapsed() < ms;)
            spins = spins + 1;
    };
    QFile log(qEnvironmentVariable("CINEMA_FAKE_WEBHOST_LOG"));
    if (!log.fileName().isEmpty())
        log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    // Slow: ready past the client's allowance for a start, and its first ping answered
    // past the allowance for an answer, working all the while.
    const bool slow = mode == "slow";
    if (slow)
        work(platform::kHostTimes.start.count() + 2000);
    send(wh::frame(wh::Ready{false}));
    if (log.isOpen())
        log.write("ready\n");
    if (mode == "asks-without-reading") {
        // Navigations to allow, one after another, and every ping answered ahead, without
        // reading a byte of the answers.
        QByteArray asks = wh::frame(wh::Pong{std::numeric_limits<qint64>::max()});
        for (qint64 id = 1; id <= 20000; ++id)
            asks +=
                wh::frame(wh::Ask{1, id, QUrl(QStringLiteral("http://127.0.0.1/frame")), wh::Navigation::Other, false});
        send(asks);
        QThread::sleep(60);
        return;
    }
    wh::CommandReader reader;
    char buffer[65536];
    // The page it says it paints, as a host at work, 10 times a second.
    std::optional<qint32> painting;
    for (;;) {
        pollfd input{0, POLLIN, 0};
        if (painting && ::poll(&input, 1, 100) == 0) {
            send(wh::frame(wh::Painted{*painting}));
            continue;
        }
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got <= 0)
            return;
        reader.append(QByteArrayView(buffer, got));
        while (std::optional<wh::Command> command = reader.next()) {
            std::visit(
                wh::Overloaded{
                    [&](const wh::Ping& ping) {
                        if (slow && ping.id == 1) {
                            work(platform::kHostTimes.answer.count() + 2000);
                            if (log.isOpen())
                                log.write("answered late\n");
                        }
                        send(wh::frame(wh::Pong{ping.id}));
                    },
                    [&](const wh::RunScript& script) {
                        if (log.isOpen())
                            log.write(script.script.toUtf8() + '\n');
                        if (script.script == QLatin1String("stop painting"))
                            painting.reset();
                        if (mode == "loads-never-drawn" || mode == "loads-painting")
                            send(wh::frame(
                                wh::ScriptResult{script.page, script.id, {wh::ScriptValueKind::Text, 0, "t"}}));
                    },
                    [&](const wh::Load& load) {
                        if (mode == "loads-never-drawn" || mode == "loads-painting") {
                            // Loaded, and never said to be drawn; painted until the client
                            // runs "stop painting".
                            send(wh::frame(wh::Loading{load.page, wh::LoadStatus::Started, load.url, 0, 0, {}})
                                 + wh::frame(wh::State{load.page, load.url, false, false, 1})
                                 + wh::frame(wh::Loading{load.page, wh::LoadStatus::Succeeded, load.url, 0, 0, {}}));
                            if (mode == "loads-painting")
                                painting = load.page;
                            return;
                        }
                        if (mode != "loads-that-end-again-and-again")
                            return;
                        // One load that ends a thousand times, and then news the test
                        // waits for; no script is answered.
                        QByteArray news =
                            wh::frame(wh::Loading{load.page, wh::LoadStatus::Started, load.url, 0, 0, {}});
                        for (int i = 0; i < 1000; ++i)
                            news += wh::frame(wh::Loading{load.page, wh::LoadStatus::Succeeded, load.url, 0, 0, {}});
                        QUrl done = load.url;
                        done.setFragment(QStringLiteral("done"));
                        news += wh::frame(wh::State{load.page, done, false, false, 1});
                        send(news);
                    },
                    [&](const wh::TakeSnapshot& take) {
                        if (mode == "answers-nobody-awaits") {
                            // Snapshots and results nobody asked for, the results 72 MiB
                            // as the client counts what it holds (past what it would hold),
                            // then the snapshot asked for.
                            const QByteArray unasked =
                                wh::frame(wh::Snapshot{take.page, take.id + 1, 64, 64, QByteArray(64 * 64 * 4, '\0')})
                                + wh::frame(
                                    wh::ScriptResult{take.page,
                                                     1000000,
                                                     {wh::ScriptValueKind::Text, 0, QString(512 * 1024, u'x')}});
                            for (int i = 0; i < 72; ++i)
                                send(unasked);
                            send(wh::frame(wh::Snapshot{take.page, take.id, 1, 1, QByteArray(4, '\xff')}));
                            return;
                        }
                        if (mode != "news-while-the-client-waits")
                            return;
                        // News of the page, never the snapshot: its state, then loads
                        // started with long texts, 80 MiB as the client counts what it holds.
                        const QUrl address(QStringLiteral("http://127.0.0.1/") + QString(1000, u'a'));
                        QByteArray news;
                        for (int i = 0; i < 64; ++i)
                            news += wh::frame(wh::State{take.page, address, false, false, 1});
                        send(news);
                        const QByteArray started = wh::frame(wh::Loading{take.page, wh::LoadStatus::Started, address, 0,
                                                                         0, QString(10 * 1024 * 1024, u'x')});
                        for (int i = 0; i < 4; ++i)
                            send(started);
                    },
                    [](const auto&) {},
                },
                *command);
        }
    }
}

// The tests' own web host (FakeWebHost.Run) doing `mode`, as a program in folder.
QString fakeHostProgram(const QTemporaryDir& folder, const QByteArray& mode, const QString& log = {})
{
    const QString program = folder.filePath(QStringLiteral("fake-host-") + QString::fromLatin1(mode));
    QFile script(program);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\nexec 3>&1 1>/dev/null\nCINEMA_FAKE_WEBHOST='" + mode + "' CINEMA_FAKE_WEBHOST_LOG='"
                 + QFile::encodeName(log) + "' exec '" + QFile::encodeName(QCoreApplication::applicationFilePath())
                 + "' --gtest_filter=FakeWebHost.Run\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return program;
}

// A host that answers late while it works, on a machine busier than the allowances of a
// start and an answer foresee, is kept, and so is its page: it is ready past the first and
// answers its first ping past the second.
TEST_F(WebPageTest, AHostThatAnswersLateWhileItWorksKeepsItsPage)
{
    const QTemporaryDir folder;
    const auto restore = qScopeGuard([] { platform::WebViewEngine::setHostProgramForTesting(QString()); });
    // It starts without a host.
    ASSERT_NO_FATAL_FAILURE(endKeptHost());
    const QString file = folder.filePath(QStringLiteral("slow"));
    platform::WebViewEngine::setHostProgramForTesting(fakeHostProgram(folder, "slow", file));
    const auto written = [&file] {
        QFile log(file);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    push(new KPWebViewController(pageUrl("/pages/first")));
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::WebViewEngine::hostProcessId() != 0; }, kLoadMs));
    const qint64 host = platform::WebViewEngine::hostProcessId();
    const qint64 lateMs = (platform::kHostTimes.start + platform::kHostTimes.answer).count() + 4000;
    ASSERT_TRUE(testsupport::waitUntil([&] { return written().contains(QStringLiteral("answered late")); },
                                       int(lateMs) + kLoadMs))
        << written().toStdString();
    EXPECT_TRUE(testsupport::waitUntil(
        [] { return platform::WebViewEngine::hostPhase() == platform::HostPhase::Answering; }, kLoadMs));
    EXPECT_EQ(platform::WebViewEngine::hostProcessId(), host);
    EXPECT_TRUE(m_recorder.errors.isEmpty()) << m_recorder.errors.value(0).localizedDescription().toStdString();
    EXPECT_TRUE(loadingOverlayShown());
    m_navigation->popToRootViewController(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Holds a process tree to a hundredth of a core while it works, as a throttle of its own
// would: each turn every process of it runs a moment and is stopped 99 times as long.
// Continued as it goes.
class Throttle {
public:
    explicit Throttle(qint64 pid) : m_thread([this, pid] { run(pid); }) {}
    ~Throttle()
    {
        m_done = true;
        m_thread.join();
    }
    Throttle(const Throttle&) = delete;
    Throttle& operator=(const Throttle&) = delete;

private:
    void run(qint64 pid)
    {
        using Clock = std::chrono::steady_clock;
        while (!m_done) {
            // Read each turn: the processes the page starts are held too.
            const std::vector<qint64> tree = platform::processTree(pid);
            if (tree.empty())
                return;
            const Clock::time_point running = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const Clock::duration ran = Clock::now() - running;
            for (const qint64 process : tree)
                ::kill(pid_t(process), SIGSTOP);
            std::this_thread::sleep_for(ran * 99);
            for (const qint64 process : tree)
                ::kill(pid_t(process), SIGCONT);
        }
    }

    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// A host kept for the next page is there to spare the person a new host's start, never to
// make them wait longer: one that has not taken a page's load within a second, or is held
// back from it after, loses the page to a new host, which shows it, and is ended: one that
// answers every ping at once and tells nothing of the load, and the engine held to a
// hundredth of a core from before the page is asked, or from when its load has started.
TEST_F(WebPageTest, AKeptHostSlowToTakeAPageLosesItToANewHost)
{
    const QTemporaryDir folder;
    const auto restore = qScopeGuard([] { platform::WebViewEngine::setHostProgramForTesting(QString()); });
    // A page shown and left: its host is kept.
    const auto keptAfter = [&](const std::function<bool()>& shown) {
        push(new KPWebViewController(pageUrl("/pages/first")));
        testsupport::waitUntil(shown, kLoadMs);
        const QPointer<KPWebViewController> page(m_screen);
        m_navigation->popToRootViewController(false);
        testsupport::waitUntil([&] { return page.isNull(); }, kLoadMs);
        return platform::WebViewEngine::hostProcessId();
    };

    // Tells nothing of a load.
    ASSERT_NO_FATAL_FAILURE(endKeptHost());
    platform::WebViewEngine::setHostProgramForTesting(fakeHostProgram(folder, "tells-nothing"));
    const qint64 silent =
        keptAfter([] { return platform::WebViewEngine::hostPhase() == platform::HostPhase::Answering; });
    ASSERT_GT(silent, 0);
    push(new KPWebViewController(pageUrl("/pages/second")));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            const qint64 now = platform::WebViewEngine::hostProcessId();
            return now != 0 && now != silent;
        },
        kLoadMs));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !processExists(silent); }, kLoadMs));
    m_navigation->popToRootViewController(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::WebViewEngine::setHostProgramForTesting(QString());

    // The engine itself, held back while it works.
    for (const bool onceStarted : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(endKeptHost());
        const int loads = m_recorder.finished + int(m_recorder.errors.size());
        const qint64 slowed = keptAfter([&] { return m_recorder.finished > loads; });
        ASSERT_GT(slowed, 0) << onceStarted;
        ASSERT_EQ(m_recorder.finished, loads + 1) << onceStarted;
        std::optional<Throttle> throttle;
        if (!onceStarted)
            throttle.emplace(slowed);
        const int started = m_recorder.started;
        push(new KPWebViewController(pageUrl("/pages/second")));
        if (onceStarted) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.started > started; }, kLoadMs));
            throttle.emplace(slowed);
        }
        waitForLoads(loads + 2);
        EXPECT_TRUE(m_recorder.errors.isEmpty())
            << onceStarted << m_recorder.errors.value(0).localizedDescription().toStdString();
        EXPECT_EQ(m_screen->webView()->documentTitle(), "第二页") << onceStarted;
        EXPECT_NE(platform::WebViewEngine::hostProcessId(), slowed) << onceStarted;
        EXPECT_TRUE(testsupport::waitUntil([&] { return !processExists(slowed); }, kLoadMs)) << onceStarted;
        throttle.reset();
        m_navigation->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Whatever a host sends, the client holds little of it: news it sends while the client
// waits for a snapshot up to a frame's worth (a host sending more is ended), answers it
// leaves unread up to a thousand (a host that asks without reading is ended), no answer
// nobody waits for, and one ask of a page's title at a time however often a load ends.
TEST_F(WebPageTest, AHostCannotMakeTheClientHoldMoreThanAFrame)
{
    const QTemporaryDir folder;
    const testsupport::LogCapture log;
    const auto useHost = [](const QString& program) {
        // The last host, if this process ran one, ends first.
        platform::WebViewEngine::setHostKeptFor(0);
        platform::Clock::advance(1);
        testsupport::waitUntil([] { return platform::WebViewEngine::hostProcessId() == 0; }, kLoadMs);
        platform::WebViewEngine::setHostKeptFor(50000);
        platform::WebViewEngine::setHostProgramForTesting(program);
    };
    const auto restore = qScopeGuard([] { platform::WebViewEngine::setHostProgramForTesting(QString()); });
    const auto open = [&] {
        push(new KPWebViewController(pageUrl("/pages/first")));
        testsupport::waitUntil([] { return platform::WebViewEngine::hostProcessId() != 0; }, kLoadMs);
        return platform::WebViewEngine::hostProcessId();
    };
    const auto leave = [&] {
        // Its host, if it lives, ends with the page.
        platform::WebViewEngine::setHostKeptFor(0);
        const QPointer<KPWebViewController> page(m_screen);
        m_navigation->popToRootViewController(false);
        testsupport::waitUntil([&] { return page.isNull(); }, kLoadMs);
    };

    // What the host has written into its file.
    const auto written = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n') : QStringList();
    };
    struct Case {
        const char* name;
        QByteArray mode;
        const char* why;  // the client's line as it ends the host
    } const cases[] = {
        {"news while the client waits for a snapshot", "news-while-the-client-waits",
         "more news than the client holds while it waits"},
        {"asks, their answers left unread", "asks-without-reading", "asks without reading the answers"},
    };
    for (const Case& c : cases) {
        const QString file = folder.filePath(QString::fromLatin1(c.mode));
        useHost(fakeHostProgram(folder, c.mode, file));
        const qsizetype failed = m_recorder.errors.size();
        const qint64 host = open();
        ASSERT_GT(host, 0) << c.name;
        // The snapshot waited for while the host runs (a wait may end before its news does).
        if (c.mode == "news-while-the-client-waits") {
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return written(file).contains(QStringLiteral("ready")); }, kLoadMs));
            EXPECT_TRUE(testsupport::waitUntil(
                [&] { return m_screen->webView()->updateSnapshot().isNull() && !processExists(host); }, kLoadMs))
                << c.name;
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return m_recorder.errors.size() > failed; }, kLoadMs)) << c.name;
        EXPECT_EQ(m_recorder.errors.value(failed).code(), URLError::kResourceUnavailable) << c.name;
        EXPECT_TRUE(testsupport::waitUntil([&] { return !processExists(host); }, kLoadMs)) << c.name;
        EXPECT_TRUE(log.text().contains(QString::fromLatin1(c.why))) << c.name << "\n" << log.text().toStdString();
        leave();
    }

    // Answers nobody waits for are dropped as they come, however many: the host is kept
    // and the snapshot waited for comes after them.
    {
        const QString file = folder.filePath(QStringLiteral("answers-nobody-awaits"));
        useHost(fakeHostProgram(folder, "answers-nobody-awaits", file));
        const qint64 host = open();
        ASSERT_GT(host, 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return written(file).contains(QStringLiteral("ready")); }, kLoadMs));
        const qsizetype logged = log.text().size();
        EXPECT_EQ(m_screen->webView()->updateSnapshot().size(), QSize(1, 1));
        EXPECT_TRUE(processExists(host));
        EXPECT_EQ(log.text().mid(logged), QString());
        leave();
    }

    // A load that ends a thousand times: its title is asked once, as the ask is never
    // answered (the script asked last shows that the host has read all before it).
    const QString scripts = folder.filePath(QStringLiteral("scripts"));
    useHost(fakeHostProgram(folder, "loads-that-end-again-and-again", scripts));
    ASSERT_GT(open(), 0);
    platform::WebView* const web = m_screen->webView();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return web->request().url().fragment() == QLatin1String("done"); }, kLoadMs));
    web->evaluateJavaScript(QStringLiteral("'the last'"));
    QStringList asked;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            asked = written(scripts);
            return asked.contains(QStringLiteral("'the last'"));
        },
        kLoadMs));
    EXPECT_EQ(asked.count(QStringLiteral("document.title")), 1) << asked.join(u'|').left(400).toStdString();
    leave();
}

// The client's end never waits for its host: it lets go of it, its input closed, and the
// host ends by itself, cleanly, taking its private certificate home along, however long
// that takes (here it is stopped as the client ends); one not yet ready is killed. A host
// stopped as its client's process goes is continued to end so; one that finds its client
// gone as it writes ends so too. The host's owner goes as the application's end takes it,
// its page still shown.
TEST_F(WebPageTest, TheClientsEndLetsItsHostEndByItselfWithItsHome)
{
    const auto stopped = [](qint64 pid) {
        return testsupport::waitUntil(
            [pid] {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") T ");
            },
            kLoadMs);
    };
    show(new KPWebViewController(pageUrl("/pages/first")));
    ASSERT_EQ(m_recorder.finished, 1);
    const qint64 pid = platform::WebViewEngine::hostProcessId();
    const QList<QFileInfo> home = hostHomes(pid);
    ASSERT_EQ(home.size(), 1);
    QProcess* process = nullptr;
    for (QProcess* found : QCoreApplication::instance()->findChildren<QProcess*>()) {
        if (found->processId() == pid)
            process = found;
    }
    ASSERT_NE(process, nullptr);
    QObject* const owner = process->parent();
    ASSERT_EQ(owner->parent(), QCoreApplication::instance());
    const QObject scope;
    std::optional<std::pair<QProcess::ExitStatus, int>> ended;
    QObject::connect(process, &QProcess::finished, &scope,
                     [&ended](int code, QProcess::ExitStatus status) { ended.emplace(status, code); });
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    ASSERT_TRUE(stopped(pid));
    delete owner;
    // Neither waited for nor killed.
    EXPECT_TRUE(processExists(pid));
    EXPECT_FALSE(ended.has_value());
    ::kill(pid_t(pid), SIGCONT);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ended.has_value(); }, kLoadMs));
    EXPECT_EQ(ended, std::make_pair(QProcess::NormalExit, 0));
    EXPECT_FALSE(QFileInfo::exists(home[0].filePath())) << home[0].filePath().toStdString();

    // One not yet ready may not read its input yet: it is killed rather than left to run.
    const auto restore = qScopeGuard([] { platform::WebViewEngine::setHostProgramForTesting(QString()); });
    platform::WebViewEngine::setHostProgramForTesting(QStandardPaths::findExecutable(QStringLiteral("sleep")));
    push(new KPWebViewController(pageUrl("/pages/second")));
    qint64 starting = 0;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            starting = platform::WebViewEngine::hostProcessId();
            return starting > 0
                   && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(starting)).endsWith(u"/sleep");
        },
        kLoadMs));
    for (QProcess* found : QCoreApplication::instance()->findChildren<QProcess*>()) {
        if (found->processId() == starting)
            delete found->parent();
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return !processExists(starting); }, kLoadMs));

    // Its client's process goes as it is stopped: to the system, the parent whose end a
    // process is told of is the thread that started it.
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    pid_t orphan = 0;
    QList<QFileInfo> orphanHome;
    std::thread([&] {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        QByteArray program = QByteArrayLiteral(CINEMA_WEBHOST_PROGRAM);
        QByteArray parent = QByteArray::number(QCoreApplication::applicationPid());
        char* arguments[] = {program.data(), parent.data(), nullptr};
        if (::posix_spawn(&orphan, program.constData(), &actions, nullptr, arguments, environ) != 0)
            orphan = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        // Ready comes once its home is made.
        char ready[64];
        pollfd readable{output[0], POLLIN, 0};
        if (orphan > 0 && ::poll(&readable, 1, kLoadMs) == 1 && ::read(output[0], ready, sizeof ready) > 0) {
            orphanHome = hostHomes(orphan);
            ::kill(orphan, SIGSTOP);
            stopped(orphan);
        }
        ::close(input[1]);
        ::close(output[0]);
    }).join();
    ASSERT_GT(orphan, 0);
    ASSERT_EQ(orphanHome.size(), 1);
    int status = -1;
    EXPECT_TRUE(testsupport::waitUntil([&] { return ::waitpid(orphan, &status, WNOHANG) == orphan; }, kLoadMs));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(QFileInfo::exists(orphanHome[0].filePath())) << orphanHome[0].filePath().toStdString();

    // Its output read by nobody (the client gone), its input still open: the pong it owes
    // finds the client gone.
    int unread[2];
    ASSERT_EQ(::pipe2(unread, O_CLOEXEC), 0);
    QProcess host;
    host.setChildProcessModifier([fd = unread[1]] { ::dup2(fd, 1); });
    host.start(QStringLiteral(CINEMA_WEBHOST_PROGRAM), {QString::number(QCoreApplication::applicationPid())});
    ::close(unread[1]);
    ASSERT_TRUE(host.waitForStarted(kLoadMs));
    // Ready comes once its home is made.
    char ready[64];
    pollfd readable{unread[0], POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, kLoadMs), 1);
    ASSERT_GT(::read(unread[0], ready, sizeof ready), 0);
    const QList<QFileInfo> hostHome = hostHomes(host.processId());
    ASSERT_EQ(hostHome.size(), 1);
    ::close(unread[0]);
    host.write(platform::webhost::frame(platform::webhost::Ping{1}));
    ASSERT_TRUE(host.waitForFinished(kLoadMs));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(hostHome[0].filePath())) << hostHome[0].filePath().toStdString();
}

// The host ends by itself, cleanly and saying why, when the client sends what the protocol
// does not allow.
TEST(WebHostProgramTest, ARefusedFrameEndsTheHostCleanly)
{
    namespace wh = platform::webhost;
    QByteArray hugeText = wh::frame(wh::RunScript{1, 1, QStringLiteral("x")});
    qToBigEndian(quint32(0x7fffffff), hugeText.data() + hugeText.size() - 5);
    struct Case {
        const char* name;
        QByteArray frames;
    } const cases[] = {
        {"an old map", QByteArray::fromHex("0000000c000000010000000400650076")},
        {"a frame over the cap", QByteArray("\xff\xff\xff\xff")},
        {"a page, then text claiming 2 GiB", wh::frame(wh::NewPage{1}) + hugeText},
        {"an address longer than the engine loads",
         wh::frame(wh::Load{1, QUrl("http://127.0.0.1/"), {}, {}})
             .replace("http://127.0.0.1/", "http://127.0.0.1/" + QByteArray(wh::kMaxUrlBytes, 'a'))},
        {"more header fields than a list holds",
         wh::frame(wh::Load{1, QUrl("http://127.0.0.1/"), QList<wh::HeaderField>(wh::kMaxListItems + 1), {}})},
    };
    for (const Case& c : cases) {
        QProcess host;
        host.start(QStringLiteral(CINEMA_WEBHOST_PROGRAM), {QString::number(QCoreApplication::applicationPid())});
        ASSERT_TRUE(host.waitForStarted(10000)) << c.name;
        host.write(c.frames);
        ASSERT_TRUE(host.waitForFinished(kLoadMs)) << c.name;
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(host.exitCode(), wh::kExitRefused) << c.name;
        EXPECT_TRUE(host.readAllStandardError().contains("web host: the client sent")) << c.name;
    }
}

// The host program driven as the client drives it (every navigation allowed), its
// standard error kept apart.
class HostDriver {
public:
    explicit HostDriver(const QProcessEnvironment& environment)
    {
        m_host.setProcessEnvironment(environment);
        m_host.start(QStringLiteral(CINEMA_WEBHOST_PROGRAM), {QString::number(QCoreApplication::applicationPid())});
        m_host.waitForStarted(kLoadMs);
        m_host.write(platform::webhost::frame(platform::webhost::NewPage{1}));
    }
    [[nodiscard]] qint64 processId() const { return m_host.processId(); }
    // How the page's load of url ended (nothing when it did not within the time).
    std::optional<platform::webhost::Loading> load(const QUrl& url)
    {
        namespace wh = platform::webhost;
        send(wh::Load{1, url, {}, {}});
        std::optional<wh::Loading> ended;
        waitFor([&ended](const wh::Event& event) {
            const auto* loading = std::get_if<wh::Loading>(&event);
            if (loading && loading->status != wh::LoadStatus::Started)
                ended = *loading;
            return ended.has_value();
        });
        return ended;
    }
    void send(const platform::webhost::Command& command) { sendBytes(platform::webhost::frame(command)); }
    void sendBytes(const QByteArray& bytes) { m_host.write(bytes); }
    // Reads events (allowing every navigation) until one meets `wanted`; false when none
    // did within the time.
    bool waitFor(const std::function<bool(const platform::webhost::Event&)>& wanted)
    {
        namespace wh = platform::webhost;
        QDeadlineTimer deadline(kLoadMs);
        while (!deadline.hasExpired() && m_host.state() == QProcess::Running) {
            m_host.waitForReadyRead(50);
            m_reader.append(m_host.readAllStandardOutput());
            while (std::optional<wh::Event> event = m_reader.next()) {
                if (const auto* ask = std::get_if<wh::Ask>(&*event))
                    send(wh::Answer{ask->id, true});
                if (wanted(*event))
                    return true;
            }
        }
        return false;
    }
    // Sends a ping and waits for its answer: the host has read all that came before.
    bool caughtUp()
    {
        namespace wh = platform::webhost;
        const qint64 id = ++m_lastPing;
        send(wh::Ping{id});
        return waitFor([id](const wh::Event& event) {
            const auto* pong = std::get_if<wh::Pong>(&event);
            return pong && pong->id >= id;
        });
    }
    // What it wrote to standard error since last asked.
    QByteArray errors() { return std::exchange(m_errors, {}) + m_host.readAllStandardError(); }
    // Ends it as the client does, closing its input. One that does not end cleanly has its
    // last lines (a sanitizer's report among them) written to the test's output.
    bool end()
    {
        m_host.closeWriteChannel();
        const bool clean =
            m_host.waitForFinished(kLoadMs) && m_host.exitStatus() == QProcess::NormalExit && m_host.exitCode() == 0;
        m_errors += m_host.readAllStandardError();
        if (!clean)
            std::fprintf(stderr, "the host did not end cleanly; its last lines:\n%s\n",
                         m_errors.right(64 * 1024).constData());
        return clean;
    }

private:
    QProcess m_host;
    QByteArray m_errors;
    platform::webhost::EventReader m_reader;
    qint64 m_lastPing = 0;
};

// A page's dialogs go to the client, and the person's answer (here the test's) reaches
// the page's script; a page out of sight asks nothing. The page closed, reloaded or given
// another while one is up, or the host ended, ends it cleanly (the engine's own dialog
// waited in an event loop of its own, inside which the page was deleted: the host
// aborted), and the host takes the next page.
TEST_F(WebPageTest, APagesDialogGoesToTheClientAndEndsCleanlyWhateverEndsIt)
{
    namespace wh = platform::webhost;
    struct Kind {
        wh::DialogKind kind;
        const char* call;
        const char* answered;   // the page's title once the person said yes ("答" typed)
        const char* dismissed;  // once the dialog was dismissed
    } const kinds[] = {
        {wh::DialogKind::Alert, "alert('问')", "answered undefined", "answered undefined"},
        {wh::DialogKind::Confirm, "confirm('问')", "answered true", "answered false"},
        {wh::DialogKind::Prompt, "prompt('问', '默认')", "answered 答", "answered null"},
    };
    enum class Then { Answered, Hidden, Closed, Reloaded, Replaced, Ended };
    for (const Kind& k : kinds) {
        const int kind = int(k.kind);
        HostDriver host(QProcessEnvironment::systemEnvironment());
        const QString script = QStringLiteral(
                                   "<title>t</title><script>setTimeout(() => { document.title = 'answered ' + "
                                   "String(%1); }, 100)</script>")
                                   .arg(QString::fromUtf8(k.call));
        qint32 page = 1;
        qint64 lastScript = 0;
        // The page's title, asked until it is `wanted` (or the time is out).
        const auto titleBecomes = [&](const QString& wanted) {
            QString title;
            for (QDeadlineTimer deadline(kLoadMs); !deadline.hasExpired() && title != wanted;) {
                const qint64 id = ++lastScript;
                host.send(wh::RunScript{page, id, QStringLiteral("document.title")});
                host.waitFor([&](const wh::Event& event) {
                    const auto* result = std::get_if<wh::ScriptResult>(&event);
                    if (result && result->id == id)
                        title = result->value.text;
                    return result && result->id == id;
                });
                if (title != wanted)
                    QThread::msleep(50);
            }
            return title;
        };
        // A new page (the first is made with the host), its dialog awaited when it shows.
        const auto open = [&](bool visible) -> std::optional<wh::Dialog> {
            if (page > 1)
                host.send(wh::NewPage{page});
            host.send(wh::Place{page, 0, QSize(320, 480), visible});
            host.send(wh::LoadHtml{page, script, QUrl(QStringLiteral("http://127.0.0.1/"))});
            if (!visible)
                return std::nullopt;
            std::optional<wh::Dialog> dialog;
            host.waitFor([&](const wh::Event& event) {
                if (const auto* asked = std::get_if<wh::Dialog>(&event))
                    dialog = *asked;
                return dialog.has_value();
            });
            return dialog;
        };
        const auto ended = [&](qint64 id) {
            return host.waitFor([&](const wh::Event& event) {
                const auto* end = std::get_if<wh::DialogEnded>(&event);
                return end && end->page == page && end->id == id;
            });
        };
        for (const Then then :
             {Then::Answered, Then::Hidden, Then::Closed, Then::Reloaded, Then::Replaced, Then::Ended}) {
            const int step = int(then);
            const std::optional<wh::Dialog> dialog = open(then != Then::Hidden);
            if (then == Then::Hidden) {
                // Nothing asked: the page's script goes on as if the dialog were dismissed.
                EXPECT_EQ(titleBecomes(QString::fromUtf8(k.dismissed)), QString::fromUtf8(k.dismissed)) << kind;
                ++page;
                continue;
            }
            ASSERT_TRUE(dialog) << kind << " " << step << "\n" << host.errors().toStdString();
            EXPECT_EQ(dialog->page, page) << kind;
            EXPECT_EQ(dialog->kind, k.kind) << kind;
            EXPECT_EQ(dialog->message, QStringLiteral("问")) << kind;
            EXPECT_EQ(dialog->text, k.kind == wh::DialogKind::Prompt ? QStringLiteral("默认") : QString()) << kind;
            EXPECT_EQ(dialog->origin.host(), QStringLiteral("127.0.0.1")) << kind;
            switch (then) {
            case Then::Answered:
                host.send(wh::AnswerDialog{dialog->id, true, QStringLiteral("答")});
                EXPECT_EQ(titleBecomes(QString::fromUtf8(k.answered)), QString::fromUtf8(k.answered)) << kind;
                break;
            case Then::Closed:
                host.send(wh::ClosePage{page});
                EXPECT_TRUE(host.waitFor([&](const wh::Event& event) {
                    const auto* closed = std::get_if<wh::Closed>(&event);
                    return closed && closed->page == page;
                })) << kind;
                break;
            case Then::Reloaded: {
                // The page asks again once reloaded.
                host.send(wh::Reload{page});
                EXPECT_TRUE(ended(dialog->id)) << kind;
                std::optional<wh::Dialog> again;
                host.waitFor([&](const wh::Event& event) {
                    if (const auto* asked = std::get_if<wh::Dialog>(&event))
                        again = *asked;
                    return again.has_value();
                });
                ASSERT_TRUE(again) << kind;
                EXPECT_NE(again->id, dialog->id) << kind;
                host.send(wh::AnswerDialog{again->id, false, {}});
                EXPECT_EQ(titleBecomes(QString::fromUtf8(k.dismissed)), QString::fromUtf8(k.dismissed)) << kind;
                break;
            }
            case Then::Replaced:
                host.send(wh::LoadHtml{page, QStringLiteral("<title>换了</title>"),
                                       QUrl(QStringLiteral("http://127.0.0.1/"))});
                EXPECT_TRUE(ended(dialog->id)) << kind;
                EXPECT_EQ(titleBecomes(QStringLiteral("换了")), QStringLiteral("换了")) << kind;
                // An answer to a dialog no longer waited for is dropped.
                host.send(wh::AnswerDialog{dialog->id, true, {}});
                break;
            case Then::Ended: {
                // Its input closed, it ends cleanly with the dialog up, its home removed.
                const qint64 pid = host.processId();
                ASSERT_EQ(hostHomes(pid).size(), 1) << kind;
                EXPECT_TRUE(host.end()) << kind;
                EXPECT_TRUE(hostHomes(pid).isEmpty()) << kind;
                break;
            }
            case Then::Hidden:
                break;
            }
            if (then != Then::Ended) {
                ASSERT_TRUE(host.caughtUp()) << kind << " " << step << "\n" << host.errors().toStdString();
            }
            ++page;
        }
    }

    // Leaving a page that would ask first (it was clicked) is never asked, as on the phone.
    HostDriver host(QProcessEnvironment::systemEnvironment());
    host.send(wh::Place{1, 0, QSize(320, 480), true});
    host.send(wh::LoadHtml{1,
                           QStringLiteral("<title>t</title><body style=\"height:100%\"><script>addEventListener("
                                          "'beforeunload', e => { e.preventDefault(); e.returnValue = 'x'; });"
                                          "addEventListener('mousedown', () => document.title = 'clicked');</script>"),
                           QUrl(QStringLiteral("http://127.0.0.1/"))});
    ASSERT_TRUE(host.waitFor([](const wh::Event& event) {
        const auto* loading = std::get_if<wh::Loading>(&event);
        return loading && loading->status == wh::LoadStatus::Succeeded;
    }));
    // The engine drops a click its page takes before it has drawn.
    bool clicked = false;
    for (qint64 id = 1; id < 50 && !clicked; ++id) {
        QThread::msleep(100);
        host.send(wh::Mouse{1, wh::MouseAction::Press, QPointF(100, 100)});
        host.send(wh::Mouse{1, wh::MouseAction::Release, QPointF(100, 100)});
        host.send(wh::RunScript{1, id, QStringLiteral("document.title")});
        host.waitFor([&](const wh::Event& event) {
            const auto* result = std::get_if<wh::ScriptResult>(&event);
            clicked = result && result->value.text == QLatin1String("clicked");
            return result != nullptr;
        });
    }
    ASSERT_TRUE(clicked);
    host.send(wh::Reload{1});
    bool asked = false;
    EXPECT_TRUE(host.waitFor([&](const wh::Event& event) {
        asked = asked || std::holds_alternative<wh::Dialog>(event);
        const auto* loading = std::get_if<wh::Loading>(&event);
        return asked || (loading && loading->status == wh::LoadStatus::Succeeded);
    }));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(host.end());
}

// The most memory the process has held, in bytes.
qint64 peakMemory(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The environment with what the address sanitizer frees going back at once: it holds freed
// memory back a while (its quarantine) to catch uses after the free, which a program's
// peak memory would count as held.
QProcessEnvironment freeingAtOnce(QProcessEnvironment environment)
{
    QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!options.isEmpty())
        options += u':';
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       options + QStringLiteral("quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
    return environment;
}

// A page's console reaches the terminal only with KP_WEBHOST_LOG=1, each message one
// line of the page's text with its control characters escaped (a page set the terminal's
// title, cleared it and coloured it), and a page writing 10 MB leaves a few lines.
TEST_F(WebPageTest, APagesConsoleReachesTheTerminalOnlyWhenAskedEscapedAndLimited)
{
    namespace wh = platform::webhost;
    const QString page = QStringLiteral(
        "<title>t</title><script>"
        "console.error('\\x1b]0;title\\x07\\x1b[2J\\x1b[31mred\\u009b1m\\nnext');"
        "console.error('a\\u202eb\\u2066c\\u200bd\\u2028e\\u2029f\\ufeffg\\u00adh\\u061ci\\u{e0041}j');"
        "for (let i = 0; i < 5000; ++i) console.error('x'.repeat(2000));"
        "</script>");
    for (const bool engineLog : {false, true}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("KP_WEBHOST_LOG"));
        if (engineLog)
            environment.insert(QStringLiteral("KP_WEBHOST_LOG"), QStringLiteral("1"));
        HostDriver host(environment);
        host.send(wh::LoadHtml{1, page, QUrl("http://127.0.0.1/")});
        ASSERT_TRUE(host.waitFor([](const wh::Event& event) {
            const auto* loading = std::get_if<wh::Loading>(&event);
            return loading && loading->status == wh::LoadStatus::Succeeded;
        })) << engineLog;
        // The lines the page wrote came before the script's result.
        host.send(wh::RunScript{1, 1, QStringLiteral("document.title")});
        ASSERT_TRUE(host.waitFor([](const wh::Event& event) {
            return std::holds_alternative<wh::ScriptResult>(event);
        })) << engineLog;
        ASSERT_TRUE(host.end()) << engineLog;
        const QByteArray lines = host.errors();
        EXPECT_FALSE(lines.contains('\x1b')) << engineLog;
        EXPECT_FALSE(lines.contains('\x07')) << engineLog;
        EXPECT_FALSE(lines.contains("\xc2\x9b")) << engineLog;
        const qsizetype pageLines = lines.count("web host: js: ");
        if (!engineLog) {
            EXPECT_EQ(pageLines, 0) << lines.left(2000).toStdString();
            continue;
        }
        EXPECT_TRUE(lines.contains("web host: js: \\x1b]0;title\\x07\\x1b[2J\\x1b[31mred\\u009b1m\\nnext\n"))
            << lines.left(2000).toStdString();
        // Characters that turn the line around, join, hide or break it: the format ones (the
        // bidirectional controls among them), the separators.
        EXPECT_TRUE(
            lines.contains("web host: js: a\\u202eb\\u2066c\\u200bd\\u2028e\\u2029f\\ufeffg\\u00adh\\u061ci"
                           "\\U000e0041j\n"))
            << lines.left(2000).toStdString();
        EXPECT_TRUE(lines.contains("left out")) << lines.left(2000).toStdString();
        EXPECT_GT(pageLines, 2);
        EXPECT_LT(pageLines, 1000);
        EXPECT_LT(lines.size(), 1 << 20);
    }
}

// What the client sends waits in its pipe, not in the host: answers to asks never made
// are dropped (a million of them took 62 MB), stops and moves reach the engine no more
// often than it takes them, and while the host waits for an answer it takes a bounded
// part of a flood of commands. Closing its
// input then ends it at once, with its home, whatever it was doing.
TEST_F(WebPageTest, WhatTheClientSendsWaitsInItsPipeAndClosingTheInputEndsTheHostAndItsHome)
{
    namespace wh = platform::webhost;
    const QDir homes(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    {
        // What it holds, not what a sanitizer keeps of what it freed.
        HostDriver host(freeingAtOnce(QProcessEnvironment::systemEnvironment()));
        ASSERT_TRUE(host.caughtUp());
        const qint64 before = peakMemory(host.processId());
        QByteArray answers;
        for (int i = 0; i < 1000000; ++i)
            answers += wh::frame(wh::Answer{1000 + i, true});
        host.sendBytes(answers);
        ASSERT_TRUE(host.caughtUp());
        EXPECT_LT(peakMemory(host.processId()) - before, 32 << 20);

        // Stops one after another reach the engine once (it kept 500 MB of a million).
        host.send(wh::LoadHtml{1, QStringLiteral("<p>page</p>"), QUrl("http://127.0.0.1/")});
        ASSERT_TRUE(host.waitFor([](const wh::Event& event) {
            const auto* loading = std::get_if<wh::Loading>(&event);
            return loading && loading->status == wh::LoadStatus::Succeeded;
        }));
        ASSERT_TRUE(host.caughtUp());
        const qint64 loaded = peakMemory(host.processId());
        QByteArray stops;
        for (int i = 0; i < 1000000; ++i)
            stops += wh::frame(wh::Stop{1});
        host.sendBytes(stops);
        ASSERT_TRUE(host.caughtUp());
        EXPECT_LT(peakMemory(host.processId()) - loaded, 32 << 20);
        // And moves as the display would show them (it kept 1 GB of a million).
        QByteArray moves;
        for (int i = 0; i < 1000000; ++i)
            moves += wh::frame(wh::Mouse{1, wh::MouseAction::Move, QPointF(i % 300, 10)});
        host.sendBytes(moves);
        ASSERT_TRUE(host.caughtUp());
        EXPECT_LT(peakMemory(host.processId()) - loaded, 32 << 20);
        EXPECT_TRUE(host.end());
    }

    // The host's input, a pipe of the test's own that it can close whatever is unread.
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    QProcess host;
    host.setChildProcessModifier([fd = input[0]] { ::dup2(fd, 0); });
    host.start(QStringLiteral(CINEMA_WEBHOST_PROGRAM), {QString::number(QCoreApplication::applicationPid())});
    ::close(input[0]);
    ASSERT_TRUE(host.waitForStarted(kLoadMs));
    const auto write = [&](const QByteArray& bytes) {
        return ::write(input[1], bytes.constData(), size_t(bytes.size())) == bytes.size();
    };
    // A load the host asks about, left unanswered.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(
        write(wh::frame(wh::NewPage{1})
              + wh::frame(wh::Load{1, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())), {}, {}})));
    wh::EventReader reader;
    bool asked = false;
    QDeadlineTimer deadline(kLoadMs);
    while (!asked && !deadline.hasExpired() && host.state() == QProcess::Running) {
        host.waitForReadyRead(50);
        reader.append(host.readAllStandardOutput());
        while (std::optional<wh::Event> event = reader.next())
            asked = asked || std::holds_alternative<wh::Ask>(*event);
    }
    ASSERT_TRUE(asked);
    const QList<QFileInfo> home =
        homes.entryInfoList({QStringLiteral("cinema-webhost-%1-*").arg(host.processId())}, QDir::Dirs);
    ASSERT_EQ(home.size(), 1);

    // Stops until the pipe stays full (or 27 MB went).
    ASSERT_EQ(::fcntl(input[1], F_SETFL, O_NONBLOCK), 0);
    QByteArray stops;
    for (int i = 0; i < 100000; ++i)
        stops += wh::frame(wh::Stop{1});
    qsizetype written = 0;
    qsizetype at = 0;
    while (written < 30 * stops.size()) {
        const ssize_t n = ::write(input[1], stops.constData() + at, size_t(stops.size() - at));
        if (n > 0) {
            written += n;
            at = (at + n) % stops.size();
            continue;
        }
        pollfd room{input[1], POLLOUT, 0};
        if (::poll(&room, 1, 2000) == 0)
            break;
    }
    EXPECT_LT(written, 4 << 20);

    ::close(input[1]);
    ASSERT_TRUE(host.waitForFinished(kLoadMs));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(home[0].filePath())) << home[0].filePath().toStdString();
}

// The engine itself trusts the extra CA for the host's run, so its pages load without a
// failed handshake, while a certificate of a CA nobody trusts is still refused; and the
// terminal keeps none of the engine's lines unless KP_WEBHOST_LOG=1 asks for them. The
// host's private home goes with it, and one a killed host left goes at the next start.
TEST_F(WebPageTest, TheEngineTrustsTheExtraCaItselfAndKeepsItsLinesToItself)
{
    namespace wh = platform::webhost;
    const QDir homes(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QProcess gone;
    gone.start(QStandardPaths::findExecutable(QStringLiteral("true")), {});
    ASSERT_TRUE(gone.waitForStarted(kLoadMs));
    const QString left = QStringLiteral("cinema-webhost-%1-abcdef").arg(gone.processId());
    ASSERT_TRUE(gone.waitForFinished(kLoadMs));
    for (const bool engineLog : {false, true}) {
        ASSERT_TRUE(homes.mkpath(left + QStringLiteral("/.pki/nssdb")));
        // Private, as a host makes it.
        ASSERT_TRUE(QFile::setPermissions(homes.filePath(left),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (engineLog)
            environment.insert(QStringLiteral("KP_WEBHOST_LOG"), QStringLiteral("1"));
        HostDriver host(environment);
        const std::optional<wh::Loading> trusted = host.load(QUrl(standIn().httpsUrl(QStringLiteral("/pages/first"))));
        ASSERT_TRUE(trusted) << engineLog;
        EXPECT_EQ(trusted->status, wh::LoadStatus::Succeeded) << engineLog;
        const QByteArray afterTrusted = host.errors();
        EXPECT_FALSE(afterTrusted.contains("handshake failed")) << afterTrusted.toStdString();
        const std::optional<wh::Loading> refused =
            host.load(QUrl(standIn().otherCaUrl(QStringLiteral("/pages/first"))));
        ASSERT_TRUE(refused) << engineLog;
        EXPECT_EQ(refused->status, wh::LoadStatus::Failed) << engineLog;
        EXPECT_EQ(refused->urlErrorCode, URLError::kServerCertificateHasUnknownRoot) << engineLog;
        const QList<QFileInfo> ownHome =
            homes.entryInfoList({QStringLiteral("cinema-webhost-%1-*").arg(host.processId())}, QDir::Dirs);
        EXPECT_EQ(ownHome.size(), 1) << engineLog;
        EXPECT_FALSE(homes.exists(left)) << engineLog;
        ASSERT_TRUE(host.end()) << engineLog << host.errors().toStdString();
        const QByteArray lines = afterTrusted + host.errors();
        if (engineLog)
            EXPECT_TRUE(lines.contains("handshake failed")) << "the engine's log is not shown";
        else
            EXPECT_EQ(lines.toStdString(), "");
        for (const QFileInfo& home : ownHome)
            EXPECT_FALSE(QFileInfo::exists(home.filePath())) << home.filePath().toStdString();
    }
}

// An address longer than the engine loads fails at once with its own error, before the
// host is sent anything (it would be sent no address and load nothing), and the page
// shown stays.
TEST_F(WebPageTest, AnAddressLongerThanTheEngineLoadsFailsBeforeItIsSent)
{
    show(new KPWebViewController(pageUrl("/pages/first")));
    ASSERT_EQ(m_recorder.finished, 1);
    QUrl tooLong(pageUrl("/pages/second"));
    tooLong.setQuery(QStringLiteral("q=") + QString(platform::webhost::kMaxUrlBytes, u'a'));
    m_screen->loadURL(tooLong);
    EXPECT_FALSE(m_screen->webView()->isLoading());
    EXPECT_FALSE(loadingOverlayShown());
    waitForLoads(2);
    ASSERT_EQ(m_recorder.errors.size(), 1);
    EXPECT_EQ(m_recorder.errors[0].code(), URLError::kBadURL);
    EXPECT_EQ(m_recorder.errors[0].value(QLatin1String(platform::ErrorKey::kFailingURL)).toString(),
              tooLong.toString());
    EXPECT_TRUE(statusViewShown());
    EXPECT_EQ(m_screen->webView()->request().url(), QUrl(pageUrl("/pages/first")));
    EXPECT_TRUE(standIn().requests("/pages/second").isEmpty());
}

TEST_F(WebPageTest, PlainRequestKeepsTheCallersTitleAndSendsNoCommonHeaders)
{
    auto* screen = new KPWebViewController(pageUrl("/pages/second"));
    screen->setTitle("帮助");
    show(screen);

    ASSERT_EQ(m_recorder.finished, 1);
    ASSERT_EQ(standIn().requestCount("/pages/second"), 1);
    expectNoCommonHeaders(headersOf(standIn().lastRequest("/pages/second")));
    EXPECT_EQ(screen->navigationItem()->title(), "帮助");
    EXPECT_EQ(screen->webView()->documentTitle(), "第二页");
    EXPECT_EQ(screen->httpReqeust().url(), QUrl(pageUrl("/pages/second")));
}

TEST_F(WebPageTest, FailedPageShowsTheStatusViewAndItsReloadTriesTheFailedPage)
{
    show(new KPWebViewController(pageUrl("/pages/first")));
    ASSERT_EQ(m_recorder.finished, 1);

    followLink(1);  // the page that answers 500
    waitForLoads(2);
    ASSERT_EQ(m_recorder.errors.size(), 1);
    EXPECT_EQ(m_recorder.errors[0].code(), URLError::kBadServerResponse);
    ASSERT_TRUE(statusViewShown());
    EXPECT_EQ(m_screen->statusView()->superview(), m_screen->webView());
    EXPECT_EQ(m_screen->statusView()->errorCode(), 4);
    EXPECT_FALSE(loadingOverlayShown());
    EXPECT_EQ(platform::NetworkActivityIndicator::sharedManager().activityCount(), 0);

    ASSERT_TRUE(platform::TestDriver::tap(m_screen->statusView()->reloadButton()));
    waitForLoads(3);
    EXPECT_EQ(standIn().requestCount("/pages/broken"), 2);
    EXPECT_EQ(standIn().requestCount("/pages/first"), 1);
    EXPECT_TRUE(statusViewShown());
}

TEST_F(WebPageTest, ReloadOfAFailedHeaderRequestSendsTheHeadersAgain)
{
    show(KPWebViewController::initWithRequestHeaderWithURL(pageUrl("/pages/broken")));
    ASSERT_EQ(m_recorder.errors.size(), 1);
    ASSERT_TRUE(statusViewShown());

    m_screen->reloadRequestData(m_screen->statusView());
    waitForLoads(2);
    const QJsonArray requests = standIn().requests("/pages/broken");
    ASSERT_EQ(requests.size(), 2);
    expectCommonHeaders(headersOf(requests[1].toObject()));
}

TEST_F(WebPageTest, DelegateAnsweringNoSeesTheFailureButNoStatusView)
{
    m_recorder.showFailures = false;
    show(new KPWebViewController(
        QUrl(QStringLiteral("http://127.0.0.1:%1/pages/first").arg(testsupport::StandIn::unusedPort()))));

    ASSERT_EQ(m_recorder.errors.size(), 1);
    EXPECT_EQ(m_recorder.errors[0].code(), URLError::kCannotConnectToHost);
    EXPECT_FALSE(statusViewShown());
    EXPECT_FALSE(loadingOverlayShown());
    // No tip either.
    EXPECT_EQ(m_screen->alertMessageHUD(), nullptr);
}

// What a script gives in the page the engine shows now, as text.
QString evaluated(platform::WebView* webView, const QString& script)
{
    std::optional<QString> text;
    webView->evaluateJavaScript(script, [&text](const QVariant& value) { text = value.toString(); });
    testsupport::waitUntil([&text] { return text.has_value(); }, kLoadMs);
    return text.value_or(QStringLiteral("<no answer>"));
}

QString shownText(platform::WebView* webView)
{
    return evaluated(webView, QStringLiteral("document.body ? document.body.innerText : ''"));
}

TEST_F(WebPageTest, HttpsPagesLoadUnderTheClientsTrustAndFailuresShowOnlyTheStatusView)
{
    // The stand-in's own certificate, of the extra CA every request of the client trusts.
    show(new KPWebViewController(QUrl(standIn().httpsUrl(QStringLiteral("/pages/first")))));
    ASSERT_EQ(m_recorder.finished, 1);
    ASSERT_TRUE(m_recorder.errors.isEmpty()) << m_recorder.errors[0].localizedDescription().toStdString();
    EXPECT_EQ(m_screen->navigationItem()->title(), "第一页");
    EXPECT_EQ(standIn().lastRequest("/pages/first").value("scheme").toString(), "https");
    const QString firstPage = shownText(m_screen->webView());
    ASSERT_TRUE(firstPage.contains(QStringLiteral("第一页"))) << firstPage.toStdString();

    struct Case {
        const char* name;
        QString url;
        int code;
    } const cases[] = {
        // https on a plain listener: no TLS answer at all.
        {"plain port", QStringLiteral("https://%1/pages/second").arg(standIn().webHost()),
         URLError::kSecureConnectionFailed},
        {"self-signed", standIn().selfSignedUrl(QStringLiteral("/pages/second")),
         URLError::kServerCertificateHasUnknownRoot},
        // The engine itself knows the extra CA: its expired leaf is out of date, as the
        // client's own requests say.
        {"expired", standIn().expiredUrl(QStringLiteral("/pages/second")), URLError::kServerCertificateHasBadDate},
        {"a second CA", standIn().otherCaUrl(QStringLiteral("/pages/second")),
         URLError::kServerCertificateHasUnknownRoot},
        {"nobody listens", QStringLiteral("http://127.0.0.1:%1/pages/second").arg(testsupport::StandIn::unusedPort()),
         URLError::kCannotConnectToHost},
    };
    for (const Case& c : cases) {
        const qsizetype failed = m_recorder.errors.size();
        m_screen->loadURL(QUrl(c.url));
        waitForLoads(m_recorder.finished + int(failed) + 1);
        ASSERT_EQ(m_recorder.errors.size(), failed + 1) << c.name;
        EXPECT_EQ(m_recorder.errors.last().code(), c.code) << c.name;
        EXPECT_TRUE(statusViewShown()) << c.name;
        EXPECT_FALSE(loadingOverlayShown()) << c.name;
        // Behind the status view the engine keeps the last page: no error page of its own.
        EXPECT_EQ(shownText(m_screen->webView()), firstPage) << c.name;
    }
    EXPECT_EQ(standIn().requestCount("/pages/second"), 0);
    EXPECT_EQ(m_recorder.finished, 1);
}

// The dialog a page shows now, over the page alone (none: null).
platform::AlertView* pageDialog(platform::WebView* webView)
{
    platform::AlertView* alert = platform::AlertView::topAlert();
    return alert && alert->superview() == webView ? alert : nullptr;
}

// Taps the dialog's button of that title, as the person does.
bool answer(platform::AlertView* alert, const QString& button)
{
    return alert && platform::TestDriver::tap(platform::TestDriver::findViewByText(button, alert));
}

// A page's dialogs show over the page alone, in the kit's alert view titled with the page's
// host, one after another as its script asks, and the person's answers reach the script.
TEST_F(WebPageTest, APagesDialogsShowOverThePageAndThePersonAnswersThem)
{
    show(new KPWebViewController(pageUrl("/pages/first")));
    platform::WebView* const web = m_screen->webView();
    web->loadHTMLString(
        QStringLiteral("<title>问</title><script>setTimeout(() => { const sure = confirm('确认吗？');"
                       "const name = prompt('名字', '默认'); alert('好'); document.title = sure + ' ' + "
                       "name; }, 0)</script>"),
        QUrl(pageUrl("/")));
    // It asks while it loads: its load ends once answered.
    QPointer<platform::AlertView> alert;
    const auto asked = [&](const QPointer<platform::AlertView> before) {
        return testsupport::waitUntil(
            [&] {
                alert = pageDialog(web);
                return alert && alert != before;
            },
            kLoadMs);
    };
    ASSERT_TRUE(asked(nullptr));
    EXPECT_EQ(alert->title(), "127.0.0.1");
    EXPECT_EQ(alert->message(), "确认吗？");
    EXPECT_EQ(alert->buttonTitles(), (QStringList{"取消", "确定"}));
    EXPECT_EQ(alert->textFieldAtIndex(0), nullptr);
    // Over the page alone: the bar above it still takes touches.
    EXPECT_EQ(alert->frame(), web->bounds());
    ASSERT_TRUE(answer(alert, QStringLiteral("确定")));

    ASSERT_TRUE(asked(alert));
    EXPECT_EQ(alert->message(), "名字");
    EXPECT_EQ(alert->buttonTitles(), (QStringList{"取消", "确定"}));
    platform::TextField* const field = alert->textFieldAtIndex(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "默认");
    EXPECT_TRUE(field->isFirstResponder());
    field->setText(QStringLiteral("张三"));
    ASSERT_TRUE(answer(alert, QStringLiteral("确定")));

    ASSERT_TRUE(asked(alert));
    EXPECT_EQ(alert->message(), "好");
    EXPECT_EQ(alert->buttonTitles(), QStringList{"确定"});
    ASSERT_TRUE(answer(alert, QStringLiteral("确定")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return evaluated(web, QStringLiteral("document.title")) == "true 张三"; },
                                       kLoadMs))
        << evaluated(web, QStringLiteral("document.title")).toStdString();
    EXPECT_EQ(pageDialog(web), nullptr);
    EXPECT_TRUE(m_recorder.errors.isEmpty());
    EXPECT_TRUE(testsupport::waitUntil([&] { return m_recorder.finished == 2; }, kLoadMs));
}

// A page's dialog goes when the page does: left with the bar's ‹ (which a page asking
// without end, alert, confirm, prompt, again and again, leaves to the person, its dialogs
// lying over the page alone), reloaded (it asks again) or given another page. Its host
// lives on, and takes the next page.
TEST_F(WebPageTest, APageLeftReloadedOrReplacedWhileItAsksTakesItsDialogAlong)
{
    const testsupport::LogCapture log;
    // A page that asks once, served as often as it is asked for (its icon too).
    testsupport::HostileServer server;
    const QByteArray once =
        "<title>问</title><script>setTimeout(() => { document.title = String(confirm('一')); }, "
        "0)</script>";
    for (int i = 0; i < 8; ++i)
        server.replies.append({testsupport::HostileServer::reply(200, once, "text/html; charset=utf-8")});
    const QString withoutEnd = QStringLiteral(
        "<title>问</title><script>setTimeout(() => { for (;;) { alert('一'); "
        "confirm('二'); prompt('三', '四'); } }, 0)</script>");
    enum class Way { Back, Reload, Replace };
    qint64 host = 0;
    for (const Way way : {Way::Back, Way::Reload, Way::Replace}) {
        const char* const name = way == Way::Back ? "back" : way == Way::Reload ? "reload" : "replace";
        auto* screen = new KPWebViewController(pageUrl("/pages/first"));
        screen->setBLeftBtnShowed(true);
        show(screen, m_recorder.finished + int(m_recorder.errors.size()) + 1);
        platform::WebView* const web = screen->webView();
        if (host == 0)
            host = platform::WebViewEngine::hostProcessId();
        EXPECT_EQ(platform::WebViewEngine::hostProcessId(), host) << name;
        if (way == Way::Back)
            web->loadHTMLString(withoutEnd, QUrl(pageUrl("/")));
        else
            screen->loadURL(QUrl(server.url(QStringLiteral("/once"))));
        // Without end: three answered, the fourth left up.
        const char* const messages[] = {"一", "二", "三", "一"};
        QPointer<platform::AlertView> alert;
        for (int asked = 0; asked < (way == Way::Back ? 4 : 1); ++asked) {
            const QPointer<platform::AlertView> before = alert;
            ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    alert = pageDialog(web);
                    return alert && alert != before;
                },
                kLoadMs))
                << name << " " << asked;
            EXPECT_EQ(alert->message(), QString::fromUtf8(messages[asked])) << name;
            if (asked < 3 && way == Way::Back) {
                ASSERT_TRUE(answer(alert, QStringLiteral("确定"))) << name << " " << asked;
            }
        }
        switch (way) {
        case Way::Back: {
            const QPointer<KPWebViewController> gone(screen);
            ASSERT_TRUE(platform::TestDriver::tap(screen->navigationItem()->leftBarButtonItem()->customView()))
                << "‹ is covered";
            platform::Clock::advance(1000);
            ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return gone.isNull();
                },
                kLoadMs));
            EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
            break;
        }
        case Way::Reload: {
            // Its dialog goes at once, and the page reloaded asks again.
            screen->reloadClicked();
            EXPECT_TRUE(alert.isNull() || !alert->isVisible()) << name;
            QPointer<platform::AlertView> again;
            ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    again = pageDialog(web);
                    return again && again != alert;
                },
                kLoadMs))
                << name;
            ASSERT_TRUE(answer(again, QStringLiteral("取消"))) << name;
            EXPECT_TRUE(testsupport::waitUntil(
                [&] { return evaluated(web, QStringLiteral("document.title")) == "false"; }, kLoadMs))
                << name;
            break;
        }
        case Way::Replace:
            // (The page that asked may end its own load first, its dialog gone.)
            screen->loadURL(QUrl(pageUrl("/pages/second")));
            EXPECT_TRUE(alert.isNull() || !alert->isVisible()) << name;
            EXPECT_TRUE(testsupport::waitUntil([&] { return web->documentTitle() == "第二页"; }, kLoadMs))
                << name << " " << web->documentTitle().toStdString();
            EXPECT_EQ(pageDialog(web), nullptr) << name;
            break;
        }
        EXPECT_TRUE(processExists(host)) << name;
        m_navigation->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The host that held those pages takes the next.
    show(new KPWebViewController(pageUrl("/pages/third")), m_recorder.finished + int(m_recorder.errors.size()) + 1);
    EXPECT_EQ(m_screen->webView()->documentTitle(), "第三页");
    EXPECT_EQ(platform::WebViewEngine::hostProcessId(), host);
    EXPECT_TRUE(m_recorder.errors.isEmpty());
    EXPECT_FALSE(log.text().contains(QStringLiteral("ended unasked"))) << log.text().toStdString();
}

// A page shows once its first screen is drawn, also while its load goes on (a body that
// drips without end); one that has drawn nothing for tens of seconds of its load (it waits
// for a script that never comes) fails as a load that timed out, stopped, and its screen
// offers 重新加载. Timed on the platform's clock.
TEST_F(WebPageTest, APageShowsOnceItsFirstScreenIsDrawnAndOneThatDrawsNothingOffersReload)
{
    testsupport::HostileServer server;
    const QByteArray head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 100000000\r\n\r\n";
    const QByteArray firstScreen =
        "<html><head><title>滴</title></head><body style=\"margin:0\">"
        "<h1 style=\"height:300px;margin:0;background:#c3a060\">第一屏</h1>";
    testsupport::HostileServer::Reply dripping;
    dripping.bytes = head + firstScreen + QByteArray(1 << 20, ' ');
    dripping.atOnce = head.size() + firstScreen.size();
    dripping.pieceBytes = 1;
    dripping.pieceMs = 100;
    dripping.close = false;
    const QByteArray waiting =
        "<html><head><title>等</title></head><body><script src=\"/never.js\"></script>"
        "<h1 style=\"height:300px;background:#c3a060\">后来</h1></body></html>";
    testsupport::HostileServer::Reply script;
    script.bytes = testsupport::HostileServer::reply(200, waiting, "text/html; charset=utf-8");
    testsupport::HostileServer::Reply never;
    never.silent = true;
    server.replies = {dripping, script, never};

    // Drawn while it drips: shown, still loading, however long it drips.
    push(new KPWebViewController(QUrl(server.url(QStringLiteral("/dripping")))));
    platform::WebView* const web = m_screen->webView();
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->pageLoad() == platform::PageLoad::Drawing; }, kLoadMs));
    // The loading view fades out on the platform's clock.
    platform::Clock::advance(1000);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !loadingOverlayShown() && pageDrawn(); }, kLoadMs));
    EXPECT_TRUE(web->isLoading());
    platform::Clock::advance(120000);
    testsupport::spin(300);
    EXPECT_TRUE(m_recorder.errors.isEmpty());
    EXPECT_TRUE(web->isLoading());
    EXPECT_FALSE(statusViewShown());
    EXPECT_FALSE(loadingOverlayShown());
    m_navigation->popToRootViewController(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Nothing drawn while it waits for its script.
    push(new KPWebViewController(QUrl(server.url(QStringLiteral("/waiting")))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests.size() >= 3; }, kLoadMs));
    // What the engine would paint meanwhile, it has.
    testsupport::spin(1000);
    EXPECT_EQ(m_screen->webView()->pageLoad(), platform::PageLoad::Loading);
    platform::Clock::advance(29000);
    testsupport::spin(300);
    EXPECT_TRUE(m_recorder.errors.isEmpty());
    EXPECT_TRUE(loadingOverlayShown());
    platform::Clock::advance(2000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_recorder.errors.isEmpty(); }, kLoadMs));
    platform::Clock::advance(1);
    EXPECT_EQ(m_recorder.errors[0].code(), URLError::kTimedOut);
    // Its load stopped, what the engine tells of that takes nothing away.
    testsupport::spin(1000);
    EXPECT_EQ(m_recorder.errors.size(), 1);
    ASSERT_TRUE(statusViewShown());
    EXPECT_EQ(m_screen->statusView()->reloadButton()->currentTitle(), "重新加载");
    EXPECT_FALSE(loadingOverlayShown());
    EXPECT_FALSE(m_screen->webView()->isLoading());
    // 重新加载 asks for the page again.
    const qsizetype asked = server.requests.size();
    ASSERT_TRUE(platform::TestDriver::tap(m_screen->statusView()->reloadButton()));
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.requests.size() > asked; }, kLoadMs));
    EXPECT_TRUE(server.requests.last().startsWith("GET /waiting ")) << server.requests.last().toStdString();
}

// Runs this test again in a virtual X display (Xvfb), as a person's window is; false
// when this is that run.
bool runInXvfb(const char* test)
{
    if (platform::Window::hasDisplay())
        return false;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) {
        ADD_FAILURE() << "xvfb-run is not installed (scripts/bootstrap installs it)";
        return true;
    }
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    runAlone(test, environment,
             {xvfb, QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24")});
    return true;
}

// The window the page's own lies in, inside the main window's (the host draws the page
// there); null when there is none.
QWindow* pageWindow(QGraphicsView* mainWindow)
{
    for (QWindow* window : QGuiApplication::allWindows()) {
        QWindow* top = window;
        while (top->parent())
            top = top->parent();
        if (window != top && top == mainWindow->windowHandle() && !window->inherits("QWidgetWindow"))
            return window;
    }
    return nullptr;
}

// With a display the page is a window of the host's inside the window's view: the
// status view of a failed load must cut it away, or the page stays over the failure
// view. The main window keeps its own window and draws in software, while the host
// draws the page through OpenGL.
TEST_F(WebPageTest, InARealWindowTheFailureViewLiesOverThePage)
{
    if (runInXvfb("InARealWindowTheFailureViewLiesOverThePage"))
        return;
    QGraphicsView* const mainWindow = m_window->graphicsView();
    ASSERT_NE(mainWindow, nullptr);
    const WId mainId = mainWindow->winId();
    ASSERT_EQ(mainWindow->windowHandle()->surfaceType(), QSurface::RasterSurface);
    const auto mainWindowUntouched = [&] {
        return mainWindow->winId() == mainId && mainWindow->windowHandle()->surfaceType() == QSurface::RasterSurface;
    };
    const auto pageShown = [&] { return pageWindow(mainWindow) && pageWindow(mainWindow)->isExposed(); };
    const testsupport::LogCapture log;
    show(new KPWebViewController(QUrl(pageUrl("/pages/first"))));
    ASSERT_EQ(m_recorder.finished, 1);
    ASSERT_TRUE(testsupport::waitUntil(pageShown, kLoadMs));
    EXPECT_TRUE(platform::WebViewEngine::hostDrawsThroughOpenGL());
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_TRUE(mainWindowUntouched());
    EXPECT_FALSE(log.text().contains(QStringLiteral("web host"))) << log.text().toStdString();

    // The loading box over a page shown (the next load, the last fading out) cuts the page
    // away only where it lies: the page shows around it.
    m_screen->showLoadingView(QString(""));
    platform::ProgressHUD* const box = m_screen->loadingProgressHUD();
    platform::WebView* const web = m_screen->webView();
    const QRectF pageArea = web->bounds().adjusted(0, web->pageInsets().top, 0, -web->pageInsets().bottom);
    const QPoint origin = mainWindow->mapFromScene(web->mapRectToScene(pageArea)).boundingRect().topLeft();
    const auto inPage = [&](const QPointF& scenePoint) { return mainWindow->mapFromScene(scenePoint) - origin; };
    const QPoint boxCentre = inPage(box->mapToScene(box->boxRect().center()));
    const QPoint pageCorner = inPage(web->mapToScene(web->bounds().bottomLeft() + QPointF(4, -4)));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            QWindow* page = pageWindow(mainWindow);
            return page && page->isExposed() && !page->mask().contains(boxCentre) && page->mask().contains(pageCorner);
        },
        kLoadMs));
    m_screen->hideLoadingView();

    m_screen->loadURL(QUrl(QStringLiteral("http://127.0.0.1:%1/pages/second").arg(testsupport::StandIn::unusedPort())));
    waitForLoads(2);
    ASSERT_TRUE(statusViewShown());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !pageShown(); }, kLoadMs));

    // A page that loads afterwards shows again.
    m_screen->loadURL(QUrl(pageUrl("/pages/third")));
    waitForLoads(3);
    EXPECT_FALSE(statusViewShown());
    EXPECT_TRUE(testsupport::waitUntil(pageShown, kLoadMs));

    // A host that dies under the page: 重新加载 loads the page in a new host while the
    // failure view still lies over it, and the page shows in its place, not in a window
    // of its own over the client's (its bar shown as the client draws it).
    ASSERT_EQ(::kill(pid_t(platform::WebViewEngine::hostProcessId()), SIGKILL), 0);
    waitForLoads(4);
    ASSERT_TRUE(statusViewShown());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !pageShown(); }, kLoadMs));
    ASSERT_TRUE(platform::TestDriver::tap(m_screen->statusView()->reloadButton()));
    waitForLoads(5);
    EXPECT_FALSE(statusViewShown());
    EXPECT_TRUE(testsupport::waitUntil(pageShown, kLoadMs));
    // The display under the page shows what the host draws, and under the bar what the
    // client draws.
    const auto onDisplay = [&](const QRect& inView) {
        const QRect onScreen = inView.translated(mainWindow->viewport()->mapToGlobal(QPoint(0, 0)));
        return mainWindow->screen()
            ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    platform::WebView* const page = m_screen->webView();
    const QRect pageInView = mainWindow
                                 ->mapFromScene(page->mapRectToScene(
                                     page->bounds().adjusted(0, page->pageInsets().top, 0, -page->pageInsets().bottom)))
                                 .boundingRect();
    // (All but an edge of rounding.)
    const auto pageInItsPlace = [&] {
        const QImage drawn = page->updateSnapshot().convertToFormat(QImage::Format_RGB32);
        const QImage shown = onDisplay(QRect(pageInView.topLeft(), drawn.size()));
        if (drawn.isNull() || shown.size() != drawn.size())
            return false;
        qsizetype differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += shown.pixel(x, y) != drawn.pixel(x, y);
        return differing < drawn.width() + drawn.height();
    };
    EXPECT_TRUE(testsupport::waitUntil(pageInItsPlace, kLoadMs));
    platform::NavigationBar* const bar = m_navigation->navigationBar();
    const QRect barInView = mainWindow->mapFromScene(bar->mapRectToScene(bar->bounds())).boundingRect();
    EXPECT_TRUE(onDisplay(barInView)
                == mainWindow->viewport()->grab(barInView).toImage().convertToFormat(QImage::Format_RGB32))
        << "something lies over the bar";

    // Once the page is left, the window draws as before it.
    m_navigation->popViewController(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !pageWindow(mainWindow); }, kLoadMs));
    EXPECT_TRUE(mainWindowUntouched());

    // With a page shown, the application still quits when asked (as at SIGTERM), in
    // whichever order Qt closes its windows: here the page's last, the window hidden.
    show(new KPWebViewController(QUrl(pageUrl("/pages/second"))), 6);
    ASSERT_TRUE(testsupport::waitUntil(pageShown, kLoadMs));
    mainWindow->hide();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QTimer::singleShot(kLoadMs, qApp, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the application refused to quit";
}

// With a display a page that has loaded shows within a few seconds where its view shows,
// its host answering, or offers to load it again: never the loading view without end,
// whatever holds its window back (its host never says it has drawn it, a view it lies in
// never comes to rest). The seconds are those the views move by: a slide held halfway (as
// a machine too busy to draw its frames holds it) is no page late, however long it is held,
// and they count from the host's last paint of the page: one whose host paints it is never
// failed for its time alone.
TEST_F(WebPageTest, InARealWindowALoadedPageThatDoesNotShowOffersReload)
{
    if (runInXvfb("InARealWindowALoadedPageThatDoesNotShowOffersReload"))
        return;
    const QTemporaryDir folder;
    const auto restore = qScopeGuard([] {
        platform::WebViewEngine::setHostProgramForTesting(QString());
        platform::Testing::setInstantAnimations(true);
    });
    // Past the few seconds a loaded page may take to show.
    constexpr int kPastTheBoundMs = 5000;
    struct Case {
        const char* name;
        QByteArray fakeHost;  // empty: the host itself
        bool restless;        // the screen's superview is never at rest
        bool heldSlide;       // pushed with a slide held halfway, past the bound in real time
        bool fails;           // or shows
        int paintsMs = 0;     // its host paints it this long first, on both clocks, and stops
    } const cases[] = {
        {"its host never says it has drawn the page", "loads-never-drawn", false, false, true},
        {"a view it lies in never rests", {}, true, false, true},
        {"its slide held halfway", {}, false, true, false},
        {"its host paints it a while, never saying it has drawn it", "loads-painting", false, false, true, 6000},
    };
    for (const Case& c : cases) {
        platform::WebViewEngine::setHostKeptFor(0);
        testsupport::waitUntil(
            [] {
                platform::Clock::advance(1);
                return platform::WebViewEngine::hostProcessId() == 0;
            },
            kLoadMs);
        platform::WebViewEngine::setHostKeptFor(50000);
        platform::WebViewEngine::setHostProgramForTesting(c.fakeHost.isEmpty() ? QString()
                                                                               : fakeHostProgram(folder, c.fakeHost));
        platform::View* const superview = m_navigation->view();
        if (c.restless) {
            platform::LayerAnimation still;
            still.keyPath = QStringLiteral("opacity");
            still.fromValue = 1.0;
            still.toValue = 1.0;
            still.duration = 1;
            still.repeatCount = std::numeric_limits<double>::infinity();
            superview->addAnimation(QStringLiteral("never at rest"), still);
        }
        const qsizetype failed = m_recorder.errors.size();
        const int finished = m_recorder.finished;
        // Time passes as the views' frames come.
        const auto frame = [] {
            platform::Clock::advance(16);
            QThread::msleep(4);
            return false;
        };
        if (c.heldSlide) {
            platform::Testing::setInstantAnimations(false);
            m_screen = new KPWebViewController(pageUrl("/pages/first"));
            m_screen->setDelegate(&m_recorder);
            m_navigation->pushViewController(m_screen, true);
            for (int i = 0; i < 10; ++i) {
                frame();
                testsupport::spin(10);
            }
            ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.finished > finished; }, kLoadMs)) << c.name;
            testsupport::spin(kPastTheBoundMs);
            platform::Testing::setInstantAnimations(true);
        } else {
            push(new KPWebViewController(pageUrl("/pages/first")));
        }
        if (c.paintsMs > 0) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.finished > finished; }, kLoadMs)) << c.name;
            QElapsedTimer painting;
            painting.start();
            while (painting.elapsed() < c.paintsMs) {
                testsupport::spin(50);
                platform::Clock::advance(50);
            }
            EXPECT_EQ(m_recorder.errors.size(), failed) << c.name << ": failed while its host paints it";
            m_screen->webView()->evaluateJavaScript(QStringLiteral("stop painting"));
        }
        const auto ended = [&] { return m_recorder.errors.size() > failed || m_screen->webView()->showsPageWindow(); };
        EXPECT_TRUE(testsupport::waitUntil([&] { return ended() || frame(); }, kLoadMs)) << c.name;
        platform::Clock::advance(1);
        superview->removeAnimation(QStringLiteral("never at rest"));
        EXPECT_EQ(m_recorder.finished, finished + 1) << c.name;
        if (!c.fails) {
            EXPECT_EQ(m_recorder.errors.size(), failed) << c.name;
            EXPECT_TRUE(m_screen->webView()->showsPageWindow()) << c.name;
            EXPECT_FALSE(statusViewShown()) << c.name;
        } else {
            EXPECT_EQ(m_recorder.errors.value(failed).code(), URLError::kResourceUnavailable) << c.name;
            ASSERT_TRUE(statusViewShown()) << c.name;
            EXPECT_EQ(m_screen->statusView()->reloadButton()->currentTitle(), "重新加载") << c.name;
            EXPECT_FALSE(loadingOverlayShown()) << c.name;
            EXPECT_FALSE(m_screen->webView()->showsPageWindow()) << c.name;
        }
        m_navigation->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// In a window scaled to the desktop the page lays out at the view's width in points and
// draws at the window's scale, as the views around it, and follows a new scale.
TEST_F(WebPageTest, InARealWindowThePageTakesTheWindowsScale)
{
    if (runInXvfb("InARealWindowThePageTakesTheWindowsScale"))
        return;
    QGraphicsView* const mainWindow = m_window->graphicsView();
    ASSERT_NE(mainWindow, nullptr);
    // Fitted to the 1024 pixels high screen.
    const auto* desktop = new platform::DesktopWindow(m_window, QStringLiteral("影院"));
    ASSERT_EQ(desktop->scale(), 1.5);
    show(new KPWebViewController(QUrl(pageUrl("/pages/first"))));
    ASSERT_EQ(m_recorder.finished, 1);
    platform::WebView* const web = m_screen->webView();
    const QString points = QString::number(web->bounds().width());
    const auto layout = [&] {
        return evaluated(web, QStringLiteral("window.innerWidth + ' at ' + window.devicePixelRatio"));
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return layout() == points + QStringLiteral(" at 1.5"); }, kLoadMs))
        << layout().toStdString();

    mainWindow->setTransform(QTransform::fromScale(2, 2));
    m_window->fitSceneToBounds();
    EXPECT_TRUE(testsupport::waitUntil([&] { return layout() == points + QStringLiteral(" at 2"); }, kLoadMs))
        << layout().toStdString();
}

// A click into a text field of the page gives it the keyboard: what is typed reaches the
// page, through the X server as a person's keys do (xdotool).
TEST_F(WebPageTest, InARealWindowTypingReachesTheFieldClicked)
{
    if (runInXvfb("InARealWindowTypingReachesTheFieldClicked"))
        return;
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is not installed (scripts/bootstrap installs it)";
    QGraphicsView* const mainWindow = m_window->graphicsView();
    show(new KPWebViewController(QUrl(pageUrl("/pages/first"))));
    platform::WebView* const web = m_screen->webView();
    web->loadHTMLString(QStringLiteral("<html><head><title>输入</title></head><body style=\"margin:0\">"
                                       "<input id=\"field\" style=\"position:absolute;left:0;top:0;width:100%;"
                                       "height:300px;font-size:40px\"><script>window.presses = 0;"
                                       "document.addEventListener('mousedown', () => ++window.presses);"
                                       "</script></body></html>"),
                        QUrl(pageUrl("/")));
    waitForLoads(2);
    ASSERT_EQ(web->documentTitle(), "输入");
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return pageWindow(mainWindow) && pageWindow(mainWindow)->isExposed(); }, kLoadMs));
    // Into the field, below the bar lying over the view's top.
    const QPointF inView(web->bounds().center().x(), web->pageInsets().top + 100);
    const QPoint onScreen = mainWindow->viewport()->mapToGlobal(mainWindow->mapFromScene(web->mapToScene(inView)));
    const auto run = [&](const QStringList& arguments) {
        QProcess tool;
        tool.start(xdotool, arguments);
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    };
    const auto evaluate = [&](const QString& script) {
        std::optional<QString> text;
        web->evaluateJavaScript(script, [&text](const QVariant& v) { text = v.toString(); });
        testsupport::waitUntil([&text] { return text.has_value(); }, kLoadMs);
        return text.value_or(QString());
    };
    const auto value = [&] { return evaluate(QStringLiteral("document.getElementById('field').value")); };
    const auto clicked = [&] { return evaluate(QStringLiteral("String(window.presses)")) != QLatin1String("0"); };
    ASSERT_TRUE(run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(onScreen.x()),
                     QString::number(onScreen.y())}));
    // The host's window takes clicks a moment after it is first shown: clicked again
    // until the page has seen one.
    for (int attempt = 0; attempt < 10 && !clicked(); ++attempt) {
        ASSERT_TRUE(run({QStringLiteral("click"), QStringLiteral("1")}));
        testsupport::waitUntil(clicked, 1000);
    }
    ASSERT_TRUE(clicked()) << "the page never saw a click";
    EXPECT_EQ(evaluate(QStringLiteral("document.activeElement.id")), "field");
    ASSERT_TRUE(run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("abc")}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return value() == QLatin1String("abc"); }, kLoadMs))
        << value().toStdString();
}

// While the host starts and the page loads, the page's part of a real window shows the
// loading view the client draws there, never what the display held before (the screen
// the page is pushed over, mid-push): the host is held back here, and the display's
// pixels under the page are read.
TEST_F(WebPageTest, InARealWindowThePageAreaShowsTheLoadingViewUntilThePageHasDrawn)
{
    if (runInXvfb("InARealWindowThePageAreaShowsTheLoadingViewUntilThePageHasDrawn"))
        return;
    QGraphicsView* const mainWindow = m_window->graphicsView();
    // The screen below in a colour that neither the page's screen nor its loading view has.
    const QRgb below = qRgb(255, 0, 255);
    m_navigation->topViewController()->view()->setBackgroundColor(QColor(below));
    platform::TestDriver::layoutAll();
    testsupport::spin(200);
    const QTemporaryDir folder;
    platform::WebViewEngine::setHostProgramForTesting(fakeHost(folder, {}));
    auto* screen = new KPWebViewController(pageUrl("/pages/first"));
    m_screen = screen;
    screen->setDelegate(&m_recorder);
    // Pushed as a person sees it, frame by frame.
    platform::Testing::setInstantAnimations(false);
    m_navigation->pushViewController(screen, true);
    for (int frame = 0; frame < 40; ++frame) {
        platform::Clock::advance(16);
        testsupport::spin(10);
    }
    platform::Testing::setInstantAnimations(true);
    platform::WebView* const web = screen->webView();
    const QRect inView = mainWindow->mapFromScene(web->mapRectToScene(web->bounds())).boundingRect();
    const QRect onScreen = inView.translated(mainWindow->viewport()->mapToGlobal(QPoint(0, 0)));
    // What the display shows there, against what the client draws there itself.
    QImage shown;
    QImage drawn;
    int stale = 0;
    int differing = 0;
    const auto same = [&] {
        shown = mainWindow->screen()
                    ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
        drawn = mainWindow->viewport()->grab(inView).toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.size() != drawn.size())
            return false;
        stale = differing = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                stale += a == below;
                differing += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 24;
            }
        }
        return stale == 0 && differing == 0;
    };
    const bool matched = testsupport::waitUntil(same, 5000);
    const bool loading = loadingOverlayShown();
    m_navigation->popToRootViewController(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::WebViewEngine::setHostProgramForTesting(QString());

    EXPECT_TRUE(loading);
    EXPECT_EQ(m_recorder.errors.size(), 0);
    EXPECT_TRUE(matched) << stale << " pixels of the screen below, " << differing << " of "
                         << shown.width() * shown.height() << " unlike what the client draws";
}

// Every main-frame navigation of the page is asked of the delegate, which may refuse it.
TEST_F(WebPageTest, LinksAreAskedOfTheDelegateWhichMayRefuseThem)
{
    show(new KPWebViewController(pageUrl("/pages/first")));
    ASSERT_EQ(m_recorder.finished, 1);
    const QUrl second(pageUrl("/pages/second"));
    m_recorder.refused = {second};
    tapLinkUntil(0, [&] { return m_recorder.asked.contains(second); });
    ASSERT_TRUE(m_recorder.asked.contains(second));
    testsupport::spin(500);
    EXPECT_EQ(m_recorder.started, 1);
    EXPECT_EQ(standIn().requestCount("/pages/second"), 0);
    EXPECT_EQ(m_screen->webView()->request().url(), QUrl(pageUrl("/pages/first")));

    // A tap the busy engine took late and was tapped again is asked (and refused) twice.
    const qsizetype refusals = m_recorder.asked.count(second);
    m_recorder.refused.clear();
    followLink(0);
    waitForLoads(2);
    EXPECT_EQ(m_screen->webView()->documentTitle(), "第二页");
    EXPECT_GT(m_recorder.asked.count(second), refusals);
}

TEST_F(WebPageTest, AddressesOfOtherSchemesAreNeverLoaded)
{
    show(new KPWebViewController(pageUrl("/pages/schemes")));
    ASSERT_EQ(m_recorder.finished, 1);
    const int started = m_recorder.started;

    // A busy engine can drop a tap taken before its page has a layout: tap again until
    // the delegate has seen the link.
    const QUrl weixin("weixin://dl/moments");
    tapLinkUntil(0, [&] { return m_recorder.asked.contains(weixin); });
    tapLink(1);  // file://
    m_screen->loadURL(QUrl("ftp://127.0.0.1/file"));
    m_screen->loadURL(QUrl("javascript:alert(1)"));
    testsupport::spin(800);

    // The delegate saw where the page wanted to go; nothing else happened.
    EXPECT_TRUE(m_recorder.asked.contains(weixin));
    EXPECT_TRUE(m_recorder.asked.contains(QUrl("ftp://127.0.0.1/file")));
    EXPECT_EQ(m_recorder.started, started);
    EXPECT_TRUE(m_recorder.errors.isEmpty());
    EXPECT_FALSE(loadingOverlayShown());
    EXPECT_EQ(m_screen->webView()->request().url(), QUrl(pageUrl("/pages/schemes")));
    EXPECT_TRUE(platform::SystemBrowser::shared().openedURLs().isEmpty());
}

TEST_F(WebPageTest, ScreenMadeWithAnotherSchemeLoadsNothing)
{
    auto* screen = new KPWebViewController(QStringLiteral("weixin://dl/moments"));
    screen->setDelegate(&m_recorder);
    m_navigation->pushViewController(screen, false);
    testsupport::spin(500);
    EXPECT_EQ(m_recorder.asked, QList<QUrl>{QUrl("weixin://dl/moments")});
    EXPECT_EQ(m_recorder.started, 0);
    EXPECT_FALSE(screen->loadingProgressHUD() && screen->loadingProgressHUD()->isShown());
}

TEST_F(WebPageTest, ActionSheetOpensTheCurrentPageInTheSystemBrowser)
{
    show(new KPWebViewController(pageUrl("/pages/third")));
    ASSERT_EQ(m_recorder.finished, 1);

    m_screen->actionBarButtonItem()->trigger();
    platform::ActionSheet* sheet = platform::ActionSheet::topSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QString());
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "在Safari中打开");
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "取消");

    sheet->tapButtonAtIndex(sheet->cancelButtonIndex());
    EXPECT_TRUE(platform::SystemBrowser::shared().openedURLs().isEmpty());

    m_screen->actionBarButtonItem()->trigger();
    sheet = platform::ActionSheet::topSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->tapButtonAtIndex(0);
    EXPECT_EQ(platform::SystemBrowser::shared().openedURLs(), QList<QUrl>{QUrl(pageUrl("/pages/third"))});
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);

    // Where nothing can open it, the person is told as 为我打分 tells, with the address.
    platform::SystemBrowser::shared().clearRecord();
    const testsupport::DesktopPrograms noBrowser(false, false);
    m_screen->actionBarButtonItem()->trigger();
    sheet = platform::ActionSheet::topSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->tapButtonAtIndex(0);
    EXPECT_TRUE(platform::SystemBrowser::shared().openedURLs().isEmpty());
    platform::AlertView* alert = platform::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("提示信息"));
    EXPECT_EQ(alert->message(),
              QString::fromUtf8(KPAppSetting::kNoBrowserText) + QLatin1Char('\n') + pageUrl("/pages/third"));
    alert->tapButtonAtIndex(0);
}

TEST(SystemBrowserTest, OpensOnlyWebAddresses)
{
    struct Case {
        const char* url;
        bool opens;
    } const cases[] = {
        {"http://127.0.0.1/pages/first", true},
        {"https://127.0.0.1/pay?x=1", true},
        {"HTTPS://127.0.0.1/", true},
        {"ftp://127.0.0.1/file", false},
        {"weixin://dl/moments", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http:///no-host", false},
        {"", false},
    };
    platform::SystemBrowser browser;
    QList<QUrl> expected;
    for (const Case& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(browser.openURL(url), c.opens) << c.url;
        if (c.opens)
            expected.append(url);
    }
    EXPECT_EQ(browser.openedURLs(), expected);
}

TEST_F(WebPageTest, PhoneToolbarFollowsTheLoadAndStopShowsNoFailure)
{
    auto* screen = new KPWebViewController(pageUrl("/pages/slow"));
    screen->setIsShowToolBar(true);
    m_screen = screen;
    screen->setDelegate(&m_recorder);
    m_navigation->pushViewController(screen, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.started == 1; }, kLoadMs));

    EXPECT_FALSE(m_navigation->isToolbarHidden());
    const QList<BarButtonItem*> items = m_navigation->toolbar()->items();
    ASSERT_EQ(items.size(), 9);
    EXPECT_TRUE(items[0]->isFixedSpace());
    EXPECT_EQ(items[0]->width(), 0);
    EXPECT_EQ(items[1], screen->stopBarButtonItem());  // loading
    EXPECT_TRUE(items[2]->isFlexibleSpace());
    EXPECT_EQ(items[3], screen->backBarButtonItem());
    EXPECT_TRUE(items[4]->isFlexibleSpace());
    EXPECT_EQ(items[5], screen->forwardBarButtonItem());
    EXPECT_TRUE(items[6]->isFlexibleSpace());
    EXPECT_EQ(items[7], screen->actionBarButtonItem());
    EXPECT_TRUE(items[8]->isFixedSpace());
    EXPECT_EQ(screen->backBarButtonItem()->width(), 18);
    // The page keeps clear of the translucent bar and toolbar over the view.
    platform::TestDriver::layoutAll();
    EXPECT_EQ(screen->webView()->pageInsets(), platform::EdgeInsets(64, 0, 44, 0));
    EXPECT_TRUE(loadingOverlayShown());
    EXPECT_EQ(platform::NetworkActivityIndicator::sharedManager().activityCount(), 1);

    screen->stopBarButtonItem()->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->webView()->isLoading(); }, kLoadMs));
    testsupport::spin(200);
    platform::Clock::advance(1);
    EXPECT_EQ(m_navigation->toolbar()->items()[1], screen->refreshBarButtonItem());
    EXPECT_FALSE(statusViewShown());
    EXPECT_FALSE(loadingOverlayShown());
    EXPECT_EQ(platform::NetworkActivityIndicator::sharedManager().activityCount(), 0);

    // Leaving the screen hides the toolbar again.
    m_navigation->popViewController(false);
    EXPECT_TRUE(m_navigation->isToolbarHidden());
}

TEST_F(WebPageTest, PhoneToolbarStaysHiddenByDefaultAndTabletUsesTheBar)
{
    auto* screen = new KPWebViewController(pageUrl("/pages/third"));
    show(screen);
    EXPECT_TRUE(m_navigation->isToolbarHidden());
    EXPECT_EQ(screen->webView()->pageInsets(), platform::EdgeInsets(64, 0, 0, 0));
    EXPECT_EQ(screen->toolbarItems().size(), 9);
    EXPECT_TRUE(screen->navigationItem()->rightBarButtonItems().isEmpty());

    auto tablet = platform::DeviceProfile::current();
    tablet.model = QStringLiteral("iPad");
    platform::DeviceProfile::setCurrent(tablet);
    screen->updateToolbarItems();
    // Listed from the edge inwards: read backwards they are space, reload, space,
    // back, space, forward, space, action.
    const QList<BarButtonItem*> right = screen->navigationItem()->rightBarButtonItems();
    ASSERT_EQ(right.size(), 8);
    EXPECT_EQ(right[0], screen->actionBarButtonItem());
    EXPECT_EQ(right[2], screen->forwardBarButtonItem());
    EXPECT_EQ(right[4], screen->backBarButtonItem());
    EXPECT_EQ(right[6], screen->refreshBarButtonItem());
    for (int i : {1, 3, 5, 7}) {
        EXPECT_TRUE(right[i]->isFixedSpace());
        EXPECT_EQ(right[i]->width(), 35);
    }
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientationPortraitUpsideDown));
    platform::DeviceProfile::setCurrent(m_profile);
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientationPortraitUpsideDown));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientationLandscapeLeft));
}

TEST_F(WebPageTest, MemoryWarningDropsTheHiddenPageWhichLoadsAgainWhenShown)
{
    auto* screen = KPWebViewController::initWithRequestHeaderWithURL(pageUrl("/pages/third"));
    show(screen);
    ASSERT_EQ(m_recorder.finished, 1);
    const QPointer<platform::WebView> page(screen->webView());
    const QPointer<BarButtonItem> back(screen->backBarButtonItem());

    m_navigation->pushViewController(new KPViewController(), false);
    platform::ViewController::simulateMemoryWarning();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(back.isNull());

    m_navigation->popViewController(false);
    platform::TestDriver::layoutAll();
    waitForLoads(2);
    EXPECT_EQ(m_recorder.finished, 2);
    const QJsonArray requests = standIn().requests("/pages/third");
    ASSERT_EQ(requests.size(), 2);
    expectCommonHeaders(headersOf(requests[1].toObject()));
    EXPECT_NE(screen->backBarButtonItem(), nullptr);
}

TEST_F(WebPageTest, ModalStackHasADoneButtonThatDismissesIt)
{
    auto* modal = new KPModalWebViewController(pageUrl("/pages/first"));
    modal->setBarsTintColor(QColor(195, 160, 96));
    KPWebViewController* browser = modal->webViewController();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->delegate(), modal);
    // The copy runs from the browser to the stack, never the other way.
    modal->setTitle("旧标题");
    browser->setTitle("反馈");
    m_screen = browser;

    m_navigation->presentViewController(modal, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->webView()->documentTitle() == "第一页"; }, kLoadMs));
    EXPECT_EQ(modal->title(), "反馈");
    EXPECT_EQ(browser->title(), "反馈");
    EXPECT_EQ(modal->navigationBar()->tintColor(), QColor(195, 160, 96));
    BarButtonItem* done = browser->navigationItem()->rightBarButtonItem();
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->isSystemItem());
    EXPECT_EQ(done->systemItem(), BarButtonItem::SystemItem::Done);
    // "完成" was made before the tint was set and still takes it.
    auto* doneButton = qobject_cast<platform::Button*>(done->barView());
    ASSERT_NE(doneButton, nullptr);
    EXPECT_EQ(doneButton->currentTitleColor(), QColor(195, 160, 96));
    EXPECT_EQ(m_navigation->presentedViewController(), modal);

    done->trigger();
    platform::TestDriver::settle();
    EXPECT_EQ(m_navigation->presentedViewController(), nullptr);
}

TEST_F(WebPageTest, ModalStackTakesTheTitleThePageGivesTheBrowser)
{
    auto* modal = new KPModalWebViewController(pageUrl("/pages/first"));
    KPWebViewController* browser = modal->webViewController();
    m_screen = browser;
    m_navigation->presentViewController(modal, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->title() == "第一页"; }, kLoadMs));
    EXPECT_EQ(modal->title(), "第一页");
}

}  // namespace
