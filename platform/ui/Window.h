#pragma once
// A window: the root view of its own QGraphicsScene, by default the screen's size
// (DeviceProfile: 320 x 568 points at scale 2). Mouse events of the scene become
// touches of the hit-tested view and of the gesture recognizers above it. It shows in
// a QGraphicsView when a display exists and stays offscreen otherwise; either way it
// renders to an image at the device scale. Windows are listed in the order made; the
// key window receives keys and is where alerts go.
// Difference from the phone: windows do not rotate; the status bar is not drawn (the
// application draws its own). As on the phone, a tap on an enabled button goes to the
// button, not to a single-tap recognizer of a view around it.

#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/views/Touch.h"
#include "platform/ui/views/View.h"

#include <QPointer>

class QGraphicsScene;
class QGraphicsView;

namespace platform {

class GestureRecognizer;
class ViewController;

class Window : public View {
    Q_OBJECT
public:
    explicit Window(const QRectF& frame = QRectF());
    ~Window() override;

    [[nodiscard]] ViewController* rootViewController() const { return m_rootViewController; }
    // The window takes ownership; the old root is released once the event loop turns.
    void setRootViewController(ViewController* controller);
    void makeKeyAndVisible();
    void makeKeyWindow();
    [[nodiscard]] bool isKeyWindow() const;
    [[nodiscard]] double windowLevel() const { return m_level; }
    void setWindowLevel(double level);

    [[nodiscard]] static QList<Window*> windows();
    [[nodiscard]] static Window* keyWindow();

    [[nodiscard]] QGraphicsScene* scene() const { return m_scene; }
    // The on-screen view, or null offscreen.
    [[nodiscard]] QGraphicsView* graphicsView() const { return m_graphicsView; }
    // How a window's graphics view draws: no frame or scroll bars, the window's render
    // hints, black behind the scene, and nothing filled twice.
    static void prepareGraphicsView(QGraphicsView* view);
    // Whether a real display is available (not the offscreen or minimal platform).
    [[nodiscard]] static bool hasDisplay();

    // The window drawn at the device scale (layout runs first).
    [[nodiscard]] QImage renderImage() const;
    // Any view of this window as it appears on screen, clipped to the window.
    [[nodiscard]] QImage renderView(const View* view) const;
    bool savePNG(const QString& path) const;

    // Touch routing, as the scene calls it (window coordinates). tapCount 0 counts
    // taps by time and place as the phone does.
    void sendTouch(Touch::Phase phase, const QPointF& windowPoint, int tapCount = 0);
    // The view under a window point, as a touch would find it.
    [[nodiscard]] View* hitTestWindowPoint(const QPointF& windowPoint);
    // Lays out every view that needs it.
    void layoutAll();

    // Used by gesture recognizers: whether r may recognize now (it fails otherwise);
    // the touch's other recognizers that cannot recognize with it fail, and the
    // touch is cancelled in its view when r cancels touches.
    bool recognizerWillRecognize(GestureRecognizer* r);
    [[nodiscard]] bool isTrackingRecognizer(const GestureRecognizer* r) const;
    [[nodiscard]] bool isTouchActive() const { return m_touchActive; }
    [[nodiscard]] const Touch& currentTouch() const { return m_touch; }
    // Cancels the touch in progress in its view and recognizers (a window going away).
    void cancelTouch();
    void setFrame(const QRectF& frame) override;
    // Gives the scene and the on-screen view the window's bounds: the view keeps the scale
    // the desktop gave it and its place, so a window turned and turned back has exactly
    // the size it had. Window::setFrame does this itself.
    void fitSceneToBounds();
    [[nodiscard]] Responder* nextResponder() const override { return nullptr; }
    // A subview kept in front of every other subview of the window, also of those added
    // later (the drawn status bar, as the phone's lies above every screen); null for none.
    void setFrontmostSubview(View* view);
    [[nodiscard]] View* frontmostSubview() const { return m_frontmost; }

protected:
    void didAddSubview(View* subview) override;

private:
    void deliver(Touch::Phase phase);
    void finishTouch();

    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_graphicsView = nullptr;
    QPointer<ViewController> m_rootViewController;
    QPointer<View> m_frontmost;
    double m_level = 0;
    // Touch in progress.
    Touch m_touch;
    bool m_touchActive = false;
    QList<QPointer<GestureRecognizer>> m_touchRecognizers;
    bool m_touchCancelledInView = false;
    // Tap counting.
    QPointF m_lastTapPoint;
    double m_lastTapTime = -1;
    int m_lastTapCount = 0;
};

}  // namespace platform
