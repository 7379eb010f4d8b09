#pragma once
// A ring that fills clockwise from the top as progress goes from 0 to 1: a track in
// the track colour and the filled arc in the progress colour, as thick as the
// thickness ratio times the radius, with round or square ends. Main thread.

#include "platform/ui/views/View.h"

#include <QColor>

namespace platform {

class CircularProgressView : public View {
    Q_OBJECT
public:
    explicit CircularProgressView(const QRectF& frame = QRectF(), View* superview = nullptr);

    // Clamped to 0 .. 1.
    [[nodiscard]] double progress() const { return m_progress; }
    void setProgress(double progress);
    [[nodiscard]] QColor progressTintColor() const { return m_progressTint; }
    void setProgressTintColor(const QColor& color);
    [[nodiscard]] QColor trackTintColor() const { return m_trackTint; }
    void setTrackTintColor(const QColor& color);
    // The ring's width over the radius (0 .. 1).
    [[nodiscard]] double thicknessRatio() const { return m_thicknessRatio; }
    void setThicknessRatio(double ratio);
    [[nodiscard]] bool roundedCorners() const { return m_roundedCorners; }
    void setRoundedCorners(bool on);

    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    double m_progress = 0;
    QColor m_progressTint = Qt::white;
    QColor m_trackTint = QColor(255, 255, 255, 77);
    double m_thicknessRatio = 0.3;
    bool m_roundedCorners = false;
};

}  // namespace platform
