/*
 * A single-line text field that paints its own text, caret, placeholder and clear button, and
 * edits only at the end of the text or over the whole of it. Typed keys, input method commits and
 * pastes meet in typeReplacingSelection() and go on to replace(), which asks the delegate, applies
 * the length limit, stores the text and then reports the change. Painting and layout read the same
 * state: the text, whether the field is editing, and whether everything is selected. Delegate
 * calls, actions and notifications run outside code that may delete the field, so a QPointer is
 * checked between them.
 */
#include "platform/ui/text/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/SlotSubview.h"
#include "platform/ui/views/Touch.h"

#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace platform {

// The defaults allow every step, so a delegate overrides just the questions it wants to answer and
// the events it wants to hear.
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
constexpr double kCaretWidth = 2;

// What a key typed, or nothing for a control character (Escape, Tab, Delete): any
// printable character goes in, emoji sequences (surrogate pairs, joiners, variation
// selectors) whole.
QString typedText(const QKeyEvent* event)
{
    // With Control or Meta held the key is a command, not text, even when the event carries
    // characters.
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return {};
    const QString text = event->text();
    // Checked by code point, so a surrogate pair is judged as one character. A single control
    // character rejects the whole text.
    for (const char32_t code : text.toUcs4()) {
        if (QChar::category(code) == QChar::Other_Control)
            return {};
    }
    return text;
}

// Where the last character as a person sees it starts. The platform's grapheme rules
// keep a base and its combining marks together; emoji sequences also hold skin-tone
// modifiers, variation selectors, tag characters and characters joined by a zero-width
// joiner, and a flag's two regional indicators, which it may count apart.
qsizetype lastCharacterStart(const QString& text)
{
    // Both helpers return 0 past the ends of the text, which matches none of the ranges tested
    // below, so the loops stop there without bounds checks of their own.
    const auto codePointAt = [&text](qsizetype i) -> char32_t {
        if (i < 0 || i >= text.size())
            return 0;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        return text.at(i).unicode();
    };
    const auto codePointBefore = [&text](qsizetype i) -> char32_t {
        if (i <= 0)
            return 0;
        if (text.at(i - 1).isLowSurrogate() && i >= 2 && text.at(i - 2).isHighSurrogate())
            return QChar::surrogateToUcs4(text.at(i - 2), text.at(i - 1));
        return text.at(i - 1).unicode();
    };
    const auto continues = [](char32_t c) {
        return c == 0x200D || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF)
               || (c >= 0xE0020 && c <= 0xE007F);
    };
    const auto regional = [](char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    // A flag is a pair of regional indicators, counted in pairs from the first of a run.
    if (regional(codePointBefore(text.size()))) {
        // Each indicator takes two UTF-16 units, hence the step of 2. A run of two is one flag, so
        // 4 units go; in a run of three the last is unpaired, so only its 2 units go.
        qsizetype run = 0;
        for (qsizetype i = text.size(); regional(codePointBefore(i)); i -= 2)
            ++run;
        return text.size() - (run % 2 == 0 ? 4 : 2);
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    qsizetype start = graphemes.toPreviousBoundary();
    // Steps back while the piece found is only a continuation of the one before it, or follows a
    // joiner. If the finder splits a thumbs-up from its skin tone, the first boundary lies before
    // the tone, and the loop moves on to the thumb.
    while (start > 0 && (continues(codePointAt(start)) || codePointBefore(start) == 0x200D)) {
        const qsizetype earlier = graphemes.toPreviousBoundary();
        // toPreviousBoundary() gives -1 when there is nothing earlier; the last good start is
        // kept.
        if (earlier < 0)
            break;
        start = earlier;
    }
    // Keeps the result inside the text, so at least one unit is deleted. The text must not be
    // empty, or the upper bound would fall below the lower one; deleteBackward() checks that
    // first.
    return std::clamp<qsizetype>(start, 0, text.size() - 1);
}

// One line of pasted text: line breaks and tabs around it go, those inside become spaces.
QString pastedLine(const QString& text)
{
    const auto breaks = [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    // Trims from both ends, then swaps one for one inside: "\na\tb\n" becomes "a b", while "\r\n"
    // between words becomes two spaces. Ordinary spaces at the ends stay.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && breaks(text.at(from)))
        ++from;
    while (to > from && breaks(text.at(to - 1)))
        --to;
    QString line = text.mid(from, to - from);
    for (QChar& c : line) {
        if (breaks(c))
            c = QChar(u' ');
    }
    return line;
}
}  // namespace

TextField::TextField(const QRectF& frame, View* superview) : Control(frame, superview)
{
    m_font = Font::systemFont(17);
    // Qt delivers key events only to a focusable item, and composed text only to one that accepts
    // input methods.
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    setFlag(QGraphicsItem::ItemAcceptsInputMethod, true);
}

TextField::~TextField()
{
    dropFirstResponder();
}

// Goes past the delegate and the length limit and reports no change; only edits through replace()
// and clear() do. The selection is dropped because it stood for the whole of the old text.
void TextField::setText(const QString& text)
{
    m_allSelected = false;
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
    // A background that was already set is kept. The white stays when the style is changed again
    // later.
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
    // Reached only for a value outside the enumerators.
    return false;
}

QRectF TextField::leftViewRectForBounds(const QRectF& bounds) const
{
    if (!m_leftView)
        return QRectF();
    // Only the size of the view's frame is used, so laying out again gives the same place. A view
    // 20 high in a field 44 high starts at y 12.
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

// A visible side view replaces the border's inset instead of adding to it, and a right view takes
// the place of the clear button. In a rounded field 200 wide with just the clear button showing,
// the text runs from 7 to 176, since the button starts at 200 - 19 - 5.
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
    // Side views wider than the field would give a negative width; it is held at 0.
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

// Cuts only the right edge, and by the same choice as textRectForBounds(): right view first, then
// clear button. A rectangle that already ends before them comes back unchanged.
QRectF TextField::beforeTrailingView(const QRectF& rect) const
{
    double right = rect.right();
    if (m_rightView && showsView(m_rightMode))
        right = std::min(right, rightViewRectForBounds(bounds()).left());
    else if (showsView(m_clearMode) && !m_text.isEmpty())
        right = std::min(right, clearButtonRectForBounds(bounds()).left());
    return QRectF(rect.x(), rect.y(), std::max(0.0, right - rect.x()), rect.height());
}

QString TextField::displayText() const
{
    // One bullet per UTF-16 unit, so the masked string is as long as the stored text. Drawing and
    // measuring both use this string, never the stored text directly.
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
    // The caret stands after the text, inside the rectangle as the text does.
    const bool caret = m_editing && !m_allSelected;
    // Room for the caret is taken off the right before the text is fitted: a rectangle 100 wide
    // leaves 98 for text. In one narrower than the caret the area shrinks to 0 and not below.
    const QRectF area = rect.adjusted(0, 0, caret ? -std::min(kCaretWidth, rect.width()) : 0, 0);
    // While typing the end of the text stays in view.
    QString shown = text;
    if (fm.horizontalAdvance(text) > area.width())
        shown = fm.elidedText(text, m_editing ? Qt::ElideLeft : Qt::ElideRight, area.width());
    // The start and width of the drawn text are worked out by hand, because the selection and
    // caret must line up with what drawText() places by alignment. Centred text 40 wide in an area
    // from 0 to 98 starts at 29, and the caret stands at 69.
    const double width = std::min(fm.horizontalAdvance(shown), area.width());
    double x = area.x();
    if (m_alignment == TextAlignment::Center)
        x = area.center().x() - width / 2;
    else if (m_alignment == TextAlignment::Right)
        x = area.right() - width;
    if (m_allSelected && !shown.isEmpty()) {
        QColor selection = tintColor();
        selection.setAlphaF(0.3);
        painter->fillRect(QRectF(x, area.center().y() - fm.height() / 2, width, fm.height()), selection);
    }
    painter->drawText(area, int(h | Qt::AlignVCenter), shown);
    if (caret) {
        const double lh = fm.height();
        // With nothing shown the width is 0, so a centred or right-aligned caret stands at the
        // alignment point; only the left-aligned one moves in front of the text rectangle.
        const double at = shown.isEmpty() && m_alignment == TextAlignment::Left ? leadingCaretX(rect) : x + width;
        painter->fillRect(QRectF(at, area.center().y() - lh / 2, kCaretWidth, lh), tintColor());
    }
}

double TextField::leadingCaretX(const QRectF& textRect) const
{
    // As on the phone the caret of an empty field stands just before where the first
    // glyph goes, so it never covers the placeholder's first glyph; it keeps off the
    // left view and inside the field.
    double limit = bounds().x();
    if (m_leftView && showsView(m_leftMode))
        limit = leftViewRectForBounds(bounds()).right();
    // In a bordered field whose text starts at 7 the caret stands at 5. Without a border the text
    // starts at 0, so the caret is held at 0 and drawRect() shifts the placeholder instead.
    return std::max(limit, textRect.x() - kCaretWidth);
}

void TextField::drawRect(QPainter* painter, const QRectF& rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (m_borderStyle == BorderStyle::Line) {
        painter->setPen(QPen(Qt::black, 1));
        // A pen is centred on its path, so insetting by half its width keeps the whole stroke
        // inside the field. The rounded border does the same with 0.25 for its 0.5 pen.
        painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (m_borderStyle == BorderStyle::RoundedRect || m_borderStyle == BorderStyle::Bezel) {
        painter->setPen(QPen(QColor(204, 204, 204), 0.5));
        painter->drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    }
    // Whatever rectangles a subclass gives, text never runs under the clear button or the
    // right view beside it, as on the phone.
    const QRectF textRect = beforeTrailingView(m_editing ? editingRectForBounds(rect) : textRectForBounds(rect));
    if (m_text.isEmpty() && !m_placeholder.isEmpty()) {
        QRectF placeholderRect = beforeTrailingView(placeholderRectForBounds(rect));
        // Where there is no room for the caret before the text, the placeholder makes it.
        if (m_editing && m_alignment == TextAlignment::Left)
            placeholderRect.setLeft(std::max(placeholderRect.left(), leadingCaretX(textRect) + kCaretWidth));
        drawPlaceholderInRect(painter, placeholderRect);
    }
    // An empty field that is being edited still goes through here, for its caret.
    if (!m_text.isEmpty() || m_editing)
        drawTextInRect(painter, textRect);
    // Must agree with the choice in textRectForBounds(), or the button would be drawn over text or
    // space would be left for a button that is not there.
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

// Visibility of the side views is set only here, so whatever changes the editing state or a view
// mode has to call setNeedsLayout().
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
    // The offered height is ignored, as the field is one line high: a line height of 20.3 gives 21
    // + 4 = 25. Without an offered width the current one is kept.
    return QSizeF(size.width() > 0 ? size.width() : bounds().width(), std::ceil(Font::lineHeight(m_font)) + 4);
}

bool TextField::canBecomeFirstResponder() const
{
    return isEnabled();
}

// Each refusal comes before the field's own state changes, so a false result leaves it not
// editing. A field already editing answers true without telling the delegate or listeners again.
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
    // Set before focus is taken, so code run by the focus change already finds the field editing.
    m_editing = true;
    if (scene())
        setFocus(Qt::OtherFocusReason);
    // This clearing is part of starting to edit: neither textFieldShouldClear() nor the change
    // event is involved. The delegate finds the text already empty in textFieldDidBeginEditing().
    if (m_clearsOnBegin && !m_text.isEmpty())
        m_text.clear();
    setNeedsLayout();
    update();
    // The delegate or an action may delete the field. After that no member may be touched, and the
    // call still reports that editing began.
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
    // A refusal returns before anything changes, so the field keeps its editing state, selection
    // and focus.
    if (m_delegate && !m_delegate->textFieldShouldEndEditing(this))
        return false;
    // Cleared before the base call and clearFocus(): should either lead back into this method, the
    // nested call takes the early return above and the end of editing is reported once.
    m_editing = false;
    m_allSelected = false;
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

// The one path for edits that the delegate can veto by range. Positions count UTF-16 units and are
// clamped before the delegate sees them: start 10, length 5 in a text of 4 becomes start 4, length
// 0. False means the text was not changed.
bool TextField::replace(int start, int length, const QString& replacement)
{
    start = std::clamp(start, 0, int(m_text.size()));
    length = std::clamp(length, 0, int(m_text.size()) - start);
    if (m_delegate && !m_delegate->textFieldShouldChangeCharacters(this, start, length, replacement))
        return false;
    QString next = m_text;
    next.replace(start, length, replacement);
    // Refuses only an edit that both passes the limit and lengthens the text. With a limit of 5,
    // going from 5 to 6 is refused, but a text of 8 put in by setText() can still be shortened to
    // 7. The delegate has been asked by then, so its consent does not guarantee a change.
    if (m_maxLength > 0 && next.size() > m_maxLength && next.size() > m_text.size())
        return false;
    m_allSelected = false;
    m_text = next;
    setNeedsLayout();
    update();
    // The new text is stored before listeners run, so they read the current value. If the action
    // deletes the field, the notification is skipped.
    QPointer<TextField> self(this);
    sendActionsForControlEvents(ControlEventEditingChanged);
    if (self)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kTextFieldTextDidChangeNotification), this);
    return true;
}

// Appends at the end, where the cursor stays, and does not look at the selection;
// typeReplacingSelection() is the entry that does.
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
    if (m_allSelected)
        return replace(0, int(m_text.size()), QString());
    // The last character as a person sees it: an emoji of several code points goes whole.
    const qsizetype from = lastCharacterStart(m_text);
    return replace(int(from), int(m_text.size() - from), QString());
}

// Only sends the event. Editing goes on unless a listener or the delegate ends it.
void TextField::pressReturn()
{
    if (!m_editing)
        return;
    if (m_delegate && !m_delegate->textFieldShouldReturn(this))
        return;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

// Works whether or not the field is editing, and asks textFieldShouldClear() instead of the range
// question in replace(). The delegate is asked even when the field is empty, but a change is
// reported only if there was text to remove.
void TextField::clear()
{
    if (m_delegate && !m_delegate->textFieldShouldClear(this))
        return;
    if (m_text.isEmpty())
        return;
    m_allSelected = false;
    m_text.clear();
    setNeedsLayout();
    update();
    QPointer<TextField> self(this);
    sendActionsForControlEvents(ControlEventEditingChanged);
    if (self)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kTextFieldTextDidChangeNotification), this);
}

void TextField::selectAll()
{
    // Selecting only while editing non-empty text lets copy(), cut() and the drawing code treat
    // the selection as the whole text, with no range to keep.
    if (!m_editing || m_text.isEmpty() || m_allSelected)
        return;
    m_allSelected = true;
    update();
}

bool TextField::typeReplacingSelection(const QString& text)
{
    if (!m_editing || text.isEmpty())
        return false;
    if (m_allSelected)
        return replace(0, int(m_text.size()), text);
    return insertText(text);
}

bool TextField::paste()
{
    if (!m_editing)
        return false;
    QString text = pastedLine(Pasteboard::string());
    // replace() refuses an overlong result outright, so the text is cut to fit first. With a limit
    // of 10 and 8 units present, pasting "abcd" adds "ab"; with everything selected the old text
    // does not count and all 4 go in. With no room left the text becomes empty and the paste
    // returns false.
    if (m_maxLength > 0) {
        const int kept = m_allSelected ? 0 : int(m_text.size());
        int room = std::max(0, m_maxLength - kept);
        // A character of two code units is kept whole or left out whole.
        if (room < text.size() && room > 0 && text.at(room - 1).isHighSurrogate())
            --room;
        text.truncate(room);
    }
    return typeReplacingSelection(text);
}

// There is no partial selection, so either the whole text is copied or nothing is. A secure field
// refuses, and cut() refuses with it.
bool TextField::copy()
{
    if (!m_editing || !m_allSelected || m_secure)
        return false;
    Pasteboard::setString(m_text);
    return true;
}

// The copy is made before the delegate is asked, so a refused removal leaves the text in the field
// and also on the pasteboard.
bool TextField::cut()
{
    if (!copy())
        return false;
    return replace(0, int(m_text.size()), QString());
}

bool TextField::handleEditingShortcut(QKeyEvent* event)
{
    // Masks out the other modifier bits, such as the keypad one, so that Insert or Delete on the
    // keypad matches too.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const auto is = [&](Qt::KeyboardModifiers with, Qt::Key key) { return modifiers == with && event->key() == key; };
    // matches() follows the platform's own bindings; the explicit combinations work besides them.
    // A recognised shortcut returns true even when it had nothing to do, such as copy with no
    // selection, so the key is not then handled as typing.
    if (event->matches(QKeySequence::SelectAll) || is(Qt::ControlModifier, Qt::Key_A))
        selectAll();
    else if (event->matches(QKeySequence::Paste) || is(Qt::ControlModifier, Qt::Key_V)
             || is(Qt::ShiftModifier, Qt::Key_Insert))
        paste();
    else if (event->matches(QKeySequence::Copy) || is(Qt::ControlModifier, Qt::Key_C)
             || is(Qt::ControlModifier, Qt::Key_Insert))
        copy();
    else if (event->matches(QKeySequence::Cut) || is(Qt::ControlModifier, Qt::Key_X)
             || is(Qt::ShiftModifier, Qt::Key_Delete))
        cut();
    else
        return false;
    return true;
}

void TextField::touchesEnded(const Touch& touch)
{
    // Any touch that ends here drops the selection, wherever it lands.
    if (m_allSelected) {
        m_allSelected = false;
        update();
    }
    const QPointF p = touch.locationInView(this);
    if (m_editing && showsView(m_clearMode) && !m_text.isEmpty() && clearButtonRectForBounds(bounds()).contains(p)) {
        clear();
        // Returns before the base class handles the touch, so a tap on the clear button does not
        // also count as a tap on the control.
        return;
    }
    Control::touchesEnded(touch);
    // The touch has to end inside the field; one dragged out of it does not start editing.
    if (isEnabled() && bounds().contains(p))
        becomeFirstResponder();
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    // An ignored key event is offered further up by Qt, so a field that is not editing does not
    // swallow keys.
    if (!m_editing) {
        event->ignore();
        return;
    }
    // Has to come before the switch, where Shift+Delete would be taken as a plain Delete and never
    // cut.
    if (handleEditingShortcut(event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        deleteBackward();
        break;
    case Qt::Key_Delete:
        // Nothing follows the cursor, so a forward delete acts only on a selection. The key is
        // accepted either way.
        if (m_allSelected)
            deleteBackward();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressReturn();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The cursor stays at the end; the selection goes.
        if (m_allSelected) {
            m_allSelected = false;
            update();
        }
        break;
    default:
        if (const QString text = typedText(event); !text.isEmpty())
            typeReplacingSelection(text);
        else
            event->ignore();
        // Leaves past the accept() below, so that keys without text, such as Escape and Tab, stay
        // ignored and travel on.
        return;
    }
    event->accept();
}

void TextField::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text enters the field; text still being composed is neither stored nor drawn.
    // The event is accepted in either case.
    if (m_editing && !event->commitString().isEmpty())
        typeReplacingSelection(event->commitString());
    event->accept();
}

QVariant TextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImSurroundingText:
        return m_text;
    // Reports the end of the text, which is where insertText() puts what is committed.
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
