#pragma once
// The base of the two QR scanner screens ("扫一扫"): the camera check (an alert whose
// button closes the screen when access is denied or restricted, or when the desktop
// has no camera or it cannot be opened; then neither box nor line shows), the
// 230 x 230 scan box with its dark mask, the light line that runs down the box while
// the screen shows, and the hint below it; the application's foreground and
// background notifications reach the subclasses. Main thread.

#include "ui/KPViewController.h"

#include "platform/ui/views/ImageView.h"

#include <QPointer>


// Posted by the application when it comes back to the foreground or leaves it.
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForeground";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackground";

class KPQRCodeReaderBaseVC : public KPViewController {
    Q_OBJECT
public:
    static constexpr double kBoxSide = 230;

    explicit KPQRCodeReaderBaseVC(QObject* parent = nullptr);
    ~KPQRCodeReaderBaseVC() override;

    [[nodiscard]] platform::ImageView* scanLine() const { return m_scanLine; }
    [[nodiscard]] platform::ImageView* scanBox() const { return m_scanBox; }
    // Access denied or restricted.
    [[nodiscard]] bool cameraDenied() const { return m_cameraDenied; }
    // Denied, or no camera to be had: nothing of the camera is set up or started.
    [[nodiscard]] bool cameraUnavailable() const { return m_cameraDenied || m_noCamera; }
    // The alert's text where the desktop has no camera that opens.
    static constexpr char kNoCameraMessage[] = "此设备没有可用的相机，无法扫码。";
    // The box's top; 0 here.
    [[nodiscard]] virtual int qRScanBoxOriginY() const;

    virtual void appWillEnterForeground();
    virtual void appDidEnterBackground();
    void startAnimation();
    void stopAnimation();
    [[nodiscard]] bool isAnimatingLine() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // The box's top for a screen of height h, by the screen mode (640 x 1136 pixels or
    // another) and the system (7.0 or later, or before).
    [[nodiscard]] static int boxTop(double screenHeight, bool tallMode, bool system7);

protected:
    // The four dark parts around the box, on view.
    void addMask(platform::View* view);
    // The camera could not be opened or stopped working: the scanner leaves the screen
    // (box, line, hint and the subclass's camera views) and the alert says why.
    void cameraDidFail();
    // The subclass's camera views leave the screen.
    virtual void removeCameraViews();
    void initScanLine();
    void createBottomLabel();
    [[nodiscard]] bool isInWindow() const;

private:
    void showUnavailableAlert(const QString& message);

    QPointer<platform::ImageView> m_scanLine;
    QPointer<platform::ImageView> m_scanBox;
    QPointer<platform::View> m_hint;
    bool m_cameraDenied = false;
    bool m_noCamera = false;
    bool m_lineRunning = false;
};
