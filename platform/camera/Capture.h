#pragma once
// The capture pipeline of the QR scanners. Frames come from the process's frame
// source: pictures fed to it (tests, the screens tool); no camera device is opened on
// this machine, so without fed pictures a running session shows nothing and reads
// nothing. A running session decodes each new frame with zbar and reports what it
// found on the main queue. Two consumers, as on the phone:
// - CaptureSession with a metadata delegate: QR codes only, every symbol of a frame;
//   PreviewView shows its frames (aspect fill).
// - ReaderView: a view that shows the frames, decodes every symbology but UPC-A
//   (symbol tracking off) and has a torch flag.
// Main thread.

#include "platform/camera/QRDecoder.h"
#include "platform/ui/views/View.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

namespace platform::camera {

class FrameSource final : public QObject {
    Q_OBJECT
public:
    FrameSource();
    ~FrameSource() override;
    static FrameSource& shared();

    // The picture the camera sees from now on; every running consumer reads it.
    void feed(const QImage& frame);
    [[nodiscard]] const QImage& currentFrame() const { return m_frame; }

signals:
    void frameArrived(const QImage& frame);

private:
    QImage m_frame;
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
    // Weak; its reports stop when it is reset.
    void setMetadataObjectsDelegate(MetadataOutputDelegate* delegate) { m_delegate = delegate; }

    // Starting reads the current frame at once (its report comes on the next turn).
    void startRunning();
    void stopRunning();
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] QImage latestFrame() const;

signals:
    void frameChanged();

private:
    void read(const QImage& frame);

    MetadataOutputDelegate* m_delegate = nullptr;
    QString m_preset;
    bool m_running = false;
    quint64 m_generation = 0;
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
    // The torch is a flag: there is no lamp to light here.
    void setTorchMode(bool on) { m_torchOn = on; }
    [[nodiscard]] bool torchMode() const { return m_torchOn; }

    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    void read(const QImage& frame);

    ReaderViewDelegate* m_delegate = nullptr;
    bool m_tracksSymbols = true;
    bool m_running = false;
    bool m_torchOn = false;
    quint64 m_generation = 0;
};

}  // namespace platform::camera
