/*
 * Runs the application's start and then passes system events on to the services. The start has
 * three parts in fixed order: settings and services that the pages rely on, then the window with
 * the home page under the launch picture, then work that needs the window or the restored user.
 * Later, push answers, notifications and URLs arrive here and are handed to KPUser, KPAPNSManager
 * and KPSSOManager. The flags m_fading and m_launchPictureGone follow the launch picture from its
 * fade to its removal, and the status bar's colour depends on the second.
 */
#include "shell/AppDelegate.h"

#include "account/KPSSOManager.h"
#include "catalogue/KPRecommendViewController.h"
#include "purchase/KPPurchaseManager.h"
#include "purchase/KPRights.h"
#include "search/KPRetrievalManager.h"
#include "service/KPAFDataSource.h"
#include "service/KPAppSetting.h"
#include "service/KPConfig.h"
#include "service/KPPreferences.h"
#include "service/KPUser.h"
#include "service/KPWatchingRecordManager.h"
#include "service/UIDeviceHardware.h"
#include "shell/KPAPNSManager.h"
#include "shell/KPLauncherImageViewController.h"
#include "shell/KPPaymentNotices.h"
#include "ui/KPHubView.h"
#include "ui/KPNavigationController.h"
#include "ui/KPSystemVersion.h"

#include "platform/analytics/Analytics.h"
#include "platform/application/ApplicationLifecycle.h"
#include "platform/application/IconBadge.h"
#include "platform/application/StatusBarView.h"
#include "platform/crash/CrashReporter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Services.h"
#include "platform/foundation/StartTrace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilityManager.h"
#include "platform/push/PushRegistrar.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/views/Label.h"

#include <QTimer>

namespace {

// The launch's delegate, kept with the launch's other services.
struct CurrentDelegate {
    // A QPointer turns null when the delegate is destroyed, so shared() then answers null and not
    // a dangling pointer.
    QPointer<AppDelegate> delegate;
};

// Returns a reference, so the constructor can assign through it and shared() can read it.
QPointer<AppDelegate>& current()
{
    return platform::Services::get<CurrentDelegate>().delegate;
}

// Long enough to read a sentence and its advice.
constexpr double kRestoreNoticeSeconds = 4.0;

constexpr int kPushTypes = platform::PushRegistrar::kTypeBadge | platform::PushRegistrar::kTypeSound
    | platform::PushRegistrar::kTypeAlert;

// The fill of the frontmost opaque view at point (in view's coordinates) in view's
// tree, or an invalid colour where none is.
QColor fillAt(const platform::View* view, const QPointF& point)
{
    // A hidden or partly transparent view rules out its whole subtree, as does a point outside its
    // bounds.
    if (view->isHidden() || view->alpha() < 1 || !view->bounds().contains(point))
        return QColor();
    const QList<platform::View*>& subviews = view->subviews();
    // Later subviews are drawn over earlier ones, so the search runs from the last to the first
    // and takes the first fill found.
    for (auto it = subviews.crbegin(); it != subviews.crend(); ++it) {
        const QColor fill = fillAt(*it, (*it)->convertPointFromView(point, view));
        if (fill.isValid())
            return fill;
    }
    const QColor own = view->backgroundColor();
    // Reached when no subview covers the point. A colour with an alpha below 255 would let what
    // lies behind show through, so it counts as no fill.
    return own.isValid() && own.alpha() == 255 ? own : QColor();
}

}  // namespace

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
    current() = this;
}

AppDelegate::~AppDelegate()
{
    // The launch controller calls back through this pointer, so it is cleared before the members
    // below go away.
    if (m_lanucherImgViewVC)
        m_lanucherImgViewVC->setDelegate(nullptr);
    // KPAPNSManager was given the navigation controller at the start; it must let go before the
    // window is deleted.
    KPAPNSManager::setRootNavigationController(nullptr);
    delete m_window;
    delete m_lanucherImgViewVC;
}

AppDelegate* AppDelegate::shared()
{
    return current();
}

// Writes the step both to this object's own list and to the shared start trace. Marks set directly
// on StartTrace, such as "window", do not appear in m_trace.
void AppDelegate::step(const char* name)
{
    m_trace.append(QString::fromLatin1(name));
    platform::StartTrace::mark(name);
}

bool AppDelegate::didFinishLaunchingWithOptions(const KPLaunchOptions& options)
{
    // Comes before the pages are built, so the user is restored and the response cache set up when
    // the home page is constructed.
    firstStartDidFinishLaunchingWithOptions(options);

    m_window = new platform::Window();
    m_window->setBackgroundColor(Qt::black);
    platform::StartTrace::mark("window");

    m_home = new KPRecommendViewController();
    m_navigation = new KPNavigationController(m_home);
    KPAPNSManager::setRootNavigationController(m_navigation);
    platform::StartTrace::mark("homePage");

    m_lanucherImgViewVC = new KPLauncherImageViewController(this);
    // Needed for the picture's end to reach endShowLauncherImageViewController(); until that has
    // run, m_launchPictureGone stays false.
    m_lanucherImgViewVC->setDelegate(this);
    m_lanucherImgViewVC->setNavigationController(m_navigation);
    step("launchPicture");
    platform::View* launchView = m_lanucherImgViewVC->view();
    launchView->setFrame(m_navigation->view()->bounds());
    // Added inside the navigation controller's view and sized to its bounds, so the picture covers
    // the home page and the bar alike. Removing it later uncovers the page with no change of root
    // controller.
    m_navigation->view()->addSubview(launchView);

    m_window->setRootViewController(m_navigation);
    m_window->makeKeyAndVisible();
    platform::StartTrace::mark("rootShown");
    m_statusBar = new platform::StatusBarView(m_window);
    // The strip asks for its colour through this function instead of being given one, so the
    // answer follows the screens as they come and go.
    m_statusBar->setColourProvider([this] { return statusBarColour(); });
    platform::Application::shared().setStatusBarHidden(false);
    followApplication();
    platform::StartTrace::mark("statusBar");

    endStartDidFinishLaunchingWithOptions(options);
    return true;
}

void AppDelegate::firstStartDidFinishLaunchingWithOptions(const KPLaunchOptions&)
{
    platform::Application& app = platform::Application::shared();
    if (KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0)
        app.setStatusBarStyle(platform::StatusBarStyle::LightContent);
    app.setStatusBarHidden(false);
    // Runs ahead of the services below, so code that reads the first-launch flag finds this
    // start's value and not the previous one's.
    adjustIsFirstLoadApp();
    step("firstLaunchFlags");

    platform::Analytics::shared().startWithAppkey(QString::fromLatin1(kpconfig::kAnalyticsAppKey),
                                                  platform::Bundle::shortVersion(), 0, QString());
    step("analytics");
    KPUser::shareInstance().initializeUserInfo();
    step("restoreUser");
    KPAFDataSource::urlCacheInitialization();
    step("responseCache");
    platform::ReachabilityManager::sharedManager().startMonitoring();
    step("reachability");
    KPAppSetting::defaultIsOpen3G(true);
    step("cellularDefault");
}

void AppDelegate::endStartDidFinishLaunchingWithOptions(const KPLaunchOptions& options)
{
    // Second half of the start, run when the window is already visible. It relies on the first
    // half having restored the user and on m_window being set.
    KPUser& user = KPUser::shareInstance();
    // The soft-update check waits for the review stage's answer: it is offered only to
    // a version that is not in review.
    connect(&user, &KPUser::reviewStageChecked, this, [this](bool isReviewStage) {
        if (isReviewStage)
            return;
        step("softUpdate");
        KPAppSetting::checkSoftUpdate();
    }, Qt::SingleShotConnection);
    // Called after the connection above, so an answer given at once is still heard. The connection
    // ends with the first answer, whichever it is, so the update check runs at most once per
    // start.
    KPRights::checkIfInReviewStage(user);
    step("reviewStage");

    KPRetrievalManager::shareInstance().requestRetrievalCondition();
    step("filterConditions");

    // Reports name no one: the device's name is often its owner's.
    platform::CrashReporter::shared().startWithAPIKey(QString::fromLatin1(kpconfig::kCrashApiKey),
                                                      kCrashReporterDelaySeconds);
    step("crashReporter");

    KPPurchaseManager::shareInstance().startTransactionObserver();
    // A payment credited later is told over the window.
    new KPPaymentNotices(m_window, this);
    step("transactionObserver");

    // Watch records belong to an account, so they are fetched only when initializeUserInfo() has
    // brought back a signed-in user.
    if (user.isLogin()) {
        KPWatchingRecordManager::shareInstance().updateWatchingRecordsFromServer();
        step("watchRecords");
    }

    registerForPush();
    step("pushRegistration");

    // The payload is a QVariant that may be empty; only a real map is passed on. The launch state
    // tells the receiver that the notification started the application, as opposed to arriving
    // while it ran.
    if (options.remoteNotification.metaType() == QMetaType::fromType<QVariantMap>()) {
        step("launchNotification");
        KPAPNSManager::remoteNotification(options.remoteNotification.toMap(), KPAPNSManager::kStateLaunch);
    }
    if (options.url.isValid() && !options.url.isEmpty())
        openURL(options.url);
}

// Connects before registering, so an immediate answer is not lost. Qt::UniqueConnection keeps a
// second call from doubling the handlers; it works with member functions but not with lambdas, so
// the handlers must stay members.
void AppDelegate::registerForPush()
{
    platform::PushRegistrar& push = platform::PushRegistrar::shared();
    connect(&push, &platform::PushRegistrar::didRegisterForRemoteNotifications, this,
            &AppDelegate::pushRegistrationSucceeded, Qt::UniqueConnection);
    connect(&push, &platform::PushRegistrar::didFailToRegisterForRemoteNotifications, this,
            &AppDelegate::pushRegistrationFailed, Qt::UniqueConnection);
    connect(&push, &platform::PushRegistrar::didReceiveRemoteNotification, this,
            &AppDelegate::didReceiveRemoteNotification, Qt::UniqueConnection);
    // From system version 8.0 registration and the choice of badge, sound and alert are two calls;
    // earlier versions take both in one.
    if (KPSystemVersion::compareWith(QStringLiteral("8.0")) >= 0) {
        push.registerForRemoteNotifications();
        push.registerUserNotificationSettings(kPushTypes);
    } else {
        push.registerForRemoteNotificationTypes(kPushTypes);
    }
}

// The answer comes in the start's first pass of events, the one that builds the home
// page's rows: the device's registration with the service (a keychain read and a
// request) waits for the next pass, behind the first frame.
void AppDelegate::pushRegistrationSucceeded(const QByteArray& deviceToken)
{
    // With this as the context object, the call is dropped if the delegate is destroyed first. The
    // token is captured by value because the reference need not outlive the signal.
    QTimer::singleShot(0, this, [this, deviceToken] { didRegisterForRemoteNotificationsWithDeviceToken(deviceToken); });
}

void AppDelegate::pushRegistrationFailed(const QString& message)
{
    // Deferred in the same way as success, so answers are handled in the order in which they came.
    QTimer::singleShot(0, this, [this, message] { didFailToRegisterForRemoteNotificationsWithError(message); });
}

// Tells the first start from later ones. On the first, kEverLaunched is stored along with
// kFirstLaunch, and the restored and purchased marks are set to false. The next start finds
// kEverLaunched true and only turns kFirstLaunch off, leaving the purchase marks as they are.
void AppDelegate::adjustIsFirstLoadApp()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    if (!KPPreferences::boolValue(KPPreferences::kEverLaunched)) {
        defaults.setBool(KPPreferences::kEverLaunched.key(), true);
        defaults.setBool(KPPreferences::kFirstLaunch.key(), true);
        defaults.setBool(KPPreferences::kIsRestored.key(), false);
        defaults.setBool(KPPreferences::kIsPurchased.key(), false);
    } else {
        defaults.setBool(KPPreferences::kFirstLaunch.key(), false);
    }
}

// Fades the launch picture out and then removes it. The work that depends on the picture being
// gone sits in the completion function, not after the animate() call, which can return before the
// fade ends.
void AppDelegate::endShowLauncherImageViewController()
{
    // Calls during the fade or after it do nothing, so the completion runs once and
    // launchPictureGone is emitted once.
    if (m_fading || m_launchPictureGone || !m_lanucherImgViewVC)
        return;
    m_fading = true;
    // Held weakly because the view may be deleted while the animation runs; both functions test it
    // before use.
    QPointer<platform::View> launchView = m_lanucherImgViewVC->view();
    platform::View::animate(
        kFadeOutSeconds, [launchView] { if (launchView) launchView->setAlpha(0.0); },
        [this, launchView](bool) {
            if (m_navigation)
                m_navigation->view()->setHidden(false);
            if (launchView)
                launchView->removeFromSuperview();
            m_fading = false;
            // From here on statusBarColour() stops answering black for the picture and looks at
            // the screens.
            m_launchPictureGone = true;
            // The page now shows the viewer signed out: why, when the stored session did not come back.
            if (const QString notice = KPUser::shareInstance().takeRestoreNotice(); !notice.isEmpty() && m_window)
                KPHubView::showTipToView(m_window, notice, kRestoreNoticeSeconds);
            // Emitted last, so listeners find the picture removed and both flags settled.
            emit launchPictureGone();
        });
}

void AppDelegate::followApplication()
{
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // Ties a notification name to a member function without arguments. The generic parameter pack
    // accepts whatever the centre passes and ignores it, so handlers cannot see the notification's
    // contents.
    auto observe = [&](const char* name, void (AppDelegate::*handler)()) {
        center.addObserver(QString::fromLatin1(name), this, [this, handler](const auto&...) { (this->*handler)(); });
    };
    observe(platform::kApplicationWillResignActiveNotification, &AppDelegate::applicationWillResignActive);
    observe(platform::kApplicationDidEnterBackgroundNotification, &AppDelegate::applicationDidEnterBackground);
    observe(platform::kApplicationWillEnterForegroundNotification, &AppDelegate::applicationWillEnterForeground);
    observe(platform::kApplicationDidBecomeActiveNotification, &AppDelegate::applicationDidBecomeActive);
    observe(platform::kApplicationWillTerminateNotification, &AppDelegate::applicationWillTerminate);
}

void AppDelegate::applicationWillResignActive() {}

void AppDelegate::applicationDidEnterBackground() {}

void AppDelegate::applicationWillEnterForeground() {}

void AppDelegate::applicationDidBecomeActive()
{
    // Becoming active clears the icon's number, at the start as well as on a return from the
    // background.
    platform::IconBadge::shared().setNumber(0);
}

void AppDelegate::applicationWillTerminate()
{
    // Ends the monitoring that the first half of the start began.
    platform::ReachabilityManager::sharedManager().stopMonitoring();
}

bool AppDelegate::openURL(const QUrl& url)
{
    // The result is KPSSOManager's own answer. The start calls this too, for a URL the application
    // was launched with.
    return KPSSOManager::handleOpenURL(url);
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& deviceToken)
{
    KPUser::shareInstance().addDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const QString&)
{
    // A failed registration removes the token, so that an old one is not kept as if it were still
    // valid.
    KPUser::shareInstance().deleteDeviceToken();
}

void AppDelegate::didReceiveRemoteNotification(const QVariantMap& payload)
{
    // The state is read when the notification arrives: Active means the viewer is using the
    // application, and anything else is reported as inactive.
    const bool active = platform::Application::shared().applicationState() == platform::Application::State::Active;
    KPAPNSManager::remoteNotification(payload, active ? KPAPNSManager::kStateActive : KPAPNSManager::kStateInactive);
}

void AppDelegate::createMemoryLabel()
{
    // Needs the window for its width and makes the label only once, so repeated calls do not stack
    // labels.
    if (!m_window || m_useMemoryLabel)
        return;
    // Centred across the window: a width of 320 gives x = (320 - 100) / 2 = 110.
    m_useMemoryLabel = new platform::Label(QRectF((m_window->bounds().width() - 100) / 2, 46, 100, 18));
    m_useMemoryLabel->setBackgroundColor(Qt::transparent);
    QFont font;
    font.setPixelSize(10);
    m_useMemoryLabel->setFont(font);
    m_useMemoryLabel->setTextColor(Qt::yellow);
    m_useMemoryLabel->setTextAlignment(platform::TextAlignment::Center);
    m_window->addSubview(m_useMemoryLabel);
}

void AppDelegate::updateMemory()
{
    // Without createMemoryLabel() having run there is nothing to update and the memory is not
    // read.
    if (m_useMemoryLabel)
        m_useMemoryLabel->setText(QString::asprintf("%.2f MB", UIDeviceHardware::usedMemory()));
}

// Works out what colour lies under the status strip at this moment. It climbs to the last
// presented screen, then walks back down until it meets a navigation controller or a screen with
// an opaque fill at the strip. A navigation controller answers with its bar: black when hidden,
// else the background picture, else the tint.
QColor AppDelegate::statusBarColour() const
{
    if (!m_navigation)
        return Qt::black;
    // Over the launch picture, and over screens without a bar, the strip is black like
    // the top of those screens; otherwise it takes the bar's colour.
    if (m_lanucherImgViewVC && !m_launchPictureGone)
        return Qt::black;
    // The screen on top, the last one presented: a stack's bar, or the fill a screen with
    // a bar of its own making (the picture picker's) shows under the strip; where such a
    // screen leaves the strip uncovered, the one under it.
    platform::ViewController* top = m_navigation;
    while (platform::ViewController* presented = top->presentedViewController())
        top = presented;
    platform::NavigationController* stack = nullptr;
    // The stack is tested before the fill, so a navigation controller is judged by its bar and not
    // by the views inside it. A screen that gives neither passes the question to the one that
    // presented it.
    for (; top && !stack; top = top->presentingViewController()) {
        stack = qobject_cast<platform::NavigationController*>(top);
        // isViewLoaded() is asked first so that finding a colour does not cause a screen to build
        // its view.
        if (!stack && top->isViewLoaded() && m_window) {
            const platform::View* view = top->view();
            // The sample point is the middle of the strip in window coordinates; it is converted
            // to the screen's own coordinates before the search.
            const QPointF strip(m_window->bounds().width() / 2, platform::StatusBarView::kHeight / 2);
            if (const QColor fill = fillAt(view, view->convertPointFromView(strip, m_window)); fill.isValid())
                return fill;
        }
    }
    if (!stack)
        stack = m_navigation;
    if (stack->isNavigationBarHidden())
        return Qt::black;
    platform::NavigationBar* bar = stack->navigationBar();
    const QImage background = bar->backgroundImage();
    // One pixel stands for the whole picture: the middle of its top row, the edge nearest the
    // strip.
    if (!background.isNull())
        return background.pixelColor(background.width() / 2, 0);
    // A bar without a tint has an invalid colour, which becomes black here, so the strip is given
    // a valid one.
    return bar->barTintColor().isValid() ? bar->barTintColor() : QColor(Qt::black);
}

#include "moc_AppDelegate.cpp"
