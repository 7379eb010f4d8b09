// The start-up's looks, fed by the service stand-in: the launch picture before its
// reply (the local launch image) and with the day's picture and its countdown, the
// home page under the drawn status bar, and the alerts of notifications received
// while the application is active.

#include "BuildPaths.h"

#include "Screens.h"

#ifdef CINEMA_STANDIN_PATH

#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendViewController.h"
#include "service/KPAFDataSource.h"
#include "service/KPAppSetting.h"
#include "shell/KPAPNSManager.h"
#include "shell/KPLauncherImageViewController.h"
#include "tests/support/StandIn.h"

#include "platform/application/StatusBarView.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/ImageView.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>

using namespace screens;

namespace {

// May be null, and the helpers below use the result unchecked; the set therefore tests it once
// before its first look.
testsupport::StandIn* standIn()
{
    return testStandIn();
}

void launchReply(const QString& mode, const QString& picture = QStringLiteral("normal"), int ms = 0)
{
    const QJsonObject body{{QStringLiteral("mode"), mode}, {QStringLiteral("picture"), picture}, {QStringLiteral("ms"), ms}};
    (void)standIn()->control("POST", QStringLiteral("/_control/launch?json=")
                                         + QString::fromLatin1(QUrl::toPercentEncoding(
                                             QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)))));
}

// The home page as the stack's first screen, with its rows and posters in, under the
// status bar.
KPRecommendViewController* showHome(platform::Window* window, KPNavigationController* navigation)
{
    // Replaces the whole stack, so the home page is the only screen whatever was there before.
    auto* home = new KPRecommendViewController();
    navigation->setViewControllers({home}, false);
    holdBanner(home);
    auto* bar = new platform::StatusBarView(window);
    bar->setColourProvider([] { return QColor(Qt::black); });
    // The array can be null as well as empty before the reply is in, so both are tested.
    expect(QStringLiteral("the home page's rows"), [home] {
        const auto rows = home->recommendController()->arrayForCell();
        return rows && !rows->isEmpty();
    });
    // The wait above covers the rows' data only; this pause gives the posters time to come in.
    pause(1500);
    return home;
}

// Lays the launch view over the navigation controller's own view and leaves the stack alone, so
// the home page stays underneath. It is called after showHome for that reason. As the controller
// is not pushed, its navigation controller and its frame are set by hand.
KPLauncherImageViewController* layLaunchPicture(KPNavigationController* navigation)
{
    auto* launch = new KPLauncherImageViewController(navigation);
    launch->setNavigationController(navigation);
    launch->view()->setFrame(navigation->view()->bounds());
    navigation->view()->addSubview(launch->view());
    return launch;
}

// Hands the application a notification as if it had arrived while active. The text goes under
// "aps" and the type under "data", next to a fixed id of "1007" that is the same for both types.
// The alert is then found as the topmost one, so no other may be open already.
void notify(int type, const QString& alert)
{
    // Set before the notification goes in, and not put back afterwards.
    KPAppSetting::setOpenPush(true);
    KPAPNSManager::remoteNotification(
        QVariantMap{{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), alert}}},
                    {QStringLiteral("data"), QVariantMap{{QStringLiteral("type"), type},
                                                         {QStringLiteral("paramets"),
                                                          QVariantMap{{QStringLiteral("id"), QStringLiteral("1007")}}}}}},
        KPAPNSManager::kStateActive);
    expect(QStringLiteral("the notification's alert"), [] { return platform::AlertView::topAlert() != nullptr; });
    pause(400);
}

}  // namespace

SCREENS_SET(shell)
{
    // Without the service no look can be fed, so the whole set fails at once.
    if (!standIn()) {
        shots.failSet(QStringLiteral("the service stand-in"));
        return;
    }
    KPAFDataSource::urlCacheInitialization();
    shots.shoot(QStringLiteral("launch_local_image"), [](platform::Window* window, KPNavigationController* navigation) {
        // The reply is held back for 20000 ms, far longer than the pauses of this look, so the
        // picture is taken while the local image is still up. It is set before any screen is
        // built, as a request made earlier would get the former answer.
        launchReply(QStringLiteral("slow"), QStringLiteral("normal"), 20000);
        // The look is meant to end with a reply outstanding, which is declared before anything
        // starts loading.
        showsPendingReply();
        showHome(window, navigation);
        layLaunchPicture(navigation);
        pause(300);
    });
    shots.shoot(QStringLiteral("launch_picture_countdown"), [](platform::Window* window, KPNavigationController* navigation) {
        launchReply(QStringLiteral("album"));
        showHome(window, navigation);
        KPLauncherImageViewController* launch = layLaunchPicture(navigation);
        // The picture has to be both unhidden and practically opaque. Testing for more than 0.99
        // avoids an exact comparison with a floating-point fade: 0.5 keeps waiting, 0.995 is
        // enough.
        expect(QStringLiteral("the day's launch picture"), [launch] {
            return !launch->lanucherImgView()->isHidden() && launch->lanucherImgView()->alpha() > 0.99;
        });
        pause(300);
    });
    shots.shoot(QStringLiteral("launch_home_under_status_bar"), [](platform::Window* window, KPNavigationController* navigation) {
        showHome(window, navigation);
    });
    // The home page is complete before the notification is handed over, so the alert comes up over
    // a filled screen.
    shots.shoot(QStringLiteral("launch_notification_album_alert"),
                [](platform::Window* window, KPNavigationController* navigation) {
                    showHome(window, navigation);
                    notify(KPAPNSManager::kTypeAlbum, QStringLiteral("您关注的《夜航船》已上线，快来观看吧！"));
                });
    shots.shoot(QStringLiteral("launch_notification_logout_alert"),
                [](platform::Window* window, KPNavigationController* navigation) {
                    showHome(window, navigation);
                    notify(KPAPNSManager::kTypeLoggedOut, QStringLiteral("您的账号已在其他设备登录，请重新登录。"));
                });
    launchReply(QStringLiteral("album"));
}

#endif
