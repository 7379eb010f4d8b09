/*
 * Runs the QR scanner screen and turns what the camera reads into steps. The screen creates the
 * reader view once loaded, with the dispatcher as its delegate; decoded frames reach the
 * dispatcher, which hands their texts to handleText() of its base until one is taken. The reader
 * starts when the screen appears or the application returns to the front, and stops on the way
 * out. Both classes point at each other, but the screen owns the dispatcher.
 */
#include "account/qr/KPQRCodeReaderViewController.h"

#include "account/qr/KPSystemQRCodeReaderVC.h"

#include "ui/KPSystemVersion.h"

#include "platform/camera/QRDecoder.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"

KPQRCodeReaderController::KPQRCodeReaderController(KPQRCodeReaderViewController* screen)
    : KPQRCodeDispatch(screen)
    , m_screen(screen)
{
}

void KPQRCodeReaderController::readerView_didReadSymbols(platform::camera::ReaderView*,
                                                         const QList<platform::camera::Symbol>& symbols, const QImage&)
{
    // Frames that arrive while a step runs are dropped whole; viewWillAppear() clears the flag, so
    // scanning resumes when the screen comes back.
    if (isReading())
        return;
    // One step per frame: several screens pushed at once would bury each other.
    for (const platform::camera::Symbol& symbol : symbols) {
        // False moves on to the next symbol, so an unusable code does not hide a usable one in the
        // same frame.
        if (handleText(symbol.data))
            return;
    }
}

void KPQRCodeReaderController::torchBtnAction(platform::Button* button)
{
    if (!button || !m_screen || !m_screen->captureView())
        return;
    // The button's selected state is the record of the torch: it is flipped first, then copied to
    // the camera.
    button->setSelected(!button->isSelected());
    m_screen->captureView()->setTorchMode(button->isSelected());
}

void KPQRCodeReaderController::albumBtnBtnAction()
{
}

void KPQRCodeReaderController::imagePickerDidFinishPickingImage(const QImage& photo)
{
    for (const platform::camera::Symbol& symbol :
         platform::camera::QRDecoder::decode(photo, platform::camera::Symbologies::AllButUPCA)) {
        // A code without text is passed over, so the alert is not blank; a photo with no readable
        // code shows nothing.
        if (symbol.data.isEmpty())
            continue;
        auto* alert = new platform::AlertView(QString(), symbol.data);
        alert->setCancelButton(QStringLiteral("确定"));
        alert->show();
        return;
    }
}

bool KPQRCodeReaderController::validateURL(const QString& text)
{
    // Shares the other scanner's rule, so both accept the same log-in addresses.
    return KPSystemQRCodeReaderController::validateSyncLoginURL(text);
}

KPQRCodeReaderViewController::KPQRCodeReaderViewController(QObject* parent)
    : KPQRCodeReaderBaseVC(parent)
    , m_dispatcher(std::make_unique<KPQRCodeReaderController>(this))
{
}

// The reader holds m_dispatcher as its delegate, so it is stopped here, before the members are
// destroyed.
KPQRCodeReaderViewController::~KPQRCodeReaderViewController()
{
    if (m_captureView)
        m_captureView->stop();
}

int KPQRCodeReaderViewController::qRScanBoxOriginY() const
{
    const platform::DeviceProfile profile = platform::DeviceProfile::current();
    // Points times scale give pixels: 320 x 568 at scale 2 is 640 x 1136 and matches, 375 x 667 at
    // scale 2 is 750 x 1334 and does not.
    const QSizeF pixels = profile.screenSize * profile.scale;
    return boxTop(profile.screenSize.height(), pixels == QSizeF(640, 1136),
                  KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0);
}

QRectF KPQRCodeReaderViewController::getScanCrop(const QRectF& rect, const QRectF& bounds)
{
    // Empty bounds give a null rectangle instead of a division by zero. Otherwise a rect of (100,
    // 200, 200, 200) in bounds of 400 x 800 becomes (0.25, 0.25, 0.5, 0.25); the origin of bounds
    // is not subtracted.
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return {};
    return QRectF(rect.x() / bounds.width(), rect.y() / bounds.height(), rect.width() / bounds.width(),
                  rect.height() / bounds.height());
}

void KPQRCodeReaderViewController::viewDidLoad()
{
    KPQRCodeReaderBaseVC::viewDidLoad();
    setTitle(QStringLiteral("扫一扫"));
    if (cameraUnavailable())
        return;
    // The reader view must exist before initUIAppearance(), which puts the mask on it and does
    // nothing without one.
    setupReaderView();
    initUIAppearance();
}

void KPQRCodeReaderViewController::setupReaderView()
{
    const platform::DeviceProfile profile = platform::DeviceProfile::current();
    m_captureView = new platform::camera::ReaderView(QRectF(QPointF(0, 0), profile.screenSize));
    m_captureView->setReaderDelegate(m_dispatcher.get());
    m_captureView->setTracksSymbols(false);
    connect(m_captureView, &platform::camera::ReaderView::failed, this, [this] { cameraDidFail(); });
    // Index 0 puts the picture beneath the subviews that are already there.
    view()->insertSubview(m_captureView, 0);
}

void KPQRCodeReaderViewController::removeCameraViews()
{
    // The QPointer turns null once the deferred deletion has run; from then on the checks in the
    // other methods skip the camera.
    if (!m_captureView)
        return;
    m_captureView->stop();
    m_captureView->removeFromSuperview();
    // It may be the one telling of the failure: it goes once that is told.
    m_captureView->deleteLater();
}

void KPQRCodeReaderViewController::initUIAppearance()
{
    if (m_captureView)
        addMask(m_captureView);
}

void KPQRCodeReaderViewController::createUIButtons()
{
    if (!m_captureView)
        return;
    // The two buttons touch and share one row: at a width of 320 the torch spans x 45 to 95 and
    // the album button 95 to 270. As subviews of the reader view they leave the screen with it.
    const double w = view()->bounds().width();
    auto* torch = new platform::Button(QRectF(w / 2 - 115, 50, 50, 40));
    torch->setTitle(QStringLiteral("闪光灯"));
    torch->setTitleColor(QColor(0, 122, 255));
    torch->setTitleFont(platform::Font::systemFont(16));
    KPQRCodeReaderController* dispatcher = m_dispatcher.get();
    torch->addTarget(platform::ControlEventTouchUpInside, [dispatcher, torch](platform::Control*) {
        dispatcher->torchBtnAction(torch);
    }, this);
    m_captureView->addSubview(torch);
    auto* album = new platform::Button(QRectF(w / 2 - 65, 50, 175, 39.5));
    album->setTitle(QStringLiteral("从相册中选取"));
    album->setTitleColor(QColor(0, 122, 255));
    album->setTitleFont(platform::Font::systemFont(16));
    album->addTarget(platform::ControlEventTouchUpInside, [dispatcher](platform::Control*) {
        dispatcher->albumBtnBtnAction();
    }, this);
    m_captureView->addSubview(album);
}

void KPQRCodeReaderViewController::viewWillAppear(bool animated)
{
    KPQRCodeReaderBaseVC::viewWillAppear(animated);
    // Cleared before the reader starts, so the first frame is not dropped as belonging to the
    // previous step.
    m_dispatcher->setIsReading(false);
    if (m_captureView)
        m_captureView->start();
}

void KPQRCodeReaderViewController::viewWillDisappear(bool animated)
{
    KPQRCodeReaderBaseVC::viewWillDisappear(animated);
    if (m_captureView)
        m_captureView->stop();
}

void KPQRCodeReaderViewController::appWillEnterForeground()
{
    // A scanner covered by another screen stays off here; viewWillAppear() starts it when it shows
    // again.
    if (!isInWindow() || !m_captureView || cameraUnavailable())
        return;
    startAnimation();
    m_captureView->start();
}

void KPQRCodeReaderViewController::appDidEnterBackground()
{
    if (!m_captureView)
        return;
    m_captureView->stop();
    stopAnimation();
}

void KPQRCodeReaderViewController::didReceiveMemoryWarning()
{
    // A scanner in the window keeps running through a memory warning.
    if (isViewLoaded() && !isInWindow() && m_captureView)
        m_captureView->stop();
    KPQRCodeReaderBaseVC::didReceiveMemoryWarning();
}

#include "moc_KPQRCodeReaderViewController.cpp"
