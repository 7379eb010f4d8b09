/*
 * Shows one photo in a zoomable page and moves it between three states: loading, picture shown and
 * failed. setPhoto asks the browser for the picture and goes to displayImage or to the loading
 * ring; displayImage sizes the picture view, then works out the zoom limits and the starting zoom.
 * Each layout pass and zoom step centres the picture again. Taps come from the picture or from the
 * black view around it, end in the same two handlers, and drive the browser's controls and the
 * zoom. A used page must go through prepareForReuse before it takes another photo.
 */
#include "album/photos/YqZoomingScrollView.h"

#include "album/photos/YqCaptionView.h"
#include "album/photos/YqPhotoBrowser.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/CircularProgressView.h"
#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

const QColor kProgressColour(195, 160, 96);

bool isPad()
{
    return platform::DeviceProfile::current().model.contains(QLatin1String("iPad"));
}

// The origin that centres a length within another, floored in single precision.
double centred(double outer, double inner)
{
    // With 375 outside and 40 inside, 167.5 becomes 167, so views land on whole points. An inner
    // length larger than the outer one gives a negative origin: 320 and 375 give -28.
    return std::floor(float((outer - inner) * 0.5));
}

}  // namespace

YqZoomingScrollView::YqZoomingScrollView(YqPhotoBrowser* browser) : ScrollView(QRectF()), m_browser(browser)
{
    // Catches the taps that fall on the page but outside the picture.
    m_tapView = new YqTapDetectingView(bounds(), this);
    m_tapView->setTapDelegate(this);
    m_tapView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    m_tapView->setBackgroundColor(Qt::black);

    m_photoImageView = new YqTapDetectingImageView(QRectF(), this);
    m_photoImageView->setTapDelegate(this);
    m_photoImageView->setContentMode(platform::ContentMode::Center);
    m_photoImageView->setBackgroundColor(Qt::black);

    // The position is provisional: layoutSubviews centres the ring whenever it is visible.
    m_loadingIndicator = new platform::CircularProgressView(QRectF(140, 30, 40, 40), this);
    m_loadingIndicator->setUserInteractionEnabled(false);
    m_loadingIndicator->setProgressTintColor(kProgressColour);
    // From system version 7 the ring is thin with square ends; before that it is thicker and
    // rounded.
    const bool flat = platform::DeviceProfile::current().systemVersionNumber() >= 7;
    m_loadingIndicator->setThicknessRatio(flat ? 0.1 : 0.2);
    m_loadingIndicator->setRoundedCorners(!flat);
    m_loadingIndicator->setAutoresizingMask(
        platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin |
        platform::AutoresizingFlexibleTopMargin | platform::AutoresizingFlexibleBottomMargin);

    // The observer hears the progress of every photo, not just this page's, so the handler
    // filters. The lambda holds a bare this, which is why the destructor has to remove the
    // observer.
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(YqPhoto::kProgressNotification), this,
        [this](const QVariantMap& userInfo, QObject*) { setProgressFromNotification(userInfo); });

    setBackgroundColor(Qt::black);
    setDelegate(this);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setDecelerationRate(kDecelerationRateFast);
    setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
}

YqZoomingScrollView::~YqZoomingScrollView()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The page is its own scroll delegate; clearing it keeps the base destructor from calling back
    // into a part that is already destroyed.
    setDelegate(nullptr);
}

// Only a change to null cancels the outgoing photo's load; replacing one photo directly with
// another leaves that load running. The picture view is not cleared here either, and displayImage
// leaves a picture that is already there.
void YqZoomingScrollView::setPhoto(const std::shared_ptr<YqPhoto>& photo)
{
    if (m_photo && !photo)
        m_photo->cancelAnyLoading();
    m_photo = photo;
    const QImage image = m_browser ? m_browser->imageForPhoto(m_photo) : QImage();
    if (!image.isNull())
        displayImage();
    else
        showLoadingIndicator();
}

void YqZoomingScrollView::prepareForReuse()
{
    if (m_loadingError)
        m_loadingError->setHidden(true);
    // Cancels any load still running for the old photo and puts the page back into its loading
    // state.
    setPhoto(nullptr);
    m_captionView = nullptr;
    m_selectedButton = nullptr;
    // Without this the guard in displayImage would keep the old picture on the page when the next
    // photo arrives.
    m_photoImageView->setImage(QImage());
    m_index = kNoIndex;
}

QSizeF YqZoomingScrollView::pictureSize() const
{
    return platform::imageSizeInPoints(m_photoImageView->image());
}

void YqZoomingScrollView::displayImage()
{
    // Repeated calls are harmless: once a picture is up, its zoom and position are left as the
    // user has them.
    if (!m_photo || !m_photoImageView->image().isNull())
        return;
    // Undoes the zero scale of the loading state, so that the frame below is set in unscaled
    // points.
    setMaximumZoomScale(1);
    setMinimumZoomScale(1);
    setZoomScale(1);
    setContentSize(QSizeF(0, 0));
    const QImage image = m_browser ? m_browser->imageForPhoto(m_photo) : QImage();
    if (!image.isNull()) {
        hideLoadingIndicator();
        if (m_loadingError)
            m_loadingError->setHidden(true);
        m_photoImageView->setImage(image);
        m_photoImageView->setHidden(false);
        const QSizeF size = pictureSize();
        // The zoom scales the picture view, so the transform is cleared before the frame is set to
        // the natural size.
        m_photoImageView->setTransform(QTransform());
        m_photoImageView->setFrame(QRectF(QPointF(0, 0), size));
        setContentSize(size);
        // Must follow the image and the frame, since the limits are computed from both.
        setMaxMinZoomScalesForCurrentBounds();
    } else {
        // A photo that still has no picture at this point is treated as failed.
        displayImageFailure();
    }
    setNeedsLayout();
}

void YqZoomingScrollView::displayImageFailure()
{
    hideLoadingIndicator();
    m_photoImageView->setImage(QImage());
    // The failure picture is made on first need, then hidden and shown again; its size is fixed
    // once by sizeToFit and reused when centring.
    if (!m_loadingError) {
        m_loadingError = new platform::ImageView(platform::Bundle::image(QStringLiteral("photoNone")), this);
        m_loadingError->setUserInteractionEnabled(false);
        m_loadingError->setAutoresizingMask(
            platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin |
            platform::AutoresizingFlexibleTopMargin | platform::AutoresizingFlexibleBottomMargin);
        m_loadingError->sizeToFit();
    }
    m_loadingError->setHidden(false);
    const QSizeF size = m_loadingError->frame().size();
    const QSizeF page = bounds().size();
    m_loadingError->setFrame(QRectF(centred(page.width(), size.width()), centred(page.height(), size.height()),
                                    size.width(), size.height()));
}

void YqZoomingScrollView::hideImageFailure()
{
    if (!m_loadingError)
        return;
    platform::ImageView* view = m_loadingError;
    // The member is cleared first, so later calls no longer see the view; deletion waits for the
    // event loop.
    m_loadingError = nullptr;
    view->removeFromSuperview();
    view->deleteLater();
}

bool YqZoomingScrollView::isShowingFailure() const
{
    return m_loadingError && !m_loadingError->isHidden();
}

void YqZoomingScrollView::showLoadingIndicator()
{
    // Equal limits leave no range to zoom in while there is no picture; displayImage sets them
    // back to 1.
    setMinimumZoomScale(0);
    setMaximumZoomScale(0);
    setZoomScale(0);
    m_loadingIndicator->setProgress(0);
    m_loadingIndicator->setHidden(false);
    if (m_loadingError)
        m_loadingError->setHidden(true);
}

void YqZoomingScrollView::hideLoadingIndicator()
{
    m_loadingIndicator->setHidden(true);
}

void YqZoomingScrollView::setProgressFromNotification(const QVariantMap& userInfo)
{
    const auto* photo = userInfo.value(QString::fromLatin1(YqPhoto::kPhotoKey)).value<QObject*>();
    // Photos are matched by address. A notification without a photo gives null and is ignored here
    // as well.
    if (!m_photo || photo != m_photo.get())
        return;
    const double progress = userInfo.value(QString::fromLatin1(YqPhoto::kProgressKey)).toDouble();
    m_loadingIndicator->setProgress(std::clamp(progress, 0.0, 1.0));
}

void YqZoomingScrollView::setMaxMinZoomScalesForCurrentBounds()
{
    // Measuring starts from scale 1, and the page stays there if there is no picture or a size is
    // empty, which also avoids dividing by zero below.
    setMaximumZoomScale(1);
    setMinimumZoomScale(1);
    setZoomScale(1);
    if (m_photoImageView->image().isNull())
        return;
    QRectF frame = m_photoImageView->frame();
    frame.moveTopLeft(QPointF(0, 0));
    m_photoImageView->setCenter(frame.center());

    const QSizeF page = bounds().size();
    const QSizeF picture = pictureSize();
    if (picture.isEmpty() || page.isEmpty())
        return;
    const double xScale = page.width() / picture.width();
    const double yScale = page.height() / picture.height();
    const double maxScale = isPad() ? 4 : 3;
    // The minimum fits the whole picture but never enlarges it. On a 320x480 page a 640x900
    // picture gives 0.5 and 0.533, so 0.5; a 100x100 one gives 3.2 and 4.8, so 1.
    const double minScale = xScale >= 1 && yScale >= 1 ? 1 : std::min(xScale, yScale);
    setMaximumZoomScale(maxScale);
    setMinimumZoomScale(minScale);
    // Both limits must be set by now, because the starting zoom is read from them and clamped to
    // them.
    const double zoom = initialZoomScaleWithMinScale();
    setZoomScale(zoom);
    // A start above the minimum shows the middle of the picture. The 640x900 picture filled at
    // 0.533 is 341.3 wide on a 320 page, so the offset is about 10.7 across and 0 down.
    if (zoom != minScale) {
        setContentOffset(QPointF((picture.width() * zoom - page.width()) * 0.5,
                                 (picture.height() * zoom - page.height()) * 0.5));
        // Until the first pinch the filled picture stays put.
        setScrollEnabled(false);
    }
    setNeedsLayout();
}

double YqZoomingScrollView::initialZoomScaleWithMinScale() const
{
    double zoom = minimumZoomScale();
    if (m_photoImageView && m_browser && m_browser->zoomPhotosToFill()) {
        const QSizeF page = bounds().size();
        const QSizeF picture = pictureSize();
        if (picture.isEmpty() || page.isEmpty())
            return zoom;
        const double pageRatio = page.width() / page.height();
        const double pictureRatio = picture.width() / picture.height();
        // Filling is used only when the two shapes are close, so that little is cropped. The
        // larger ratio covers the page and is then clamped: a 100x150 picture on a 320x480 page
        // would need 3.2 but gets 3, or 4 on a pad.
        if (std::abs(pageRatio - pictureRatio) < kFillAspectTolerance) {
            zoom = std::max(page.width() / picture.width(), page.height() / picture.height());
            zoom = std::min(std::max(minimumZoomScale(), zoom), maximumZoomScale());
        }
    }
    return zoom;
}

void YqZoomingScrollView::layoutSubviews()
{
    m_tapView->setFrame(bounds());
    const QSizeF page = bounds().size();
    if (!m_loadingIndicator->isHidden()) {
        const QSizeF size = m_loadingIndicator->frame().size();
        m_loadingIndicator->setFrame(QRectF(centred(page.width(), size.width()), centred(page.height(), size.height()),
                                            size.width(), size.height()));
    }
    if (m_loadingError) {
        const QSizeF size = m_loadingError->frame().size();
        m_loadingError->setFrame(QRectF(centred(page.width(), size.width()), centred(page.height(), size.height()),
                                        size.width(), size.height()));
    }
    ScrollView::layoutSubviews();

    // A zoomed-out picture sits in the middle; a zoomed-in one at the content's origin.
    // The picture is moved by its centre: its frame is scaled by the zoom.
    const QRectF frame = m_photoImageView->frame();
    // A 320x213 picture on a 320x480 page goes to left 0 and top 133. The centre is set only if
    // this differs from where the picture already is.
    QRectF target = frame;
    target.moveLeft(frame.width() < page.width() ? centred(page.width(), frame.width()) : 0);
    target.moveTop(frame.height() < page.height() ? centred(page.height(), frame.height()) : 0);
    if (target != frame)
        m_photoImageView->setCenter(target.center());
}

// --- Zooming and dragging ---

platform::View* YqZoomingScrollView::viewForZoomingInScrollView(platform::ScrollView*)
{
    // Only the picture is scaled; the tap view, the ring and the failure picture keep their size.
    return m_photoImageView;
}

void YqZoomingScrollView::scrollViewWillBeginDragging(platform::ScrollView*)
{
    if (m_browser)
        m_browser->cancelControlHiding();
}

void YqZoomingScrollView::scrollViewWillBeginZooming(platform::ScrollView*, platform::View*)
{
    // Lifts the scroll lock that setMaxMinZoomScalesForCurrentBounds puts on a filled picture.
    setScrollEnabled(true);
    if (m_browser)
        m_browser->cancelControlHiding();
}

void YqZoomingScrollView::scrollViewDidEndDragging(platform::ScrollView*, bool)
{
    // Counterpart of the cancelling at the start of a drag: the hiding timer begins again once the
    // finger lifts.
    if (m_browser)
        m_browser->hideControlsAfterDelay();
}

void YqZoomingScrollView::scrollViewDidZoom(platform::ScrollView*)
{
    setNeedsLayout();
    // Laying out at once keeps the picture centred at each step of a pinch instead of at some
    // later pass.
    layoutIfNeeded();
}

// --- Taps ---

void YqZoomingScrollView::handleSingleTap(const QPointF&)
{
    // The toggle waits so that a second tap can still withdraw it. The weak pointer is captured
    // rather than the page, so the call does nothing if the browser is gone by then.
    QPointer<YqPhotoBrowser> browser = m_browser;
    if (browser)
        browser->performAfterDelay(kToggleDelay, [browser] {
            if (browser)
                browser->toggleControls();
        });
}

void YqZoomingScrollView::handleDoubleTap(const QPointF& point)
{
    // Takes back the toggle queued by the first tap of this double tap, even when there is no
    // picture to zoom.
    if (m_browser)
        m_browser->cancelPreviousPerformRequests();
    if (!m_loadingIndicator->isHidden() || isShowingFailure() || m_photoImageView->image().isNull())
        return;
    const double zoom = zoomScale();
    // At any zoom other than the minimum or the starting one, the double tap zooms out; from those
    // two it zooms in around the tapped point.
    if (zoom != minimumZoomScale() && zoom != initialZoomScaleWithMinScale()) {
        setZoomScale(minimumZoomScale(), true);
    } else {
        // A quarter of the sum of the limits, as the page has always zoomed.
        const double scale = (maximumZoomScale() + minimumZoomScale()) * 0.25;
        // The rectangle is in picture coordinates. Limits of 0.5 and 3 give a scale of 0.875, so a
        // 320x480 page asks for about 366x549 around the tap.
        const QSizeF page = bounds().size();
        const double width = page.width() / scale;
        const double height = page.height() / scale;
        zoomToRect(QRectF(point.x() - width / 2, point.y() - height / 2, width, height), true);
    }
    if (m_browser)
        m_browser->hideControlsAfterDelay();
}

QPointF YqZoomingScrollView::imagePointFromTapView(const platform::Touch& touch) const
{
    // Through the view tree: the picture may be moved to the middle and scaled.
    return touch.locationInView(m_photoImageView);
}

void YqZoomingScrollView::view_singleTapDetected(platform::View*, const platform::Touch& touch)
{
    // A tap beside the picture is also given in picture coordinates, so it may lie outside the
    // picture or be negative.
    handleSingleTap(imagePointFromTapView(touch));
}

void YqZoomingScrollView::view_doubleTapDetected(platform::View*, const platform::Touch& touch)
{
    handleDoubleTap(imagePointFromTapView(touch));
}

void YqZoomingScrollView::imageView_singleTapDetected(platform::ImageView*, const platform::Touch& touch)
{
    handleSingleTap(touch.locationInView(m_photoImageView));
}

void YqZoomingScrollView::imageView_doubleTapDetected(platform::ImageView*, const platform::Touch& touch)
{
    handleDoubleTap(touch.locationInView(m_photoImageView));
}

#include "moc_YqZoomingScrollView.cpp"
