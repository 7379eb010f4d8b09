/*
 * Plays a user's input into the windows from test code and reads back what they show. A search
 * lays out the windows, then walks the view trees parent before child. Taps, drags and holds turn
 * a point of a view into window coordinates and send press, move and release events to the scene,
 * with passTime putting clock time between them. A pinch is the exception: it calls the scroll
 * view's own pinch methods. settle then lets motion finish on a virtual clock.
 */
#include "platform/ui/TestDriver.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/ScreenCheck.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/ScrollViewDelegate.h"
#include "platform/ui/text/TextField.h"
#include "platform/ui/views/AnimationEngine.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QTimer>

#include <cmath>

namespace platform {

namespace {

// A hidden or nearly transparent view cuts off its whole subtree, so its visible children are not
// found either. Alpha is judged view by view and not multiplied: 0.1 inside 0.05 passes both
// tests.
void collect(View* view, const std::function<bool(View*)>& predicate, bool includeHidden, QList<View*>& out)
{
    if (!includeHidden && (view->isHidden() || view->alpha() < 0.01))
        return;
    if (predicate(view))
        out.append(view);
    for (View* child : view->subviews())
        collect(child, predicate, includeHidden, out);
}

QList<View*> roots(View* root)
{
    if (root)
        return {root};
    QList<View*> out;
    for (Window* w : Window::windows())
        out.append(w);
    return out;
}

QString textOf(View* view)
{
    if (auto* label = qobject_cast<Label*>(view))
        return label->text();
    if (auto* button = qobject_cast<Button*>(view))
        return button->currentTitle();
    if (auto* field = qobject_cast<TextField*>(view))
        return field->text().isEmpty() ? field->placeholder() : field->text();
    return QString();
}

void sendMouse(Window* window, QEvent::Type type, const QPointF& windowPoint)
{
    if (!window || !window->scene())
        return;
    QGraphicsSceneMouseEvent event(type);
    const QPointF scenePoint = window->mapToScene(windowPoint);
    event.setScenePos(scenePoint);
    event.setPos(scenePoint);
    event.setButton(Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    event.setAccepted(false);
    QCoreApplication::sendEvent(window->scene(), &event);
}

// On the real clock the time really passes: a gesture's speed is then what the
// caller asked for, not how fast this machine handles its events.
void passTime(qint64 ms)
{
    if (ms <= 0)
        return;
    if (Clock::isVirtual()) {
        Clock::advance(ms);
        return;
    }
    // The loop also runs timers and queued events, so views may change or be destroyed during the
    // wait.
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

QList<View*> TestDriver::findViews(const std::function<bool(View*)>& predicate, View* root, bool includeHidden)
{
    layoutAll();
    QList<View*> out;
    for (View* r : roots(root))
        collect(r, predicate, includeHidden, out);
    return out;
}

QList<View*> TestDriver::findViewsByClass(const QString& className, View* root)
{
    const QByteArray name = className.toLatin1();
    // Qt's meta-object names carry the namespace: "Button" is matched as platform::Button by the
    // third test, and a name given in full by the second.
    return findViews([&](View* v) { return v->className() == className || v->inherits(name.constData()) ||
                                           v->inherits(("platform::" + name).constData()); },
                     root);
}

View* TestDriver::findViewByTag(int tag, View* root)
{
    const auto views = findViews([tag](View* v) { return v->tag() == tag; }, root);
    // Matches come parents first and back to front, so the last is the one drawn on top.
    return views.isEmpty() ? nullptr : views.last();
}

View* TestDriver::findViewByText(const QString& text, View* root)
{
    const auto views = findViews([&text](View* v) { return textOf(v) == text; }, root);
    return views.isEmpty() ? nullptr : views.last();
}

QStringList TestDriver::visibleTexts(View* root)
{
    QStringList out;
    for (View* v : findViews([](View* v) {
             if (qobject_cast<Label*>(v) && qobject_cast<Button*>(v->superview()))
                 return false;  // the button's title counts once
             return !textOf(v).isEmpty();
         },
         root))
        out.append(textOf(v));
    return out;
}

// Looks only at the flags up the tree: a covered or scrolled-away view still counts as shown, and
// tapAt's hit test is what tells those apart.
bool TestDriver::isShown(const View* view)
{
    if (!view || !view->window())
        return false;
    for (const View* v = view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01)
            return false;
    return true;
}

bool TestDriver::tap(View* view)
{
    if (!view)
        return false;
    layoutAll();
    return tapAt(view, view->bounds().center());
}

bool TestDriver::tapAt(View* view, const QPointF& point)
{
    if (!view)
        return false;
    Window* window = view->window();
    if (!window)
        return false;
    layoutAll();
    const QPointF windowPoint = view->convertPointToView(point, nullptr);
    View* hit = window->hitTestWindowPoint(windowPoint);
    // A hit on a child counts, as does one on an ancestor, which is what a view that takes no
    // touches itself gives. A sibling lying on top fails the test, and then no event is sent.
    if (!hit || !(hit == view || hit->isDescendantOfView(view) || view->isDescendantOfView(hit)))
        return false;
    press(window, windowPoint);
    release(window, windowPoint);
    return true;
}

bool TestDriver::doubleTap(View* view)
{
    if (!tap(view))
        return false;
    passTime(100);
    // Hit-tested afresh, so a first tap that covers the view or takes it out of its window makes
    // this false.
    return tap(view);
}

void TestDriver::tapWindow(Window* window, const QPointF& windowPoint)
{
    press(window, windowPoint);
    release(window, windowPoint);
}

void TestDriver::press(Window* window, const QPointF& windowPoint)
{
    if (window)
        window->layoutAll();
    sendMouse(window, QEvent::GraphicsSceneMousePress, windowPoint);
}

void TestDriver::move(Window* window, const QPointF& windowPoint)
{
    sendMouse(window, QEvent::GraphicsSceneMouseMove, windowPoint);
}

void TestDriver::release(Window* window, const QPointF& windowPoint)
{
    sendMouse(window, QEvent::GraphicsSceneMouseRelease, windowPoint);
}

void TestDriver::drag(Window* window, const QPointF& from, const QPointF& to, int steps, double seconds)
{
    steps = std::max(1, steps);
    // 0.2 s in 10 steps is 20 ms a step, so a drag of 100 points moves 10 points each time, at 500
    // points a second. A step that rounds to 0 ms passes no time.
    const qint64 stepMs = qint64(std::llround(seconds * 1000.0 / steps));
    press(window, from);
    for (int i = 1; i <= steps; ++i) {
        passTime(stepMs);
        move(window, from + (to - from) * (double(i) / steps));
    }
    // No time passes between the last move and the lift, so the finger leaves still at speed.
    release(window, to);
}

void TestDriver::dragView(View* view, const QPointF& fingerDelta, int steps, double seconds)
{
    if (!view || !view->window())
        return;
    layoutAll();
    const QPointF start = view->convertPointToView(view->bounds().center(), nullptr);
    // The delta is added after the conversion, so it is in window coordinates whatever the view's
    // own transform. There is no hit test: a view on top receives the drag.
    drag(view->window(), start, start + fingerDelta, steps, seconds);
}

void TestDriver::longPress(View* view, double seconds)
{
    if (!view || !view->window())
        return;
    layoutAll();
    const QPointF p = view->convertPointToView(view->bounds().center(), nullptr);
    press(view->window(), p);
    passTime(qint64(std::llround(seconds * 1000)));
    release(view->window(), p);
}

void TestDriver::typeText(TextField* field, const QString& text)
{
    if (!field)
        return;
    if (!field->isEditing())
        tap(field);
    // The tap fails on a covered field or one outside a window; focus is then asked for directly.
    if (!field->isEditing())
        field->becomeFirstResponder();
    Window* window = field->window();
    // One key per character, as a keyboard sends them: a character outside the basic
    // plane (an emoji) is one key of two code units.
    for (const char32_t code : text.toUcs4()) {
        const QString ch = QString::fromUcs4(&code, 1);
        if (window && window->scene()) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, ch);
            QCoreApplication::sendEvent(window->scene(), &key);
        } else {
            field->insertText(ch);
        }
    }
}

void TestDriver::pressReturn(TextField* field)
{
    if (!field)
        return;
    Window* window = field->window();
    // The scene passes keys to whatever holds the focus, so a field that is not editing is called
    // directly instead.
    if (window && window->scene() && field->isEditing()) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(window->scene(), &key);
    } else {
        field->pressReturn();
    }
}

void TestDriver::pressBackspace(TextField* field, int times)
{
    if (!field)
        return;
    Window* window = field->window();
    for (int i = 0; i < times; ++i) {
        if (window && window->scene() && field->isEditing()) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QCoreApplication::sendEvent(window->scene(), &key);
        } else {
            field->deleteBackward();
        }
    }
}

bool TestDriver::pinch(View* view, const QPointF& centre, double fromSpan, double toSpan, int steps, double seconds)
{
    Window* window = view ? view->window() : nullptr;
    if (!window)
        return false;
    const QPointF middle = view->convertPointToView(centre, nullptr);
    ScrollView* zooming = nullptr;
    for (View* v = window->hitTestWindowPoint(middle); v && !zooming; v = v->superview()) {
        auto* scroll = qobject_cast<ScrollView*>(v);
        // A scroll view without a view to zoom, or with equal scale limits, is passed over and the
        // search goes on outwards.
        if (scroll && scroll->delegate() && scroll->delegate()->viewForZoomingInScrollView(scroll) &&
            scroll->maximumZoomScale() > scroll->minimumZoomScale())
            zooming = scroll;
    }
    if (!zooming)
        return false;
    // The scroll view may be destroyed while time passes or layout runs; the remaining steps are
    // then skipped and the result is still true.
    QPointer<ScrollView> target(zooming);
    auto fingers = [&](double span) {
        return std::pair{middle - QPointF(span / 2, 0), middle + QPointF(span / 2, 0)};
    };
    auto [a, b] = fingers(fromSpan);
    zooming->beginPinch(a, b);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps && target; ++i) {
        passTime(qint64(seconds * 1000 / steps));
        // From span 100 to 200 in 10 steps, step 5 has span 150: each finger is 75 points from the
        // middle.
        auto [c, d] = fingers(fromSpan + (toSpan - fromSpan) * i / steps);
        if (target)
            target->movePinch(c, d);
        layoutAll();
    }
    if (target)
        target->endPinch();
    layoutAll();
    return true;
}

void TestDriver::settle(double maxSeconds)
{
    if (!Clock::isVirtual())
        return;
    const qint64 limit = qint64(maxSeconds * 1000);
    // Steps of 16 ms: the default 10 s allows 625. The screens are checked only once everything is
    // at rest; when the limit runs out first, settle returns without checking.
    for (qint64 spent = 0; spent < limit; spent += 16) {
        const bool busy = AnimationEngine::instance().runningCount() > 0 || ScrollView::anyScrolling();
        if (!busy) {
            for (Window* window : Window::windows())
                ScreenCheck::check(window);
            return;
        }
        Clock::advance(16);
    }
}

void TestDriver::layoutAll()
{
    for (Window* w : Window::windows())
        w->layoutAll();
}

}  // namespace platform
