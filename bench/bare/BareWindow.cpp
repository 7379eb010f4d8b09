// The yardstick of the client's start: a bare Qt Graphics View scene (Qt Widgets only)
// that draws as many plain items as the client's home page has views into an image at
// scale 2, as the client draws its window offscreen, then prints its resident memory
// (now and its peak) and quits. bare-graphics-window ITEMS [--window]
// With --window it shows the scene in a window instead, scaled to the screen as the
// client's window is, and prints once its first frame is on the display.
// With KP_START_TRACE=1 it also prints the marks of its steps, as the client does
// (platform/foundation/StartTrace.h), so that each step can be set beside the client's.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The trace: a flag read before the program's other constructors, and its marks with
// the main thread's CPU time and time spent queued for a CPU, as the client's.
struct Mark {
    const char* step;
    long long ns;
    long long cpuNs;
    unsigned long long queuedNs;
};
bool g_traceOn = false;
Mark g_marks[8];
int g_markCount = 0;

long long nanoseconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

unsigned long long queuedNanoseconds()
{
    unsigned long long queued = 0;
    if (FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long onCpu = 0;
        if (std::fscanf(file, "%llu %llu", &onCpu, &queued) != 2)
            queued = 0;
        std::fclose(file);
    }
    return queued;
}

void mark(const char* step)
{
    if (!g_traceOn || g_markCount == 8)
        return;
    g_marks[g_markCount++] = {step, nanoseconds(CLOCK_MONOTONIC), nanoseconds(CLOCK_THREAD_CPUTIME_ID),
                              queuedNanoseconds()};
}

__attribute__((constructor(101))) void startTracing()
{
    const char* value = std::getenv("KP_START_TRACE");
    g_traceOn = value && std::strcmp(value, "1") == 0;
    mark("constructors");
}

std::string traceJson()
{
    std::string out = ",\"trace\":[";
    for (int i = 0; i < g_markCount; ++i) {
        const Mark& m = g_marks[i];
        out += std::string(i ? "," : "") + "{\"step\":\"" + m.step + "\",\"ns\":" + std::to_string(m.ns)
            + ",\"cpuNs\":" + std::to_string(m.cpuNs) + ",\"queuedNs\":" + std::to_string(m.queuedNs)
            + ",\"main\":true}";
    }
    out += "]";
    out += ",\"scheduler\":{\"cpuNs\":" + std::to_string(nanoseconds(CLOCK_THREAD_CPUTIME_ID))
        + ",\"queuedNs\":" + std::to_string(queuedNanoseconds()) + "}";
    return out;
}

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

[[noreturn]] void report(int items)
{
    const std::string trace = g_traceOn ? traceJson() : std::string();
    std::printf("{\"views\":%d,\"rssKb\":%lld,\"peakKb\":%lld%s}\n", items, statusKilobytes("VmRSS:"),
                statusKilobytes("VmHWM:"), trace.c_str());
    std::fflush(stdout);
    std::_Exit(0);
}

// Reports after the first paint of the view's viewport: the paint and its flush to the
// display are one pass, so the report follows in the next.
class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget* viewport, int items) : QObject(viewport), m_items(items) { viewport->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            mark("rowsIn");
            QTimer::singleShot(0, this, [this] {
                mark("frameDrawn");
                report(m_items);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_items;
    bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv)
{
    mark("main");
    QApplication app(argc, argv);
    mark("application");
    const int items = argc > 1 ? std::atoi(argv[1]) : 200;
    QGraphicsScene scene(0, 0, 320, 568);
    // Half boxes, half texts, spread over the screen as a page's views are.
    for (int i = 0; i < items; ++i) {
        const double x = (i * 37) % 300;
        const double y = (i * 53) % 560;
        if (i % 2 == 0) {
            auto* box = scene.addRect(x, y, 20, 8, QPen(Qt::NoPen), QColor(40 + i % 200, 60, 90));
            box->setOpacity(0.9);
        } else {
            scene.addSimpleText(QStringLiteral("热播 %1").arg(i))->setPos(x, y);
        }
    }
    mark("scene");
    if (argc > 2 && std::strcmp(argv[2], "--window") == 0) {
        // Scaled as the client's window: to fit the screen's height less room for the
        // title bar and panels, in quarter steps from 0.5 to 2.
        auto* view = new QGraphicsView(&scene);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double available = screen ? screen->availableGeometry().height() - 60 : 568;
        const double scale = std::clamp(std::floor(available / 568 * 4) / 4, 0.5, 2.0);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        view->setBackgroundBrush(Qt::black);
        view->setSceneRect(0, 0, 320, 568);
        view->setTransform(QTransform::fromScale(scale, scale));
        view->setFixedSize(qRound(320 * scale), qRound(568 * scale));
        new FirstFrame(view->viewport(), items);
        view->show();
        return app.exec();
    }
    // Drawn once the event loop runs, as the client's first frame is.
    QTimer::singleShot(0, &app, [&] {
        mark("rowsIn");
        QImage frame(640, 1136, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(2);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        scene.render(&painter, QRectF(0, 0, 320, 568), QRectF(0, 0, 320, 568));
        painter.end();
        mark("frameDrawn");
        report(items);
    });
    return app.exec();
}
