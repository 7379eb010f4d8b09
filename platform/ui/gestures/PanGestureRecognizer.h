#pragma once
// Recognizes a drag once the touch has moved 10 points (Began), then reports every
// move (Changed) and the lift (Ended). Translation is relative to where the finger
// went down (so it is already 10 points at Began),
// velocity in points per second over the last moves (process clock).

#include "platform/ui/gestures/GestureRecognizer.h"

#include <QList>

namespace platform {

class PanGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    explicit PanGestureRecognizer(Action action = {}, QObject* parent = nullptr);

    [[nodiscard]] QPointF translationInView(const View* view) const;
    void setTranslation(const QPointF& translation, const View* view);
    // Points per second in the view's coordinates.
    [[nodiscard]] QPointF velocityInView(const View* view) const;
    [[nodiscard]] int minimumNumberOfTouches() const { return 1; }
    [[nodiscard]] int maximumNumberOfTouches() const { return 1; }
    // Only touches starting within this distance of the view's left edge begin a pan
    // (0 = anywhere); used for the edge swipe that pops a screen.
    [[nodiscard]] double edgeWidth() const { return m_edgeWidth; }
    void setEdgeWidth(double width) { m_edgeWidth = width; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void reset() override;

    static constexpr double kHysteresis = 10;  // points

private:
    struct Sample {
        QPointF point;  // window coordinates
        double time;  // seconds
    };
    QPointF m_start;  // window coordinates
    QPointF m_translationBase;
    QList<Sample> m_samples;
    double m_edgeWidth = 0;
    bool m_ignored = false;
};

}  // namespace platform
