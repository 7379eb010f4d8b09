/*
 * Shared behaviour of the screens: a client, a status view with retry, three overlays and a left
 * bar button. A failed load goes through statusViewToView; the reload tap comes back to
 * reloadRequestData, which runs the stored block. Overlays are made when first shown and report
 * their end to hudWasHidden, which discards the loading and tip overlays but keeps the locking one
 * for reuse. Views and overlays are held by QPointer, so one deleted elsewhere reads as null, and
 * those that may be inside their own callback are deleted with deleteLater.
 */
#include "ui/KPViewController.h"

#include "ui/Additions.h"
#include "ui/KPSystemVersion.h"

#include "service/KPAFDataSource.h"
#include "service/KPError.h"

#include "platform/foundation/Bundle.h"
#include "platform/net/OperationQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/views/Button.h"

namespace {
constexpr double kLoadingMinSide = 105;
}

KPViewController::KPViewController(QObject* parent)
    : platform::ViewController(parent)
{
}

KPViewController::~KPViewController()
{
    // These two overlays sit in the screen's view and may still exist when this body ends; without
    // a delegate they cannot call back into a screen being torn down.
    for (platform::ProgressHUD* hud : {m_loadingProgressHUD.data(), m_alertMessageHUD.data()})
        if (hud)
            hud->setDelegate(nullptr);
    m_loadingProgressHUD = nullptr;
    m_alertMessageHUD = nullptr;
    // The locking overlay lives on the window, outside the screen's views: it goes
    // with the screen rather than lock the window for good.
    if (m_lockScreenHUD) {
        m_lockScreenHUD->setDelegate(nullptr);
        m_lockScreenHUD->removeFromSuperview();
        delete m_lockScreenHUD.data();
    }
    // A status view still in a superview is left to it. A detached one, as after a memory warning,
    // is deleted here.
    if (m_statusView && !m_statusView->superview())
        delete m_statusView.data();
    // Asks the member and not dataSource(), which would make a client just to cancel nothing.
    if (m_dataSource)
        m_dataSource->operationQueue()->cancelAllOperations();
}

KPAFDataSource* KPViewController::dataSource()
{
    if (!m_dataSource)
        m_dataSource = KPAFDataSource::manager();
    return m_dataSource.get();
}

void KPViewController::setDataSource(std::unique_ptr<KPAFDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
}

KPStatusView* KPViewController::statusViewToView(platform::View* view, const QPointF& point,
                                                 const platform::Error& error, std::function<void()> refreshAgain)
{
    // Afterwards m_statusView is either null or a view without a superview, which the check
    // further down disposes of.
    hideStatusView();
    if (refreshAgain)
        m_callBack = std::move(refreshAgain);
    const KPError kpError(error);
    // A status view a memory warning took out of its view is replaced, not kept.
    if (m_statusView && !m_statusView->superview())
        m_statusView->deleteLater();
    // Without a view nothing is shown, but the earlier status view is gone and a new retry block
    // has been stored.
    if (!view) {
        m_statusView = nullptr;
        return nullptr;
    }
    // The view fills what is left below the point: (0, 64) in a view 320 by 480 gives a frame 320
    // by 416.
    auto* statusView = new KPStatusView(
        QRectF(point.x(), point.y(), Additions::width(view), Additions::height(view) - point.y()),
        kpError.errorCode());
    statusView->setDelegate(this);
    view->addSubview(statusView);
    m_statusView = statusView;
    return statusView;
}

KPStatusView* KPViewController::statusViewToView(platform::View* view, const platform::Error& error,
                                                 std::function<void()> refreshAgain)
{
    return statusViewToView(view, QPointF(0, 0), error, std::move(refreshAgain));
}

void KPViewController::hideStatusView()
{
    // A detached view stays referenced so that the next statusViewToView or the destructor can
    // still delete it.
    if (!m_statusView || !m_statusView->superview())
        return;
    KPStatusView* statusView = m_statusView;
    m_statusView = nullptr;
    statusView->removeFromSuperview();
    // The reload tap that led here may still be running inside the view.
    statusView->deleteLater();
}

void KPViewController::reloadRequestData(KPStatusView*)
{
    if (m_callBack) {
        // Run from a copy: the block may call statusViewToView or setCallBack, which replaces
        // m_callBack and would destroy the function while it runs.
        auto callBack = m_callBack;
        callBack();
    }
}

void KPViewController::showLoadingView(const QString& text)
{
    // hudWasHidden drops the overlay after a hide, so the next call makes a new one; a call before
    // that reuses the one in place and changes its text.
    if (!m_loadingProgressHUD) {
        auto* hud = new platform::ProgressHUD(view());
        hud->setDelegate(this);
        hud->setUserInteractionEnabled(false);
        view()->addSubview(hud);
        m_loadingProgressHUD = hud;
    }
    m_loadingProgressHUD->setMinSize(QSizeF(kLoadingMinSide, kLoadingMinSide));
    m_loadingProgressHUD->setMode(platform::ProgressHUD::Mode::Indeterminate);
    m_loadingProgressHUD->setLabelText(text);
    m_loadingProgressHUD->show(true);
}

void KPViewController::hideLoadingView()
{
    // The pointer is not cleared here but in hudWasHidden, when the overlay reports that it is
    // hidden.
    if (m_loadingProgressHUD)
        m_loadingProgressHUD->hide(true, 0);
}

void KPViewController::showLockScreenLoadingView(const QString& text)
{
    // Made once and kept. hudWasHidden clears its delegate and this does not set it again, so
    // hideLockScreenLoadingView takes the overlay off the window itself and does not count on the
    // callback.
    if (!m_lockScreenHUD) {
        auto* hud = new platform::ProgressHUD(view());
        hud->setDelegate(this);
        m_lockScreenHUD = hud;
    }
    // Added at each show, because hiding takes it off. The screen's view must already be in a
    // window, or the overlay gets no superview here.
    if (platform::Window* window = view()->window())
        window->addSubview(m_lockScreenHUD);
    m_lockScreenHUD->setDimBackground(true);
    m_lockScreenHUD->setUserInteractionEnabled(true);
    m_lockScreenHUD->setMinSize(QSizeF(kLoadingMinSide, kLoadingMinSide));
    m_lockScreenHUD->setMode(platform::ProgressHUD::Mode::Indeterminate);
    m_lockScreenHUD->setLabelText(text);
    m_lockScreenHUD->show(true);
}

void KPViewController::hideLockScreenLoadingView()
{
    if (!m_lockScreenHUD)
        return;
    // Removed before the animated hide, so the window takes touches again at once and not when the
    // animation ends.
    m_lockScreenHUD->removeFromSuperview();
    m_lockScreenHUD->hide(true, 0);
}

void KPViewController::showTipMessage(const QString& text)
{
    if (!m_alertMessageHUD) {
        auto* hud = new platform::ProgressHUD(view());
        // The tip is shown in the details label, which is given the main label's font.
        hud->setDetailsLabelFont(hud->labelFont());
        hud->setDelegate(this);
        hud->setUserInteractionEnabled(false);
        view()->addSubview(hud);
        m_alertMessageHUD = hud;
    }
    m_alertMessageHUD->setMinSize(QSizeF(140, 60));
    m_alertMessageHUD->setMode(platform::ProgressHUD::Mode::Text);
    m_alertMessageHUD->setDetailsLabelText(text);
    m_alertMessageHUD->show(true);
    m_alertMessageHUD->hide(true, 2.0);
    emit tipShown(text);
}

void KPViewController::hudWasHidden(platform::ProgressHUD* hud)
{
    if (!hud)
        return;
    if (hud == m_loadingProgressHUD || hud == m_alertMessageHUD) {
        // Cleared before discard: deleteLater leaves the object alive for a while, and a show in
        // that time must make a new overlay, not reuse the one about to go.
        if (hud == m_loadingProgressHUD)
            m_loadingProgressHUD = nullptr;
        else
            m_alertMessageHUD = nullptr;
        discard(hud);
    } else if (hud == m_lockScreenHUD) {
        // The locking overlay is only detached, and m_lockScreenHUD keeps it for the next show.
        if (hud->superview())
            hud->removeFromSuperview();
        hud->setDelegate(nullptr);
    }
}

void KPViewController::discard(platform::ProgressHUD* hud)
{
    if (hud->superview())
        hud->removeFromSuperview();
    hud->setDelegate(nullptr);
    // Nothing holds an overlay taken out of its view; it is inside its own callback.
    hud->deleteLater();
}

void KPViewController::createLeftButton()
{
    // Up to and including system 7.0 the button is 9 points wider and its content inset by the
    // same 9, so the image keeps its room: 18 - 9 = 9. From 7.0.1 on both extras are 0.
    const double e = KPSystemVersion::compareWith(QStringLiteral("7.0")) <= 0 ? 9 : 0;
    putLeftButton(QRectF(0, 0, 9 + e, 17), QStringLiteral("navi_back_normal"), QStringLiteral("navi_back_tap"), e);
}

void KPViewController::createLeftButtonWithPresent()
{
    // The same rule as for the back button: 25 wide with an inset of 9 up to 7.0, otherwise 16
    // with none.
    const double e = KPSystemVersion::compareWith(QStringLiteral("7.0")) <= 0 ? 9 : 0;
    putLeftButton(QRectF(0, 0, 16 + e, 16), QStringLiteral("navi_back_close_normal"),
                  QStringLiteral("navi_back_close_tap"), e);
}

void KPViewController::putLeftButton(const QRectF& frame, const QString& normalImage, const QString& tapImage,
                                     double inset)
{
    platform::NavigationItem* item = navigationItem();
    item->setLeftBarButtonItem(nullptr);
    auto* button = new platform::Button(platform::Button::Type::Custom);
    button->setFrame(frame);
    const QImage tap = platform::Bundle::image(tapImage);
    button->setImage(platform::Bundle::image(normalImage), platform::ControlStateNormal);
    button->setImage(tap, platform::ControlStateHighlighted);
    button->setImage(tap, platform::ControlStateSelected);
    button->setContentEdgeInsets(platform::EdgeInsets(0, inset, 0, 0));
    button->setExclusiveTouch(true);
    // The tap goes through the virtual leftButtonClicked, so one override serves both the back and
    // the close button.
    button->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control* sender) { leftButtonClicked(sender); }, this);
    item->setLeftBarButtonItem(new platform::BarButtonItem(button, item));
}

void KPViewController::leftButtonClicked(platform::Control*)
{
    if (platform::NavigationController* navigation = navigationController())
        navigation->popViewController(true);
}

void KPViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    // A subclass that overrides viewDidLoad must call this one to get the dark background.
    view()->setBackgroundColor(QColor(17, 17, 17));
}

void KPViewController::didReceiveMemoryWarning()
{
    // isViewLoaded is asked first, so that view() is not called for a view that is not loaded. The
    // status view is detached before the base class handles the warning, and stays referenced
    // until it is replaced or the screen goes.
    if (isViewLoaded() && !view()->window() && m_statusView && m_statusView->superview())
        m_statusView->removeFromSuperview();
    platform::ViewController::didReceiveMemoryWarning();
}

bool KPViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    // This and the two answers below agree on portrait; a screen that is to rotate has to change
    // them together.
    return orientation == platform::InterfaceOrientationPortrait;
}

bool KPViewController::shouldAutorotate() const
{
    return false;
}

unsigned KPViewController::supportedInterfaceOrientations() const
{
    return platform::InterfaceOrientationMaskPortrait;
}

#include "moc_KPViewController.cpp"
