// The search page as the user types: a keystroke that starts a search (the previous
// one cancelled, the new request handed to the network thread) against a keystroke in
// a field that searches nothing; and a reply of twenty hits applied and the page drawn
// against drawing the same page alone. The page is the real one in a window, over the
// stand-in on loopback; the posters are in the memory cache, as after a first look.

#include "BenchSupport.h"

#include "platform/foundation/Dispatch.h"
#include "platform/image/ImageDownloader.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/text/TextField.h"
#include "search/KPSearchBar.h"
#include "search/KPSearchController.h"
#include "search/KPSearchViewController.h"
#include "ui/KPNavigationController.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int kHits = 20;

// The search page shown in a window, its hot words loaded.
struct Page {
    bench::DeviceRoot root;
    std::unique_ptr<platform::Window> window = std::make_unique<platform::Window>();
    KPSearchViewController* page = nullptr;

    Page()
    {
        bench::standIn();
        platform::Testing::setInstantAnimations(true);
        page = new KPSearchViewController();
        window->setRootViewController(new KPNavigationController(page));
        window->makeKeyAndVisible();
        platform::TestDriver::layoutAll();
        turn(200);
        page->searchBar()->textField()->becomeFirstResponder();
    }
    ~Page()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void turn(int ms = 0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (std::chrono::steady_clock::now() < until);
    }
};

// One key typed into field, timed alone; the event loop turns outside the timing.
void typeKeys(benchmark::State& state, platform::TextField* field)
{
    int i = 0;
    for (auto _ : state) {
        // Alternate adding and removing a letter so the text stays short and non-empty.
        const auto start = std::chrono::steady_clock::now();
        if (i % 2 == 0)
            field->insertText(QStringLiteral("a"));
        else
            field->deleteBackward();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ++i;
        QCoreApplication::processEvents();
    }
}

void BM_KeystrokeThatSearches(benchmark::State& state)
{
    Page page;
    platform::TextField* field = page.page->searchBar()->textField();
    field->insertText(QStringLiteral("th"));
    Page::turn(50);
    typeKeys(state, field);
}
BENCHMARK(BM_KeystrokeThatSearches)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_KeystrokeInAPlainField(benchmark::State& state)
{
    Page page;
    auto* field = new platform::TextField(QRectF(10, 300, 200, 28));
    page.page->view()->addSubview(field);
    field->becomeFirstResponder();
    field->insertText(QStringLiteral("th"));
    Page::turn(50);
    typeKeys(state, field);
}
BENCHMARK(BM_KeystrokeInAPlainField)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

QString poster(int i)
{
    return QStringLiteral("http://127.0.0.1:9/pictures/search-hit-%1_240x330.jpg").arg(i);
}

// A first page of twenty hits, as the service sends it, with its posters cached.
QJsonObject twentyHits()
{
    QJsonArray results;
    platform::ImageCache& cache = platform::ImageDownloader::shared().imageCache();
    for (int i = 0; i < kHits; ++i) {
        QImage picture(240, 330, QImage::Format_RGB32);
        picture.fill(QColor::fromHsl((i * 37) % 360, 140, 90));
        picture.setDevicePixelRatio(2);
        cache.storeImageInMemory(picture, platform::ImageDownloader::cacheKeyForURL(QUrl(poster(i))));
        results.append(QJsonObject{
            {QStringLiteral("album_id"), 1001 + i},
            {QStringLiteral("name"), QStringLiteral("夜航第%1部").arg(i + 1)},
            {QStringLiteral("english_name"), QStringLiteral("The Night Voyage %1").arg(i + 1)},
            {QStringLiteral("vert_image_240x330"), poster(i)},
            {QStringLiteral("imdb_score"), 7.5},
            {QStringLiteral("year"), QStringLiteral("2014")},
            {QStringLiteral("stars"), QJsonArray{QStringLiteral("夏然"), QStringLiteral("林嘉"), QStringLiteral("赵嘉宇")}},
            {QStringLiteral("categories"), QJsonArray{QStringLiteral("剧情"), QStringLiteral("悬疑")}},
            {QStringLiteral("highlight"), QJsonObject{{QStringLiteral("name"), QJsonArray{QStringLiteral("夜航")}},
                                                      {QStringLiteral("english_name"), QJsonArray{QStringLiteral("Night")}}}},
        });
    }
    const QJsonObject data{{QStringLiteral("count"), 40},
                           {QStringLiteral("next"), QStringLiteral("http://127.0.0.1:9/v3/album/search/?q=a&page=2")},
                           {QStringLiteral("results"), results}};
    return QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("data"), data}};
}

// The window's picture, as the screen would draw it.
void draw(platform::Window* window)
{
    platform::TestDriver::layoutAll();
    benchmark::DoNotOptimize(window->renderImage());
}

void BM_ApplyTwentyHitsAndDraw(benchmark::State& state)
{
    Page page;
    const QJsonObject reply = twentyHits();
    KPSearchController* logic = page.page->searchController();
    // The first look binds every cell once, for both sides alike.
    logic->applySearchReply(reply, true);
    draw(page.window.get());
    for (auto _ : state) {
        logic->applySearchReply(reply, true);
        draw(page.window.get());
    }
}
BENCHMARK(BM_ApplyTwentyHitsAndDraw)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_DrawTwentyHits(benchmark::State& state)
{
    Page page;
    page.page->searchController()->applySearchReply(twentyHits(), true);
    draw(page.window.get());
    for (auto _ : state) {
        page.page->tableList()->setNeedsDisplay();
        draw(page.window.get());
    }
}
BENCHMARK(BM_DrawTwentyHits)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
