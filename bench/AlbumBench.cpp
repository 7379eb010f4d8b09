// The album page: opening it from records already in memory (the album, its stills,
// series, related albums, videos, free episodes and the store's answer, and every
// picture in the memory cache) to its first drawn frame, against building and drawing
// the same page on plain Qt (a QGraphicsScene with an item of the same kind for every
// view the page shows, PlainScene.h); and one frame of the page's body scrolled by 40
// points. Each opening side builds its scene, lays it out and draws all of it into an
// image at the screen's scale; tearing down is left out on both sides. The scrolled
// frame is repainted by a graphics view at each scale the desktop window shows the
// screen at (1.5, 1.75, 2), as a display would; its main thread's work per frame is
// reported as the 95th percentile and the worst frame.
// Both sides warm up alike (the pictures come once from the stand-in); while timed,
// the page's own requests go to a closed port and fail after the frame, drained
// outside the timed part.

#include "BenchSupport.h"
#include "PlainScene.h"

#include "album/KPAlbumControl.h"
#include "album/KPAlbumDetailsView.h"
#include "album/KPAlbumRecommendModel.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPAlbumViewController.h"
#include "album/KPFreeListModel.h"
#include "album/KPSeriesModel.h"
#include "album/KPStagephotoListModel.h"
#include "common/KPVideoListModel.h"
#include "purchase/KPStoreReplyModels.h"
#include "ui/KPNavigationController.h"
#include "ui/KPViewController.h"

#include "platform/image/ImageDownloader.h"
#include "platform/ui/Window.h"
#include "platform/ui/views/View.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace platform;

constexpr char kAlbum[] = "1031";

void drain(int ms = 30)
{
    bench::drain(ms);
}

QJsonObject get(QNetworkAccessManager& network, const QString& url)
{
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QElapsedTimer timer;
    timer.start();
    while (!reply->isFinished() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return object;
}

// Everything the page shows, read once from the stand-in, with the pictures it names.
struct Records {
    KPAlbumModel album;
    KPStagephotoListModel stills;
    KPSeriesModel series;
    KPAlbumRecommendModel related;
    KPVideoListModel videos;
    KPFreeListModel free;
    KPVideoCommoditiesReturnModel commodities;
    bool ok = false;

    Records()
    {
        testsupport::StandIn* standIn = bench::standIn();
        if (!standIn)
            return;
        QNetworkAccessManager network;
        const QString catalogue = standIn->catalogueRoot();
        const QString store = standIn->httpUrl(QStringLiteral("/api/"));
        auto data = [&](const QString& url) { return get(network, url).value(QStringLiteral("data")).toObject(); };
        album = KPAlbumModel(data(catalogue + QStringLiteral("album/%1/").arg(QLatin1String(kAlbum))));
        stills = KPStagephotoListModel(data(catalogue + QStringLiteral("album/%1/stagephoto_list/").arg(QLatin1String(kAlbum))));
        videos = KPVideoListModel(data(catalogue + QStringLiteral("album/%1/video/?with_trailer=1").arg(QLatin1String(kAlbum))));
        related = KPAlbumRecommendModel(data(catalogue + QStringLiteral("album/recommend?aid=%1&vid=%2")
                                                             .arg(QLatin1String(kAlbum), videos.video.value(0).vid)));
        // A series of the related albums stands in for the one this album lacks.
        QJsonObject members;
        QJsonArray albums;
        for (const KPAlbumModel& other : related.results.mid(0, 4))
            albums.append(QJsonObject{{QStringLiteral("album_id"), other.album_id},
                                      {QStringLiteral("name"), other.name},
                                      {QStringLiteral("imdb_score"), other.imdb_score},
                                      {QStringLiteral("vert_image_240x330"), other.vert_image_240x330}});
        members.insert(QStringLiteral("albums"), albums);
        series = KPSeriesModel(members);
        free = KPFreeListModel(data(store + QStringLiteral("freeVideo/listByAid?aid=%1").arg(QLatin1String(kAlbum)))
                                   .value(QStringLiteral("videoFreeList")));
        const QJsonObject film{{QStringLiteral("id"), 101031}, {QStringLiteral("buy_type"), 1},
                               {QStringLiteral("pay_method"), QJsonArray{QStringLiteral("f_coin")}},
                               {QStringLiteral("pay_price"), QJsonObject{{QStringLiteral("f_coin"), 50}}}};
        const QJsonObject vip{{QStringLiteral("id"), 3001}, {QStringLiteral("buy_type"), 3}};
        commodities = KPVideoCommoditiesReturnModel(
            QJsonObject{{QStringLiteral("cate_comodities"), QJsonArray{film, vip}}});
        ok = !album.album_id.isEmpty() && !stills.results.isEmpty() && !videos.video.isEmpty();
    }
};

Records& records()
{
    static Records loaded;
    return loaded;
}

QGraphicsView* paintedView(Window& window)
{
    auto* view = new QGraphicsView(window.scene());
    view->setFixedSize(window.bounds().size().toSize());
    view->setSceneRect(window.bounds());
    view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    view->show();
    return view;
}

// One album page in its own window: made, fed and drawn once (the whole window into
// an image at the screen's scale).
struct AlbumScreen {
    std::unique_ptr<Window> window = std::make_unique<Window>(QRectF(0, 0, 320, 568));
    KPAlbumViewController* page = nullptr;
    QImage frame;

    void open()
    {
        const Records& r = records();
        auto* navigation = new KPNavigationController(new KPViewController());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        page = new KPAlbumViewController(r.album);
        navigation->pushViewController(page, false);
        page->configViewWithDataSource(r.stills);
        page->configViewWithDataSource(r.series);
        page->configViewWithDataSource(r.related);
        page->detailsView()->updateVideoTime(r.videos.video.first().formatRuntime());
        page->detailsView()->updateTVBtnState(r.free, r.videos);
        page->view()->addSubview(page->purchaseBtnByModel(r.commodities));
        frame = window->renderImage();
    }
};

// The page on plain Qt (PlainScene.h): its items made in a scene and drawn into an image
// at the screen's scale, as the page's window draws itself.
struct PlainQtScreen {
    std::unique_ptr<QGraphicsScene> scene = std::make_unique<QGraphicsScene>(0, 0, 320, 568);
    QImage frame;

    void open(const bench::PlainScreen& page)
    {
        bench::fillPlainScene(*scene, page);
        frame = QImage(640, 1136, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(2);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        scene->render(&painter, QRectF(0, 0, 320, 568), QRectF(0, 0, 320, 568));
    }
};

// While it lives, the page's requests find nothing listening.
class ClosedService {
public:
    ClosedService() : m_catalogue(qgetenv("KP_CATALOGUE_ROOT")), m_store(qgetenv("KP_STORE_ROOT"))
    {
        qputenv("KP_CATALOGUE_ROOT", "http://127.0.0.1:1/v3/");
        qputenv("KP_STORE_ROOT", "http://127.0.0.1:1/api/");
    }
    ~ClosedService()
    {
        qputenv("KP_CATALOGUE_ROOT", m_catalogue);
        qputenv("KP_STORE_ROOT", m_store);
    }
    ClosedService(const ClosedService&) = delete;
    ClosedService& operator=(const ClosedService&) = delete;

private:
    QByteArray m_catalogue;
    QByteArray m_store;
};

// Opens one page while the service answers, until its pictures are in the memory cache;
// the page as plain Qt items.
bench::PlainScreen warmUp()
{
    AlbumScreen first;
    first.open();
    QElapsedTimer timer;
    timer.start();
    while (ImageDownloader::shared().activeTaskCount() > 0 && timer.elapsed() < 10000)
        drain(20);
    // Pictures that came over the network fade in.
    drain(700);
    first.frame = first.window->renderImage();
    return bench::plainScreenOf(first.window.get());
}

void countItems(benchmark::State& state, const bench::PlainScreen& page)
{
    state.counters["views"] = page.items.size();
    state.counters["texts"] = page.texts;
    state.counters["pictures"] = page.pictures;
}

void BM_OpenAlbumPageToFirstFrame(benchmark::State& state)
{
    bench::DeviceRoot root;
    if (!records().ok) {
        state.SkipWithError("no stand-in records");
        return;
    }
    countItems(state, warmUp());
    const ClosedService closed;
    for (auto _ : state) {
        AlbumScreen screen;
        screen.open();
        state.PauseTiming();
        drain(5);
        screen.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_OpenPlainQtSceneToFirstFrame(benchmark::State& state)
{
    bench::DeviceRoot root;
    if (!records().ok) {
        state.SkipWithError("no stand-in records");
        return;
    }
    // The same warm-up as the page's: a page, then one scene drawn first.
    const bench::PlainScreen page = warmUp();
    {
        PlainQtScreen first;
        first.open(page);
    }
    drain();
    countItems(state, page);
    const ClosedService closed;
    for (auto _ : state) {
        PlainQtScreen screen;
        screen.open(page);
        state.PauseTiming();
        drain(5);
        screen.scene.reset();
        state.ResumeTiming();
    }
}

void BM_AlbumBodyFrameScrolledBy40(benchmark::State& state)
{
    bench::DeviceRoot root;
    if (!records().ok) {
        state.SkipWithError("no stand-in records");
        return;
    }
    warmUp();
    const ClosedService closed;
    AlbumScreen screen;
    screen.open();
    // Drawn as the desktop window draws it: a graphics view at the window's scale
    // repainting what changed.
    QGraphicsView view(screen.window->scene());
    bench::showScaled(view, screen.window->bounds(), double(state.range(0)) / 100);
    drain(100);
    KPAlbumScrollView* scroll = screen.page->scrollView();
    const double open = scroll->defaultContentInset();
    scroll->setContentOffset(QPointF(0, open));
    screen.window->layoutAll();
    view.viewport()->repaint();
    double step = 40;
    bench::FrameTimes frames;
    for (auto _ : state) {
        const double start = bench::threadCpuMs();
        // Down the body and back, within it, so every frame shows new rows.
        double y = scroll->contentOffset().y() + step;
        if (y > open + 800 || y < open) {
            step = -step;
            y = scroll->contentOffset().y() + step;
        }
        scroll->setContentOffset(QPointF(0, y));
        screen.window->layoutAll();
        view.viewport()->repaint();
        frames.add(bench::threadCpuMs() - start);
    }
    frames.report(state);
}

}  // namespace

BENCHMARK(BM_OpenAlbumPageToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPlainQtSceneToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlbumBodyFrameScrolledBy40)
    ->Apply(bench::atWindowScales)
    ->Iterations(200)
    ->ComputeStatistics("max", bench::maxOf)
    ->Unit(benchmark::kMillisecond);
