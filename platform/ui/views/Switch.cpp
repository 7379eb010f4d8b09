/*
 * Draws an on/off switch of fixed size and flips it when a touch ends inside. Only that flip sends
 * ValueChanged; setOn just stores the state and repaints.
 */
#include "platform/ui/views/Switch.h"

#include <QPainter>

namespace platform {

// Only the origin of the frame counts.
Switch::Switch(const QRectF& frame, View* superview)
    : Control(QRectF(frame.topLeft(), QSizeF(51, 31)), superview)
{
}

void Switch::setOn(bool on, bool)
{
    m_on = on;
    update();
}

void Switch::setOnTintColor(const QColor& color)
{
    m_onTint = color;
    update();
}

void Switch::endTracking(const Touch&)
{
    if (!isTouchInside())
        return;
    // Flipped before the event goes out, so that receivers read the new state.
    m_on = !m_on;
    update();
    sendActionsForControlEvents(ControlEventValueChanged);
}

QSizeF Switch::sizeThatFits(const QSizeF&) const
{
    return QSizeF(51, 31);
}

void Switch::drawRect(QPainter* painter, const QRectF& rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double r = rect.height() / 2;
    painter->setPen(QPen(QColor(229, 229, 229), 1));
    painter->setBrush(m_on ? m_onTint : QColor(Qt::white));
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const double knob = rect.height() - 2;
    // At 51 by 31 the knob is 29 across and starts at x = 21 when on, 1 when off.
    const double x = m_on ? rect.right() - knob - 1 : rect.left() + 1;
    painter->setBrush(Qt::white);
    painter->setPen(QPen(QColor(200, 200, 200), 0.5));
    painter->drawEllipse(QRectF(x, rect.top() + 1, knob, knob));
    painter->restore();
}

}  // namespace platform

#include "moc_Switch.cpp"
