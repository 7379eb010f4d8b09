#pragma once
// Base of the controls: enabled, selected and highlighted states, touch tracking, and
// actions bound to control events (std::function targets, each tied to an optional
// context object that ends it). Highlighted while a touch that began inside is
// inside (with 70 points of slack, as on the phone).

#include "platform/ui/views/View.h"

#include <functional>

namespace platform {

enum ControlEvent : unsigned {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
    ControlEventAllTouchEvents = 0x00000FFFu,
    ControlEventAllEditingEvents = 0x000F0000u,
    ControlEventAllEvents = 0xFFFFFFFFu,
};

// Flags: Normal is no flag; a state is any combination of the others.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
    Q_OBJECT
public:
    using Action = std::function<void(Control* sender)>;

    explicit Control(const QRectF& frame = QRectF(), View* superview = nullptr);

    // Returns an id for removeTarget(); the target ends with context when given.
    int addTarget(unsigned events, Action action, QObject* context = nullptr);
    void removeTarget(int id);
    // Removes every target bound to any of the events.
    void removeTargets(unsigned events);
    [[nodiscard]] unsigned allControlEvents() const;
    // Runs the actions of the events, in the order they were added.
    virtual void sendActionsForControlEvents(unsigned events);

    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    [[nodiscard]] unsigned state() const;
    [[nodiscard]] bool isTracking() const { return m_tracking; }
    [[nodiscard]] bool isTouchInside() const { return m_touchInside; }
    [[nodiscard]] ContentHorizontalAlignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    [[nodiscard]] ContentVerticalAlignment contentVerticalAlignment() const { return m_vAlign; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    // Tracking hooks; returning false from begin/continue stops tracking.
    virtual bool beginTracking(const Touch& touch);
    virtual bool continueTracking(const Touch& touch);
    virtual void endTracking(const Touch& touch);
    virtual void cancelTracking();

    [[nodiscard]] View* hitTest(const QPointF& point) override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

signals:
    void stateChanged();

protected:
    virtual void stateDidChange();
    [[nodiscard]] bool isInsideWithSlack(const QPointF& point) const;

private:
    struct Target {
        int id;
        unsigned events;
        QPointer<QObject> context;
        bool hadContext;
        Action action;
    };
    QList<Target> m_targets;
    int m_nextId = 1;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
    ContentHorizontalAlignment m_hAlign = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment m_vAlign = ContentVerticalAlignment::Center;
};

}  // namespace platform
