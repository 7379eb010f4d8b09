// The drivers of bench-client: the client started as the shipped one starts (its own
// main and options, linked as it is), with options the benchmarks drive it by.
//
//   bench-client --measure-start-home       as --measure-start offscreen, with the home page
//                                           itself drawn (bench/HomeStartBench.cpp)
//   bench-client --visit-feedback-page S    open the feedback page S seconds in and go back
//                                           (what a page leaves behind, bench/WebAfterBench.cpp)
//   bench-client --feedback-page-visits S,S…   open and leave the feedback page again and again,
//                                           printing when each was tapped (the time to the page)
//   bench-client --web-host-keep S          keep the web host S seconds after the last page
//   bench-client --open-feedback-page S     open the feedback page S seconds in and stay on it,
//                                           printing when it loaded and its web host's process

#include "app/ClientDrivers.h"
#include "app/StartMeasure.h"
#include "personal/KPSettingViewController.h"
#include "shell/AppDelegate.h"
#include "ui/KPNavigationController.h"
#include "ui/KPWebViewController.h"

#include "platform/ui/Window.h"
#include "platform/ui/web/WebView.h"
#include "platform/ui/web/WebViewEngine.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

const QString kMeasureHome = QStringLiteral("measure-start-home");
const QString kVisitPage = QStringLiteral("visit-feedback-page");
const QString kVisitPages = QStringLiteral("feedback-page-visits");
const QString kWebHostKeep = QStringLiteral("web-host-keep");
const QString kOpenPage = QStringLiteral("open-feedback-page");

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

// Opens the feedback page as 设置 → 意见反馈 does: the page it shows.
QPointer<KPWebViewController> showFeedbackPage(KPNavigationController* navigation)
{
    auto* settings = new KPSettingViewController();
    navigation->pushViewController(settings, false);
    settings->openFeedback();
    return qobject_cast<KPWebViewController*>(navigation->topViewController());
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
        const QPointer<KPWebViewController> page = showFeedbackPage(navigation);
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

// At `seconds` into the run, opens the feedback page as 设置 → 意见反馈 does and stays on it;
// prints when it has loaded (milliseconds from the tap) and the process id of its web host:
// the client's end is measured from there.
void openFeedbackPage(AppDelegate& delegate, int seconds)
{
    QTimer::singleShot(seconds * 1000, &delegate, [&delegate] {
        QElapsedTimer clock;
        clock.start();
        const QPointer<KPWebViewController> page = showFeedbackPage(delegate.navigationController());
        whenPageLoaded(delegate, page, 100, [clock] {
            std::printf("{\"pageLoaded\":%lld,\"webHost\":%lld}\n", clock.elapsed(),
                        platform::WebViewEngine::hostProcessId());
            std::fflush(stdout);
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

void ClientDrivers::addOptions(QCommandLineParser& parser)
{
    parser.addOptions({
        {kMeasureHome, QStringLiteral("As --measure-start offscreen, with the home page itself drawn: the launch "
                                      "picture left out of the frame.")},
        {kVisitPage,
         QStringLiteral("Open the feedback page this many seconds into the run and go back once it has loaded, "
                        "printing a line at each step (for measuring what a page leaves behind)."),
         QStringLiteral("seconds")},
        {kVisitPages,
         QStringLiteral("Open the feedback page the first of these seconds into the run, and again each next of them "
                        "after the last was left (each left 2 s after it loaded), printing when each was tapped and "
                        "where the window lies (for measuring the time to the page)."),
         QStringLiteral("seconds,…")},
        {kWebHostKeep, QStringLiteral("Keep the web host this many seconds after the last page (50 by default)."),
         QStringLiteral("seconds")},
        {kOpenPage,
         QStringLiteral("Open the feedback page this many seconds into the run and stay on it, printing when it "
                        "loaded and its web host's process id (for measuring the client's end)."),
         QStringLiteral("seconds")},
    });
}

void ClientDrivers::start(const QCommandLineParser& parser, AppDelegate& delegate)
{
    if (parser.isSet(kMeasureHome))
        StartMeasure::reportWhenDrawn(delegate, StartMeasure::Frame::HomeItself);
    if (parser.isSet(kVisitPage))
        visitFeedbackPage(delegate, parser.value(kVisitPage).toInt());
    if (parser.isSet(kVisitPages)) {
        QList<int> delays;
        for (const QString& seconds : parser.value(kVisitPages).split(QLatin1Char(',')))
            delays.append(seconds.toInt());
        visitFeedbackPages(delegate, delays);
    }
    if (parser.isSet(kOpenPage))
        openFeedbackPage(delegate, parser.value(kOpenPage).toInt());
    if (parser.isSet(kWebHostKeep))
        platform::WebViewEngine::setHostKeptFor(parser.value(kWebHostKeep).toInt() * 1000);
}
