/*
 * Draws a progress ring as two strokes on one ellipse, the track first and the filled arc over it.
 * The setters only store a value and ask for a redraw; the geometry is worked out anew from the
 * bounds in each drawRect.
 */
#include "platform/ui/views/CircularProgressView.h"

#include <QPainter>

#include <algorithm>

namespace platform {

CircularProgressView::CircularProgressView(const QRectF& frame, View* superview) : View(frame, superview)
{
    setOpaque(false);
}

void CircularProgressView::setProgress(double progress)
{
    // Clamping comes before the comparison, so a second value past the end, such as 1.2 when the
    // ring is already full, causes no redraw.
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress)
        return;
    m_progress = progress;
    setNeedsDisplay();
}

void CircularProgressView::setProgressTintColor(const QColor& color)
{
    m_progressTint = color;
    setNeedsDisplay();
}

void CircularProgressView::setTrackTintColor(const QColor& color)
{
    m_trackTint = color;
    setNeedsDisplay();
}

void CircularProgressView::setThicknessRatio(double ratio)
{
    m_thicknessRatio = std::clamp(ratio, 0.0, 1.0);
    setNeedsDisplay();
}

void CircularProgressView::setRoundedCorners(bool on)
{
    m_roundedCorners = on;
    setNeedsDisplay();
}

void CircularProgressView::drawRect(QPainter* painter, const QRectF& rect)
{
    Q_UNUSED(rect);
    const QRectF b = bounds();
    const double radius = std::min(b.width(), b.height()) / 2;
    const double width = std::max(0.5, radius * m_thicknessRatio);
    if (radius <= width / 2)
        return;
    // A pen straddles its path, so the ellipse is inset by half the pen width to keep the stroke
    // within the bounds. In a 40 by 40 view with ratio 0.3 the radius is 20, the pen 6 wide and
    // the ellipse 34 across.
    const QRectF ring(b.center().x() - radius + width / 2, b.center().y() - radius + width / 2,
                      2 * radius - width, 2 * radius - width);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(m_trackTint, width, Qt::SolidLine, Qt::FlatCap));
    painter->drawEllipse(ring);
    if (m_progress > 0) {
        // The negative span turns clockwise from the top: progress 0.25 gives -1440, a quarter
        // turn ending at three o'clock.
        painter->setPen(QPen(m_progressTint, width, Qt::SolidLine, m_roundedCorners ? Qt::RoundCap : Qt::FlatCap));
        // Qt's angles run counter-clockwise from three o'clock in sixteenths of a degree.
        painter->drawArc(ring, 90 * 16, -int(m_progress * 360 * 16));
    }
    painter->restore();
}

}  // namespace platform

#include "moc_CircularProgressView.cpp"
