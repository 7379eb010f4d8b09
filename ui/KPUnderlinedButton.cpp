/*
 * Lets the base button draw its title, then strokes a line under part of it. drawRect takes the
 * height of the line from the title label's frame and font, and its ends from underlineSpan, which
 * adds up estimated character widths from the start of the title. An unset range is worked out
 * afresh at each call, while an unset colour is stored by the first read, so drawing can change
 * the button's state.
 */
#include "ui/KPUnderlinedButton.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr float kLatinUnits = 1.12f;
constexpr float kWideUnits = 2.0f;
}  // namespace

KPUnderlinedButton::KPUnderlinedButton(const QRectF& frame, platform::View* superview)
    : platform::Button(frame, superview)
{
}

KPUnderlinedButton* KPUnderlinedButton::underlinedButton()
{
    return new KPUnderlinedButton();
}

KPTextRange KPUnderlinedButton::underlinedRange() const
{
    // The default follows the title: a range frozen at the first drawing would
    // underline the wrong characters once the title changes.
    if (m_underlinedRange.location == 0 && m_underlinedRange.length == 0)
        return KPTextRange{0, quint64(currentTitle().size())};
    return m_underlinedRange;
}

void KPUnderlinedButton::setUnderlinedRange(const KPTextRange& range)
{
    m_underlinedRange = range;
    setNeedsDisplay();
}

QColor KPUnderlinedButton::underlinedColor()
{
    // An invalid colour means unset, so setting QColor() makes the next read take the title's
    // colour again.
    if (!m_underlinedColor.isValid())
        m_underlinedColor = currentTitleColor();
    return m_underlinedColor;
}

std::pair<double, double> KPUnderlinedButton::underlineSpan()
{
    const QString title = currentTitle();
    const KPTextRange range = underlinedRange();
    const float pointSize = float(platform::Font::pointSize(titleLabel()->font()));
    // A range reaching past the title stops at its end.
    const quint64 end = std::min<quint64>(range.location + range.length, quint64(title.size()));
    float units = 0;
    float start = 0;
    float stop = 0;
    // Two Latin letters followed by two Chinese characters, range (2, 2), size 10: start is 2.24
    // units, 11.2 points, rounded up to 12; stop is 6.24 units, 31.2 points, rounded up to 32.
    for (quint64 i = 0; i < end; ++i) {
        if (i == range.location)
            start = std::ceil(units * pointSize * 0.5f);
        // Only code units below 128 count as narrow: an accented letter is taken as wide, and a
        // surrogate pair as two wide characters.
        units += title.at(qsizetype(i)).unicode() < 128 ? kLatinUnits : kWideUnits;
        if (i + 1 == end && range.length > 0)
            stop = std::ceil(units * pointSize * 0.5f);
    }
    return {double(start), double(stop)};
}

void KPUnderlinedButton::drawRect(QPainter* painter, const QRectF& rect)
{
    platform::Button::drawRect(painter, rect);
    platform::Label* label = titleLabel();
    const QRectF frame = label->frame();
    const double y = frame.y() + frame.height() + platform::Font::descender(label->font()) + 2;
    const auto [start, stop] = underlineSpan();

    painter->save();
    QPainterPath path;
    path.moveTo(frame.x() + start, y);
    path.lineTo(frame.x() + stop, y);
    path.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(underlinedColor(), 1.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

#include "moc_KPUnderlinedButton.cpp"
