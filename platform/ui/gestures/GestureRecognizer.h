#pragma once
// Base of the gesture recognizers. A recognizer attached to a view sees the touches
// of that view and of its subviews before the view does; once it recognizes it
// cancels the touches in the view (unless cancelsTouchesInView is off) and makes the
// other recognizers of the touch fail unless the delegates allow both. Owned by the
// view it is added to (QObject parent), or by its creator before that.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

namespace platform {

class GestureRecognizer;
class Touch;
class View;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // Defaults: begin, receive every touch, do not recognize together, no ordering.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer* recognizer);
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer* recognizer, const Touch& touch);
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer* recognizer,
                                                                GestureRecognizer* other);
};

class GestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    static constexpr State Recognized = State::Ended;

    using Action = std::function<void(GestureRecognizer*)>;

    explicit GestureRecognizer(Action action = {}, QObject* parent = nullptr);
    ~GestureRecognizer() override;

    // The action runs on every state change to Began, Changed, Ended (Recognized) and
    // Cancelled. Returns an id for removeTarget(); context ends the target with it.
    int addTarget(Action action, QObject* context = nullptr);
    void removeTarget(int id);
    void removeAllTargets();

    [[nodiscard]] View* view() const;
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    // Disabling cancels a gesture in progress.
    void setEnabled(bool enabled);
    [[nodiscard]] bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool on) { m_cancelsTouchesInView = on; }
    [[nodiscard]] bool delaysTouchesEnded() const { return m_delaysTouchesEnded; }
    void setDelaysTouchesEnded(bool on) { m_delaysTouchesEnded = on; }
    [[nodiscard]] GestureRecognizerDelegate* delegate() const { return m_delegate; }
    void setDelegate(GestureRecognizerDelegate* delegate) { m_delegate = delegate; }
    // This recognizer waits until other has failed before it recognizes.
    void requireGestureRecognizerToFail(GestureRecognizer* other);

    // Where the touch is (the centroid), in the view's coordinates (window when null).
    [[nodiscard]] QPointF locationInView(const View* view) const;
    [[nodiscard]] int numberOfTouches() const { return m_tracking ? 1 : 0; }

    // --- Called by the touch routing; subclasses implement the first four ---
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    // Back to Possible after a gesture ended, failed or was cancelled.
    virtual void reset();
    void attachToView(View* view);

    // Moves the state machine (runs the actions and informs the routing).
    void setState(State state);

    // Whether this may recognize now given the recognizers it must wait for.
    [[nodiscard]] bool canRecognizeNow() const;
    [[nodiscard]] const QList<QPointer<GestureRecognizer>>& failureRequirements() const { return m_mustFail; }
    // Recognized but waiting for a required recognizer to fail.
    [[nodiscard]] bool isWaitingForFailure() const { return m_pendingRecognition; }

signals:
    void stateChanged(platform::GestureRecognizer::State state);

protected:
    void setLocation(const QPointF& windowPoint) { m_location = windowPoint; }
    [[nodiscard]] QPointF windowLocation() const { return m_location; }
    void setTracking(bool tracking) { m_tracking = tracking; }

private:
    struct Target {
        int id;
        QPointer<QObject> context;
        bool hadContext;
        Action action;
    };
    QList<Target> m_targets;
    int m_nextId = 1;
    QPointer<View> m_view;
    State m_state = State::Possible;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    bool m_delaysTouchesEnded = true;
    bool m_tracking = false;
    GestureRecognizerDelegate* m_delegate = nullptr;
    QList<QPointer<GestureRecognizer>> m_mustFail;
    QPointF m_location;
    bool m_pendingRecognition = false;
    State m_pendingState = State::Possible;
};

}  // namespace platform
