// The player's start: from the play call (the player screen presented with a record)
// to the first decoded frame of the stand-in's stream, against a bare QMediaPlayer
// with a video sink playing the same URL to its first frame. Both sides run the event
// loop the same way, see the frame on the main thread, make no sound (the machine has
// no sound device) and start from one untimed play of their own; tearing the players
// down happens outside the timing. Also: saving a position into a store of 1,000
// records (and 1,000 queued adds), as the player does when it closes, files included.

#include "BenchSupport.h"

#include "player/KPPlayerLayerView.h"
#include "player/KPVideoPlayerViewController.h"
#include "service/KPWatchingRecordManager.h"
#include "ui/KPNavigationController.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/QueuePlayer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

void turn(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (Clock::now() < until);
}

// Runs the event loop until done holds, checked after each batch of events; false
// after ten seconds. It sleeps while no event is due, as the client's own loop does: a
// loop that polls takes a core from the threads that fetch and decode the stream, and
// checks only every few milliseconds.
bool runUntil(const std::function<bool()>& done)
{
    const auto limit = Clock::now() + std::chrono::seconds(10);
    // Wakes the loop to look at the limit when nothing else comes.
    QTimer watchdog;
    watchdog.start(100);
    while (!done()) {
        if (Clock::now() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A trailer (no rights check: the network of the store is not what is measured).
KPVideoPlayModel record(const QString& url)
{
    return KPVideoPlayModel(QJsonObject{{"album_id", "1003"},
                                        {"vid", "100300"},
                                        {"name", "预告片"},
                                        {"is_trailer", 1},
                                        {"version_map_name", QJsonArray{QJsonObject{{"high", "高清"}}}},
                                        {"play_urls", QJsonObject{{"high", url}}}});
}

QString mediaUrl(const char* name)
{
    return bench::standIn()->httpUrl(QStringLiteral("/media/") + QLatin1String(name));
}

// The address the player screen opens for the record of url, query included: the bare
// player opens the same one.
QString playedUrl(const QString& url)
{
    return KPVideoPlayerViewController::streamUrl(record(url), QStringLiteral("high"));
}

struct Stage {
    bench::DeviceRoot root;
    std::unique_ptr<platform::Window> window = std::make_unique<platform::Window>();
    KPViewController* presenter = new KPViewController();

    Stage()
    {
        platform::Testing::setInstantAnimations(true);
        window->setRootViewController(new KPNavigationController(presenter));
        window->makeKeyAndVisible();
        platform::TestDriver::layoutAll();
    }
    ~Stage()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Presents the player and waits for its first frame; the seconds it took.
    double playToFirstFrame(const QString& url)
    {
        const auto start = Clock::now();
        auto* player = new KPVideoPlayerViewController(record(url));
        presenter->presentViewController(player, true);
        const bool shown = runUntil([player] {
            platform::QueuePlayer* queue = player->playerView() ? player->playerView()->queuePlayer() : nullptr;
            return queue && queue->currentVideoFrame().isValid();
        });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        player->exitVideoPlayer();
        turn(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        turn(50);
        return shown ? seconds : -1;
    }
};

double bareToFirstFrame(const QString& url)
{
    const auto start = Clock::now();
    auto player = std::make_unique<QMediaPlayer>();
    auto sink = std::make_unique<QVideoSink>();
    bool shown = false;
    QObject::connect(sink.get(), &QVideoSink::videoFrameChanged, sink.get(), [&shown](const QVideoFrame& frame) {
        if (frame.isValid())
            shown = true;
    });
    player->setVideoSink(sink.get());
    player->setSource(QUrl(url));
    player->play();
    const bool ok = runUntil([&shown] { return shown; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    player->stop();
    player.reset();
    turn(100);
    return ok ? seconds : -1;
}

void report(benchmark::State& state, double seconds)
{
    if (seconds < 0) {
        state.SkipWithError("no frame within ten seconds");
        return;
    }
    state.SetIterationTime(seconds);
}

void BM_PlayerScreenToFirstFrame(benchmark::State& state, const char* stream)
{
    // Both sides on the same back end and HTTP source.
    platform::media::chooseBackend();
    if (!bench::standIn()) {
        state.SkipWithError("no stand-in");
        return;
    }
    Stage stage;
    const QString url = mediaUrl(stream);
    stage.playToFirstFrame(url);  // warm-up
    for (auto _ : state)
        report(state, stage.playToFirstFrame(url));
}

void BM_BareMediaPlayerToFirstFrame(benchmark::State& state, const char* stream)
{
    // Both sides on the same back end and HTTP source.
    platform::media::chooseBackend();
    if (!bench::standIn()) {
        state.SkipWithError("no stand-in");
        return;
    }
    bench::DeviceRoot root;
    const QString url = playedUrl(mediaUrl(stream));
    bareToFirstFrame(url);  // warm-up
    for (auto _ : state)
        report(state, bareToFirstFrame(url));
}

BENCHMARK_CAPTURE(BM_PlayerScreenToFirstFrame, hls, "clip.m3u8")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_BareMediaPlayerToFirstFrame, hls, "clip.m3u8")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PlayerScreenToFirstFrame, mp4, "clip.mp4")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_BareMediaPlayerToFirstFrame, mp4, "clip.mp4")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_SaveAPositionAmongAThousandRecords(benchmark::State& state)
{
    bench::DeviceRoot root;
    KPWatchingRecordManager& store = KPWatchingRecordManager::shareInstance();
    for (int i = 0; i < 1000; ++i)
        store.addOneRecord(KPWatchingRecordModel(QString::number(1000 + i), QString::number(100000 + i),
                                                 QStringLiteral("%1.250000").arg(60 + i)));
    store.saveRecords();
    int i = 0;
    for (auto _ : state) {
        // A key in the middle of the list goes to its front with a new time.
        const int key = (i * 7919) % 1000;
        store.addOneRecord(KPWatchingRecordModel(QString::number(1000 + key), QString::number(100000 + key),
                                                 QStringLiteral("%1.500000").arg(100 + i)));
        store.saveRecords();
        ++i;
    }
    state.counters["records"] = double(store.watchingArray().size());
}
BENCHMARK(BM_SaveAPositionAmongAThousandRecords)->Unit(benchmark::kMicrosecond)->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
