/*
 * Translates Qt's application states into the calls of the shared application object. The signal
 * handlers go through the same static methods that can be called directly, so both routes have the
 * same effects.
 */
#include "platform/application/ApplicationLifecycle.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <QGuiApplication>

namespace platform {

void ApplicationLifecycle::followSystem()
{
    // The cast gives null without an application object or with a console-only one; nothing is
    // followed then.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    Application* context = &Application::shared();
    QObject::connect(app, &QGuiApplication::applicationStateChanged, context, [](Qt::ApplicationState state) {
        switch (state) {
        case Qt::ApplicationActive: becomeActive(); break;
        case Qt::ApplicationInactive: resignActive(); break;
        // Hidden and suspended both count as background.
        default: enterBackground(); break;
        }
    });
    QObject::connect(app, &QCoreApplication::aboutToQuit, context, [] { terminate(); });
}

void ApplicationLifecycle::resignActive()
{
    Application::shared().resignActive();
}

void ApplicationLifecycle::enterBackground()
{
    Application::shared().enterBackground();
}

void ApplicationLifecycle::becomeActive()
{
    Application& app = Application::shared();
    // The state must be read before becomeActive() changes it. Coming from merely inactive, no
    // notification is posted.
    if (app.applicationState() == Application::State::Background)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kApplicationWillEnterForegroundNotification));
    app.becomeActive();
}

void ApplicationLifecycle::terminate()
{
    Application::shared().terminate();
}

}  // namespace platform
