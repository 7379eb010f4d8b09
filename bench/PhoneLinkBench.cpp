// The client over a phone-like link, timed the way a person waits: a link shaper
// (tools/link-shaper: 50 ms each way, 4 Mbit/s each direction, the bytes on the wire
// counted with their TCP/IP framing) in front of a stand-in that keeps its connections
// alive, as a real service does. Pictures come from the stand-in directly and are in
// the memory cache before any timing, so what is timed is the service's requests, their
// decoding and storing, and the frame that shows them.
// - BM_PhoneLinkHomeRefresh: the home page pulled to refresh until its new rows are
//   drawn.
// - BM_PhoneLinkAlbumOpen: an album page pushed with its record (as from a poster) until
//   every section is drawn: stills, episodes, series and the purchase bar are asked at
//   once, the free episodes and the related albums once the episodes are in (the page
//   needs them first: one more round trip).
// Each runs with a warm connection (idle:0) and after an idle pause longer than the
// stand-in keeps an idle connection (idle:1, 5 s, as a common web server; the pause is
// left out of the timing), as a person meets it who comes back to the page later: the
// request then waits for a new connection.
// Each iteration's wall time (manual time) is set against the floor the link allows:
// one round trip (two for the album page) plus the bytes that iteration put on the
// wire at the link's bandwidth ("floor_ms"; "ratio" is the mean of time / floor, and
// "ratio_one_trip" for the album page the same against a single round trip). The home
// page also reports its channel's bytes on the wire against its JSON ("wire_share").

#include "BenchSupport.h"

#include "album/KPAlbumControl.h"
#include "album/KPAlbumViewController.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendViewController.h"
#include "common/KPAlbumModel.h"
#include "service/KPAFDataSource.h"
#include "service/KPProxyProtocol.h"
#include "ui/KPNavigationController.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPViewController.h"

#include "tools/link-shaper/LinkShaper.h"

#include "platform/foundation/Clock.h"
#include "platform/image/ImageDownloader.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

constexpr char kAlbum[] = "1012";  // an album with a series
// Longer than the stand-in keeps an idle connection (5 s).
constexpr int kIdlePauseMs = 6000;

// Short slices: the time a refresh ends is read after each.
bool spinUntil(const std::function<bool()>& done)
{
    return bench::spinUntil(done, 20000, 1);
}
using bench::drain;

// The stand-in, keeping its connections, behind the link; made once for the run.
struct PhoneLink {
    testsupport::StandIn standIn;
    linkshaper::LinkShaper shaper{linkshaper::Link{50, 4e6}};
    int catalogue = 0;
    int store = 0;
    bool ok = false;

    PhoneLink()
    {
        bench::application();
        if (!standIn.start(nullptr, {QStringLiteral("--keep-alive")}))
            return;
        catalogue = shaper.forward(standIn.httpPort());
        store = shaper.forward(standIn.httpsPort());
        ok = catalogue > 0 && store > 0;
    }
};

PhoneLink& phoneLink()
{
    static PhoneLink link;
    return link;
}

// While it lives, the service's roots lead over the link (and the extra CA is this
// stand-in's).
class OverTheLink {
public:
    explicit OverTheLink(const PhoneLink& link)
    {
        for (const char* name : {"KP_CATALOGUE_ROOT", "KP_STORE_ROOT", "KP_WEB_HOST", "KP_EXTRA_CA_FILE"})
            m_saved.append({name, qgetenv(name)});
        qputenv("KP_CATALOGUE_ROOT", QStringLiteral("http://127.0.0.1:%1/v3/").arg(link.catalogue).toUtf8());
        qputenv("KP_STORE_ROOT", QStringLiteral("https://127.0.0.1:%1/api/").arg(link.store).toUtf8());
        qputenv("KP_WEB_HOST", link.standIn.webHost().toUtf8());
        qputenv("KP_EXTRA_CA_FILE", link.standIn.caFile().toUtf8());
    }
    ~OverTheLink()
    {
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
    }
    OverTheLink(const OverTheLink&) = delete;
    OverTheLink& operator=(const OverTheLink&) = delete;

private:
    QList<QPair<const char*, QByteArray>> m_saved;
};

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

// One iteration's figures, added up over the run.
struct Figures {
    double ratio = 0;
    double ratioOneTrip = 0;
    double floorMs = 0;
    double wireBytes = 0;
    int iterations = 0;

    void add(const linkshaper::LinkShaper& shaper, double ms, int roundTrips)
    {
        const linkshaper::LinkShaper::Counters wire = shaper.counters();
        const double floor = shaper.floorMs(wire.up + wire.down);
        const double extraTrips = (roundTrips - 1) * 2.0 * shaper.link().delayMs;
        ratio += ms / (floor + extraTrips);
        ratioOneTrip += ms / floor;
        floorMs += floor + extraTrips;
        wireBytes += double(wire.up + wire.down);
        ++iterations;
    }
    void report(benchmark::State& state, bool oneTrip) const
    {
        if (iterations == 0)
            return;
        state.counters["ratio"] = ratio / iterations;
        if (oneTrip)
            state.counters["ratio_one_trip"] = ratioOneTrip / iterations;
        state.counters["floor_ms"] = floorMs / iterations;
        state.counters["wire_bytes"] = wireBytes / iterations;
    }
};

// The home channel's JSON as the service makes it, uncompressed.
qint64 channelJsonBytes()
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(KPProxyProtocol::recommendChannelUrlWithId(QStringLiteral("104"))));
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = network.get(request);
    spinUntil([reply] { return reply->isFinished(); });
    const qint64 bytes = reply->readAll().size();
    delete reply;
    return bytes;
}

void BM_PhoneLinkHomeRefresh(benchmark::State& state)
{
    PhoneLink& link = phoneLink();
    if (!link.ok) {
        state.SkipWithError("the stand-in or the link did not start");
        return;
    }
    bench::DeviceRoot root;
    const OverTheLink over(link);
    platform::Clock::setVirtual(false);
    KPAFDataSource::urlCacheInitialization();
    const qint64 json = channelJsonBytes();

    Screen screen;
    auto* home = new KPRecommendViewController();
    screen.window.setRootViewController(new KPNavigationController(home));
    KPPulledTableView* table = nullptr;
    auto refresh = [&] {
        table->startPullToRefreshWithAnimated(false);
        const bool done = spinUntil([table] { return !table->reloading(); });
        screen.frame();
        return done;
    };
    if (!spinUntil([&] {
            table = home->pullTableView();
            return table && home->recommendController()->arrayForCell().has_value() && !table->reloading();
        })) {
        state.SkipWithError("the home page did not load");
        return;
    }
    // Warm-up: the pictures of the page into the memory cache, one refresh.
    for (double y = 0; y < table->contentSize().height(); y += 200) {
        table->setContentOffset(QPointF(0, y));
        screen.frame();
        drain(40);
    }
    drain(500);
    table->setContentOffset(QPointF(0, -table->contentInset().top));
    refresh();

    Figures figures;
    qint64 channelDown = 0;
    const bool idle = state.range(0) != 0;
    for (auto _ : state) {
        if (idle) {
            state.PauseTiming();
            drain(kIdlePauseMs);
            state.ResumeTiming();
        }
        link.shaper.resetCounters();
        QElapsedTimer timer;
        timer.start();
        if (!refresh()) {
            state.SkipWithError("the refresh did not end");
            return;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        figures.add(link.shaper, ms, 1);
        channelDown += link.shaper.counters().down;
    }
    figures.report(state, false);
    if (figures.iterations > 0 && json > 0) {
        state.counters["json_bytes"] = double(json);
        state.counters["wire_share"] = double(channelDown) / figures.iterations / double(json);
    }
}
BENCHMARK(BM_PhoneLinkHomeRefresh)
    ->ArgName("idle")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_PhoneLinkAlbumOpen(benchmark::State& state)
{
    PhoneLink& link = phoneLink();
    if (!link.ok) {
        state.SkipWithError("the stand-in or the link did not start");
        return;
    }
    bench::DeviceRoot root;
    const OverTheLink over(link);
    platform::Clock::setVirtual(false);
    KPAFDataSource::urlCacheInitialization();

    // The album's record, as a poster hands it over.
    std::optional<KPAlbumModel> album;
    {
        KPAFDataSource client;
        client.GET(
            KPProxyProtocol::albumWithId(QString::fromLatin1(kAlbum)),
            [&](platform::RequestOperation*, const QJsonValue& reply) {
                album = KPAlbumModel(reply.toObject().value(QStringLiteral("data")).toObject());
            },
            [&](platform::RequestOperation*, const platform::Error&) { album = KPAlbumModel(); });
        spinUntil([&] { return album.has_value(); });
    }
    if (!album || album->album_id.isEmpty()) {
        state.SkipWithError("no album record");
        return;
    }

    Screen screen;
    auto* navigation = new KPNavigationController(new KPViewController());
    screen.window.setRootViewController(navigation);
    const QSet<QString> sections{QStringLiteral("stills"), QStringLiteral("videos"), QStringLiteral("series"),
                                 QStringLiteral("free"), QStringLiteral("related")};
    // Opens the page and waits until every section and the bar are in; false when not.
    auto open = [&] {
        auto* page = new KPAlbumViewController(*album);
        QSet<QString> loaded;
        bool bar = false;
        QObject::connect(page->control(), &KPAlbumControl::sectionLoaded, page,
                         [&loaded](const QString& name, bool) { loaded.insert(name); });
        QObject::connect(page->control(), &KPAlbumControl::purchaseBarBuilt, page, [&bar](bool) { bar = true; });
        navigation->pushViewController(page, false);
        const bool done = spinUntil([&] { return bar && loaded.contains(sections); });
        screen.frame();
        return done;
    };
    auto close = [&] {
        navigation->popViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drain(20);
    };
    // Warm-up: the connections the page uses opened, its pictures in the memory cache.
    if (!open()) {
        state.SkipWithError("the album page did not load");
        return;
    }
    QElapsedTimer pictures;
    pictures.start();
    while (platform::ImageDownloader::shared().activeTaskCount() > 0 && pictures.elapsed() < 10000)
        drain(20);
    close();
    open();
    close();

    Figures figures;
    const bool idle = state.range(0) != 0;
    for (auto _ : state) {
        if (idle) {
            state.PauseTiming();
            drain(kIdlePauseMs);
            state.ResumeTiming();
        }
        link.shaper.resetCounters();
        QElapsedTimer timer;
        timer.start();
        if (!open()) {
            state.SkipWithError("the album page did not load");
            return;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        figures.add(link.shaper, ms, 2);
        close();
    }
    figures.report(state, true);
}
BENCHMARK(BM_PhoneLinkAlbumOpen)
    ->ArgName("idle")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
