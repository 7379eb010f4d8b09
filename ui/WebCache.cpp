#include "ui/WebCache.h"

#include "platform/foundation/Dispatch.h"
#include "platform/image/ImageLoadSlots.h"
#include "platform/ui/views/ImageBands.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/LayerAnimation.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

namespace {

using platform::ImageCacheType;
using platform::ImageView;

const QString& bindingName()
{
    static const QString name = QStringLiteral("WebCache.binding");
    return name;
}

// What the binding keeps on a view: the bound URL, and the number of the current
// binding, which a result must still match when it reaches the main thread.
class Binding final : public QObject {
public:
    explicit Binding(QObject* view) : QObject(view) { setObjectName(bindingName()); }
    QUrl url;
    quint64 generation = 0;
    quint64 animationGeneration = 0;
};

Binding* bindingOf(const ImageView* view, bool create)
{
    if (!view)
        return nullptr;
    for (QObject* child : view->children())
        if (child->objectName() == bindingName())
            return static_cast<Binding*>(child);
    return create ? new Binding(const_cast<ImageView*>(view)) : nullptr;
}

std::atomic<int> g_picturesBeingScaled{0};

// Counts one picture being scaled for its view for as long as a copy of it lives: until
// it is shown, or dropped for a view gone or bound again.
std::shared_ptr<void> countBeingScaled()
{
    ++g_picturesBeingScaled;
    return std::shared_ptr<void>(nullptr, [](void*) { --g_picturesBeingScaled; });
}

QString key(const char* text)
{
    return QString::fromLatin1(text);
}

void fadeIn(ImageView* view)
{
    platform::LayerAnimation fade;
    fade.keyPath = QStringLiteral("opacity");
    fade.fromValue = 0.0;
    fade.toValue = 1.0;
    fade.duration = WebCache::kFadeDuration;
    fade.repeatCount = 1;
    fade.autoreverses = false;
    fade.removedOnCompletion = true;
    view->addAnimation(key(WebCache::kFadeAnimationKey), fade);
}

// Runs fn on the main thread: at once when already there, else posted; a view gone
// or bound again in between drops it.
void onMainThread(const QPointer<ImageView>& view, quint64 generation, std::function<void()> fn)
{
    auto guarded = [view, generation, fn = std::move(fn)] {
        if (!view)
            return;
        const Binding* binding = bindingOf(view, false);
        if (!binding || binding->generation != generation)
            return;
        fn();
    };
    if (platform::Dispatch::isMainThread())
        guarded();
    else
        platform::Dispatch::mainAsync(nullptr, std::move(guarded));
}

}  // namespace

void WebCache::zd_setImageWithURL(ImageView* view, const QUrl& url, const QImage& placeholder, unsigned options,
                                  const Progress& progress, const Completion& completion)
{
    if (!view)
        return;
    zd_cancelCurrentImageLoad(view);
    Binding* binding = bindingOf(view, true);
    binding->url = url;
    const quint64 generation = ++binding->generation;

    if (!(options & kDelayPlaceholder))
        view->setImage(placeholder);

    if (url.isEmpty()) {
        if (completion) {
            const platform::Error error(key(kErrorDomain), kNilURLErrorCode, QStringLiteral("Trying to load a nil url"));
            completion(QImage(), error, ImageCacheType::None, QUrl());
        }
        return;
    }

    QPointer<ImageView> weakView(view);
    auto result = [weakView, generation, placeholder, options, completion](
                      const QImage& image, const platform::Error& error, ImageCacheType cacheType, bool finished,
                      const QUrl&) {
        if (!weakView)
            return;
        const auto show = [=](const platform::ScaledPiece& piece, const QImage& scaled) {
            ImageView* view = weakView.data();
            if (!image.isNull()) {
                view->setImage(image, piece, scaled);
                if (cacheType != ImageCacheType::Memory)
                    fadeIn(view);
                view->setNeedsLayout();
            } else if (options & kDelayPlaceholder) {
                view->setImage(placeholder);
                view->setNeedsLayout();
            }
            if (completion && finished)
                completion(image, error, cacheType, zd_imageURL(view));
        };
        onMainThread(weakView, generation, [=] {
            // A picture read from the disk or the network is scaled on a worker for the
            // place the view draws it at before it is shown, so that its first frame only
            // copies it. One from memory is shown at once, as a reused cell needs. Only
            // opaque pictures: a copy of a see-through one may differ in its last bit.
            const platform::ScaledPiece piece = cacheType != ImageCacheType::Memory && finished
                    && !image.hasAlphaChannel()
                ? weakView->scaledPieceForImage(image)
                : platform::ScaledPiece();
            if (piece.isNull()) {
                show(piece, QImage());
                return;
            }
            platform::Dispatch::globalAsync([=, counted = countBeingScaled()] {
                const QImage scaled = platform::scaledAsDrawn(image, piece);
                onMainThread(weakView, generation, [=, counted = counted] { show(piece, scaled); });
            });
        });
    };
    std::shared_ptr<platform::ImageOperation> operation =
        platform::ImageDownloader::shared().download(url, options, progress, std::move(result));
    // A picture from the memory cache has already been shown; its operation is done.
    if (!operation->isFinished())
        platform::ImageLoadSlots::setOperation(view, key(kImageLoadKey), std::move(operation));
}

void WebCache::zd_setImageWithURL(ImageView* view, const QUrl& url)
{
    zd_setImageWithURL(view, url, QImage(), 0, {}, {});
}

void WebCache::zd_setImageWithURL(ImageView* view, const QUrl& url, const QImage& placeholder)
{
    zd_setImageWithURL(view, url, placeholder, 0, {}, {});
}

void WebCache::zd_setImageWithURL(ImageView* view, const QUrl& url, const QImage& placeholder, unsigned options)
{
    zd_setImageWithURL(view, url, placeholder, options, {}, {});
}

void WebCache::zd_setImageWithURL(ImageView* view, const QUrl& url, const Completion& completion)
{
    zd_setImageWithURL(view, url, QImage(), 0, {}, completion);
}

void WebCache::zd_setImageWithURL(ImageView* view, const QUrl& url, const QImage& placeholder,
                                  const Completion& completion)
{
    zd_setImageWithURL(view, url, placeholder, 0, {}, completion);
}

void WebCache::zd_setImageWithURL(ImageView* view, const QUrl& url, const QImage& placeholder, unsigned options,
                                  const Completion& completion)
{
    zd_setImageWithURL(view, url, placeholder, options, {}, completion);
}

void WebCache::zd_setImageWithPreviousCachedImageWithURL(ImageView* view, const QUrl& url,
                                                         const QImage& placeholder, unsigned options,
                                                         const Progress& progress, const Completion& completion)
{
    // Only the memory cache is asked here: a picture on disk is read and decoded off the
    // main thread by the load itself, and shown when it is ready.
    const QString cacheKey = platform::ImageDownloader::cacheKeyForURL(url);
    QImage previous;
    if (!cacheKey.isEmpty())
        previous = platform::ImageDownloader::shared().imageCache().imageFromMemoryCacheForKey(cacheKey);
    zd_setImageWithURL(view, url, previous.isNull() ? placeholder : previous, options, progress, completion);
}

int WebCache::picturesBeingScaled()
{
    return g_picturesBeingScaled;
}

QUrl WebCache::zd_imageURL(const ImageView* view)
{
    const Binding* binding = bindingOf(view, false);
    return binding ? binding->url : QUrl();
}

void WebCache::zd_cancelCurrentImageLoad(ImageView* view)
{
    if (!view)
        return;
    if (Binding* binding = bindingOf(view, false))
        ++binding->generation;
    platform::ImageLoadSlots::cancel(view, key(kImageLoadKey));
}

void WebCache::zd_setAnimationImagesWithURLs(ImageView* view, const QList<QUrl>& urls)
{
    if (!view)
        return;
    zd_cancelCurrentAnimationImagesLoad(view);
    const quint64 generation = ++bindingOf(view, true)->animationGeneration;
    QPointer<ImageView> weakView(view);
    platform::ImageLoadSlots::OperationList operations;
    for (const QUrl& url : urls) {
        auto result = [weakView, generation](const QImage& image, const platform::Error&, ImageCacheType, bool,
                                             const QUrl&) {
            if (!weakView)
                return;
            auto apply = [weakView, generation, image] {
                ImageView* view = weakView.data();
                const Binding* binding = bindingOf(view, false);
                if (!view || !binding || binding->animationGeneration != generation)
                    return;
                view->stopAnimating();
                if (!image.isNull()) {
                    QList<QImage> images = view->animationImages();
                    images.append(image);
                    view->setAnimationImages(images);
                    view->setNeedsLayout();
                }
                view->startAnimating();
            };
            if (platform::Dispatch::isMainThread())
                apply();
            else
                platform::Dispatch::mainAsync(nullptr, apply);
        };
        operations.append(platform::ImageDownloader::shared().download(url, 0, {}, std::move(result)));
    }
    platform::ImageLoadSlots::setOperations(view, key(kAnimationImagesLoadKey), std::move(operations));
}

void WebCache::zd_cancelCurrentAnimationImagesLoad(ImageView* view)
{
    if (!view)
        return;
    if (Binding* binding = bindingOf(view, false))
        ++binding->animationGeneration;
    platform::ImageLoadSlots::cancel(view, key(kAnimationImagesLoadKey));
}
