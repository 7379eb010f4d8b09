/*
 * Builds the shared scanner screen and ties its moving line to the screen's visibility.
 * viewDidLoad checks the camera and creates the hint, box and line; viewWillAppear and
 * viewWillDisappear then start and stop the animation. When the camera is refused, missing or
 * fails later, those views are absent and their weak pointers null, which turns the animation
 * calls into no-ops. Subclasses can set the box's top through qRScanBoxOriginY, from which mask,
 * box, line and hint are all placed.
 */
#include "account/qr/KPQRCodeReaderBaseVC.h"

#include "service/KPUtility.h"

#include "platform/camera/CameraAuthorization.h"
#include "platform/camera/Capture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/LayerAnimation.h"

#include <cmath>

namespace {

constexpr char kLineAnimation[] = "scanLine";

}  // namespace

KPQRCodeReaderBaseVC::KPQRCodeReaderBaseVC(QObject* parent)
    : KPViewController(parent)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(QString::fromLatin1(kApplicationWillEnterForegroundNotification), this,
                       [this](const QVariantMap&, QObject*) { appWillEnterForeground(); });
    center.addObserver(QString::fromLatin1(kApplicationDidEnterBackgroundNotification), this,
                       [this](const QVariantMap&, QObject*) { appDidEnterBackground(); });
}

KPQRCodeReaderBaseVC::~KPQRCodeReaderBaseVC()
{
    // The observers capture this, so they have to go before the object does.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // A view taken out of its superview belongs to nobody: free it with the screen.
    delete m_scanLine.data();
}

int KPQRCodeReaderBaseVC::qRScanBoxOriginY() const
{
    return 0;
}

int KPQRCodeReaderBaseVC::boxTop(double screenHeight, bool tallMode, bool system7)
{
    // With a height of 568 the tall mode gives 284 - 130 = 154, or 104 before system 7; a height
    // of 480 in the other mode gives 130 or 100.
    const double half = screenHeight / 2;
    if (tallMode)
        return int(system7 ? half - 130 : half - 180);
    return int(system7 ? half - 110 : half - 140);
}

void KPQRCodeReaderBaseVC::appWillEnterForeground()
{
}

void KPQRCodeReaderBaseVC::appDidEnterBackground()
{
}

bool KPQRCodeReaderBaseVC::isInWindow() const
{
    // Tests for a loaded view first, so that asking does not call view() before there is one.
    return isViewLoaded() && const_cast<KPQRCodeReaderBaseVC*>(this)->view()->window() != nullptr;
}

void KPQRCodeReaderBaseVC::viewDidLoad()
{
    KPViewController::viewDidLoad();
    createLeftButton();
    view()->setBackgroundColor(Qt::black);
    // Runs again when the view is rebuilt, so the permission is looked up afresh. Each early
    // return leaves box, line and hint uncreated.
    m_cameraDenied = !platform::camera::CameraAuthorization::mayUseCamera();
    if (m_cameraDenied) {
        showUnavailableAlert(QStringLiteral("请在iPhone的“设置-隐私-相机”选项中，允许栎川影院访问您的相机。"));
        return;
    }
    m_noCamera = !platform::camera::FrameSource::shared().isCameraAvailable();
    if (m_noCamera) {
        showUnavailableAlert(QString::fromUtf8(kNoCameraMessage));
        return;
    }
    createBottomLabel();
    initScanLine();
}

void KPQRCodeReaderBaseVC::showUnavailableAlert(const QString& message)
{
    auto* alert = new platform::AlertView(QString(), message);
    QPointer<KPQRCodeReaderBaseVC> self(this);
    alert->setCancelButton(QStringLiteral("确定"), [self] {
        if (self && self->navigationController())
            self->navigationController()->popViewController(true);
    });
    alert->show();
}

void KPQRCodeReaderBaseVC::cameraDidFail()
{
    // One failure gives one alert: further reports, or one after access was denied, end here.
    if (cameraUnavailable())
        return;
    m_noCamera = true;
    // Stopping touches m_scanLine, so it comes before the views are deleted. Afterwards the
    // QPointers are null and a later viewWillAppear starts nothing.
    stopAnimation();
    removeCameraViews();
    for (platform::View* part : {static_cast<platform::View*>(m_scanBox.data()),
                                 static_cast<platform::View*>(m_scanLine.data()), m_hint.data()}) {
        if (!part)
            continue;
        part->removeFromSuperview();
        delete part;
    }
    showUnavailableAlert(QString::fromUtf8(kNoCameraMessage));
}

void KPQRCodeReaderBaseVC::removeCameraViews() {}

void KPQRCodeReaderBaseVC::addMask(platform::View* target)
{
    const double w = view()->bounds().width();
    const double screenHeight = platform::DeviceProfile::current().screenSize.height();
    const double top = qRScanBoxOriginY();
    const double left = w / 2 - kBoxSide / 2;
    // Four strips that do not overlap, since two half-transparent layers would show darker. For a
    // view 320 wide, a screen 568 high and a top of 154, the sides are 45 wide and the lower strip
    // starts at 384 and is 184 high.
    const QRectF parts[] = {
        QRectF(0, 0, w, top),
        QRectF(0, top, left, kBoxSide),
        QRectF(left + kBoxSide, top, left, kBoxSide),
        QRectF(0, top + kBoxSide, w, screenHeight - top - kBoxSide),
    };
    for (const QRectF& part : parts) {
        auto* mask = new platform::View(part, target);
        mask->setBackgroundColor(QColor(0, 0, 0, 128));
        mask->setUserInteractionEnabled(false);
    }
}

void KPQRCodeReaderBaseVC::initScanLine()
{
    const double w = view()->bounds().width();
    const double top = qRScanBoxOriginY();
    m_scanBox = new platform::ImageView(QRectF(w / 2 - 115, top, kBoxSide, kBoxSide));
    m_scanBox->setImage(KPUtility::imageWithName(QStringLiteral("scanbox_bg@2x")));
    m_scanBox->setContentMode(platform::ContentMode::ScaleAspectFill);
    view()->addSubview(m_scanBox);
    // The line is 262 wide, 16 more than the box on either side, and is added after it so that it
    // lies on top. It stays hidden until startAnimation.
    m_scanLine = new platform::ImageView(QRectF(w / 2 - 131, top, 262, 7.5));
    m_scanLine->setImage(KPUtility::imageWithName(QStringLiteral("scan_light@2x")));
    m_scanLine->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_scanLine->setHidden(true);
    view()->addSubview(m_scanLine);
}

void KPQRCodeReaderBaseVC::createBottomLabel()
{
    const double w = view()->bounds().width();
    // 250 below the box's top puts the hint 20 under its lower edge.
    auto* hint = new platform::Label(QRectF(w / 2 - 115, qRScanBoxOriginY() + 250, kBoxSide, 40), view());
    m_hint = hint;
    hint->setBackgroundColor(QColor());
    hint->setTextColor(QColor(209, 214, 241));
    hint->setFont(platform::Font::boldSystemFont(18));
    hint->setTextAlignment(platform::TextAlignment::Center);
    hint->setText(QStringLiteral("对准二维码 自动识别"));
}

void KPQRCodeReaderBaseVC::startAnimation()
{
    if (!m_scanLine)
        return;
    m_scanLine->setHidden(false);
    platform::LayerAnimation run;
    run.keyPath = QStringLiteral("position.y");
    const double restCentre = m_scanLine->frame().center().y();
    run.fromValue = restCentre;
    // position.y moves the centre, so the run is the box's height less the line's 7.5: with a top
    // of 154 it goes from 157.75 to 380.25, where the line's lower edge meets the box's at 384.
    run.toValue = restCentre + kBoxSide - 7.5;
    run.duration = 2.0;
    // At two seconds a run, this many repeats last about 272 years, in effect without end.
    run.repeatCount = 4294967296.0;
    run.easing = QEasingCurve::Linear;
    m_scanLine->addAnimation(QString::fromLatin1(kLineAnimation), run);
    m_lineRunning = true;
}

void KPQRCodeReaderBaseVC::stopAnimation()
{
    if (!m_scanLine)
        return;
    m_scanLine->setHidden(true);
    m_scanLine->removeAllAnimations();
    m_lineRunning = false;
    const double w = view()->bounds().width();
    // Back to the top edge, because startAnimation takes its starting point from the line's frame.
    m_scanLine->setFrame(QRectF(w / 2 - 131, qRScanBoxOriginY(), 262, 7.5));
}

bool KPQRCodeReaderBaseVC::isAnimatingLine() const
{
    return m_scanLine && !m_scanLine->isHidden() && m_lineRunning;
}

void KPQRCodeReaderBaseVC::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    startAnimation();
}

void KPQRCodeReaderBaseVC::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    stopAnimation();
}

void KPQRCodeReaderBaseVC::didReceiveMemoryWarning()
{
    // The base releases the whole off-screen view; it is built again, line included,
    // when the screen shows next.
    KPViewController::didReceiveMemoryWarning();
}

#include "moc_KPQRCodeReaderBaseVC.cpp"
