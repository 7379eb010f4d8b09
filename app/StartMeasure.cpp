#include "app/StartMeasure.h"

#include "shell/AppDelegate.h"
#include "shell/KPMainRoad.h"

#include "platform/foundation/StartTrace.h"
#include "platform/ui/Window.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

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

// Prints the line and ends the process.
[[noreturn]] void report(platform::Window* window)
{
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
}

}  // namespace

namespace StartMeasure {

void reportWhenDrawn(AppDelegate& delegate, Frame frame)
{
    platform::Window* window = delegate.window();
    QCoreApplication* app = QCoreApplication::instance();
    if (window->graphicsView()) {
        // In a window: the first frame the display shows with the home page's rows,
        // under the launch picture as a person sees it.
        new FirstFramePainted(window->graphicsView()->viewport(), delegate, [window] {
            platform::StartTrace::mark("frameDrawn");
            report(window);
        });
    } else {
        // Offscreen: the first frame of the home page with its rows (from the cache
        // when there is one), under the launch picture as a person sees it: drawn the
        // next time the event loop is about to wait once the rows are in, as a
        // repaint would be.
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, app,
                         [&delegate, window, frame] {
                             if (!KPMainRoad::homeHasRows(delegate))
                                 return;
                             // The launch picture covers the home page, so a frame as seen draws little
                             // of it; this frame draws every view of the home page instead.
                             if (frame == Frame::HomeItself && delegate.lanucherImgViewVC())
                                 delegate.lanucherImgViewVC()->view()->setHidden(true);
                             platform::StartTrace::mark("rowsIn");
                             // Kept until the process ends, as a frame on the screen would be: freeing
                             // it is no part of drawing it.
                             const QImage drawn = window->renderImage();
                             platform::StartTrace::mark("frameDrawn");
                             report(window);
                         });
    }
    QTimer::singleShot(60000, app, [] {
        std::fprintf(stderr, "the home page did not come\n");
        std::_Exit(1);
    });
}

}  // namespace StartMeasure
