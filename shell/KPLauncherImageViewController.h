#pragma once
// The launch picture laid over the home page at every launch: the local launch image,
// then the day's picture from the catalogue with a countdown digit, and a tap that
// opens the picture's target on the root navigation stack. It ends exactly once (the
// download countdown running out, a failed or refused reply, the display countdown, a
// tap): both countdowns and the download stop, and the delegate is told. Owned by the
// application delegate for the life of the process; main thread.

#include "shell/KPLauncherImageViewModel.h"
#include "ui/KPViewController.h"

#include "platform/ui/controllers/NavigationController.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>

#include <memory>

namespace platform {
class ImageOperation;
class ImageView;
class Timer;
}  // namespace platform

class KPLauncherImageViewControllerDelegate {
public:
    virtual ~KPLauncherImageViewControllerDelegate() = default;
    virtual void endShowLauncherImageViewController() {}
};

class KPLauncherImageViewController final : public KPViewController {
    Q_OBJECT
public:
    // Seconds.
    static constexpr int kDownloadSeconds = 3;
    static constexpr int kShowSeconds = 3;
    static constexpr int kShowSecondsWithMore = 5;
    // The strip at the foot of the screen that keeps showing the local launch image.
    static constexpr double kFootHeight = 93;

    explicit KPLauncherImageViewController(QObject* parent = nullptr);
    ~KPLauncherImageViewController() override;

    // Kept, not owned: the delegate outlives the screen or clears itself.
    void setDelegate(KPLauncherImageViewControllerDelegate* delegate) { m_delegate = delegate; }
    // Where a tap opens the target; by default the key window's root stack.
    void setNavigationController(platform::NavigationController* navigation) { m_navigation = navigation; }

    void viewDidLoad() override;

    // The "resolution" the catalogue is asked with: twice the screen's width and twice
    // its height less 186, each as its shortest decimal ("640*950" for 320 x 568).
    [[nodiscard]] static QString resolutionText(const QSizeF& screenPoints);
    // The local launch image of a view height: "LaunchImage" above 568 points, else
    // "LaunchImage-568h".
    [[nodiscard]] static QString launchImageName(double viewHeight);
    // The local launch image for a view of that height, in the pixel format it is
    // drawn in. Any thread.
    [[nodiscard]] static QImage launchPicture(double viewHeight);

    [[nodiscard]] platform::ImageView* lanucherImgView() const { return m_lanucherImgView; }
    [[nodiscard]] platform::ImageView* timerImageView() const { return m_timerImageView; }
    [[nodiscard]] const KPLauncherImageViewModel& launcherImageViewModel() const { return m_model; }
    // The digit picture shown ("launcher_time_3@2x", ...).
    [[nodiscard]] QString timerImageName() const { return m_timerImageName; }
    [[nodiscard]] int time1() const { return m_time1; }
    [[nodiscard]] int time2() const { return m_time2; }
    [[nodiscard]] bool isDownloadCountdownRunning() const;
    [[nodiscard]] bool isShowCountdownRunning() const;
    [[nodiscard]] bool isDone() const { return m_done; }

    // The picture's tap: ends the launch picture and, with a target, opens it.
    void tapLanucherImgViewAction();

signals:
    // The launch picture ended (once).
    void ended();

private:
    void setTimerForDownloadLauncherImage();
    void downloadLauncherImageTimer();
    void setTimerForShowLauncherImage();
    void showLauncherImageTimer();
    void endShowLanucherImageView();
    void replyArrived(const QJsonValue& reply);
    void pictureArrived(const QImage& image);
    void setTimerImage(const QString& name);
    void openTarget();
    [[nodiscard]] platform::NavigationController* rootNavigation() const;

    KPLauncherImageViewControllerDelegate* m_delegate = nullptr;
    QPointer<platform::NavigationController> m_navigation;
    KPLauncherImageViewModel m_model;
    platform::ImageView* m_lanucherImgView = nullptr;
    platform::ImageView* m_timerImageView = nullptr;
    QString m_timerImageName;
    platform::Timer* m_downloadImageTimer = nullptr;
    platform::Timer* m_lanucherImageTimer = nullptr;
    std::shared_ptr<platform::ImageOperation> m_download;
    int m_time1 = 0;
    int m_time2 = 0;
    bool m_done = false;
};
