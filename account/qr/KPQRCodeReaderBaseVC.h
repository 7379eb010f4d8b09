#pragma once
// The base of the two QR scanner screens ("扫一扫"): the camera permission check (an
// alert whose button closes the screen when access is denied or restricted), the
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
    [[nodiscard]] bool cameraDenied() const { return m_cameraDenied; }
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
    void initScanLine();
    void createBottomLabel();
    [[nodiscard]] bool isInWindow() const;

private:
    QPointer<platform::ImageView> m_scanLine;
    QPointer<platform::ImageView> m_scanBox;
    bool m_cameraDenied = false;
    bool m_lineRunning = false;
};
