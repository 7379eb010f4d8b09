// Remote pictures: binding image views to pictures already in the memory cache
// against drawing those pictures (each painted into an image of its view's size, as
// the screen would), and the disk cache's look-up of a picture it does not hold
// against one loopback GET of a picture from the stand-in.

#include "BenchSupport.h"

#include "platform/image/ImageDownloader.h"
#include "platform/ui/ImageView.h"
#include "ui/WebCache.h"

#include <QCoreApplication>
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

void BM_BindViewsToMemoryCachedPictures(benchmark::State& state)
{
    bench::DeviceRoot root;
    const Posters posters;
    const QImage placeholder = poster(-1);
    std::vector<std::unique_ptr<platform::ImageView>> views;
    for (int i = 0; i < kViews; ++i)
        views.push_back(std::make_unique<platform::ImageView>(QRectF(0, 0, 120, 165)));
    for (auto _ : state) {
        for (int i = 0; i < kViews; ++i)
            WebCache::zd_setImageWithURL(views[size_t(i)].get(), posters.urls[size_t(i)], placeholder);
        // Whatever the binding left for later (a layout pass) is part of its cost.
        QCoreApplication::processEvents();
    }
    for (int i = 0; i < kViews; ++i) {
        if (views[size_t(i)]->image().cacheKey() != posters.images[size_t(i)].cacheKey())
            state.SkipWithError("a view does not show its picture");
    }
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(BM_BindViewsToMemoryCachedPictures)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DrawPicturesIntoViewSizedImages(benchmark::State& state)
{
    bench::DeviceRoot root;
    const Posters posters;
    QImage target(kPixelWidth, kPixelHeight, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2.0);
    const QRectF viewRect(0, 0, 120, 165);
    for (auto _ : state) {
        for (int i = 0; i < kViews; ++i) {
            QPainter painter(&target);
            painter.drawImage(viewRect, posters.images[size_t(i)]);
        }
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(BM_DrawPicturesIntoViewSizedImages)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
BENCHMARK(BM_DiskCacheLookupOfAMissingPicture)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
BENCHMARK(BM_LoopbackPictureGet)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
