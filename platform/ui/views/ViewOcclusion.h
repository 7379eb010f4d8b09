#pragma once
// Which views a window's snapshot, or a repaint of a part of its view on screen, need
// not paint: everything drawn before the topmost view that paints the whole area
// opaquely (its background, or a picture without see-through pixels) is hidden under
// it. Held for the length of one Window::renderImage() or one paint of the view;
// View::paint() asks coveredInSnapshot(). And which views need not fill their own
// background: those under their own opaque picture or a subview's. Pixels stay exactly
// those of a full paint. Main thread only.

#include <QRectF>
#include <QSet>
#include <QTransform>

class QGraphicsScene;
class QGraphicsView;
class QPainter;

namespace platform {

class View;
class Window;

class ViewOcclusion final {
public:
    // area in scene coordinates, toDevice from them to the device's pixels (a scale and
    // a translation); root is the scene's only top-level view.
    ViewOcclusion(QGraphicsScene* scene, View* root, const QRectF& area, const QTransform& toDevice);
    ~ViewOcclusion();
    ViewOcclusion(const ViewOcclusion&) = delete;
    ViewOcclusion& operator=(const ViewOcclusion&) = delete;

    // Whether some view covers the whole area (nothing under it shows).
    [[nodiscard]] bool coversArea() const { return m_covers; }
    [[nodiscard]] static bool coveredInSnapshot(const View* view);
    // Whether view's background, about to be filled over rect by painter, would be
    // hidden under what view draws itself or what a subview of it draws.
    [[nodiscard]] static bool backgroundHidden(const View* view, const QPainter* painter, const QRectF& rect);

private:
    QSet<const View*> m_outer;  // those of a snapshot this one is taken within
    bool m_covers = false;
};

// A view of window's scene for the screen, which repaints a part at a time (mostly a
// list under an opaque screen): there it leaves out what lies under a view covering the
// whole part opaquely, its black background included. Before each frame it runs the
// layout pass and hears what changed in the scene. The caller owns and prepares it.
[[nodiscard]] QGraphicsView* makeOccludingGraphicsView(Window* window);

}  // namespace platform
