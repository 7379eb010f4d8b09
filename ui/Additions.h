#pragma once
// Frame accessors by edge, centre, origin and size for every view, positions summed
// over the superview chain, searches up and down the view tree and a snapshot. Layout
// code places views with these instead of building frames by hand. Getters answer 0
// (or nothing) for a null view. Main thread only.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace platform {
class View;
class ViewController;
}  // namespace platform

// A move by so much across and so much down, in points.
struct CGOffset {
    double horizontal = 0;
    double vertical = 0;
};

class Additions final {
public:
    Additions() = delete;
    using View = platform::View;

    // Setters change only the coordinate they name and keep the rest of the frame.
    [[nodiscard]] static double left(const View* view);
    static void setLeft(View* view, double x);
    [[nodiscard]] static double top(const View* view);
    static void setTop(View* view, double y);
    // right and bottom move the view; they never resize it.
    [[nodiscard]] static double right(const View* view);
    static void setRight(View* view, double right);
    [[nodiscard]] static double bottom(const View* view);
    static void setBottom(View* view, double bottom);
    [[nodiscard]] static double centerX(const View* view);
    static void setCenterX(View* view, double centerX);
    [[nodiscard]] static double centerY(const View* view);
    static void setCenterY(View* view, double centerY);
    [[nodiscard]] static double width(const View* view);
    static void setWidth(View* view, double width);
    [[nodiscard]] static double height(const View* view);
    static void setHeight(View* view, double height);
    [[nodiscard]] static QPointF origin(const View* view);
    static void setOrigin(View* view, const QPointF& origin);
    [[nodiscard]] static QSizeF size(const View* view);
    static void setSize(View* view, const QSizeF& size);

    // The centre in the view's own coordinates: half its frame's width and height.
    [[nodiscard]] static QPointF centerOfView(const View* view);
    // The frame origins summed over the view and every superview up to the root.
    [[nodiscard]] static double ttScreenX(const View* view);
    [[nodiscard]] static double ttScreenY(const View* view);
    // The same, less the content offset of every scroll view of the chain (the view
    // itself included): where the view is seen rather than where it lies.
    [[nodiscard]] static double screenViewX(const View* view);
    [[nodiscard]] static double screenViewY(const View* view);
    [[nodiscard]] static QRectF screenFrame(const View* view);

    // The view itself when it is a T, else the first match of a depth-first search of
    // the subviews in order; null when none.
    template <class T>
    [[nodiscard]] static T* descendantOrSelfWithClass(View* view);
    // The view itself when it is a T, else the nearest superview that is one.
    template <class T>
    [[nodiscard]] static T* ancestorOrSelfWithClass(View* view);
    // Whether other is the superview or any view further up (not the view itself).
    [[nodiscard]] static bool isSubviewOf(const View* view, const View* other);
    // The first controller met walking up from the superview (not the view itself).
    [[nodiscard]] static platform::ViewController* viewController(const View* view);
    // Removes the subviews last to first and frees those nobody else owns (as
    // View::removeAllSubviews: a view with a QObject parent stays alive).
    static void removeAllSubviews(View* view);
    static void moveByOffset(View* view, const CGOffset& offset);
    // The view's point (0, 0) in other's coordinates.
    [[nodiscard]] static QPointF offsetFromView(const View* view, const View* other);
    [[nodiscard]] static bool containsPoint(const View* view, const QPointF& point);
    // point is in other's coordinates.
    [[nodiscard]] static bool containsPoint(const View* view, const QPointF& point, const View* other);
    // The view drawn into a picture of its size at the screen's scale.
    [[nodiscard]] static QImage imageFromView(const View* view);

private:
    [[nodiscard]] static View* subviewAt(View* view, int index);
    [[nodiscard]] static int subviewCount(const View* view);
    [[nodiscard]] static View* superviewOf(const View* view);
};

template <class T>
T* Additions::descendantOrSelfWithClass(View* view)
{
    if (!view)
        return nullptr;
    if (auto* match = dynamic_cast<T*>(view))
        return match;
    for (int i = 0; i < subviewCount(view); ++i)
        if (T* found = descendantOrSelfWithClass<T>(subviewAt(view, i)))
            return found;
    return nullptr;
}

template <class T>
T* Additions::ancestorOrSelfWithClass(View* view)
{
    for (View* v = view; v; v = superviewOf(v))
        if (auto* match = dynamic_cast<T*>(v))
            return match;
    return nullptr;
}
