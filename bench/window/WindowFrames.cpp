// The client's side of the frame benchmark in a real window (bench/WindowFrameBench.cpp):
// the client started as its executable starts it, in a window on the display it is given,
// showing its home page or, with an album id, that album page opened from it. Once the
// page is in (rows, sections, pictures) it prints one JSON line: where the window's
// drawing lies on the screen, its scale and how many wheel notches the list under its
// middle scrolls. From then on it records the main thread's CPU time of every frame,
// from the end of one flush of the window to the display to the end of the next (the
// input events between them, the layout, the paint and the flush), and prints them as a
// second line, and quits, when a line arrives on standard input.
//
//   bench-window-frames [ALBUM_ID]

#include "catalogue/KPRecommendViewController.h"
#include "service/KPConfig.h"
#include "shell/AppDelegate.h"
#include "shell/KPMainRoad.h"
#include "shell/KPStartPreparation.h"
#include "ui/KPRouter.h"

#include "platform/application/ApplicationLifecycle.h"
#include "platform/application/DesktopWindow.h"
#include "platform/foundation/Bundle.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/ui/Window.h"
#include "platform/ui/lists/ScrollView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Times each pass that paints the window and flushes it to the display: the top-level
// widget's update request, handled here inside the filter so that its end is seen.
class FrameRecorder final : public QObject {
public:
    explicit FrameRecorder(QWidget* top) : QObject(top), m_top(top) { top->installEventFilter(this); }
    void start()
    {
        m_recording = true;
        m_lastEnd = threadCpuMs();
    }
    [[nodiscard]] const std::vector<double>& frames() const { return m_frames; }
    [[nodiscard]] int wheels() const { return m_wheels; }
    void countWheel() { ++m_wheels; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_top || event->type() != QEvent::UpdateRequest || m_inside)
            return QObject::eventFilter(watched, event);
        m_inside = true;
        static_cast<QObject*>(m_top)->event(event);
        m_inside = false;
        if (m_recording) {
            const double now = threadCpuMs();
            m_frames.push_back(now - m_lastEnd);
            m_lastEnd = now;
        }
        return true;
    }

private:
    QWidget* m_top;
    bool m_inside = false;
    bool m_recording = false;
    double m_lastEnd = 0;
    std::vector<double> m_frames;
    int m_wheels = 0;
};

// Counts the wheel events the window's native window receives: the desktop window
// takes them there, before any widget sees them.
class WheelCounter final : public QObject {
public:
    WheelCounter(QWindow* handle, FrameRecorder* recorder) : QObject(handle), m_recorder(recorder)
    {
        handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel)
            m_recorder->countWheel();
        return QObject::eventFilter(watched, event);
    }

private:
    FrameRecorder* m_recorder;
};

// Calls then once done() has held, with nothing downloading or requested, for quietMs.
void whenSettled(QObject* context, std::function<bool()> done, int quietMs, std::function<void()> then)
{
    auto* timer = new QTimer(context);
    auto* quiet = new QElapsedTimer();
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, context, [timer, quiet, done, quietMs, then] {
        const bool idle = done() && platform::ImageDownloader::shared().activeTaskCount() == 0
                          && platform::NetworkActivityIndicator::sharedManager().activityCount() == 0;
        if (!idle) {
            quiet->invalidate();
            return;
        }
        if (!quiet->isValid())
            quiet->start();
        if (quiet->elapsed() < quietMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete quiet;
        then();
    });
    timer->start();
}

}  // namespace

int main(int argc, char** argv)
{
    KPStartPreparation::startBeforeApplication(true);
    QApplication app(argc, argv);
    platform::Bundle::setInfo({QString::fromLatin1(kpconfig::kAppShortVersion),
                               QString::fromLatin1(kpconfig::kAppBuildNumber),
                               QString::fromLatin1(kpconfig::kAppBundleId), QStringLiteral("栎川影院")});
    const QString albumId = app.arguments().value(1);
    KPStartPreparation::startWithApplication();
    platform::ApplicationLifecycle::followSystem();
    AppDelegate delegate;
    delegate.didFinishLaunchingWithOptions({});
    platform::Window* window = delegate.window();
    if (!platform::Window::hasDisplay() || !window->graphicsView()) {
        std::fprintf(stderr, "needs a display\n");
        return 2;
    }
    new platform::DesktopWindow(window, QStringLiteral("栎川影院"));
    QGraphicsView* view = window->graphicsView();
    auto* recorder = new FrameRecorder(view);
    if (QWindow* handle = view->windowHandle())
        new WheelCounter(handle, recorder);

    const auto ready = [&] {
        const QPointF middle = window->bounds().center();
        platform::ScrollView* list = nullptr;
        for (platform::View* v = window->hitTestWindowPoint(middle); v && !list; v = v->superview()) {
            auto* scroll = qobject_cast<platform::ScrollView*>(v);
            if (scroll && scroll->maximumContentOffset().y() > scroll->minimumContentOffset().y())
                list = scroll;
        }
        const double range = list ? list->maximumContentOffset().y() - list->minimumContentOffset().y() : 0;
        const QPoint origin = view->viewport()->mapToGlobal(QPoint(0, 0));
        const QJsonObject line{{QStringLiteral("x"), origin.x()},
                               {QStringLiteral("y"), origin.y()},
                               {QStringLiteral("width"), view->viewport()->width()},
                               {QStringLiteral("height"), view->viewport()->height()},
                               {QStringLiteral("scale"), view->transform().m11()},
                               {QStringLiteral("notches"), int(range / 40)}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        recorder->start();
    };
    const auto homeIn = [&delegate] { return delegate.isLaunchPictureGone() && KPMainRoad::homeHasRows(delegate); };
    whenSettled(&app, homeIn, 1000, [&] {
        if (albumId.isEmpty()) {
            ready();
            return;
        }
        KPRouter::openAlbumId(delegate.homeViewController(), albumId);
        whenSettled(
            &app, [] { return true; }, 1500, ready);
    });

    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(input, &QSocketNotifier::activated, &app, [recorder] {
        QJsonArray frames;
        for (const double ms : recorder->frames())
            frames.append(ms);
        const QJsonObject line{{QStringLiteral("frames"), frames}, {QStringLiteral("wheels"), recorder->wheels()}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        std::_Exit(0);
    });
    QTimer::singleShot(600000, &app, [] { std::_Exit(1); });
    return app.exec();
}
