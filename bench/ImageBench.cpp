// Remote pictures on a shown window: binding image views to pictures in the memory
// cache against setting the pictures directly, binding to pictures only on disk
// against reading and decoding them on the main thread, and the disk cache's look-up
// of a picture it does not hold against one loopback GET of a picture from the
// stand-in; and the wall repainted with pictures larger than their views against
// pictures of the views' own pixel size.

#include "BenchSupport.h"

#include "platform/image/ImageDownloader.h"
#include "platform/ui/Window.h"
#include "platform/ui/views/ImageView.h"
#include "ui/WebCache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kViews = 100;
// A poster cell's picture: 120 x 165 points at scale 2.
constexpr int kPixelWidth = 240;
constexpr int kPixelHeight = 330;

QUrl posterUrl(int i)
{
    return QUrl(QStringLiteral("http://127.0.0.1:9/pictures/poster%1_240x330@2x.jpg").arg(i));
}

int hue(int i, int step)
{
    return ((i * step) % 360 + 360) % 360;
}

QImage poster(int i)
{
    QImage image(kPixelWidth, kPixelHeight, QImage::Format_RGB32);
    image.fill(QColor::fromHsl(hue(i, 37), 140, 90));
    QPainter painter(&image);
    painter.fillRect(QRect(0, kPixelHeight * 2 / 3, kPixelWidth, 40), QColor::fromHsl(hue(i, 71), 160, 160));
    painter.end();
    image.setDevicePixelRatio(2.0);
    return image;
}

// The hundred pictures, in the memory cache under their URLs' keys.
struct Posters {
    std::vector<QImage> images;
    std::vector<QUrl> urls;
    Posters()
    {
        platform::ImageCache& cache = platform::ImageDownloader::shared().imageCache();
        for (int i = 0; i < kViews; ++i) {
            images.push_back(poster(i));
            urls.push_back(posterUrl(i));
            cache.storeImageInMemory(images.back(), platform::ImageDownloader::cacheKeyForURL(urls.back()));
        }
    }
};

// A shown window of kViews poster views (a grid, as a poster wall has), drawn by a
// graphics view as a display would draw it.
struct PosterWall {
    platform::Window window;
    QGraphicsView view{window.scene()};
    std::vector<platform::ImageView*> views;

    PosterWall()
    {
        window.makeKeyAndVisible();
        auto* wall = new platform::View(window.bounds(), &window);
        for (int i = 0; i < kViews; ++i)
            views.push_back(new platform::ImageView(QRectF((i % 4) * 80, (i / 4) * 110, 76, 105), wall));
        view.setFixedSize(window.bounds().size().toSize());
        view.setSceneRect(window.bounds());
        view.show();
        frame();
    }
    // The layout pass and the repaint the event loop runs before the user sees a change.
    static void frame() { QCoreApplication::processEvents(); }
};

// Binding views to pictures already in memory, against putting the placeholder and then
// the same pictures into the views directly; both sides end with the frame that shows
// them.
void BM_BindMemoryCachedPicturesOnAWindow(benchmark::State& state)
{
    bench::DeviceRoot root;
    const Posters posters;
    const QImage placeholder = poster(-1);
    PosterWall wall;
    for (auto _ : state) {
        for (int i = 0; i < kViews; ++i)
            WebCache::zd_setImageWithURL(wall.views[size_t(i)], posters.urls[size_t(i)], placeholder);
        PosterWall::frame();
    }
    for (int i = 0; i < kViews; ++i) {
        if (wall.views[size_t(i)]->image().cacheKey() != posters.images[size_t(i)].cacheKey())
            state.SkipWithError("a view does not show its picture");
    }
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(BM_BindMemoryCachedPicturesOnAWindow)->Unit(benchmark::kMicrosecond);

void BM_SetPicturesOnAWindow(benchmark::State& state)
{
    bench::DeviceRoot root;
    const Posters posters;
    const QImage placeholder = poster(-1);
    PosterWall wall;
    for (auto _ : state) {
        for (int i = 0; i < kViews; ++i) {
            wall.views[size_t(i)]->setImage(placeholder);
            wall.views[size_t(i)]->setImage(posters.images[size_t(i)]);
        }
        PosterWall::frame();
    }
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(BM_SetPicturesOnAWindow)->Unit(benchmark::kMicrosecond);

// Pictures only on disk: binding until every view shows its picture (the disk read and
// the decode run on workers; CPU time is the main thread's), against reading and
// decoding the same files on the main thread.
constexpr int kDiskPictures = 20;

struct DiskPosters {
    std::vector<QUrl> urls;
    std::vector<QString> paths;
    DiskPosters()
    {
        platform::ImageCache& cache = platform::ImageDownloader::shared().imageCache();
        for (int i = 0; i < kDiskPictures; ++i) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            poster(i).save(&buffer, "JPEG", 85);
            urls.push_back(posterUrl(1000 + i));
            const QString key = platform::ImageDownloader::cacheKeyForURL(urls.back());
            cache.storeDataOnDisk(jpeg, key);
            paths.push_back(cache.diskCachePathForKey(key));
        }
    }
};

void BM_BindDiskCachedPicturesOnAWindow(benchmark::State& state)
{
    bench::DeviceRoot root;
    const DiskPosters posters;
    PosterWall wall;
    platform::ImageCache& cache = platform::ImageDownloader::shared().imageCache();
    for (auto _ : state) {
        cache.clearMemory();
        int shown = 0;
        bench::runUntilDone([&](const std::function<void()>& done) {
            for (int i = 0; i < kDiskPictures; ++i) {
                WebCache::zd_setImageWithURL(wall.views[size_t(i)], posters.urls[size_t(i)], QImage(), 0,
                                             [&shown, done](const QImage& image, const platform::Error&,
                                                            platform::ImageCacheType, const QUrl&) {
                                                 if (!image.isNull() && ++shown == kDiskPictures)
                                                     done();
                                             });
            }
        });
        PosterWall::frame();
    }
    state.SetItemsProcessed(state.iterations() * kDiskPictures);
}
BENCHMARK(BM_BindDiskCachedPicturesOnAWindow)->Unit(benchmark::kMicrosecond);

void BM_ReadAndDecodeDiskPicturesOnTheMainThread(benchmark::State& state)
{
    bench::DeviceRoot root;
    const DiskPosters posters;
    PosterWall wall;
    for (auto _ : state) {
        for (int i = 0; i < kDiskPictures; ++i) {
            QFile file(posters.paths[size_t(i)]);
            file.open(QIODevice::ReadOnly);
            wall.views[size_t(i)]->setImage(platform::ImageCache::decode(file.readAll(), posters.paths[size_t(i)]));
        }
        PosterWall::frame();
    }
    state.SetItemsProcessed(state.iterations() * kDiskPictures);
}
BENCHMARK(BM_ReadAndDecodeDiskPicturesOnTheMainThread)->Unit(benchmark::kMicrosecond);

void BM_DiskCacheLookupOfAMissingPicture(benchmark::State& state)
{
    bench::DeviceRoot root;
    platform::ImageDownloader& downloader = platform::ImageDownloader::shared();
    // A disk cache holding a few pictures, none of them the one asked for.
    for (int i = 0; i < 20; ++i)
        downloader.imageCache().storeDataOnDisk(QByteArray(4096, 'x'), QStringLiteral("held-%1").arg(i));
    int n = 0;
    for (auto _ : state) {
        const QString key = platform::ImageDownloader::cacheKeyForURL(
            QUrl(QStringLiteral("http://127.0.0.1:9/pictures/missing%1_240x330.jpg").arg(n++)));
        const QImage image = downloader.cachedImageForKey(key);
        if (!image.isNull())
            state.SkipWithError("a missing picture was found");
    }
}
BENCHMARK(BM_DiskCacheLookupOfAMissingPicture)->Unit(benchmark::kMicrosecond);

void BM_LoopbackPictureGet(benchmark::State& state)
{
    if (!bench::standIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    bench::DeviceRoot root;
    QNetworkAccessManager network;
    const QNetworkRequest request{QUrl(bench::standIn()->httpUrl(QStringLiteral("/pictures/poster_240x330.jpg")))};
    for (auto _ : state) {
        QNetworkReply* reply = network.get(request);
        bench::runUntilDone([&](const std::function<void()>& done) {
            QObject::connect(reply, &QNetworkReply::finished, done);
        });
        if (reply->error() != QNetworkReply::NoError || reply->readAll().isEmpty())
            state.SkipWithError("the picture GET failed");
        delete reply;
    }
}
BENCHMARK(BM_LoopbackPictureGet)->Unit(benchmark::kMicrosecond);

// Every view of the wall repainted (the frames a scroll or an animation brings), its
// picture scaled to the view (argument 1, the posters), filled into it and cut by it on
// fractions of a pixel (argument 2, as the home page's posters of another shape are), or
// already of the view's pixel size on this display (argument 0).
void BM_RepaintPosterWall(benchmark::State& state)
{
    bench::DeviceRoot root;
    const Posters posters;
    PosterWall wall;
    const bool scaled = state.range(0) != 0;
    const double pixels = wall.view.devicePixelRatioF();
    for (int i = 0; i < kViews; ++i) {
        platform::ImageView* view = wall.views[size_t(i)];
        if (state.range(0) == 2) {
            view->setContentMode(platform::ContentMode::ScaleAspectFill);
            view->setClipsToBounds(true);
        }
        QImage image = posters.images[size_t(i)];
        if (!scaled) {
            image = image.scaled((view->bounds().size() * pixels).toSize(), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
            image.setDevicePixelRatio(pixels);
        }
        view->setImage(image);
    }
    PosterWall::frame();
    for (auto _ : state) {
        for (platform::ImageView* view : wall.views)
            view->setNeedsDisplay();
        PosterWall::frame();
    }
}
BENCHMARK(BM_RepaintPosterWall)->ArgName("scaled")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
