#pragma once
// Which views a window's snapshot need not paint: everything drawn before the topmost
// view whose opaque background fills the whole snapshot is hidden under it. Held for
// the length of one Window::renderImage(); View::paint() asks coveredInSnapshot().
// Pixels stay exactly those of a full paint. Main thread only.

#include <QRectF>
#include <QSet>

class QGraphicsScene;

namespace platform {

class View;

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

}  // namespace platform
