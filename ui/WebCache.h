#pragma once
// Remote pictures in image views: binds an image view to a URL, shows the placeholder
// at once, has the shared image downloader fetch the picture and puts it into the
// view on the main thread, fading it in over 0.5 s unless it came from the memory
// cache. An opaque picture from the disk or the network comes with a copy scaled on a
// worker to the device size the view then draws it at. Binding a view again cancels its previous load, so a reused cell never
// shows the picture of the row it showed before. The bound URL and the running
// loads are kept on the view object; the view is held weakly, so a view gone
// before its picture arrives drops the result. Main thread.

#include "platform/image/ImageDownloader.h"

#include <QImage>
#include <QList>
#include <QUrl>

#include <functional>

namespace platform {
class ImageView;
}  // namespace platform

class WebCache final {
public:
    WebCache() = delete;
    using ImageView = platform::ImageView;
    using Progress = platform::ImageDownloader::Progress;
    // (picture or null, error or null, where it was found, the bound URL); on the main thread.
    using Completion = std::function<void(const QImage& image, const platform::Error& error,
                                          platform::ImageCacheType cacheType, const QUrl& imageURL)>;

    // The one option bit the binding reads: the placeholder is shown only when the
    // load ends without a picture (the view keeps what it showed meanwhile). Other
    // bits go to the downloader unchanged (platform::ImageOption).
    static constexpr unsigned kDelayPlaceholder = 1u << 9;

    static constexpr char kImageLoadKey[] = "UIImageViewImageLoad";
    static constexpr char kAnimationImagesLoadKey[] = "UIImageViewAnimationImages";
    static constexpr char kFadeAnimationKey[] = "animateOpacity";
    static constexpr double kFadeDuration = 0.5;  // seconds
    // The error of a binding to an empty URL.
    static constexpr char kErrorDomain[] = "ZdWebImageErrorDomain";
    static constexpr int kNilURLErrorCode = -1;

    // The binding: cancels the view's current load, keeps url as the bound URL (also
    // when empty), shows the placeholder (a null one clears the view) unless
    // kDelayPlaceholder is set, and loads url. An empty url downloads nothing; the
    // completion then runs before this returns with the nil-URL error.
    // completion runs once, when the load ends, unless the view is bound again, its
    // load cancelled or the view destroyed first.
    static void zd_setImageWithURL(ImageView* view, const QUrl& url, const QImage& placeholder, unsigned options,
                                   const Progress& progress, const Completion& completion);
    static void zd_setImageWithURL(ImageView* view, const QUrl& url);
    static void zd_setImageWithURL(ImageView* view, const QUrl& url, const QImage& placeholder);
    static void zd_setImageWithURL(ImageView* view, const QUrl& url, const QImage& placeholder, unsigned options);
    static void zd_setImageWithURL(ImageView* view, const QUrl& url, const Completion& completion);
    static void zd_setImageWithURL(ImageView* view, const QUrl& url, const QImage& placeholder,
                                   const Completion& completion);
    static void zd_setImageWithURL(ImageView* view, const QUrl& url, const QImage& placeholder, unsigned options,
                                   const Completion& completion);
    // Binds with the picture the downloader's memory cache already holds for url as the
    // placeholder, or with placeholder when it holds none; a picture on disk is read off
    // the main thread and shown when ready (cache type Disk).
    static void zd_setImageWithPreviousCachedImageWithURL(ImageView* view, const QUrl& url,
                                                          const QImage& placeholder, unsigned options,
                                                          const Progress& progress, const Completion& completion);

    // The pictures the downloader has handed over that are still being scaled for their
    // views, not yet shown: a view's picture is in once the downloader's tasks and these
    // are done. Any thread.
    [[nodiscard]] static int picturesBeingScaled();

    // The URL of the last binding (empty after a binding to an empty URL).
    [[nodiscard]] static QUrl zd_imageURL(const ImageView* view);
    static void zd_cancelCurrentImageLoad(ImageView* view);

    // Loads every URL and appends each picture to the view's animation images as it
    // arrives (in the order of arrival), restarting the animation each time.
    static void zd_setAnimationImagesWithURLs(ImageView* view, const QList<QUrl>& urls);
    static void zd_cancelCurrentAnimationImagesLoad(ImageView* view);
};
