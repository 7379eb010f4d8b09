/*
 * Turns raw touches into control state and control events, and runs the actions bound to those
 * events. Each touch handler updates the tracking, inside and highlighted flags, calls the
 * tracking hook while tracking is on, and then sends its events through
 * sendActionsForControlEvents. State setters that find a real change end in stateDidChange, which
 * repaints and emits stateChanged. Actions may destroy the control, which is why QPointer guards
 * surround the calls to them.
 */
#include "platform/ui/views/Control.h"

#include "platform/ui/views/Touch.h"

namespace platform {

namespace {
constexpr double kTouchSlack = 70;  // points a finger may leave a control and still count inside
}

Control::Control(const QRectF& frame, View* superview) : View(frame, superview) {}

int Control::addTarget(unsigned events, Action action, QObject* context)
{
    const int id = m_nextId++;
    // Whether a context was given is kept apart from the pointer, because the QPointer turns null
    // when the context dies and would then look like a target that never had one.
    m_targets.append(Target{id, events, context, context != nullptr, std::move(action)});
    return id;
}

void Control::removeTarget(int id)
{
    for (int i = 0; i < m_targets.size(); ++i) {
        if (m_targets[i].id == id) {
            m_targets.removeAt(i);
            return;
        }
    }
}

// Clears only the given bits and drops a target once none are left: one bound to touch-down and
// touch-up-inside still hears touch-up-inside after touch-down is removed. Walking backwards keeps
// the remaining indices right as entries go.
void Control::removeTargets(unsigned events)
{
    for (int i = int(m_targets.size()) - 1; i >= 0; --i) {
        m_targets[i].events &= ~events;
        if (m_targets[i].events == 0)
            m_targets.removeAt(i);
    }
}

unsigned Control::allControlEvents() const
{
    unsigned all = 0;
    for (const Target& t : m_targets)
        all |= t.events;
    return all;
}

void Control::sendActionsForControlEvents(unsigned events)
{
    QPointer<Control> self(this);
    // The loop runs over a copy, so actions may add or remove targets meanwhile. A target added in
    // an action waits for the next event, and one removed there still runs this time.
    const QList<Target> targets = m_targets;
    for (const Target& t : targets) {
        if (!(t.events & events))
            continue;
        if (t.hadContext && t.context.isNull())
            continue;
        if (t.action)
            t.action(this);
        if (!self)
            return;
    }
}

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Set directly rather than through setHighlighted, so that stateDidChange runs once for both
    // changes.
    if (!enabled)
        m_highlighted = false;
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

// Builds the flags afresh from the three booleans; a selected control under a finger gives 4 | 1 =
// 5.
unsigned Control::state() const
{
    unsigned s = ControlStateNormal;
    if (m_highlighted)
        s |= ControlStateHighlighted;
    if (!m_enabled)
        s |= ControlStateDisabled;
    if (m_selected)
        s |= ControlStateSelected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a)
{
    m_hAlign = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a)
{
    m_vAlign = a;
    setNeedsLayout();
}

void Control::stateDidChange()
{
    update();
    emit stateChanged();
}

bool Control::beginTracking(const Touch&)
{
    return true;
}

bool Control::continueTracking(const Touch&)
{
    return true;
}

void Control::endTracking(const Touch&) {}

void Control::cancelTracking() {}

bool Control::isInsideWithSlack(const QPointF& point) const
{
    return bounds().adjusted(-kTouchSlack, -kTouchSlack, kTouchSlack, kTouchSlack).contains(point);
}

View* Control::hitTest(const QPointF& point)
{
    // A disabled control gives up the touch for its subviews too, as the base search is not
    // reached.
    if (!m_enabled && pointInside(point) && !isHidden() && isUserInteractionEnabled())
        return nullptr;
    return View::hitTest(point);
}

void Control::touchesBegan(const Touch& touch)
{
    if (!m_enabled)
        return;
    QPointer<Control> self(this);
    // A false result only silences the later tracking hooks; highlighting and touch events go on
    // regardless.
    m_tracking = beginTracking(touch);
    m_touchInside = true;
    setHighlighted(true);
    if (touch.tapCount() > 1)
        sendActionsForControlEvents(ControlEventTouchDown | ControlEventTouchDownRepeat);
    else
        sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::touchesMoved(const Touch& touch)
{
    if (!m_enabled)
        return;
    const bool inside = isInsideWithSlack(touch.locationInView(this));
    // The previous value is needed to tell a crossing of the slack border, which sends enter or
    // exit before the plain drag event.
    const bool wasInside = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    QPointer<Control> self(this);
    if (m_tracking)
        m_tracking = continueTracking(touch);
    if (!self)
        return;
    if (inside && !wasInside)
        sendActionsForControlEvents(ControlEventTouchDragEnter);
    else if (!inside && wasInside)
        sendActionsForControlEvents(ControlEventTouchDragExit);
    if (!self)
        return;
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const Touch& touch)
{
    if (!m_enabled)
        return;
    const bool inside = isInsideWithSlack(touch.locationInView(this));
    QPointer<Control> self(this);
    if (m_tracking)
        endTracking(touch);
    if (!self)
        return;
    // The flags are cleared before the event goes out, so actions see a control that is no longer
    // tracked or highlighted.
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Unlike the other handlers this one does not check for enabled, so a control disabled in
// mid-touch still resets its flags.
void Control::touchesCancelled(const Touch&)
{
    QPointer<Control> self(this);
    if (m_tracking)
        cancelTracking();
    if (!self)
        return;
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace platform

#include "moc_Control.cpp"
