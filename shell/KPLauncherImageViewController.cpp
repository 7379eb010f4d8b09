/*
 * Shows the local launch image at once, asks the catalogue for a picture, fades that in over it
 * and counts down to the end. Control runs from viewDidLoad through replyArrived and
 * pictureArrived, with one countdown limiting the wait and a second one limiting the display.
 * Failures, taps and both countdowns meet in endShowLanucherImageView, which sets m_done.
 * Callbacks that arrive later test that flag and do nothing. Network callbacks hold the screen
 * weakly, as it may be destroyed before they come.
 */
#include "shell/KPLauncherImageViewController.h"

#include "catalogue/KPColumnListViewController.h"
#include "service/KPAFDataSource.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUtility.h"
#include "shell/KPShellLinks.h"
#include "ui/KPRouter.h"
#include "ui/KPWebViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/image/ImageDownloader.h"
#include "platform/image/ImageOperation.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/RequestOperation.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/views/ImageBands.h"
#include "platform/ui/views/ImageView.h"

#include <QPainter>

#include <utility>

namespace {

// The local launch image laid as a pattern from the view's top left corner, read at
// its first drawing (the start's preparation may have decoded it meanwhile).
class LaunchPatternView final : public platform::View {
public:
    LaunchPatternView(const QRectF& frame, double viewHeight)
        : platform::View(frame)
        , m_viewHeight(viewHeight)
    {
        setBackgroundColor(Qt::black);
    }
    void drawRect(QPainter* painter, const QRectF& rect) override
    {
        platform::View::drawRect(painter, rect);
        // The flag is set whatever the read gives, so a missing image is not looked for again at
        // each drawing.
        if (!std::exchange(m_read, true))
            m_image = KPLauncherImageViewController::launchPicture(m_viewHeight);
        if (m_image.isNull())
            return;
        // Drawn straight from the decoded pixels: a pixmap made of them would copy the
        // whole screen-sized picture at the first frame.
        const QSizeF tile = m_image.deviceIndependentSize();
        // A tile without width or height would keep the loops below from advancing.
        if (tile.isEmpty())
            return;
        const QRectF area = bounds();
        painter->save();
        // Tiles at the right and bottom edges may overhang. A 320 x 480 tile in a 320 x 568 view
        // is drawn at y = 0 and y = 480, and the clip cuts the last 392 points of the second.
        painter->setClipRect(area, Qt::IntersectClip);
        // The source is measured in pixels and the tile in points: 640 x 1136 pixels at a ratio of
        // 2 fill a 320 x 568 tile.
        const QRectF pixels(QPointF(0, 0), m_image.size());
        for (double y = area.top(); y < area.bottom(); y += tile.height()) {
            for (double x = area.left(); x < area.right(); x += tile.width())
                platform::drawImageInBands(painter, QRectF(QPointF(x, y), tile), m_image, pixels);
        }
        painter->restore();
    }

private:
    double m_viewHeight;
    bool m_read = false;
    QImage m_image;
};

QString shortest(double value)
{
    // Gives the fewest digits that read back as the same number, so 640.0 becomes "640".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

KPLauncherImageViewController::KPLauncherImageViewController(QObject* parent)
    : KPViewController(parent)
{
}

KPLauncherImageViewController::~KPLauncherImageViewController()
{
    if (m_download)
        m_download->cancel();
}

QString KPLauncherImageViewController::resolutionText(const QSizeF& screenPoints)
{
    // The 186 equals twice kFootHeight (93), the strip the downloaded picture leaves free, so the
    // two have to change together.
    return shortest(screenPoints.width() * 2) + QLatin1Char('*') + shortest(screenPoints.height() * 2 - 186);
}

QString KPLauncherImageViewController::launchImageName(double viewHeight)
{
    return viewHeight > 568 ? QStringLiteral("LaunchImage") : QStringLiteral("LaunchImage-568h");
}

QImage KPLauncherImageViewController::launchPicture(double viewHeight)
{
    const QString path = platform::Bundle::imagePath(launchImageName(viewHeight));
    // In the pixel format the window's painter draws without converting it.
    QImage image = platform::Bundle::imageFile(path, platform::Bundle::Pixels::Drawable);
    if (image.isNull())
        return image;
    // The ratio follows from the file name. Without it a 640-pixel-wide "@2x" image would be laid
    // out 640 points wide instead of 320.
    image.setDevicePixelRatio(path.endsWith(QLatin1String("@2x.png")) ? 2.0 : 1.0);
    return image;
}

void KPLauncherImageViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    m_model = KPLauncherImageViewModel();
    platform::View* root = view();
    const QRectF bounds = root->bounds();
    root->setBackgroundColor(Qt::black);
    auto* pattern = new LaunchPatternView(bounds, bounds.height());
    pattern->setUserInteractionEnabled(false);
    root->addSubview(pattern);

    // Started before the request goes out, so the wait is limited even if no reply comes. The same
    // countdown also covers the picture's download.
    setTimerForDownloadLauncherImage();

    m_lanucherImgView = new platform::ImageView(QRectF(0, 0, bounds.width(), bounds.height() - kFootHeight));
    // Stays hidden until pictureArrived has something to show; until then the pattern behind it is
    // seen.
    m_lanucherImgView->setHidden(true);
    m_lanucherImgView->setUserInteractionEnabled(true);
    m_lanucherImgView->setClipsToBounds(true);
    m_lanucherImgView->setContentMode(platform::ContentMode::ScaleAspectFill);
    root->addSubview(m_lanucherImgView);
    m_timerImageView = new platform::ImageView(QRectF(bounds.width() - 41, 30, 41, 25));
    setTimerImage(QStringLiteral("launcher_time_3@2x"));
    m_timerImageView->setHidden(true);
    // As a child of the picture's view, the digit is hidden and faded together with it.
    m_lanucherImgView->addSubview(m_timerImageView);
    m_lanucherImgView->addGestureRecognizer(
        new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { tapLanucherImgViewAction(); },
                                           m_lanucherImgView));

    const QString resolution = resolutionText(platform::DeviceProfile::current().screenSize);
    QPointer<KPLauncherImageViewController> guard(this);
    dataSource()->GET(
        KPProxyProtocol::lanucherImageURL(resolution),
        [guard](platform::RequestOperation*, const QJsonValue& reply) {
            if (guard)
                guard->replyArrived(reply);
        },
        [guard](platform::RequestOperation*, const platform::Error&) {
            if (guard)
                guard->endShowLanucherImageView();
        });
}

void KPLauncherImageViewController::replyArrived(const QJsonValue& reply)
{
    if (m_done)
        return;
    const QJsonObject envelope = reply.toObject();
    // A refused reply ends the launch picture at once. A reply with status 200 but no usable data
    // or address just returns, and the download countdown ends it.
    if (KPJson::integer(envelope, QLatin1StringView("status")) != 200) {
        endShowLanucherImageView();
        return;
    }
    const QJsonValue data = envelope.value(QLatin1StringView("data"));
    if (!data.isObject())
        return;
    m_model = KPLauncherImageViewModel(data.toObject());
    if (m_model.has_more)
        m_timerImageView->setHidden(false);
    const QUrl address(m_model.imageURL);
    if (!KPShellLinks::isWebAddress(address))
        return;
    QPointer<KPLauncherImageViewController> guard(this);
    // The handle is kept so that the end of the launch picture or the destructor can cancel a
    // download still running.
    m_download = platform::ImageDownloader::shared().download(
        address, platform::ImageOption::kRefreshCached, {},
        [guard](const QImage& image, const platform::Error&, platform::ImageCacheType, bool finished, const QUrl&) {
            // Only a finished, non-null image counts. A failed download is left to the countdown.
            if (guard && finished && !image.isNull())
                guard->pictureArrived(image);
        });
}

void KPLauncherImageViewController::pictureArrived(const QImage& image)
{
    m_download.reset();
    if (m_done)
        return;
    // Made transparent before it is unhidden, so that the fade starts from nothing instead of
    // flashing the full picture.
    m_lanucherImgView->setAlpha(0.0);
    m_lanucherImgView->setHidden(false);
    m_lanucherImgView->setImage(image);
    platform::View::animate(0.5, [this] { m_lanucherImgView->setAlpha(1.0); });
    // The display countdown starts in a later pass of the main loop. The screen may have ended by
    // then, which is why setTimerForShowLauncherImage tests m_done again.
    platform::Dispatch::mainAsync(this, [this] { setTimerForShowLauncherImage(); });
}

void KPLauncherImageViewController::setTimerImage(const QString& name)
{
    m_timerImageName = name;
    m_timerImageView->setImage(KPUtility::imageWithName(name));
}

bool KPLauncherImageViewController::isDownloadCountdownRunning() const
{
    return m_downloadImageTimer && m_downloadImageTimer->isActive();
}

bool KPLauncherImageViewController::isShowCountdownRunning() const
{
    return m_lanucherImageTimer && m_lanucherImageTimer->isActive();
}

void KPLauncherImageViewController::setTimerForDownloadLauncherImage()
{
    m_time1 = kDownloadSeconds;
    m_downloadImageTimer = new platform::Timer(this);
    connect(m_downloadImageTimer, &platform::Timer::fired, this, [this] { downloadLauncherImageTimer(); });
    m_downloadImageTimer->start(1.0, true);
}

void KPLauncherImageViewController::downloadLauncherImageTimer()
{
    // Ticks once a second: 3 goes to 2, 1 and 0, ending at the third tick.
    if (--m_time1 <= 0)
        endShowLanucherImageView();
}

void KPLauncherImageViewController::setTimerForShowLauncherImage()
{
    if (m_done)
        return;
    // Left running, the download countdown would end the picture in the middle of its display.
    if (m_downloadImageTimer) {
        m_downloadImageTimer->stop();
        m_downloadImageTimer->deleteLater();
        m_downloadImageTimer = nullptr;
    }
    m_time2 = m_model.hasMoreDic ? kShowSecondsWithMore : kShowSeconds;
    m_lanucherImageTimer = new platform::Timer(this);
    connect(m_lanucherImageTimer, &platform::Timer::fired, this, [this] { showLauncherImageTimer(); });
    m_lanucherImageTimer->start(1.0, true);
}

void KPLauncherImageViewController::showLauncherImageTimer()
{
    --m_time2;
    // From 5 the first tick gives 4 and keeps the "3" set in viewDidLoad; the next ones show 3, 2
    // and 1, and the fifth ends the picture. From 3, without hasMoreDic, the digit is not changed.
    if (m_model.hasMoreDic && m_time2 >= 1 && m_time2 <= 3)
        setTimerImage(QStringLiteral("launcher_time_%1@2x").arg(m_time2));
    if (m_time2 <= 0)
        endShowLanucherImageView();
}

void KPLauncherImageViewController::endShowLanucherImageView()
{
    if (m_done)
        return;
    // Set before anything is cancelled, so that a failure callback set off by the cancelling
    // returns at the check above.
    m_done = true;
    for (platform::Timer** timer : {&m_downloadImageTimer, &m_lanucherImageTimer}) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }
    if (m_download) {
        m_download->cancel();
        m_download.reset();
    }
    if (auto* queue = dataSource()->operationQueue())
        queue->cancelAllOperations();
    // Told last, when the timers and the download are gone, so receivers find the screen already
    // done.
    emit ended();
    if (m_delegate)
        m_delegate->endShowLauncherImageViewController();
}

void KPLauncherImageViewController::tapLanucherImgViewAction()
{
    // Turned off so that a second tap cannot open the target again: m_done stops a repeated end,
    // but openTarget has no such check. The model is kept after the end, so it can still be read
    // here.
    m_lanucherImgView->setUserInteractionEnabled(false);
    endShowLanucherImageView();
    if (m_model.has_more)
        openTarget();
}

platform::NavigationController* KPLauncherImageViewController::rootNavigation() const
{
    if (m_navigation)
        return m_navigation;
    platform::Window* window = platform::Window::keyWindow();
    return window ? qobject_cast<platform::NavigationController*>(window->rootViewController()) : nullptr;
}

void KPLauncherImageViewController::openTarget()
{
    platform::NavigationController* navigation = rootNavigation();
    if (!navigation)
        return;
    // Types 1 and 2 go through the router and need a KPViewController on top; 3 and 4 push
    // straight onto the stack. Ids and addresses come from the catalogue, and one that fails its
    // check opens nothing, though the launch picture has already ended.
    auto* top = qobject_cast<KPViewController*>(navigation->topViewController());
    switch (m_model.type) {
    case 1:
        if (top && KPShellLinks::isPlainId(m_model.movieId))
            KPRouter::playVideo(top, m_model.movieId);
        break;
    case 2:
        if (top && KPShellLinks::isPlainId(m_model.movieId))
            KPRouter::openAlbumId(top, m_model.movieId);
        break;
    case 3:
        if (KPShellLinks::isPlainId(m_model.movieId)) {
            auto* column = new KPColumnListViewController(QVariant(m_model.movieId));
            column->setTitle(m_model.title);
            navigation->pushViewController(column, true);
        }
        break;
    case 4:
        if (KPShellLinks::isWebAddress(QUrl(m_model.url)))
            navigation->pushViewController(new KPWebViewController(m_model.url), true);
        break;
    default:
        break;
    }
}

#include "moc_KPLauncherImageViewController.cpp"
