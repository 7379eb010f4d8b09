/*
 * Reads a notification payload as JSON and turns it into a Kind: two button titles and a closure
 * that builds and pushes the screen. remoteNotification applies the push preference, then
 * actionNotification resets the badge, signs the user out if told to, and either asks with an
 * alert or goes straight on. Both ways end in remoteNotificationWithPushViewController, which
 * picks the stack and runs the closure. The only state kept between calls is the weak pointer to
 * the root stack.
 */
#include "shell/KPAPNSManager.h"

#include "account/KPLoginViewController.h"
#include "album/KPAlbumViewController.h"
#include "player/KPVideoPlayerViewController.h"
#include "service/KPAppSetting.h"
#include "service/KPJson.h"
#include "service/KPUser.h"
#include "shell/KPShellLinks.h"
#include "store/KPVIPListViewController.h"
#include "ui/KPRouter.h"
#include "ui/KPViewController.h"

#include "platform/application/IconBadge.h"
#include "platform/foundation/Services.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/overlays/AlertView.h"

#include <QJsonObject>
#include <QPointer>

#include <memory>

namespace {

const QString kAlertTitle = QStringLiteral("栎川影院");

// The launch's root stack, kept with the launch's other services.
struct RootNavigation {
    QPointer<platform::NavigationController> navigation;
};

// Returned by reference, so the setter and the getter work on one slot. The weak pointer reads as
// null once the stack is destroyed.
QPointer<platform::NavigationController>& rootNavigation()
{
    return platform::Services::get<RootNavigation>().navigation;
}

struct Kind {
    KPAPNSManager::ScreenPush screen;  // empty for a payload that opens nothing
    QString cancelTitle;
    QString actionTitle;
};

// The alert text, or empty when the payload has none.
QString alertOf(const QJsonObject& payload)
{
    const QJsonValue aps = payload.value(QLatin1StringView("aps"));
    if (!aps.isObject())
        return {};
    // An alert that is an object rather than a string counts as no text, and actionNotification
    // then opens nothing.
    const QJsonValue alert = aps.toObject().value(QLatin1StringView("alert"));
    return alert.isString() ? alert.toString() : QString();
}

int typeOf(const QJsonObject& payload)
{
    return KPJson::int32(KPJson::object(payload, QLatin1StringView("data")), QLatin1StringView("type"));
}

// Everything is captured by value, because the closure may run from an alert button after the
// payload is gone. The controller is made only when the closure runs, so a notification the user
// ignores creates none.
template <class Screen>
KPAPNSManager::ScreenPush pushOf(const QString& route, QVariantMap args, std::function<Screen*()> make)
{
    return [route, args, make](platform::NavigationController* target, bool animated) {
        KPRouter::note(route, args);
        target->pushViewController(make(), animated);
    };
}

Kind kindOf(const QJsonObject& payload)
{
    switch (typeOf(payload)) {
    case KPAPNSManager::kTypeAlbum: {
        const QJsonObject data = KPJson::object(payload, QLatin1StringView("data"));
        const QString id = KPJson::text(KPJson::object(data, QLatin1StringView("paramets")), QLatin1StringView("id"));
        // The id comes from outside. One that fails the check gives an empty Kind, handled like an
        // unknown type.
        if (!KPShellLinks::isPlainId(id))
            return {};
        return {pushOf<KPAlbumViewController>(QStringLiteral("album"), {{QStringLiteral("album_id"), id}},
                                              [id] { return new KPAlbumViewController(id); }),
                QStringLiteral("忽略"), QStringLiteral("查看")};
    }
    case KPAPNSManager::kTypeVip:
        return {pushOf<KPVIPListViewController>(QStringLiteral("vip"), {{QStringLiteral("launchType"), 0}},
                                                [] { return new KPVIPListViewController(0); }),
                QStringLiteral("忽略"), QStringLiteral("立即续费")};
    case KPAPNSManager::kTypeLoggedOut:
        // With no cancel title the alert gets a single button. This only describes the screen; the
        // sign-out itself is left to the callers.
        return {pushOf<KPLoginViewController>(QStringLiteral("login"),
                                              {{QStringLiteral("loginType"), 0}, {QStringLiteral("url"), QString()}},
                                              [] { return new KPLoginViewController(); }),
                QString(), QStringLiteral("重新登录")};
    default:
        return {};
    }
}

// The service ended the session: signed out here too, and the device registered again
// without a passport.
void forcedLogout()
{
    KPUser& user = KPUser::shareInstance();
    user.logout();
    user.updateDeviceTokenWithPushIsOpen(KPAppSetting::isOpenPush());
}

}  // namespace

void KPAPNSManager::setRootNavigationController(platform::NavigationController* navigation)
{
    rootNavigation() = navigation;
}

platform::NavigationController* KPAPNSManager::rootNavigationController()
{
    // A stack that was set wins while it lives; after that the key window's root is used, or null
    // when that root is not a navigation controller.
    if (rootNavigation())
        return rootNavigation();
    platform::Window* window = platform::Window::keyWindow();
    return window ? qobject_cast<platform::NavigationController*>(window->rootViewController()) : nullptr;
}

void KPAPNSManager::remoteNotification(const QVariantMap& payload, int state)
{
    // The preference counts only in the active state: inactive and launch notifications pass
    // whatever it is. Held back here, a payload shows no alert and leaves the badge as it was.
    if (state == kStateActive && !KPAppSetting::isOpenPush()) {
        const QJsonObject json = QJsonObject::fromVariantMap(payload);
        if (typeOf(json) == kTypeLoggedOut && !alertOf(json).isEmpty())
            forcedLogout();
        return;
    }
    actionNotification(payload, state);
}

void KPAPNSManager::actionNotification(const QVariantMap& payload, int state)
{
    // Done before the text is looked at, so a payload without an alert clears the badge too.
    platform::IconBadge::shared().setNumber(0);
    const QJsonObject json = QJsonObject::fromVariantMap(payload);
    const QString alert = alertOf(json);
    if (alert.isEmpty())
        return;
    const Kind kind = kindOf(json);
    // Comes before the alert is shown, so the session is ended whether or not the user presses its
    // button.
    if (typeOf(json) == kTypeLoggedOut)
        forcedLogout();
    if (!kind.screen)
        return;
    if (state != kStateActive) {
        remoteNotificationWithPushViewController(kind.screen, state);
        return;
    }
    auto* alertView = new platform::AlertView(kAlertTitle, alert);
    if (!kind.cancelTitle.isEmpty())
        alertView->setCancelButton(kind.cancelTitle);
    // Copies the closure out of the local kind, which is gone by the time the button is pressed.
    alertView->addButton(kind.actionTitle,
                         [screen = kind.screen] { remoteNotificationWithPushViewController(screen, kStateActive); });
    alertView->show();
}

void KPAPNSManager::remoteNotificationWithPushViewController(ScreenPush screen, int state)
{
    platform::NavigationController* target = rootNavigationController();
    if (!target || !screen)
        return;
    // A presented navigation stack takes the push in place of the root. A presented player, or any
    // other controller, leaves the root as the target.
    platform::ViewController* presented = target->presentedViewController();
    if (presented && !qobject_cast<KPVideoPlayerViewController*>(presented)) {
        if (auto* stack = qobject_cast<platform::NavigationController*>(presented))
            target = stack;
    }
    target->setEditing(false, false);
    QPointer<platform::NavigationController> weakTarget(target);
    // Only the launch state (4) pushes without animation; 1 and 2 animate.
    const bool animated = state != kStateLaunch;
    auto action = [weakTarget, screen, animated] {
        if (!weakTarget)
            return;
        // Checked when the action runs, not when it is made, since a player may have opened or
        // closed in between. It is closed first so that it does not cover the new screen.
        if (qobject_cast<KPVideoPlayerViewController*>(weakTarget->visibleViewController()))
            KPRouter::closePlayer({});
        screen(weakTarget, animated);
    };
    // At launch the action is handed to the router to follow the profile page, which needs a
    // KPViewController on top to open from; without one nothing opens.
    if (state == kStateLaunch) {
        auto* top = qobject_cast<KPViewController*>(target->topViewController());
        if (top)
            KPRouter::openProfile(top, action);
        return;
    }
    action();
}
