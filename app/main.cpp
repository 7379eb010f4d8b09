// The client executable: the phone-sized window against the configured service, or the
// main road driven offscreen with its screenshots.
//
//   cinema-client [URL]                 open the client (a URL goes to the running one)
//   cinema-client --road [DIR]          drive the main road offscreen, PNGs into DIR (out/), on a
//                                       device of its own in a temporary folder (not KP_HOME)
//   cinema-client --notification JSON   launch as if opened from that notification
//   cinema-client --screenshot PATH     once the home page shows, save the window and quit
//   cinema-client --measure-start       once the home page is drawn, print its views and the
//                                       memory (KP_START_TRACE=1: the start's steps) and quit
//
// Help, a wrong option and a URL the running client takes need no display; a start
// where no window can open says why and what to do instead, and exits with status 1.

#include "app/ClientDrivers.h"
#include "app/StartMeasure.h"
#include "app/WindowSystemGuard.h"
#include "service/KPConfig.h"
#include "service/KPPreferences.h"
#include "shell/AppDelegate.h"
#include "shell/KPMainRoad.h"
#include "shell/KPStartPreparation.h"

#include "platform/application/ApplicationLifecycle.h"
#include "platform/application/DesktopWindow.h"
#include "platform/application/UrlHandBack.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/foundation/StartTrace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/push/PushChannel.h"
#include "platform/push/PushRegistrar.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebViewEngine.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace {

const QString kDisplayName = QStringLiteral("栎川影院");

// The client's own options.
struct Options {
    QCommandLineOption road{
        QStringLiteral("road"),
        QStringLiteral("Drive the main road offscreen and write a PNG per step into the folder given (out/ by "
                       "default). It runs on a fresh device of its own, a temporary folder removed at the end, "
                       "whatever KP_HOME says.")};
    QCommandLineOption notification{QStringLiteral("notification"),
                                    QStringLiteral("Launch as opened from this notification payload (JSON)."),
                                    QStringLiteral("json")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Save the window once the home page shows, then quit."),
                                  QStringLiteral("path")};
    QCommandLineOption measureStart{
        QStringLiteral("measure-start"),
        QStringLiteral("Measure this start: once the home page is drawn (in a window: once its frame is on the "
                       "display), print the number of views, the resident memory and its peak as a line of JSON, "
                       "and quit. With KP_START_TRACE=1 in the environment the line also gives each step of the "
                       "start with its moment on the monotonic clock.")};

    explicit Options(QCommandLineParser& line)
    {
        line.setApplicationDescription(QStringLiteral("The Varn Video phone cinema client."));
        line.addHelpOption();
        line.addOptions({road, notification, screenshot, measureStart});
        line.addPositionalArgument(QStringLiteral("url"), QStringLiteral("A URL handed back by a sign-on app."));
    }
};

QStringList argumentsAsGiven(int argc, char** argv)
{
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    return given;
}

int answerWrongLine(const QCommandLineParser& line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line.errorText()));
    return 1;
}

// What a command line read in full is answered with, without a window: its help, or the
// running client's answer to its URL. Nothing when it starts the client.
std::optional<int> answerWithoutWindow(const QCommandLineParser& line, int& argc, char** argv)
{
    if (line.isSet(QStringLiteral("help")) || line.isSet(QStringLiteral("help-all"))) {
        // The usage names the program as it was called, which Qt reads off the
        // application object: a plain one here, which needs no display.
        std::optional<QCoreApplication> core;
        if (!QCoreApplication::instance())
            core.emplace(argc, argv);
        std::fputs(qPrintable(line.helpText()), stdout);
        return 0;
    }
    const QString argument = line.positionalArguments().value(0);
    if (!platform::UrlHandBack::isHandBackArgument(argument))
        return std::nullopt;
    // A client of this user already runs: it takes the URL, and this start ends.
    const std::optional<bool> taken =
        platform::UrlHandBack::sendToRunning(platform::UrlHandBack::defaultServerPath(), QUrl(argument));
    if (!taken)
        return std::nullopt;
    std::fputs(*taken ? "handed to the running client\n" : "no library of the client takes this URL\n", stdout);
    return *taken ? 0 : 1;
}

// Says in one line why no window can open and what to do instead; the exit status.
int sayWhyNoWindow()
{
    const QString named = qEnvironmentVariable("QT_QPA_PLATFORM");
    const QString x11 = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString why;
    if (!named.isEmpty())
        why = QStringLiteral("the window system QT_QPA_PLATFORM names, \"%1\", could not start").arg(named);
    else if (x11.isEmpty() && wayland.isEmpty())
        why = QStringLiteral("there is no display (DISPLAY and WAYLAND_DISPLAY are not set)");
    else if (wayland.isEmpty())
        why = QStringLiteral("the display could not be opened (DISPLAY=%1)").arg(x11);
    else if (x11.isEmpty())
        why = QStringLiteral("the display could not be opened (WAYLAND_DISPLAY=%1)").arg(wayland);
    else
        why = QStringLiteral("the display could not be opened (DISPLAY=%1, WAYLAND_DISPLAY=%2)").arg(x11, wayland);
    std::fprintf(stderr,
                 "no window can open: %s. Without a display, scripts/run --road drives the client's main road "
                 "offscreen, or QT_QPA_PLATFORM=offscreen starts the client without a window\n",
                 qPrintable(why));
    return 1;
}

void setApplicationInfo()
{
    QApplication::setApplicationDisplayName(kDisplayName);
    platform::Bundle::setInfo({QString::fromLatin1(kpconfig::kAppShortVersion),
                               QString::fromLatin1(kpconfig::kAppBuildNumber),
                               QString::fromLatin1(kpconfig::kAppBundleId), kDisplayName});
}

// Drives the main road against the bundled stand-in, on a device of its own so that
// every run starts from a fresh installation; prints the PNGs written.
int runMainRoad(const QCommandLineParser& line)
{
    const QString folder = line.positionalArguments().value(0, QStringLiteral("out"));
    const QString control = qEnvironmentVariable("KP_STANDIN_CONTROL_ROOT");
    if (control.isEmpty()) {
        std::fprintf(stderr, "the main road runs against the bundled stand-in: start it with scripts/run --road\n");
        return 2;
    }
    QTemporaryDir device;
    platform::Paths::setRoot(device.path());
    platform::Testing::setInstantAnimations(true);
    platform::Clock::setVirtual(true);
    KPMainRoad mainRoad(QDir(folder).absolutePath(), control);
    const QStringList written = mainRoad.run();
    QTextStream out(stdout);
    for (const QString& path : written)
        out << path << "\n";
    if (!mainRoad.error().isEmpty()) {
        std::fprintf(stderr, "main road stopped: %s\n", qPrintable(mainRoad.error()));
        return 1;
    }
    return 0;
}

KPLaunchOptions launchOptions(const QCommandLineParser& line, const Options& options)
{
    KPLaunchOptions launch;
    // A URL no running client took: this start opens it.
    const QString argument = line.positionalArguments().value(0);
    if (platform::UrlHandBack::isHandBackArgument(argument))
        launch.url = QUrl(argument);
    if (line.isSet(options.notification)) {
        const QJsonDocument payload = QJsonDocument::fromJson(line.value(options.notification).toUtf8());
        if (payload.isObject())
            launch.remoteNotification = payload.object().toVariantMap();
        else
            std::fprintf(stderr, "the notification is not a JSON object; starting normally\n");
    }
    return launch;
}

// This machine's push token, made once (the platform's push service would hand it out).
QByteArray deviceTokenOfThisMachine()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    QByteArray token = QByteArray::fromHex(KPPreferences::textValue(KPPreferences::kPushDeviceToken).toLatin1());
    if (token.size() != 32) {
        token.resize(32);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), 8);
        defaults.setValue(KPPreferences::kPushDeviceToken.key(), QString::fromLatin1(token.toHex()));
    }
    return token;
}

// Hands this machine's token to the registrar. The token comes back in the first pass of
// events, with the home page's rows: the channel is made and starts in the next one,
// behind the first frame, which needs nothing of it.
void startPushChannelOnceRegistered(std::unique_ptr<platform::PushChannel>& channel)
{
    platform::PushRegistrar::shared().setDeviceToken(deviceTokenOfThisMachine());
    QCoreApplication* app = QCoreApplication::instance();
    const auto registered = [app, &channel](const QByteArray& token) {
        QTimer::singleShot(0, app, [&channel, token] {
            if (!channel)
                channel = std::make_unique<platform::PushChannel>();
            channel->start(KPConfig::pushRoot(), token);
        });
    };
    QObject::connect(&platform::PushRegistrar::shared(), &platform::PushRegistrar::didRegisterForRemoteNotifications,
                     app, registered);
}

// The event loop's passes, when the start is traced: where the rows come in and what
// waits between them.
void traceEventLoop()
{
    if (!platform::StartTrace::isOn())
        return;
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, QCoreApplication::instance(),
                     [] { platform::StartTrace::mark("loopIdle"); });
    QObject::connect(loop, &QAbstractEventDispatcher::awake, QCoreApplication::instance(),
                     [] { platform::StartTrace::mark("loopAwake"); });
}

// Listens for handed-back URLs. Listening may make the client's own folder, which may
// wait on the disk: it starts after the first frame with the home page's rows (queued
// behind its repaint), or a second after the launch when the rows are slower. A client
// that cannot listen says so in the log and goes on without hand-back.
class HandBackListening final {
public:
    explicit HandBackListening(AppDelegate& delegate) : m_delegate(delegate)
    {
        m_watch = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                   &m_handBack, [this] { listenOnceHomeHasRows(); });
        QTimer::singleShot(1000, &m_handBack, [this] { listen(); });
    }
    HandBackListening(const HandBackListening&) = delete;
    HandBackListening& operator=(const HandBackListening&) = delete;

private:
    void listenOnceHomeHasRows()
    {
        if (!KPMainRoad::homeHasRows(m_delegate))
            return;
        QObject::disconnect(m_watch);
        QTimer::singleShot(0, &m_handBack, [this] { listen(); });
    }
    void listen()
    {
        if (std::exchange(m_listening, true))
            return;
        QObject::disconnect(m_watch);
        m_handBack.listen(platform::UrlHandBack::defaultServerPath(),
                          [this](const QUrl& url) { return m_delegate.openURL(url); });
    }

    AppDelegate& m_delegate;
    platform::UrlHandBack m_handBack;
    bool m_listening = false;
    QMetaObject::Connection m_watch;
};

// Once the home page shows, saves the window to path and ends the event loop.
void saveScreenshotWhenHomeShows(AppDelegate& delegate, const QString& path)
{
    platform::Window* window = delegate.window();
    KPMainRoad::whenHomeShows(&delegate, [window, path] {
        // The real window as the desktop shows it, when there is one.
        const bool saved = platform::Window::hasDisplay() && window->graphicsView()
                               ? window->graphicsView()->grab().save(path)
                               : window->savePNG(path);
        std::fprintf(saved ? stdout : stderr, saved ? "%s\n" : "cannot write %s\n", qPrintable(path));
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    platform::StartTrace::mark("main");
    QCommandLineParser line;
    const Options options(line);
    ClientDrivers::addOptions(line);
    // Help, a wrong option and a URL for the running client are answered before anything
    // needs a display, and before any of the start's work ahead begins: a worker still
    // readying the crypto library as the process ends would leave its allocations behind.
    // The arguments as given, Qt's own among them: Qt's options are known only to the
    // application object, so a command line holding one is read again once that has
    // taken them, and costs the start its work ahead, nothing else.
    const bool readAsGiven = line.parse(argumentsAsGiven(argc, argv));
    if (readAsGiven) {
        if (const std::optional<int> answered = answerWithoutWindow(line, argc, argv))
            return *answered;
    }
    // The road is drawn offscreen, also where a display exists, and on a device of its
    // own: nothing of this device's is read ahead for it.
    const bool roadRun = line.isSet(options.road);
    if (roadRun)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (readAsGiven)
        KPStartPreparation::startBeforeApplication(!roadRun);
    platform::StartTrace::mark("preparationStarted");
    // Where no window system starts, Qt would abort the process: the start says why
    // instead. A command line it could not read is answered as a wrong one then: without
    // a window none of it was Qt's to take either.
    WindowSystemGuard guard([&line, readAsGiven] { return readAsGiven ? sayWhyNoWindow() : answerWrongLine(line); });
    QApplication app(argc, argv);
    guard.release();
    platform::StartTrace::mark("application");
    setApplicationInfo();
    // Help and errors return from main rather than exit() as the parser's own handling
    // does: the application's destruction ends what runs on the pool.
    if (!readAsGiven) {
        if (!line.parse(QCoreApplication::arguments()))
            return answerWrongLine(line);
        if (const std::optional<int> answered = answerWithoutWindow(line, argc, argv))
            return *answered;
    }
    if (line.isSet(options.road))
        return runMainRoad(line);

    KPStartPreparation::startWithApplication();
    platform::StartTrace::mark("preparationWithApplication");
    const KPLaunchOptions launch = launchOptions(line, options);
    std::unique_ptr<platform::PushChannel> pushChannel;
    startPushChannelOnceRegistered(pushChannel);
    platform::ApplicationLifecycle::followSystem();
    // A desktop's log-out or shut-down ends the client as closing its window does.
    platform::QuitSignals::install();
    AppDelegate delegate;
    delegate.didFinishLaunchingWithOptions(launch);
    platform::StartTrace::mark("launched");
    traceEventLoop();
    if (platform::Window::hasDisplay())
        new platform::DesktopWindow(delegate.window(), kDisplayName);

    if (line.isSet(options.measureStart))
        StartMeasure::reportWhenDrawn(delegate, StartMeasure::Frame::AsSeen);
    ClientDrivers::start(line, delegate);
    HandBackListening handBack(delegate);
    platform::WebViewEngine::removeHomesOfDeadHosts();
    if (line.isSet(options.screenshot))
        saveScreenshotWhenHomeShows(delegate, line.value(options.screenshot));
    return app.exec();
}
