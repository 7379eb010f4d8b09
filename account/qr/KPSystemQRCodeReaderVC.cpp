/*
 * Scans QR codes through a capture session and passes the text of the first one to the shared
 * dispatch. Loading the screen sets up the session, then the preview that draws from it and the
 * mask above. Appearing clears the dispatcher's busy flag and starts the session; disappearing,
 * going to the background and destruction stop it. The session outlives the removal of its views,
 * so starting it depends on the camera still being available.
 */
#include "account/qr/KPSystemQRCodeReaderVC.h"

#include "platform/foundation/DeviceProfile.h"

#include <QUrl>

KPSystemQRCodeReaderController::KPSystemQRCodeReaderController(KPSystemQRCodeReaderVC* screen)
    : KPQRCodeDispatch(screen)
{
}

void KPSystemQRCodeReaderController::captureOutput_didOutputMetadataObjects(
    const QList<platform::camera::Symbol>& objects)
{
    // A step in progress blocks new codes until viewWillAppear() clears the flag.
    if (objects.isEmpty() || isReading())
        return;
    handleText(objects.first().data);
}

bool KPSystemQRCodeReaderController::validateSyncLoginURL(const QString& text)
{
    // The scheme test accepts all lower or all upper case; a text starting with "Http" fails.
    if (!text.startsWith(QLatin1String("http")) && !text.startsWith(QLatin1String("HTTP")))
        return false;
    const QUrl url(text);
    if (!url.isValid() || !url.hasQuery())
        return false;
    // The query is cut at "=" and one piece must equal the word exactly: "a=qrcode_login" gives
    // "a" and "qrcode_login" and passes, "a=qrcode_login2" does not.
    return url.query().split(QLatin1Char('=')).contains(QStringLiteral("qrcode_login"));
}

KPSystemQRCodeReaderVC::KPSystemQRCodeReaderVC(QObject* parent)
    : KPQRCodeReaderBaseVC(parent)
    , m_dispatcher(std::make_unique<KPSystemQRCodeReaderController>(this))
{
}

// The session is a child of this object and is deleted after m_dispatcher, its delegate, so it has
// to be stopped here.
KPSystemQRCodeReaderVC::~KPSystemQRCodeReaderVC()
{
    if (m_session)
        m_session->stopRunning();
}

int KPSystemQRCodeReaderVC::qRScanBoxOriginY() const
{
    const platform::DeviceProfile profile = platform::DeviceProfile::current();
    const QSizeF pixels = profile.screenSize * profile.scale;
    return boxTop(profile.screenSize.height(), pixels == QSizeF(640, 1136), true);
}

void KPSystemQRCodeReaderVC::viewDidLoad()
{
    KPQRCodeReaderBaseVC::viewDidLoad();
    setTitle(QStringLiteral("扫一扫"));
    if (cameraUnavailable())
        return;
    // Order matters: the preview made in initUIAppearance() is given the session created here.
    setupCamera();
    initUIAppearance();
}

void KPSystemQRCodeReaderVC::setupCamera()
{
    // A repeated call keeps the existing session and does not connect the failure signal twice.
    if (!m_session) {
        m_session = new platform::camera::CaptureSession(this);
        m_session->setSessionPreset(QStringLiteral("high"));
        m_session->setMetadataObjectsDelegate(m_dispatcher.get());
        connect(m_session, &platform::camera::CaptureSession::failed, this, [this] { cameraDidFail(); });
    }
}

void KPSystemQRCodeReaderVC::initUIAppearance()
{
    const platform::DeviceProfile profile = platform::DeviceProfile::current();
    m_preview = new platform::camera::PreviewView(m_session, QRectF(QPointF(0, 0), profile.screenSize));
    view()->insertSubview(m_preview, 0);
    // The mask sits right above the picture, under the box, line and hint.
    auto* mask = new platform::View(QRectF(QPointF(0, 0), profile.screenSize));
    // The mask covers the full screen and would otherwise catch touches meant for the views below.
    mask->setUserInteractionEnabled(false);
    addMask(mask);
    view()->insertSubview(mask, 1);
    m_mask = mask;
}

void KPSystemQRCodeReaderVC::removeCameraViews()
{
    if (m_session)
        m_session->stopRunning();
    // The cast gives both list entries one type. These views can be deleted at once because the
    // failure signal comes from the session, which stays; the QPointers then read null, so a
    // second call skips them.
    for (platform::View* part : {static_cast<platform::View*>(m_preview.data()), m_mask.data()}) {
        if (!part)
            continue;
        part->removeFromSuperview();
        delete part;
    }
}

void KPSystemQRCodeReaderVC::viewWillAppear(bool animated)
{
    KPQRCodeReaderBaseVC::viewWillAppear(animated);
    m_dispatcher->setIsReading(false);
    // The session still exists after removeCameraViews(), so a null check alone would start a
    // camera that has failed.
    if (m_session && !cameraUnavailable())
        m_session->startRunning();
}

void KPSystemQRCodeReaderVC::viewWillDisappear(bool animated)
{
    KPQRCodeReaderBaseVC::viewWillDisappear(animated);
    if (m_session)
        m_session->stopRunning();
}

void KPSystemQRCodeReaderVC::appWillEnterForeground()
{
    // A covered screen is left alone here and starts its session in viewWillAppear().
    if (!isInWindow() || !m_session || cameraUnavailable())
        return;
    startAnimation();
    m_session->startRunning();
}

void KPSystemQRCodeReaderVC::appDidEnterBackground()
{
    if (!isInWindow() || !m_session)
        return;
    m_session->stopRunning();
    stopAnimation();
}

void KPSystemQRCodeReaderVC::didReceiveMemoryWarning()
{
    if (isViewLoaded() && !isInWindow() && m_session)
        m_session->stopRunning();
    KPQRCodeReaderBaseVC::didReceiveMemoryWarning();
}

#include "moc_KPSystemQRCodeReaderVC.cpp"
