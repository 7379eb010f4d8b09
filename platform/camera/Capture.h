#pragma once
// The capture pipeline of the QR scanners and of the picture picker's camera. Frames
// come from the process's frame source: the desktop's camera (its default video input,
// through the media module, open while a consumer runs), or pictures fed to it (tests,
// the screens tool), which then stand for the camera for the rest of the launch. A
// running consumer decodes new frames with zbar on a worker, one at a time (the newest
// frame waiting is read next), and reports what it found on the main queue. Consumers:
// - CaptureSession: with a metadata delegate, QR codes only, every symbol of a frame;
//   without one it only shows. PreviewView shows its frames (aspect fill).
// - ReaderView: a view that shows the frames, decodes every symbology but UPC-A
//   (symbol tracking off) and has a torch flag.
// A camera that cannot be opened, or stops, is told to every running consumer
// (failed), which stops. Main thread.

#include "platform/camera/QRDecoder.h"
#include "platform/media/MediaPipeline.h"
#include "platform/ui/views/View.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

namespace platform::camera {

class FrameReader;

class FrameSource final : public QObject {
    Q_OBJECT
public:
    FrameSource();
    ~FrameSource() override;
    static FrameSource& shared();

    // The picture the camera sees from now on; every running consumer reads it. From the
    // first feed on, no device is opened in this launch (a null picture: nothing seen yet).
    void feed(const QImage& frame);
    [[nodiscard]] bool isFed() const { return m_fed; }
    // The desktop's camera again, as at launch (tests and tools that fed pictures).
    void stopFeeding();
    // The newest frame: fed, or the device's while it is open (null before its first).
    [[nodiscard]] const QImage& currentFrame() const { return m_frame; }

    // Whether there is a camera to open: fed pictures, or the desktop's default video
    // input (asked each time; loads the media module).
    [[nodiscard]] bool isCameraAvailable();
    [[nodiscard]] bool isDeviceOpen() const { return m_device != nullptr; }

    // A consumer starts and stops; the device is open while one runs. A device that
    // cannot be had fails on the next turn, never inside the call.
    void addConsumer(QObject* consumer);
    void removeConsumer(QObject* consumer);

signals:
    void frameArrived(const QImage& frame);
    // The device could not be opened or stopped working; it is closed.
    void failed(const QString& reason);

private:
    void openDevice();
    void closeDevice();
    void fail(const QString& reason);

    QImage m_frame;
    bool m_fed = false;
    QList<QObject*> m_consumers;
    media::CameraPtr m_device;
    quint64 m_opening = 0;  // numbers the openings, so a late failure of an old one is dropped
};

class MetadataOutputDelegate {
public:
    virtual ~MetadataOutputDelegate() = default;
    // The QR codes of one frame, never empty.
    virtual void captureOutput_didOutputMetadataObjects(const QList<Symbol>& objects) = 0;
};

class CaptureSession final : public QObject {
    Q_OBJECT
public:
    explicit CaptureSession(QObject* parent = nullptr);
    ~CaptureSession() override;

    // "high": the preset the scanner asks for; kept for what it says.
    void setSessionPreset(const QString& preset) { m_preset = preset; }
    [[nodiscard]] const QString& sessionPreset() const { return m_preset; }
    // Weak; its reports stop when it is reset. Without one nothing is decoded.
    void setMetadataObjectsDelegate(MetadataOutputDelegate* delegate) { m_delegate = delegate; }

    // Starting reads the current frame (its report comes later, never inside the call).
    void startRunning();
    void stopRunning();
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] QImage latestFrame() const;

signals:
    void frameChanged();
    // The camera could not be opened or stopped working; the session has stopped.
    void failed(const QString& reason);

private:
    void read(const QImage& frame);

    MetadataOutputDelegate* m_delegate = nullptr;
    QString m_preset;
    bool m_running = false;
    QPointer<FrameSource> m_source;  // the launch's; gone when the services are reset
    std::unique_ptr<FrameReader> m_reader;
};

// The session's frames, scaled to fill the view and clipped.
class PreviewView final : public View {
    Q_OBJECT
public:
    PreviewView(CaptureSession* session, const QRectF& frame);
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    QPointer<CaptureSession> m_session;
};

class ReaderView;

class ReaderViewDelegate {
public:
    virtual ~ReaderViewDelegate() = default;
    // Every symbol of one frame, never empty.
    virtual void readerView_didReadSymbols(ReaderView* readerView, const QList<Symbol>& symbols,
                                           const QImage& image) = 0;
};

class ReaderView final : public View {
    Q_OBJECT
public:
    explicit ReaderView(const QRectF& frame);
    ~ReaderView() override;

    void setReaderDelegate(ReaderViewDelegate* delegate) { m_delegate = delegate; }
    void setTracksSymbols(bool on) { m_tracksSymbols = on; }
    [[nodiscard]] bool tracksSymbols() const { return m_tracksSymbols; }
    // The scanner's symbologies: every one but UPC-A.
    [[nodiscard]] static Symbologies symbologies() { return Symbologies::AllButUPCA; }

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }
    // The torch is a flag: the desktop's camera has no lamp to light.
    void setTorchMode(bool on) { m_torchOn = on; }
    [[nodiscard]] bool torchMode() const { return m_torchOn; }

    void drawRect(QPainter* painter, const QRectF& rect) override;

signals:
    // The camera could not be opened or stopped working; the view has stopped.
    void failed(const QString& reason);

private:
    void read(const QImage& frame);

    ReaderViewDelegate* m_delegate = nullptr;
    bool m_tracksSymbols = true;
    bool m_running = false;
    bool m_torchOn = false;
    QPointer<FrameSource> m_source;
    std::unique_ptr<FrameReader> m_reader;
};

}  // namespace platform::camera
