#pragma once
// The scanner on the camera pipeline: a capture session whose QR output feeds the
// dispatcher (one code at a time), its picture full screen behind the scan box. The
// camera runs only while the screen shows and the application is in front; one that
// cannot be opened leaves the alert of the base. With its dispatcher
// KPSystemQRCodeReaderController. Main thread.

#include "account/qr/KPQRCodeDispatch.h"
#include "account/qr/KPQRCodeReaderBaseVC.h"

#include "platform/camera/Capture.h"

#include <memory>

class KPSystemQRCodeReaderVC;

class KPSystemQRCodeReaderController final : public KPQRCodeDispatch, public platform::camera::MetadataOutputDelegate {
    Q_OBJECT
public:
    explicit KPSystemQRCodeReaderController(KPSystemQRCodeReaderVC* screen);
    // Only the first object of a frame counts, and none while a step runs.
    void captureOutput_didOutputMetadataObjects(const QList<platform::camera::Symbol>& objects) override;
    // YES when the text is an http(s) address whose query has a "qrcode_login" part.
    [[nodiscard]] static bool validateSyncLoginURL(const QString& text);
};

class KPSystemQRCodeReaderVC final : public KPQRCodeReaderBaseVC {
    Q_OBJECT
public:
    explicit KPSystemQRCodeReaderVC(QObject* parent = nullptr);
    ~KPSystemQRCodeReaderVC() override;

    [[nodiscard]] KPSystemQRCodeReaderController* dispatcher() const { return m_dispatcher.get(); }
    [[nodiscard]] platform::camera::CaptureSession* session() const { return m_session; }
    [[nodiscard]] platform::camera::PreviewView* previewLayer() const { return m_preview; }
    [[nodiscard]] int qRScanBoxOriginY() const override;

    void setupCamera();
    void initUIAppearance();
    void appWillEnterForeground() override;
    void appDidEnterBackground() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

protected:
    void removeCameraViews() override;

private:
    std::unique_ptr<KPSystemQRCodeReaderController> m_dispatcher;
    QPointer<platform::camera::CaptureSession> m_session;
    QPointer<platform::camera::PreviewView> m_preview;
    QPointer<platform::View> m_mask;
};
