/*
 * Tracks whether the application is active, inactive or in the background, and announces changes
 * through the notification center. The transitions can be called directly or driven by Qt's
 * application state. It also holds the status bar settings, where a changed orientation resizes
 * the key window before listeners are told.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Services.h"
#include "platform/ui/Window.h"

#include <QGuiApplication>

namespace platform {

namespace {

void post(const char* name)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

bool isLandscape(int orientation)
{
    return orientation == InterfaceOrientationLandscapeLeft || orientation == InterfaceOrientationLandscapeRight;
}

}  // namespace

Application& Application::shared()
{
    return Services::get<Application>();
}

void Application::resignActive()
{
    if (m_state != State::Active)
        return;
    // Stored before posting, so an observer that calls back in meets the new state.
    m_state = State::Inactive;
    post(kApplicationWillResignActiveNotification);
}

void Application::becomeActive()
{
    if (m_state == State::Active)
        return;
    m_state = State::Active;
    post(kApplicationDidBecomeActiveNotification);
}

void Application::enterBackground()
{
    // Leaving the active state comes first, so observers get will-resign-active before
    // did-enter-background. From Inactive only the second is posted.
    resignActive();
    if (m_state == State::Background)
        return;
    m_state = State::Background;
    post(kApplicationDidEnterBackgroundNotification);
}

void Application::terminate()
{
    post(kApplicationWillTerminateNotification);
}

// Call it once: terminate() has no state guard, so a second connection would post its notification
// twice.
void Application::followSystemApplicationState()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        switch (state) {
        case Qt::ApplicationActive: becomeActive(); break;
        case Qt::ApplicationInactive: resignActive(); break;
        // Covers Qt's hidden and suspended states; moving between them posts nothing more.
        default: enterBackground(); break;
        }
    });
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { terminate(); });
}

void Application::setIdleTimerDisabled(bool disabled)
{
    m_idleTimerDisabled = disabled;
}

void Application::setStatusBarHidden(bool hidden, bool)
{
    if (m_statusBarHidden == hidden)
        return;
    m_statusBarHidden = hidden;
    emit statusBarChanged();
}

void Application::setStatusBarStyle(StatusBarStyle style)
{
    if (m_statusBarStyle == style)
        return;
    m_statusBarStyle = style;
    emit statusBarChanged();
}

void Application::setStatusBarOrientation(int orientation)
{
    if (m_orientation == orientation)
        return;
    m_orientation = orientation;
    // Turned before the signal, so listeners find the window in its new size.
    turnWindow(Window::keyWindow(), orientation);
    emit statusBarChanged();
}

void Application::turnWindow(Window* window, int orientation)
{
    if (!window)
        return;
    const QSizeF screen = DeviceProfile::current().screenSize;
    // A 320 by 568 screen gives 568 by 320 in landscape. Turning from one landscape side to the
    // other leaves the size alone and returns below.
    const QSizeF size = isLandscape(orientation) ? screen.transposed() : screen;
    if (window->bounds().size() == size)
        return;
    // Not Window::setFrame: that would lay the covered root view out in the new size too.
    window->View::setFrame(QRectF(window->frame().topLeft(), size));
    window->fitSceneToBounds();
}

}  // namespace platform

#include "moc_Application.cpp"
