#pragma once
// Which views a window's snapshot, or a repaint of a part of its view on screen, need
// not paint: everything drawn before the topmost view whose opaque background fills the
// whole area is hidden under it. Held for the length of one Window::renderImage() or one
// paint of the view; View::paint() asks coveredInSnapshot(). Pixels stay exactly those
// of a full paint. Main thread only.

#include <QRectF>
#include <QSet>

class QGraphicsScene;
class QGraphicsView;

namespace platform {

class View;
class Window;

class ViewOcclusion final {
public:
    // area in scene coordinates; root is the scene's only top-level view.
    ViewOcclusion(QGraphicsScene* scene, View* root, const QRectF& area);
    ~ViewOcclusion();
    ViewOcclusion(const ViewOcclusion&) = delete;
    ViewOcclusion& operator=(const ViewOcclusion&) = delete;

    // Whether some view covers the whole area (nothing under it shows).
    [[nodiscard]] bool coversArea() const { return m_covers; }
    [[nodiscard]] static bool coveredInSnapshot(const View* view);

private:
    QSet<const View*> m_outer;  // those of a snapshot this one is taken within
    bool m_covers = false;
};

// A view of window's scene for the screen, which repaints a part at a time (mostly a
// list under an opaque screen): there it leaves out what lies under a view covering the
// whole part opaquely, its black background included. The caller owns and prepares it.
[[nodiscard]] QGraphicsView* makeOccludingGraphicsView(Window* window);

}  // namespace platform
