#pragma once
// A keyed layer animation (View::addAnimation): a property animated from one value to
// another, optionally repeated, or a sequence of images. Key paths understood:
// "opacity", "transform.rotation.z" (radians), "transform.scale", "position",
// "position.x", "position.y" and "contents" (a cross-fade of the view's picture;
// no values). While it runs the presentation changes; the model value does not.

#include <QEasingCurve>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform {

struct LayerAnimation {
    QString keyPath;
    QVariant fromValue;  // empty = the current value
    QVariant toValue;
    double duration = 0.25;  // seconds
    double beginTimeOffset = 0;  // seconds after adding
    double repeatCount = 0;  // 0 = once; HUGE_VAL or inf = forever
    bool autoreverses = false;
    bool additive = false;  // adds to the model value
    bool cumulative = false;  // each repeat starts from the last end value
    bool removedOnCompletion = true;
    QEasingCurve easing = QEasingCurve::Linear;
    // Runs when the animation ends (finished) or is removed before its end.
    std::function<void(bool finished)> completion;

    [[nodiscard]] static LayerAnimation fade(double duration)
    {
        LayerAnimation a;
        a.keyPath = QStringLiteral("contents");
        a.duration = duration;
        a.easing = QEasingCurve::InOutQuad;
        return a;
    }
};

}  // namespace platform
