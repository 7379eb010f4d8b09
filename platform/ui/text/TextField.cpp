#include "platform/ui/text/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/SlotSubview.h"
#include "platform/ui/views/Touch.h"

#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

namespace platform {

bool TextFieldDelegate::textFieldShouldBeginEditing(TextField*)
{
    return true;
}
void TextFieldDelegate::textFieldDidBeginEditing(TextField*) {}
bool TextFieldDelegate::textFieldShouldEndEditing(TextField*)
{
    return true;
}
void TextFieldDelegate::textFieldDidEndEditing(TextField*) {}
bool TextFieldDelegate::textFieldShouldChangeCharacters(TextField*, int, int, const QString&)
{
    return true;
}
bool TextFieldDelegate::textFieldShouldClear(TextField*)
{
    return true;
}
bool TextFieldDelegate::textFieldShouldReturn(TextField*)
{
    return true;
}

namespace {
constexpr double kClearButtonSize = 19;
constexpr double kTextInset = 7;
}  // namespace

TextField::TextField(const QRectF& frame, View* superview) : Control(frame, superview)
{
    m_font = Font::systemFont(17);
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    setFlag(QGraphicsItem::ItemAcceptsInputMethod, true);
}

TextField::~TextField()
{
    dropFirstResponder();
}

void TextField::setText(const QString& text)
{
    m_text = text;
    update();
    setNeedsLayout();
}

void TextField::setPlaceholder(const QString& text)
{
    m_placeholder = text;
    update();
}

void TextField::setPlaceholderColor(const QColor& color)
{
    m_placeholderColor = color;
    update();
}

void TextField::setFont(const QFont& font)
{
    m_font = font;
    update();
}

void TextField::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    update();
}

void TextField::setBorderStyle(BorderStyle style)
{
    m_borderStyle = style;
    if (style == BorderStyle::RoundedRect && !backgroundColor().isValid())
        setBackgroundColor(Qt::white);
    update();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    update();
}

void TextField::setClearButtonMode(ViewMode mode)
{
    m_clearMode = mode;
    setNeedsLayout();
    update();
}

void TextField::setLeftView(View* view)
{
    if (!swapSlotSubview(this, m_leftView, view))
        return;
    if (view)
        addSubview(view);
    setNeedsLayout();
}

void TextField::setLeftViewMode(ViewMode mode)
{
    m_leftMode = mode;
    setNeedsLayout();
}

void TextField::setRightView(View* view)
{
    if (!swapSlotSubview(this, m_rightView, view))
        return;
    if (view)
        addSubview(view);
    setNeedsLayout();
}

void TextField::setRightViewMode(ViewMode mode)
{
    m_rightMode = mode;
    setNeedsLayout();
}

bool TextField::showsView(ViewMode mode) const
{
    switch (mode) {
    case ViewMode::Never:
        return false;
    case ViewMode::Always:
        return true;
    case ViewMode::WhileEditing:
        return m_editing;
    case ViewMode::UnlessEditing:
        return !m_editing;
    }
    return false;
}

QRectF TextField::leftViewRectForBounds(const QRectF& bounds) const
{
    if (!m_leftView)
        return QRectF();
    const QSizeF s = m_leftView->frame().size();
    return QRectF(bounds.x(), bounds.y() + (bounds.height() - s.height()) / 2, s.width(), s.height());
}

QRectF TextField::rightViewRectForBounds(const QRectF& bounds) const
{
    if (!m_rightView)
        return QRectF();
    const QSizeF s = m_rightView->frame().size();
    return QRectF(bounds.right() - s.width(), bounds.y() + (bounds.height() - s.height()) / 2, s.width(), s.height());
}

QRectF TextField::clearButtonRectForBounds(const QRectF& bounds) const
{
    return QRectF(bounds.right() - kClearButtonSize - 5, bounds.y() + (bounds.height() - kClearButtonSize) / 2,
                  kClearButtonSize, kClearButtonSize);
}

QRectF TextField::textRectForBounds(const QRectF& bounds) const
{
    double left = bounds.x();
    double right = bounds.right();
    if (m_leftView && showsView(m_leftMode))
        left = leftViewRectForBounds(bounds).right();
    else if (m_borderStyle != BorderStyle::None)
        left += kTextInset;
    if (m_rightView && showsView(m_rightMode))
        right = rightViewRectForBounds(bounds).left();
    else if (showsView(m_clearMode) && !m_text.isEmpty())
        right = clearButtonRectForBounds(bounds).left();
    else if (m_borderStyle != BorderStyle::None)
        right -= kTextInset;
    return QRectF(left, bounds.y(), std::max(0.0, right - left), bounds.height());
}

QRectF TextField::editingRectForBounds(const QRectF& bounds) const
{
    return textRectForBounds(bounds);
}

QRectF TextField::placeholderRectForBounds(const QRectF& bounds) const
{
    return textRectForBounds(bounds);
}

QString TextField::displayText() const
{
    return m_secure ? QString(m_text.size(), QChar(0x25CF)) : m_text;
}

void TextField::drawPlaceholderInRect(QPainter* painter, const QRectF& rect)
{
    painter->setFont(m_font);
    painter->setPen(m_placeholderColor);
    const Qt::Alignment h = m_alignment == TextAlignment::Center  ? Qt::AlignHCenter
                            : m_alignment == TextAlignment::Right ? Qt::AlignRight
                                                                  : Qt::AlignLeft;
    painter->drawText(rect, int(h | Qt::AlignVCenter), QFontMetricsF(m_font).elidedText(m_placeholder, Qt::ElideRight, rect.width()));
}

void TextField::drawTextInRect(QPainter* painter, const QRectF& rect)
{
    painter->setFont(m_font);
    painter->setPen(m_textColor);
    const Qt::Alignment h = m_alignment == TextAlignment::Center  ? Qt::AlignHCenter
                            : m_alignment == TextAlignment::Right ? Qt::AlignRight
                                                                  : Qt::AlignLeft;
    const QString text = displayText();
    const QFontMetricsF fm(m_font);
    // While typing the end of the text stays in view.
    QString shown = text;
    if (fm.horizontalAdvance(text) > rect.width())
        shown = m_editing ? fm.elidedText(text, Qt::ElideLeft, rect.width()) : fm.elidedText(text, Qt::ElideRight, rect.width());
    painter->drawText(rect, int(h | Qt::AlignVCenter), shown);
    if (m_editing) {
        double x = rect.x() + std::min(fm.horizontalAdvance(shown), rect.width());
        if (m_alignment == TextAlignment::Center)
            x = rect.center().x() + fm.horizontalAdvance(shown) / 2;
        else if (m_alignment == TextAlignment::Right)
            x = rect.right();
        const double lh = fm.height();
        painter->fillRect(QRectF(x, rect.center().y() - lh / 2, 2, lh), tintColor());
    }
}

void TextField::drawRect(QPainter* painter, const QRectF& rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (m_borderStyle == BorderStyle::Line) {
        painter->setPen(QPen(Qt::black, 1));
        painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (m_borderStyle == BorderStyle::RoundedRect || m_borderStyle == BorderStyle::Bezel) {
        painter->setPen(QPen(QColor(204, 204, 204), 0.5));
        painter->drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    }
    const QRectF textRect = m_editing ? editingRectForBounds(rect) : textRectForBounds(rect);
    if (m_text.isEmpty() && !m_placeholder.isEmpty())
        drawPlaceholderInRect(painter, placeholderRectForBounds(rect));
    if (!m_text.isEmpty() || m_editing)
        drawTextInRect(painter, textRect);
    if (showsView(m_clearMode) && !m_text.isEmpty() && !(m_rightView && showsView(m_rightMode))) {
        const QRectF c = clearButtonRectForBounds(rect);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(142, 142, 147));
        painter->drawEllipse(c);
        painter->setPen(QPen(Qt::white, 1.5));
        painter->drawLine(c.center() + QPointF(-3.5, -3.5), c.center() + QPointF(3.5, 3.5));
        painter->drawLine(c.center() + QPointF(-3.5, 3.5), c.center() + QPointF(3.5, -3.5));
    }
    painter->restore();
}

void TextField::layoutSubviews()
{
    const QRectF b = bounds();
    if (m_leftView) {
        m_leftView->setHidden(!showsView(m_leftMode));
        m_leftView->setFrame(leftViewRectForBounds(b));
    }
    if (m_rightView) {
        m_rightView->setHidden(!showsView(m_rightMode));
        m_rightView->setFrame(rightViewRectForBounds(b));
    }
}

QSizeF TextField::sizeThatFits(const QSizeF& size) const
{
    return QSizeF(size.width() > 0 ? size.width() : bounds().width(), std::ceil(Font::lineHeight(m_font)) + 4);
}

bool TextField::canBecomeFirstResponder() const
{
    return isEnabled();
}

bool TextField::becomeFirstResponder()
{
    if (m_editing)
        return true;
    if (!isEnabled())
        return false;
    if (m_delegate && !m_delegate->textFieldShouldBeginEditing(this))
        return false;
    if (!Responder::becomeFirstResponder())
        return false;
    m_editing = true;
    if (scene())
        setFocus(Qt::OtherFocusReason);
    if (m_clearsOnBegin && !m_text.isEmpty())
        m_text.clear();
    setNeedsLayout();
    update();
    QPointer<TextField> self(this);
    if (m_delegate)
        m_delegate->textFieldDidBeginEditing(this);
    if (!self)
        return true;
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    if (self)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kTextFieldTextDidBeginEditingNotification), this);
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!m_editing)
        return Responder::resignFirstResponder();
    if (m_delegate && !m_delegate->textFieldShouldEndEditing(this))
        return false;
    m_editing = false;
    Responder::resignFirstResponder();
    if (hasFocus())
        clearFocus();
    setNeedsLayout();
    update();
    QPointer<TextField> self(this);
    if (m_delegate)
        m_delegate->textFieldDidEndEditing(this);
    if (!self)
        return true;
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    if (self)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kTextFieldTextDidEndEditingNotification), this);
    return true;
}

bool TextField::replace(int start, int length, const QString& replacement)
{
    start = std::clamp(start, 0, int(m_text.size()));
    length = std::clamp(length, 0, int(m_text.size()) - start);
    if (m_delegate && !m_delegate->textFieldShouldChangeCharacters(this, start, length, replacement))
        return false;
    QString next = m_text;
    next.replace(start, length, replacement);
    if (m_maxLength > 0 && next.size() > m_maxLength && next.size() > m_text.size())
        return false;
    m_text = next;
    setNeedsLayout();
    update();
    QPointer<TextField> self(this);
    sendActionsForControlEvents(ControlEventEditingChanged);
    if (self)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kTextFieldTextDidChangeNotification), this);
    return true;
}

bool TextField::insertText(const QString& text)
{
    if (!m_editing || text.isEmpty())
        return false;
    return replace(int(m_text.size()), 0, text);
}

bool TextField::deleteBackward()
{
    if (!m_editing || m_text.isEmpty())
        return false;
    int length = 1;
    if (m_text.size() >= 2 && m_text.at(m_text.size() - 1).isLowSurrogate() && m_text.at(m_text.size() - 2).isHighSurrogate())
        length = 2;
    return replace(int(m_text.size()) - length, length, QString());
}

void TextField::pressReturn()
{
    if (!m_editing)
        return;
    if (m_delegate && !m_delegate->textFieldShouldReturn(this))
        return;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

void TextField::clear()
{
    if (m_delegate && !m_delegate->textFieldShouldClear(this))
        return;
    if (m_text.isEmpty())
        return;
    m_text.clear();
    setNeedsLayout();
    update();
    QPointer<TextField> self(this);
    sendActionsForControlEvents(ControlEventEditingChanged);
    if (self)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kTextFieldTextDidChangeNotification), this);
}

void TextField::touchesEnded(const Touch& touch)
{
    const QPointF p = touch.locationInView(this);
    if (m_editing && showsView(m_clearMode) && !m_text.isEmpty() && clearButtonRectForBounds(bounds()).contains(p)) {
        clear();
        return;
    }
    Control::touchesEnded(touch);
    if (isEnabled() && bounds().contains(p))
        becomeFirstResponder();
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    if (!m_editing) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        deleteBackward();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressReturn();
        break;
    default:
        if (!event->text().isEmpty() && event->text().at(0).isPrint())
            insertText(event->text());
        else
            event->ignore();
        return;
    }
    event->accept();
}

void TextField::inputMethodEvent(QInputMethodEvent* event)
{
    if (m_editing && !event->commitString().isEmpty())
        insertText(event->commitString());
    event->accept();
}

QVariant TextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImSurroundingText:
        return m_text;
    case Qt::ImCursorPosition:
        return int(m_text.size());
    case Qt::ImEnabled:
        return true;
    default:
        return Control::inputMethodQuery(query);
    }
}

}  // namespace platform

#include "moc_TextField.cpp"
