// The client executable: the phone-sized window against the configured service, or,
// without a display, the main road driven offscreen with its screenshots.
//
//   cinema-client [URL]                 open the client (a URL goes to the running one)
//   cinema-client --road [DIR]          drive the main road offscreen, PNGs into DIR (out/), on a
//                                       device of its own in a temporary folder (not KP_HOME)
//   cinema-client --notification JSON   launch as if opened from that notification
//   cinema-client --screenshot PATH     once the home page shows, save the window and quit
//   cinema-client --visit-feedback-page S   open the feedback page S seconds in and go back
//                                       (measures what a page leaves behind)
//   cinema-client --feedback-page-visits S,S…   open and leave the feedback page again and again,
//                                       printing when each was tapped (measures the time to the page)
//   cinema-client --web-host-keep S     keep the web host S seconds after the last page

#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendViewController.h"
#include "personal/KPSettingViewController.h"
#include "service/KPConfig.h"
#include "service/KPPreferences.h"
#include "shell/AppDelegate.h"
#include "shell/KPMainRoad.h"
#include "shell/KPStartPreparation.h"
#include "ui/KPNavigationController.h"
#include "ui/KPWebViewController.h"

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
#include "platform/ui/web/WebView.h"
#include "platform/ui/web/WebViewEngine.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

const QString kDisplayName = QStringLiteral("栎川影院");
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

// A figure of /proc/self/status in kilobytes ("VmRSS:" now, "VmHWM:" its peak).
long long statusKilobytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Calls then once, after the first paint of the widget that shows the home page with its
// rows has been put on the display (the paint and its flush are one pass).
class FirstFramePainted final : public QObject {
public:
    FirstFramePainted(QWidget* widget, const AppDelegate& delegate, std::function<void()> then)
        : QObject(widget), m_delegate(delegate), m_then(std::move(then))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && KPMainRoad::homeHasRows(m_delegate)) {
            m_painted = true;
            platform::StartTrace::mark("rowsIn");
            QTimer::singleShot(0, this, [this] { m_then(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const AppDelegate& m_delegate;
    std::function<void()> m_then;
    bool m_painted = false;
};

// Calls `then` once the web page has loaded (its title known), checking every `pollMs`;
// a page not loaded within a minute ends the run with an error.
void whenPageLoaded(AppDelegate& delegate, QPointer<KPWebViewController> page, int pollMs, std::function<void()> then)
{
    auto* poll = new QTimer(&delegate);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, &delegate, [page, poll, clock, then = std::move(then)] {
        const bool loaded = page && page->isViewLoaded() && !page->webView()->documentTitle().isNull();
        if (!loaded && clock.elapsed() < 60000)
            return;
        poll->stop();
        poll->deleteLater();
        if (!loaded) {
            std::fprintf(stderr, "the feedback page did not load\n");
            std::_Exit(1);
        }
        then();
    });
    poll->start(pollMs);
}

// At `seconds` into the run, opens the feedback page as 设置 → 意见反馈 does, goes back to
// the home page a few seconds after the page has loaded, and prints a line at each step
// with its time in milliseconds: what a page leaves behind is measured around it.
void visitFeedbackPage(AppDelegate& delegate, int seconds)
{
    QTimer::singleShot(seconds * 1000, &delegate, [&delegate] {
        QElapsedTimer clock;
        clock.start();
        KPNavigationController* navigation = delegate.navigationController();
        auto* settings = new KPSettingViewController();
        navigation->pushViewController(settings, false);
        settings->openFeedback();
        QPointer<KPWebViewController> page = qobject_cast<KPWebViewController*>(navigation->topViewController());
        std::printf("{\"pageOpened\":%lld}\n", clock.elapsed());
        std::fflush(stdout);
        whenPageLoaded(delegate, page, 100, [navigation, clock] {
            std::printf("{\"pageLoaded\":%lld}\n", clock.elapsed());
            std::fflush(stdout);
            // Shown a while, as a person reads it, then left.
            QTimer::singleShot(3000, navigation, [navigation, clock] {
                navigation->popToRootViewController(true);
                QTimer::singleShot(1000, navigation, [clock] {
                    std::printf("{\"pageClosed\":%lld}\n", clock.elapsed());
                    std::fflush(stdout);
                });
            });
        });
    });
}

// Milliseconds on the monotonic clock every process of the machine reads alike.
long long monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Opens the feedback page as 设置 → 意见反馈 does: the first time `delays[0]` seconds into
// the run, each next time delays[i] seconds after the last was left; each is left 2 s
// after it loaded. Prints the moment of each tap on the monotonic clock every process of
// the machine shares (milliseconds), with where the window's pixels lie on the screen,
// and of each leave: a benchmark reads the display for the page.
void visitFeedbackPages(AppDelegate& delegate, QList<int> delays)
{
    if (delays.isEmpty())
        return;
    const int delay = delays.takeFirst();
    QTimer::singleShot(delay * 1000, &delegate, [&delegate, delays] {
        KPNavigationController* navigation = delegate.navigationController();
        auto* settings = new KPSettingViewController();
        navigation->pushViewController(settings, false);
        // A moment on the settings screen, as a person's tap comes.
        QTimer::singleShot(1000, settings, [&delegate, delays, navigation, settings] {
            const QGraphicsView* view = delegate.window()->graphicsView();
            const QPoint at = view ? view->viewport()->mapToGlobal(QPoint(0, 0)) : QPoint();
            const QSize size = view ? view->viewport()->size() : QSize();
            std::printf("{\"tapped\":%lld,\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d}\n", monotonicMs(), at.x(),
                        at.y(), size.width(), size.height());
            std::fflush(stdout);
            settings->openFeedback();
            QPointer<KPWebViewController> page = qobject_cast<KPWebViewController*>(navigation->topViewController());
            whenPageLoaded(delegate, page, 50, [&delegate, delays, navigation] {
                QTimer::singleShot(2000, navigation, [&delegate, delays, navigation] {
                    navigation->popToRootViewController(true);
                    std::printf("{\"left\":%lld}\n", monotonicMs());
                    std::fflush(stdout);
                    visitFeedbackPages(delegate, delays);
                });
            });
        });
    });
}

}  // namespace

int main(int argc, char** argv)
{
    platform::StartTrace::mark("main");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Varn Video phone cinema client."));
    const QCommandLineOption road(
        QStringLiteral("road"),
        QStringLiteral("Drive the main road offscreen and write a PNG per step into the folder given (out/ by "
                       "default). It runs on a fresh device of its own, a temporary folder removed at the end, "
                       "whatever KP_HOME says."));
    const QCommandLineOption notification(QStringLiteral("notification"),
                                          QStringLiteral("Launch as opened from this notification payload (JSON)."),
                                          QStringLiteral("json"));
    const QCommandLineOption measureStart(
        QStringLiteral("measure-start"),
        QStringLiteral("Print the resident memory, its peak and the number of views once the home page is drawn (in "
                       "a window: once its frame is on the display), and quit."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the window once the home page shows, then quit."),
                                        QStringLiteral("path"));
    const QCommandLineOption measureHome(
        QStringLiteral("measure-start-home"),
        QStringLiteral("As --measure-start offscreen, with the home page itself drawn: the launch picture left out of "
                       "the frame."));
    const QCommandLineOption visitPage(
        QStringLiteral("visit-feedback-page"),
        QStringLiteral("Open the feedback page this many seconds into the run and go back once it has loaded, "
                       "printing a line at each step (for measuring what a page leaves behind)."),
        QStringLiteral("seconds"));
    const QCommandLineOption visitPages(
        QStringLiteral("feedback-page-visits"),
        QStringLiteral("Open the feedback page the first of these seconds into the run, and again each next of them "
                       "after the last was left (each left 2 s after it loaded), printing when each was tapped and "
                       "where the window lies (for measuring the time to the page)."),
        QStringLiteral("seconds,…"));
    const QCommandLineOption webHostKeep(
        QStringLiteral("web-host-keep"),
        QStringLiteral("Keep the web host this many seconds after the last page (50 by default)."),
        QStringLiteral("seconds"));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addOptions({road, notification, screenshot, measureStart, measureHome, visitPage, visitPages, webHostKeep});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("A URL handed back by a sign-on app."));
    // Help and a wrong option are answered before any of the start's work begins: a
    // worker still readying the crypto library as the process ends would leave its
    // allocations behind. The arguments as given, Qt's own among them: an option only Qt
    // knows costs the start its work ahead, nothing else.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    const bool starting = parser.parse(given) && !parser.isSet(help) && !parser.isSet(QStringLiteral("help-all"));
    // The road is drawn offscreen, also where a display exists, and on a device of its
    // own: nothing of this device's is read ahead for it.
    const bool roadRun = parser.isSet(road);
    if (roadRun)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (starting)
        KPStartPreparation::startBeforeApplication(!roadRun);
    platform::StartTrace::mark("preparationStarted");
    QApplication app(argc, argv);
    platform::StartTrace::mark("application");
    QApplication::setApplicationDisplayName(kDisplayName);
    platform::Bundle::setInfo({QString::fromLatin1(kpconfig::kAppShortVersion),
                               QString::fromLatin1(kpconfig::kAppBuildNumber),
                               QString::fromLatin1(kpconfig::kAppBundleId), kDisplayName});

    // Help and errors return from main rather than exit() as the parser's own handling
    // does: the application's destruction ends what runs on the pool.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 1;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    QTextStream out(stdout);

    if (parser.isSet(road)) {
        const QString folder = parser.positionalArguments().value(0, QStringLiteral("out"));
        const QString control = qEnvironmentVariable("KP_STANDIN_CONTROL_ROOT");
        if (control.isEmpty()) {
            std::fprintf(stderr, "the main road runs against the bundled stand-in: start it with scripts/run --road\n");
            return 2;
        }
        // A device of its own, so every run starts from a fresh installation.
        QTemporaryDir device;
        platform::Paths::setRoot(device.path());
        platform::Testing::setInstantAnimations(true);
        platform::Clock::setVirtual(true);
        KPMainRoad mainRoad(QDir(folder).absolutePath(), control);
        const QStringList written = mainRoad.run();
        for (const QString& path : written)
            out << path << "\n";
        if (!mainRoad.error().isEmpty()) {
            std::fprintf(stderr, "main road stopped: %s\n", qPrintable(mainRoad.error()));
            return 1;
        }
        return 0;
    }

    KPLaunchOptions options;
    const QString argument = parser.positionalArguments().value(0);
    if (platform::UrlHandBack::isHandBackArgument(argument)) {
        options.url = QUrl(argument);
        // A client of this user already runs: it takes the URL, and this start ends.
        if (const std::optional<bool> taken =
                platform::UrlHandBack::sendToRunning(platform::UrlHandBack::defaultServerPath(), options.url)) {
            out << (*taken ? "handed to the running client\n" : "no library of the client takes this URL\n");
            return *taken ? 0 : 1;
        }
    }
    KPStartPreparation::startWithApplication();
    platform::StartTrace::mark("preparationWithApplication");
    if (parser.isSet(notification)) {
        const QJsonDocument payload = QJsonDocument::fromJson(parser.value(notification).toUtf8());
        if (payload.isObject())
            options.remoteNotification = payload.object().toVariantMap();
        else
            std::fprintf(stderr, "the notification is not a JSON object; starting normally\n");
    }

    platform::PushRegistrar::shared().setDeviceToken(deviceTokenOfThisMachine());
    // The token comes in the first pass of events, with the home page's rows: the channel
    // is made and starts in the next one, behind the first frame, which needs nothing of it.
    std::unique_ptr<platform::PushChannel> channel;
    QObject::connect(&platform::PushRegistrar::shared(), &platform::PushRegistrar::didRegisterForRemoteNotifications,
                     &app, [&app, &channel](const QByteArray& token) {
        QTimer::singleShot(0, &app, [&channel, token] {
            if (!channel)
                channel = std::make_unique<platform::PushChannel>();
            channel->start(KPConfig::pushRoot(), token);
        });
    });

    platform::ApplicationLifecycle::followSystem();
    // A desktop's log-out or shut-down ends the client as closing its window does.
    platform::QuitSignals::install();
    AppDelegate delegate;
    delegate.didFinishLaunchingWithOptions(options);
    platform::StartTrace::mark("launched");
    if (platform::StartTrace::isOn()) {
        // The event loop's passes: where the rows come in and what waits between them.
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app,
                         [] { platform::StartTrace::mark("loopIdle"); });
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &app,
                         [] { platform::StartTrace::mark("loopAwake"); });
    }

    platform::Window* window = delegate.window();
    if (platform::Window::hasDisplay())
        new platform::DesktopWindow(window, kDisplayName);

    if (parser.isSet(measureStart) || parser.isSet(measureHome)) {
        const auto report = [&delegate, window] {
            int views = 0;
            const std::function<void(platform::View*)> count = [&](platform::View* v) {
                ++views;
                for (platform::View* child : v->subviews())
                    count(child);
            };
            count(window);
            QByteArray trace;
            if (platform::StartTrace::isOn()) {
                trace = ",\"trace\":" + platform::StartTrace::json();
                if (const QByteArray scheduler = platform::StartTrace::schedulerJson(); !scheduler.isEmpty())
                    trace += ",\"scheduler\":" + scheduler;
            }
            std::printf("{\"views\":%d,\"rssKb\":%lld,\"peakKb\":%lld%s}\n", views, statusKilobytes("VmRSS:"),
                        statusKilobytes("VmHWM:"), trace.constData());
            std::fflush(stdout);
            std::_Exit(0);
        };
        if (window->graphicsView()) {
            // In a window: the first frame the display shows with the home page's rows,
            // under the launch picture as a person sees it.
            new FirstFramePainted(window->graphicsView()->viewport(), delegate, [report] {
                platform::StartTrace::mark("frameDrawn");
                report();
            });
        } else {
            // Offscreen: the first frame of the home page with its rows (from the cache
            // when there is one), under the launch picture as a person sees it: drawn the
            // next time the event loop is about to wait once the rows are in, as a
            // repaint would be.
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app,
                             [&delegate, window, report, homeDrawn = parser.isSet(measureHome)] {
                                 if (!KPMainRoad::homeHasRows(delegate))
                                     return;
                                 // The launch picture covers the home page, so a frame as seen draws little
                                 // of it; this frame draws every view of the home page instead.
                                 if (homeDrawn && delegate.lanucherImgViewVC())
                                     delegate.lanucherImgViewVC()->view()->setHidden(true);
                                 platform::StartTrace::mark("rowsIn");
                                 // Kept until the process ends, as a frame on the screen would be: freeing
                                 // it is no part of drawing it.
                                 const QImage frame = window->renderImage();
                                 platform::StartTrace::mark("frameDrawn");
                                 report();
                             });
        }
        // A home page that never comes ends the measurement with a failure.
        QTimer::singleShot(60000, &app, [] {
            std::fprintf(stderr, "the home page did not come\n");
            std::_Exit(1);
        });
    }
    // Listening for handed-back URLs may make the client's own folder, which may wait on
    // the disk: it starts after the first frame with the home page's rows (queued behind
    // its repaint), or a second after the launch when the rows are slower. A client that
    // cannot listen says so in the log and goes on without hand-back.
    platform::UrlHandBack handBack;
    bool listening = false;
    QMetaObject::Connection watch;
    const auto listen = [&handBack, &delegate, &listening, &watch] {
        if (std::exchange(listening, true))
            return;
        QObject::disconnect(watch);
        handBack.listen(platform::UrlHandBack::defaultServerPath(),
                        [&delegate](const QUrl& url) { return delegate.openURL(url); });
    };
    watch = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &handBack,
                             [&delegate, &handBack, &watch, listen] {
                                 if (!KPMainRoad::homeHasRows(delegate))
                                     return;
                                 QObject::disconnect(watch);
                                 QTimer::singleShot(0, &handBack, listen);
                             });
    QTimer::singleShot(1000, &handBack, listen);
    if (parser.isSet(visitPage))
        visitFeedbackPage(delegate, parser.value(visitPage).toInt());
    if (parser.isSet(visitPages)) {
        QList<int> delays;
        for (const QString& seconds : parser.value(visitPages).split(QLatin1Char(',')))
            delays.append(seconds.toInt());
        visitFeedbackPages(delegate, delays);
    }
    if (parser.isSet(webHostKeep))
        platform::WebViewEngine::setHostKeptFor(parser.value(webHostKeep).toInt() * 1000);
    if (parser.isSet(screenshot)) {
        const QString path = parser.value(screenshot);
        KPMainRoad::whenHomeShows(&delegate, [&app, window, path] {
            // The real window as the desktop shows it, when there is one.
            const bool saved = platform::Window::hasDisplay() && window->graphicsView()
                ? window->graphicsView()->grab().save(path)
                : window->savePNG(path);
            std::fprintf(saved ? stdout : stderr, saved ? "%s\n" : "cannot write %s\n", qPrintable(path));
            app.exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
