#pragma once
// Finds views and acts on them as a finger and a keyboard would: every tap, drag and
// key goes through the window's QGraphicsScene as Qt mouse and key events, so tests
// exercise the real touch path (hit testing, gesture recognizers, controls).
// Layout runs before each search and action. Main thread only.

#include "platform/ui/views/View.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>

namespace platform {

class Button;
class ScrollView;
class TextField;
class Window;

class TestDriver final {
public:
    // Views matching under root (every window when null), in drawing order (parents
    // first, back to front), visible ones only unless includeHidden.
    [[nodiscard]] static QList<View*> findViews(const std::function<bool(View*)>& predicate, View* root = nullptr,
                                                bool includeHidden = false);
    // By class name, exact or of a base class.
    [[nodiscard]] static QList<View*> findViewsByClass(const QString& className, View* root = nullptr);
    template <class T>
    [[nodiscard]] static QList<T*> findViews(View* root = nullptr)
    {
        QList<T*> out;
        for (View* v : findViews([](View* v) { return qobject_cast<T*>(v) != nullptr; }, root))
            out.append(static_cast<T*>(v));
        return out;
    }
    [[nodiscard]] static View* findViewByTag(int tag, View* root = nullptr);
    // The topmost label, button (current title) or text field (text, or placeholder
    // when empty) showing exactly text.
    [[nodiscard]] static View* findViewByText(const QString& text, View* root = nullptr);
    // Texts shown under root (labels, button titles, text fields), front to back.
    [[nodiscard]] static QStringList visibleTexts(View* root = nullptr);
    // Whether the view and all its ancestors are shown (not hidden, alpha >= 0.01) and
    // it is in a window.
    [[nodiscard]] static bool isShown(const View* view);

    // A tap in the middle of view (or at point in its coordinates). Returns false when
    // another view would receive it (it is covered or out of the window).
    static bool tap(View* view);
    static bool tapAt(View* view, const QPointF& point);
    // Two taps in a row at the same place.
    static bool doubleTap(View* view);
    // A tap at a window point.
    static void tapWindow(Window* window, const QPointF& windowPoint);
    // Presses, moves in steps and lifts; seconds is the clock time the move takes
    // (advanced on a virtual clock, waited on the real one), so velocities are as given.
    static void drag(Window* window, const QPointF& from, const QPointF& to, int steps = 10, double seconds = 0.2);
    static void dragView(View* view, const QPointF& fingerDelta, int steps = 10, double seconds = 0.2);
    // Presses and holds for seconds (advancing a virtual clock), then lifts.
    static void longPress(View* view, double seconds = 0.6);
    // Two fingers on a line through centre (view coordinates), fromSpan points apart,
    // spread or pinched to toSpan in steps over seconds (virtual clock), then lifted.
    // They zoom the innermost zooming scroll view under centre; false when none is there.
    static bool pinch(View* view, const QPointF& centre, double fromSpan, double toSpan, int steps = 10,
                      double seconds = 0.3);
    // Lower-level finger control, window coordinates.
    static void press(Window* window, const QPointF& windowPoint);
    static void move(Window* window, const QPointF& windowPoint);
    static void release(Window* window, const QPointF& windowPoint);

    // Focuses the field (a tap) and types text through key events.
    static void typeText(TextField* field, const QString& text);
    static void pressReturn(TextField* field);
    static void pressBackspace(TextField* field, int times = 1);

    // Advances the virtual clock in steps until no scroll view decelerates and no
    // animation runs (at most maxSeconds).
    static void settle(double maxSeconds = 10);
    // Lays out every window.
    static void layoutAll();
};

}  // namespace platform
