/*
 * Two text fields that place their text by overriding the rectangles the base class asks for, and
 * that paint their own placeholder. In each, the editing rectangle is the text rectangle, so text
 * does not jump when editing starts. KPTextField also narrows the placeholder rectangle this way
 * and then shifts the drawing down by placeholderTop.
 */
#include "ui/KPTextField.h"

#include "ui/KPSystemVersion.h"

#include "platform/ui/text/Font.h"

#include <QPainter>

#include <cmath>

void KPTextFieldDelegate::textFieldDidClear(KPTextField*)
{
}

KPTextField::KPTextField(const QRectF& frame, platform::View* superview)
    : platform::TextField(frame, superview)
{
    setTextColor(Qt::white);
    setTextAlignment(platform::TextAlignment::Left);
    setClearsOnBeginEditing(false);
    setTintColor(QColor(93, 93, 93));
}

void KPTextField::setPlaceholderTextColor(const QColor& color)
{
    m_placeholderTextColor = color;
    setPlaceholderColor(color);
    setNeedsDisplay();
}

void KPTextField::setADelegate(KPTextFieldDelegate* delegate)
{
    // The pointer is held twice: the base class uses it as the ordinary delegate, while
    // m_aDelegate keeps the type that has textFieldDidClear. Reset it to null if the delegate goes
    // before the field.
    m_aDelegate = delegate;
    setDelegate(delegate);
}

void KPTextField::setShowsCustomClearButton(bool shows)
{
    m_showsCustomClearButton = shows;
    if (rightView())
        rightView()->setHidden(!shows);
}

void KPTextField::clearTextField()
{
    setText(QStringLiteral(""));
    // The text and the clear control are settled before the delegate is told, so it sees the field
    // in its final state.
    setShowsCustomClearButton(false);
    if (m_aDelegate)
        m_aDelegate->textFieldDidClear(this);
}

void KPTextField::setPaddingLeft(double padding)
{
    m_paddingLeft = padding;
    setNeedsLayout();
    setNeedsDisplay();
}

void KPTextField::setPaddingRight(double padding)
{
    m_paddingRight = padding;
    setNeedsLayout();
    setNeedsDisplay();
}

QRectF KPTextField::textRectForBounds(const QRectF& bounds) const
{
    const QRectF base = platform::TextField::textRectForBounds(bounds);
    // Paddings of 10 and 5 turn a base rectangle 200 wide at x 0 into one 185 wide at x 10.
    return base.adjusted(m_paddingLeft, 0, -m_paddingRight, 0);
}

QRectF KPTextField::editingRectForBounds(const QRectF& bounds) const
{
    return textRectForBounds(bounds);
}

QRectF KPTextField::placeholderRectForBounds(const QRectF& bounds) const
{
    return textRectForBounds(bounds);
}

double KPTextField::placeholderTop(const QRectF& rect) const
{
    const float spare = float(rect.height() - platform::Font::lineHeight(font()));
    // A 30 point rectangle with a 17 point line has 13 to spare; half is 6.5, rounded up to 7,
    // which gives 6 from system 7.0 on and 8 before it.
    const double top = std::ceil(double(spare * 0.5f));
    return top + (KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0 ? -1 : 1);
}

void KPTextField::drawPlaceholderInRect(QPainter* painter, const QRectF& rect)
{
    const QRectF moved(rect.x(), rect.y() + placeholderTop(rect), rect.width(), rect.height());
    painter->save();
    // The grey is used until a valid colour is set.
    painter->setPen(m_placeholderTextColor.isValid() ? m_placeholderTextColor : QColor(100, 100, 100));
    painter->setFont(platform::Font::systemFont(platform::Font::pointSize(font())));
    painter->drawText(moved, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, placeholder());
    painter->restore();
}

KPInsetsTextField::KPInsetsTextField(const QRectF& frame, platform::View* superview)
    : platform::TextField(frame, superview)
{
}

QRectF KPInsetsTextField::textRectForBounds(const QRectF& bounds) const
{
    // The width loses both insets, 25 + 14 = 39: bounds 200 wide at x 0 hold text from 25 to 186.
    return QRectF(bounds.x() + 25, bounds.y(), bounds.width() - 39, bounds.height());
}

QRectF KPInsetsTextField::editingRectForBounds(const QRectF& bounds) const
{
    return textRectForBounds(bounds);
}

void KPInsetsTextField::drawPlaceholderInRect(QPainter* painter, const QRectF& rect)
{
    painter->save();
    painter->setPen(QColor(93, 93, 93));
    painter->setFont(platform::Font::systemFont(14));
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, placeholder());
    painter->restore();
}

#include "moc_KPTextField.cpp"
