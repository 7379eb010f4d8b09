#pragma once
// The scanner on the bar-code reader view: every symbology but UPC-A, the first
// usable code of a frame dispatched; with its dispatcher KPQRCodeReaderController,
// which also holds the torch switch and the decoding of a picked photo (neither
// reachable from the screen). Main thread.

#include "account/qr/KPQRCodeDispatch.h"
#include "account/qr/KPQRCodeReaderBaseVC.h"

#include "platform/camera/Capture.h"

#include <memory>

class KPQRCodeReaderViewController;
namespace platform {
class Button;
}

class KPQRCodeReaderController final : public KPQRCodeDispatch, public platform::camera::ReaderViewDelegate {
    Q_OBJECT
public:
    explicit KPQRCodeReaderController(KPQRCodeReaderViewController* screen);

    void readerView_didReadSymbols(platform::camera::ReaderView* readerView,
                                   const QList<platform::camera::Symbol>& symbols, const QImage& image) override;
    void torchBtnAction(platform::Button* button);
    // There is no photo album here: nothing opens.
    void albumBtnBtnAction();
    // A picked photo: its first code's text is shown in an alert, not dispatched.
    void imagePickerDidFinishPickingImage(const QImage& photo);
    [[nodiscard]] static bool validateURL(const QString& text);

private:
    KPQRCodeReaderViewController* m_screen;
};

class KPQRCodeReaderViewController final : public KPQRCodeReaderBaseVC {
    Q_OBJECT
public:
    explicit KPQRCodeReaderViewController(QObject* parent = nullptr);
    ~KPQRCodeReaderViewController() override;

    [[nodiscard]] KPQRCodeReaderController* dispatcher() const { return m_dispatcher.get(); }
    [[nodiscard]] platform::camera::ReaderView* captureView() const { return m_captureView; }
    [[nodiscard]] int qRScanBoxOriginY() const override;
    // rect in fractions of bounds.
    [[nodiscard]] static QRectF getScanCrop(const QRectF& rect, const QRectF& bounds);

    void initUIAppearance();
    void setupReaderView();
    void createUIButtons();
    void appWillEnterForeground() override;
    void appDidEnterBackground() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

protected:
    void removeCameraViews() override;

private:
    std::unique_ptr<KPQRCodeReaderController> m_dispatcher;
    QPointer<platform::camera::ReaderView> m_captureView;
};
