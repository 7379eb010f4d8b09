#pragma once
// The application delegate: builds the one window with its navigation stack over the
// home page, lays the launch picture over it, runs the start-up steps in their fixed
// order, and receives the application's life cycle, its remote notifications and the
// URLs outside apps hand back. Made once by the process entry (or a test) and kept
// until the process ends; main thread.

#include "shell/KPLauncherImageViewController.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

namespace platform {
class Label;
class StatusBarView;
class Window;
}  // namespace platform

class KPNavigationController;
class KPRecommendViewController;

// What the application was launched with.
struct KPLaunchOptions {
    // The remote-notification payload that launched the application (a map), if any.
    QVariant remoteNotification;
    // A URL handed back at launch, if any.
    QUrl url;
};

class AppDelegate final : public QObject, public KPLauncherImageViewControllerDelegate {
    Q_OBJECT
public:
    static constexpr double kCrashReporterDelaySeconds = 3.0;
    static constexpr double kFadeOutSeconds = 1.0;

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The delegate of the running application, or null.
    [[nodiscard]] static AppDelegate* shared();

    // The launch sequence; always true.
    bool didFinishLaunchingWithOptions(const KPLaunchOptions& options = {});
    void firstStartDidFinishLaunchingWithOptions(const KPLaunchOptions& options);
    void endStartDidFinishLaunchingWithOptions(const KPLaunchOptions& options);
    void adjustIsFirstLoadApp();
    void endShowLauncherImageViewController() override;

    // The life cycle, as the application object reports it.
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    // Offers a handed-back URL to the sign-on library whose scheme it carries; false
    // when none claims it.
    bool openURL(const QUrl& url);
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& deviceToken);
    void didFailToRegisterForRemoteNotificationsWithError(const QString& message);
    void didReceiveRemoteNotification(const QVariantMap& payload);

    // The debug memory label (not part of the launch).
    void createMemoryLabel();
    void updateMemory();

    [[nodiscard]] platform::Window* window() const { return m_window; }
    [[nodiscard]] KPNavigationController* navigationController() const { return m_navigation; }
    [[nodiscard]] KPRecommendViewController* homeViewController() const { return m_home; }
    [[nodiscard]] KPLauncherImageViewController* lanucherImgViewVC() const { return m_lanucherImgViewVC; }
    [[nodiscard]] platform::StatusBarView* statusBarView() const { return m_statusBar; }
    [[nodiscard]] platform::Label* useMemoryLabel() const { return m_useMemoryLabel; }
    // Whether the launch picture has faded out and gone.
    [[nodiscard]] bool isLaunchPictureGone() const { return m_launchPictureGone; }

    // The start-up steps in the order they ran ("analytics", "restoreUser", ...).
    [[nodiscard]] const QStringList& launchTrace() const { return m_trace; }

signals:
    void launchPictureGone();

private:
    // name: a string literal.
    void step(const char* name);
    void registerForPush();
    // The registration's answer, handed on in the event loop's next pass.
    void pushRegistrationSucceeded(const QByteArray& deviceToken);
    void pushRegistrationFailed(const QString& message);
    void followApplication();
    [[nodiscard]] QColor statusBarColour() const;

    platform::Window* m_window = nullptr;
    KPNavigationController* m_navigation = nullptr;
    KPRecommendViewController* m_home = nullptr;
    QPointer<KPLauncherImageViewController> m_lanucherImgViewVC;
    platform::StatusBarView* m_statusBar = nullptr;
    platform::Label* m_useMemoryLabel = nullptr;
    bool m_launchPictureGone = false;
    bool m_fading = false;
    bool m_wasInBackground = false;
    QStringList m_trace;
};
