#include "platform/ui/views/ViewOcclusion.h"

#include "platform/ui/Window.h"
#include "platform/ui/views/View.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPaintEvent>
#include <QPointer>

#include <utility>

namespace platform {

namespace {

QSet<const View*>& covered()
{
    static QSet<const View*> views;
    return views;
}

struct Walk {
    QRectF area;
    QList<const View*> order;  // views in the scene's painting order
    qsizetype cover = -1;      // index in order of the topmost full cover
    bool sound = true;         // false: a case the walk does not model; cover nothing
};

// Whether view's own background alone paints every pixel of the area opaquely.
bool fillsArea(const View* view, const QRectF& area)
{
    if (view->cornerRadius() > 0 || view->masksToEllipse())
        return false;
    const View::Presentation p = view->presentation();
    if (!p.backgroundColor.isValid() || p.backgroundColor.alpha() != 255)
        return false;
    const QTransform t = view->sceneTransform();
    if (t.type() > QTransform::TxTranslate)
        return false;
    return t.mapRect(p.bounds).contains(area);
}

// clipsOk: every clipping ancestor keeps the whole area.
void walk(const View* view, bool clipsOk, Walk& w)
{
    if (!w.sound)
        return;
    if (view->graphicsEffect() || view->cacheMode() != QGraphicsItem::NoCache ||
        (view->flags() & (QGraphicsItem::ItemStacksBehindParent | QGraphicsItem::ItemNegativeZStacksBehindParent))) {
        w.sound = false;
        return;
    }
    const QList<View*>& subviews = view->subviews();
    if (view->childItems().size() != subviews.size()) {
        w.sound = false;
        return;
    }
    if (!view->isVisible())
        return;
    w.order.append(view);
    if (clipsOk && view->effectiveOpacity() >= 1.0 && fillsArea(view, w.area))
        w.cover = w.order.size() - 1;
    if (view->flags() & QGraphicsItem::ItemClipsChildrenToShape)
        clipsOk = clipsOk && view->cornerRadius() <= 0 && !view->masksToEllipse() &&
                  view->sceneTransform().type() <= QTransform::TxTranslate &&
                  view->sceneTransform().mapRect(view->boundingRect()).contains(w.area);
    // The scene stacks siblings by their stacking value; the subviews keep theirs rising.
    for (qsizetype i = 0; i < subviews.size(); ++i) {
        if (i > 0 && !(subviews[i - 1]->zValue() < subviews[i]->zValue())) {
            w.sound = false;
            return;
        }
        walk(subviews[i], clipsOk, w);
    }
}

class WindowGraphicsView final : public QGraphicsView {
public:
    WindowGraphicsView(QGraphicsScene* scene, Window* window) : QGraphicsView(scene), m_window(window) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRectF area =
            viewportTransform().inverted().mapRect(QRectF(event->region().boundingRect()));
        const ViewOcclusion occlusion(scene(), m_window, area);
        m_covered = occlusion.coversArea();
        QGraphicsView::paintEvent(event);
        m_covered = false;
    }
    void drawBackground(QPainter* painter, const QRectF& rect) override
    {
        if (!m_covered)
            QGraphicsView::drawBackground(painter, rect);
    }

private:
    QPointer<Window> m_window;
    bool m_covered = false;
};

qsizetype countItems(const View* view)
{
    qsizetype n = 1;
    for (const View* child : view->subviews())
        n += countItems(child);
    return n;
}

}  // namespace

ViewOcclusion::ViewOcclusion(QGraphicsScene* scene, View* root, const QRectF& area)
    : m_outer(std::exchange(covered(), {}))
{
    if (!scene || !root || root->scene() != scene || area.isEmpty())
        return;
    Walk w;
    w.area = area;
    walk(root, true, w);
    // Any item that is not one of root's views paints where the walk cannot see it.
    if (!w.sound || w.cover < 0 || scene->items().size() != countItems(root))
        return;
    QSet<const View*>& set = covered();
    for (qsizetype i = 0; i < w.cover; ++i)
        set.insert(w.order[i]);
    m_covers = true;
}

ViewOcclusion::~ViewOcclusion()
{
    covered() = std::move(m_outer);
}

bool ViewOcclusion::coveredInSnapshot(const View* view)
{
    const QSet<const View*>& set = covered();
    return !set.isEmpty() && set.contains(view);
}

QGraphicsView* makeOccludingGraphicsView(Window* window)
{
    return new WindowGraphicsView(window->scene(), window);
}

}  // namespace platform
