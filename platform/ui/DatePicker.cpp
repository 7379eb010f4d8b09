/*
 * Draws the chosen date between its neighbours and turns vertical drags into whole steps. Tracking
 * collects the distance from m_trackY and hands full steps to turnBy(), which moves m_date, keeps
 * it within the limits and reports a change. The setters redraw as well but send no event.
 */
#include "platform/ui/DatePicker.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Font.h"
#include "platform/ui/Touch.h"

#include <QPainter>

#include <cmath>

namespace platform {

namespace {
constexpr double kStep = 32;  // points of drag per step
}

DatePicker::DatePicker(const QRectF& frame, View* superview)
    : Control(frame.isEmpty() ? QRectF(frame.topLeft(), QSizeF(320, 216)) : frame, superview)
{
    m_date = Clock::currentDateTime();
    setBackgroundColor(Qt::white);
}

void DatePicker::setDatePickerMode(Mode mode)
{
    m_mode = mode;
    update();
}

// An invalid limit means no limit. The maximum is applied last, so it wins if the two cross.
QDateTime DatePicker::clamp(const QDateTime& date) const
{
    QDateTime d = date;
    if (m_minimum.isValid() && d < m_minimum)
        d = m_minimum;
    if (m_maximum.isValid() && d > m_maximum)
        d = m_maximum;
    return d;
}

void DatePicker::setDate(const QDateTime& date, bool)
{
    m_date = clamp(date);
    update();
}

void DatePicker::setMinimumDate(const QDateTime& date)
{
    m_minimum = date;
    // A date outside the new limit moves onto it at once, without ValueChanged.
    m_date = clamp(m_date);
    update();
}

void DatePicker::setMaximumDate(const QDateTime& date)
{
    m_maximum = date;
    m_date = clamp(m_date);
    update();
}

void DatePicker::setLocale(const QLocale& locale)
{
    m_locale = locale;
    update();
}

void DatePicker::turnBy(int steps)
{
    if (steps == 0)
        return;
    const QDateTime before = m_date;
    if (m_mode == Mode::Date)
        m_date = clamp(m_date.addDays(steps));
    else
        m_date = clamp(m_date.addSecs(qint64(steps) * 60));
    update();
    // A turn held back entirely by a limit sends nothing; one cut short still does.
    if (m_date != before)
        sendActionsForControlEvents(ControlEventValueChanged);
}

bool DatePicker::beginTracking(const Touch& touch)
{
    m_trackY = touch.locationInView(this).y();
    return true;
}

bool DatePicker::continueTracking(const Touch& touch)
{
    const double y = touch.locationInView(this).y();
    const int steps = int((m_trackY - y) / kStep);
    if (steps != 0) {
        // Takes off only the whole steps: a drag up from 200 to 130 is 70 points, so 2 steps, and
        // m_trackY becomes 136, leaving 6 points towards the next. It moves even when a limit
        // holds the date, so dragging back answers without undoing the excess.
        m_trackY -= steps * kStep;
        turnBy(steps);
    }
    return true;
}

QSizeF DatePicker::sizeThatFits(const QSizeF&) const
{
    return QSizeF(320, 216);
}

QString DatePicker::textFor(const QDateTime& date) const
{
    switch (m_mode) {
    case Mode::Date:
        return m_locale.toString(date.date(), QLocale::LongFormat);
    case Mode::Time:
        return m_locale.toString(date.time(), QLocale::ShortFormat);
    default:
        return m_locale.toString(date, QLocale::ShortFormat);
    }
}

void DatePicker::drawRect(QPainter* painter, const QRectF& rect)
{
    painter->save();
    const double rowHeight = 36;
    const double cy = rect.center().y();
    painter->fillRect(QRectF(rect.left(), cy - rowHeight / 2, rect.width(), 0.5), QColor(200, 200, 200));
    painter->fillRect(QRectF(rect.left(), cy + rowHeight / 2, rect.width(), 0.5), QColor(200, 200, 200));
    for (int i = -2; i <= 2; ++i) {
        // Uses the same unit as turnBy(), so each row shows the date that many steps away.
        const QDateTime d = m_mode == Mode::Date ? m_date.addDays(i) : m_date.addSecs(qint64(i) * 60);
        const bool out = (m_minimum.isValid() && d < m_minimum) || (m_maximum.isValid() && d > m_maximum);
        painter->setFont(Font::systemFont(i == 0 ? 22 : 18));
        QColor c = i == 0 ? QColor(Qt::black) : QColor(150, 150, 150);
        if (out)
            c = QColor(220, 220, 220);
        painter->setPen(c);
        painter->drawText(QRectF(rect.left(), cy - rowHeight / 2 + i * rowHeight, rect.width(), rowHeight),
                          Qt::AlignCenter, textFor(d));
    }
    painter->restore();
}

}  // namespace platform
