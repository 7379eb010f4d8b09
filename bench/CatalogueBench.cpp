// The catalogue's pages:
// - building, laying out and painting the home page from a cached channel reply of
//   twelve sections, against parsing that reply plus building and painting the page's
//   first screen on plain Qt (an item of the same kind for each view it shows);
// - one painted frame of the home page scrolled by 40 points, every poster already in
//   the memory cache, at each scale the desktop window shows the screen at (1.5, 1.75,
//   2), its main thread's work per frame as the 95th percentile and the worst frame;
// - one slide of the home page's banner at those scales: its main thread's work and
//   the pool's, from the step of its timer until its pictures stand still;
// - one painted scroll frame of a column list of 20 rows against one of 1,000 rows.
// Pictures come from the stand-in and are in the memory cache before any timing, for
// both sides alike; the first paint of every window happens outside the timed loop.

#include "BenchSupport.h"
#include "PlainScene.h"

#include "catalogue/KPBannerView.h"
#include "catalogue/KPColumnListViewController.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendViewController.h"
#include "catalogue/KPSectionModel.h"
#include "common/KPAlbumModel.h"
#include "service/KPAFDataSource.h"
#include "service/KPProxyProtocol.h"
#include "service/KPVariantList.h"
#include "ui/KPNavigationController.h"
#include "ui/KPPulledTableView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/foundation/Clock.h"
#include "platform/net/ResponseCache.h"
#include "platform/ui/Window.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/View.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr int kSections = 12;
constexpr double kScrollStep = 40;

using bench::drain;
using bench::spinUntil;

// The stand-in's home channel widened to twelve section rows (sections repeated
// under new ids), as the cache would hold it.
QByteArray twelveSectionReply()
{
    KPAFDataSource client;
    QJsonObject reply;
    bool done = false;
    client.GET(
        KPProxyProtocol::recommendChannelUrlWithId(QStringLiteral("104")),
        [&](platform::RequestOperation*, const QJsonValue& value) {
            reply = value.toObject();
            done = true;
        },
        [&](platform::RequestOperation*, const platform::Error&) { done = true; });
    spinUntil([&] { return done; });
    const QJsonArray sections = reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("sections")).toArray();
    QJsonArray rows;
    QJsonArray widened;
    for (const QJsonValue& section : sections) {
        if (section.toObject().value(QStringLiteral("template_type")).toInt() == 1)
            widened.append(section);
        else
            rows.append(section);
    }
    for (int i = 0; !rows.isEmpty() && widened.size() < kSections + 1; ++i) {
        QJsonObject section = rows.at(i % rows.size()).toObject();
        section.insert(QStringLiteral("section_id"), QString::number(900 + i));
        widened.append(section);
    }
    reply.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("sections"), widened}});
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

void cacheChannel(const QByteArray& body)
{
    const QUrl url(KPProxyProtocol::recommendChannelUrlWithId(QStringLiteral("104")));
    platform::ResponseCache::Entry entry;
    entry.response.url = url;
    entry.response.statusCode = 200;
    entry.response.headers = {{"Content-Type", "application/json"}};
    entry.data = body;
    platform::ResponseCache::shared().storeCachedResponse(url, entry);
}

// A shown phone window and a graphics view painting it.
struct Screen {
    platform::Window window;
    QGraphicsView painter{window.scene()};

    Screen()
    {
        window.makeKeyAndVisible();
        painter.setFixedSize(window.bounds().size().toSize());
        painter.setSceneRect(window.bounds());
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.show();
    }
    void frame()
    {
        window.layoutAll();
        painter.viewport()->repaint();
    }
};

// The home page on a fresh stack in screen's window, shown from the cache (and, when
// asked, after the network's reply too).
KPRecommendViewController* showHome(Screen& screen, bool network = false)
{
    auto* home = new KPRecommendViewController();
    auto* navigation = new KPNavigationController(home);
    screen.window.setRootViewController(navigation);
    spinUntil([home] { return home->recommendController()->arrayForCell().has_value(); });
    if (network) {
        spinUntil([home] { return home->pullTableView()->reloading(); }, 2000);
        spinUntil([home] { return !home->pullTableView()->reloading(); });
    }
    screen.window.layoutAll();
    return home;
}

// Loads every poster of the page into the memory cache by scrolling through it.
void warmPosters(Screen& screen, platform::ScrollView* list)
{
    const double end = list->contentSize().height() - list->frame().height();
    for (double y = -list->contentInset().top; y <= end; y += 200) {
        list->setContentOffset(QPointF(0, y));
        screen.frame();
        drain(60);
    }
    drain(800);
    list->setContentOffset(QPointF(0, -list->contentInset().top));
    screen.frame();
}

struct Catalogue {
    bench::DeviceRoot root;
    QByteArray reply;

    Catalogue()
    {
        KPAFDataSource::urlCacheInitialization();
        platform::Clock::setVirtual(false);
        reply = twelveSectionReply();
        cacheChannel(reply);
    }
};

void BM_HomeBuiltFromCachedChannel(benchmark::State& state)
{
    if (!bench::standIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    Catalogue catalogue;
    int views = 0;
    {
        // Warm-up: posters into the memory cache, first paint.
        Screen screen;
        KPRecommendViewController* home = showHome(screen);
        warmPosters(screen, home->pullTableView());
        screen.frame();
        views = int(bench::plainScreenOf(&screen.window).items.size());
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        cacheChannel(catalogue.reply);
        state.ResumeTiming();
        KPRecommendViewController* home = showHome(*screen);
        screen->frame();
        benchmark::DoNotOptimize(home);
        state.PauseTiming();
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["views"] = views;
}
BENCHMARK(BM_HomeBuiltFromCachedChannel)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// A graphics view painting a plain Qt scene, shown as the phone window's is.
struct PlainQtScreen {
    QGraphicsScene scene{0, 0, 320, 568};
    QGraphicsView painter{&scene};

    PlainQtScreen()
    {
        painter.setFixedSize(320, 568);
        painter.setSceneRect(0, 0, 320, 568);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.show();
    }
};

// The other side: parsing the same reply into its records, and building and painting
// the home page's first screen on plain Qt (PlainScene.h).
void BM_ParseChannelAndPaintPlainQtScene(benchmark::State& state)
{
    if (!bench::standIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    Catalogue catalogue;
    bench::PlainScreen page;
    {
        Screen screen;
        KPRecommendViewController* home = showHome(screen);
        warmPosters(screen, home->pullTableView());
        screen.frame();
        page = bench::plainScreenOf(&screen.window);
    }
    {
        // The same warm-up: one first paint outside the timing.
        PlainQtScreen screen;
        bench::fillPlainScene(screen.scene, page);
        screen.painter.viewport()->repaint();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<PlainQtScreen>();
        state.ResumeTiming();
        const KPRecommendModel model(QJsonDocument::fromJson(catalogue.reply).object());
        benchmark::DoNotOptimize(model.sectionArray);
        bench::fillPlainScene(screen->scene, page);
        screen->painter.viewport()->repaint();
        state.PauseTiming();
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["views"] = page.items.size();
    state.counters["texts"] = page.texts;
    state.counters["pictures"] = page.pictures;
}
BENCHMARK(BM_ParseChannelAndPaintPlainQtScene)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The home page drawn as the desktop window draws it, at the benchmark's scale, with
// its posters in.
KPRecommendViewController* showHomeAtScale(Screen& screen, const benchmark::State& state)
{
    KPRecommendViewController* home = showHome(screen, true);
    bench::showScaled(screen.painter, screen.window.bounds(), double(state.range(0)) / 100);
    warmPosters(screen, home->pullTableView());
    return home;
}

void BM_HomeScrollFrameWithCachedPosters(benchmark::State& state)
{
    if (!bench::standIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    Catalogue catalogue;
    Screen screen;
    KPPulledTableView* table = showHomeAtScale(screen, state)->pullTableView();
    const double top = -table->contentInset().top;
    const double end = table->contentSize().height() - table->frame().height();
    double y = top;
    double direction = 1;
    bench::FrameTimes frames;
    for (auto _ : state) {
        const double start = bench::threadCpuMs();
        y += direction * kScrollStep;
        if (y >= end || y <= top)
            direction = -direction;
        table->setContentOffset(QPointF(0, y));
        screen.frame();
        frames.add(bench::threadCpuMs() - start);
    }
    frames.report(state);
}
BENCHMARK(BM_HomeScrollFrameWithCachedPosters)
    ->Apply(bench::atWindowScales)
    ->Iterations(200)
    ->ComputeStatistics("max", bench::maxOf)
    ->Unit(benchmark::kMillisecond);

// The process's CPU time so far (every thread), in milliseconds.
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The frames a widget paints and the pixels they cover.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int frames = 0;
    double pixels = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++frames;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += double(r.width()) * r.height();
        }
        return QObject::eventFilter(watched, event);
    }
};

// One step of the home page's banner, as its timer makes it every 3 s, in the window
// at its scale: the main thread's work ("main_ms", manual time) and every other
// thread's ("pool_ms") from the step until its 0.3 s slide has long ended (0.5 s of
// the event loop waiting, not spinning); "idle_main_ms" is the main thread's work in
// as long without a step.
void BM_HomeBannerSlide(benchmark::State& state)
{
    if (!bench::standIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    Catalogue catalogue;
    Screen screen;
    KPBannerView* banner = showHomeAtScale(screen, state)->bannerView();
    if (!banner || banner->pageCount() < 2) {
        state.SkipWithError("the home page has no banner");
        return;
    }
    banner->setAutoScroll(false);
    // Every banner picture in and drawn once at its place.
    for (int i = 0; i < banner->pageCount() + 2; ++i) {
        banner->handleScrollTimer();
        bench::wait(500);
    }
    constexpr int kSlideMs = 500;
    double pool = 0;
    double idle = 0;
    double mainTotal = 0;
    auto* paints = new PaintCount(screen.painter.viewport());
    for (auto _ : state) {
        double main = bench::threadCpuMs();
        double all = processCpuMs();
        banner->handleScrollTimer();
        bench::wait(kSlideMs);
        main = bench::threadCpuMs() - main;
        all = processCpuMs() - all;
        state.SetIterationTime(main / 1000);
        mainTotal += main;
        pool += all - main;
        const double before = bench::threadCpuMs();
        bench::wait(kSlideMs);
        idle += bench::threadCpuMs() - before;
    }
    state.counters["frames"] = double(paints->frames) / double(state.iterations());
    state.counters["kpx_per_frame"] = paints->frames ? paints->pixels / paints->frames / 1000 : 0;
    state.counters["main_ms_per_frame"] = paints->frames ? mainTotal / paints->frames : 0;
    state.counters["pool_ms"] = pool / double(state.iterations());
    state.counters["idle_main_ms"] = idle / double(state.iterations());
}
BENCHMARK(BM_HomeBannerSlide)
    ->Apply(bench::atWindowScales)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The floor of the same slide: a plain scene holding what the banner shows (five
// pictures in a row, the shade and the title over them, five dots), the pictures
// and the shade drawn pixel for pixel, the row moved one page in 0.3 s by a 60 Hz timer.
void BM_PlainQtBannerSlide(benchmark::State& state)
{
    bench::application();
    const double scale = double(state.range(0)) / 100;
    const QSizeF page(320, 182);  // as many pixels as the banner repaints
    QGraphicsScene scene(QRectF(QPointF(0, 0), QSizeF(320, 568)));
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    scene.addRect(scene.sceneRect(), Qt::NoPen, QColor(30, 30, 30));
    auto* row = new QGraphicsRectItem(QRectF(QPointF(0, 0), QSizeF(page.width() * 5, page.height())));
    row->setPen(Qt::NoPen);
    scene.addItem(row);
    row->setPos(0, 64);
    const auto devicePixels = [](QGraphicsItem* item) {
        item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        return item;
    };
    for (int i = 0; i < 5; ++i) {
        QImage picture((page * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&picture);
        QLinearGradient g(0, 0, picture.width(), picture.height());
        g.setColorAt(0, QColor::fromHsv(i * 60, 160, 200));
        g.setColorAt(1, QColor::fromHsv(i * 60 + 30, 200, 80));
        p.fillRect(picture.rect(), g);
        p.end();
        devicePixels(new QGraphicsPixmapItem(QPixmap::fromImage(picture), row))->setPos(i * page.width(), 0);
    }
    QImage shade(QSize(int(page.width() * scale), int(48.5 * scale)), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shade.height(); ++y)
        for (int x = 0; x < shade.width(); ++x)
            shade.setPixel(x, y, qPremultiply(qRgba(0, 0, 0, y * 200 / shade.height())));
    devicePixels(scene.addPixmap(QPixmap::fromImage(shade)))->setPos(0, 64 + page.height() - 48.5);
    auto* title = scene.addSimpleText(QStringLiteral("暑期档必看佳片"), platform::Font::boldSystemFont(14));
    title->setBrush(QColor(195, 160, 96));
    title->setPos(10, 64 + page.height() - 24);
    for (int i = 0; i < 5; ++i)
        scene.addEllipse(QRectF(240 + i * 14, 64 + page.height() - 16, 7, 7), Qt::NoPen, Qt::white);
    QGraphicsView view(&scene);
    bench::showScaled(view, scene.sceneRect(), scale);
    // Every picture drawn once at its place, as the banner's are before its slides.
    for (int i = 0; i < 5; ++i) {
        row->setX(-i * page.width());
        bench::wait(100);
    }
    row->setX(0);
    bench::wait(300);
    auto* paints = new PaintCount(view.viewport());
    double mainTotal = 0;
    int pageIndex = 0;
    for (auto _ : state) {
        const double main = bench::threadCpuMs();
        const double from = -pageIndex * page.width();
        pageIndex = (pageIndex + 1) % 4;
        const double to = -pageIndex * page.width();
        QElapsedTimer clock;
        clock.start();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double t = std::min(1.0, double(clock.elapsed()) / 300);
            row->setX(from + (to - from) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t));
            if (t >= 1)
                ticker.stop();
        });
        ticker.start(16);
        bench::wait(500);
        state.SetIterationTime((bench::threadCpuMs() - main) / 1000);
        mainTotal += bench::threadCpuMs() - main;
        bench::wait(500);
    }
    state.counters["frames"] = double(paints->frames) / double(state.iterations());
    state.counters["kpx_per_frame"] = paints->frames ? paints->pixels / paints->frames / 1000 : 0;
    state.counters["main_ms_per_frame"] = paints->frames ? mainTotal / paints->frames : 0;
}
BENCHMARK(BM_PlainQtBannerSlide)
    ->Apply(bench::atWindowScales)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A ranking section of n albums, opened as its column list (rows before any reply).
void BM_ColumnListScrollFrame(benchmark::State& state)
{
    if (!bench::standIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    Catalogue catalogue;
    const QJsonArray albums = [] {
        KPAFDataSource client;
        QJsonArray list;
        bool done = false;
        client.GET(
            KPProxyProtocol::columnListWithId(QStringLiteral("201"), 1, 44),
            [&](platform::RequestOperation*, const QJsonValue& value) {
                list = value.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("results")).toArray();
                done = true;
            },
            [&](platform::RequestOperation*, const platform::Error&) { done = true; });
        spinUntil([&] { return done; });
        return list;
    }();
    KPSectionModel ranking;
    ranking.name = QStringLiteral("本周排行");
    ranking.template_type = KPSectionModel::TemplateRanking;
    ranking.gid = QStringLiteral("none");
    for (int i = 0; !albums.isEmpty() && i < state.range(0) + 1; ++i)
        ranking.contents.append(KPVariantList::item(KPAlbumModel(albums.at(i % albums.size()).toObject())));

    Screen screen;
    auto* page = new KPColumnListViewController(KPVariantList::item(ranking));
    auto* navigation = new KPNavigationController(page);
    screen.window.setRootViewController(navigation);
    screen.frame();
    KPPulledTableView* table = page->tableView();
    // The pull that the first appearance starts fails (no such column) and leaves the rows.
    spinUntil([table] { return !table->reloading(); });
    warmPosters(screen, table);
    // The same sweep on both sides: the first screens of the list, down and up.
    const double top = -table->contentInset().top;
    const double end = top + 20 * 77 - table->frame().height();
    double y = top;
    double direction = 1;
    for (auto _ : state) {
        y += direction * kScrollStep;
        if (y >= end || y <= top)
            direction = -direction;
        table->setContentOffset(QPointF(0, y));
        screen.frame();
    }
    state.counters["rows"] = double(table->numberOfRowsInSection(0));
}
BENCHMARK(BM_ColumnListScrollFrame)
    ->Arg(20)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
