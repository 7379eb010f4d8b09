/*
 * Geometry and hierarchy helpers over the kit's views, which keep no state of their own. Edges,
 * sizes and centres are worked out from a view's frame or center at each call, and setters write
 * back through setFrame() or setCenter(), so the view stays the one holder of its geometry. Screen
 * positions, ancestry and the owning controller come from walking up the superview() chain. Down
 * to imageFromView() a null view is accepted: readers give a zero, empty or false result, and
 * setters do nothing.
 */
#include "ui/Additions.h"

#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/views/View.h"

using platform::View;

double Additions::left(const View* view) { return view ? view->frame().x() : 0; }
double Additions::top(const View* view) { return view ? view->frame().y() : 0; }
double Additions::right(const View* view) { return view ? view->frame().x() + view->frame().width() : 0; }
double Additions::bottom(const View* view) { return view ? view->frame().y() + view->frame().height() : 0; }
double Additions::centerX(const View* view) { return view ? view->center().x() : 0; }
double Additions::centerY(const View* view) { return view ? view->center().y() : 0; }
double Additions::width(const View* view) { return view ? view->frame().width() : 0; }
double Additions::height(const View* view) { return view ? view->frame().height() : 0; }
QPointF Additions::origin(const View* view) { return view ? view->frame().topLeft() : QPointF(); }
// QSizeF(0, 0) is spelled out because a default QSizeF is invalid, with -1 for both sides.
QSizeF Additions::size(const View* view) { return view ? view->frame().size() : QSizeF(0, 0); }

void Additions::setLeft(View* view, double x)
{
    if (!view)
        return;
    // This is a local copy: the view changes only when setFrame() gets it back.
    QRectF frame = view->frame();
    frame.moveLeft(x);
    view->setFrame(frame);
}

void Additions::setTop(View* view, double y)
{
    if (!view)
        return;
    QRectF frame = view->frame();
    frame.moveTop(y);
    view->setFrame(frame);
}

void Additions::setRight(View* view, double right)
{
    if (!view)
        return;
    QRectF frame = view->frame();
    // Moves the view and keeps its width, where QRectF::setRight() would stretch it: right 300
    // with width 80 puts the left edge at 220.
    frame.moveLeft(right - frame.width());
    view->setFrame(frame);
}

void Additions::setBottom(View* view, double bottom)
{
    if (!view)
        return;
    QRectF frame = view->frame();
    frame.moveTop(bottom - frame.height());
    view->setFrame(frame);
}

void Additions::setCenterX(View* view, double centerX)
{
    if (view)
        view->setCenter(QPointF(centerX, view->center().y()));
}

void Additions::setCenterY(View* view, double centerY)
{
    if (view)
        view->setCenter(QPointF(view->center().x(), centerY));
}

void Additions::setWidth(View* view, double width)
{
    if (!view)
        return;
    QRectF frame = view->frame();
    // The left edge stays put, so the right edge and the centre move.
    frame.setWidth(width);
    view->setFrame(frame);
}

void Additions::setHeight(View* view, double height)
{
    if (!view)
        return;
    QRectF frame = view->frame();
    frame.setHeight(height);
    view->setFrame(frame);
}

void Additions::setOrigin(View* view, const QPointF& origin)
{
    if (!view)
        return;
    QRectF frame = view->frame();
    frame.moveTopLeft(origin);
    view->setFrame(frame);
}

void Additions::setSize(View* view, const QSizeF& size)
{
    if (!view)
        return;
    QRectF frame = view->frame();
    frame.setSize(size);
    view->setFrame(frame);
}

// Measured from the view's own top-left corner, not its superview's: a frame at (10, 20) sized 100
// x 40 gives (50, 20).
QPointF Additions::centerOfView(const View* view)
{
    return view ? QPointF(view->frame().width() * 0.5, view->frame().height() * 0.5) : QPointF();
}

// Sums frame origins up to the topmost view and ignores scrolling; screenViewX() is the variant
// that counts it.
double Additions::ttScreenX(const View* view)
{
    double x = 0;
    for (const View* v = view; v; v = v->superview())
        x += v->frame().x();
    return x;
}

double Additions::ttScreenY(const View* view)
{
    double y = 0;
    for (const View* v = view; v; v = v->superview())
        y += v->frame().y();
    return y;
}

double Additions::screenViewX(const View* view)
{
    double x = 0;
    for (const View* v = view; v; v = v->superview()) {
        x += v->frame().x();
        // Scrolled content is drawn shifted back by the offset. A view at x 20 in a scroll view at
        // x 10, scrolled by 50, gives 20 + 10 - 50 = -20, where ttScreenX() gives 30. The walk
        // starts at the view itself, so a scroll view passed in has its own offset taken off too.
        if (auto* scroll = qobject_cast<const platform::ScrollView*>(v))
            x -= scroll->contentOffset().x();
    }
    return x;
}

double Additions::screenViewY(const View* view)
{
    double y = 0;
    for (const View* v = view; v; v = v->superview()) {
        y += v->frame().y();
        if (auto* scroll = qobject_cast<const platform::ScrollView*>(v))
            y -= scroll->contentOffset().y();
    }
    return y;
}

QRectF Additions::screenFrame(const View* view)
{
    return QRectF(screenViewX(view), screenViewY(view), width(view), height(view));
}

bool Additions::isSubviewOf(const View* view, const View* other)
{
    if (!view || !other)
        return false;
    // Starts at the superview, so a view does not count as its own subview; any depth below the
    // other view does.
    for (const View* v = view->superview(); v; v = v->superview())
        if (v == other)
            return true;
    return false;
}

platform::ViewController* Additions::viewController(const View* view)
{
    if (!view)
        return nullptr;
    // The nearest ancestor whose next responder is a controller wins. The view's own next
    // responder is not asked.
    for (const View* v = view->superview(); v; v = v->superview())
        if (auto* controller = dynamic_cast<platform::ViewController*>(v->nextResponder()))
            return controller;
    return nullptr;
}

void Additions::removeAllSubviews(View* view)
{
    if (!view)
        return;
    // The kit's own rule: a view with a QObject parent belongs to that parent, which
    // still uses it; only views nobody else owns are freed here.
    while (!view->subviews().isEmpty()) {
        // The list is read afresh each turn because removal shrinks it; the loop relies on
        // removeFromSuperview() taking the view out. Parentage is tested after that, so what
        // removal leaves decides the deletion.
        View* last = view->subviews().constLast();
        last->removeFromSuperview();
        if (!last->parent())
            delete last;
    }
}

void Additions::moveByOffset(View* view, const CGOffset& offset)
{
    if (view)
        view->setCenter(view->center() + QPointF(offset.horizontal, offset.vertical));
}

// Where the view's own top-left corner lies in the other view's coordinates.
QPointF Additions::offsetFromView(const View* view, const View* other)
{
    return view ? view->convertPointToView(QPointF(0, 0), other) : QPointF();
}

bool Additions::containsPoint(const View* view, const QPointF& point)
{
    return view && view->pointInside(point);
}

// Here the point is in the other view's coordinates and is converted first; the overload above
// takes it in the view's own.
bool Additions::containsPoint(const View* view, const QPointF& point, const View* other)
{
    return view && view->pointInside(view->convertPointFromView(point, other));
}

QImage Additions::imageFromView(const View* view)
{
    return view ? view->renderToImage(0) : QImage();
}

// Needs a non-null view and an index from 0 to subviewCount() - 1.
View* Additions::subviewAt(View* view, int index) { return view->subviews().at(index); }
int Additions::subviewCount(const View* view) { return int(view->subviews().size()); }
View* Additions::superviewOf(const View* view) { return view->superview(); }
