#pragma once
// A one-line text input: placeholder, secure entry, return key, clear button, left and
// right views, and a delegate that may refuse changes. Typing comes from Qt key events
// of the scene (or insertText() in tests) while it is the first responder; focus
// follows becomeFirstResponder(). "Text did change" is posted to the notification
// centre as kTextFieldTextDidChangeNotification with the field as sender.
// As on a desktop, the keyboard selects all (Ctrl+A), pastes (Ctrl+V, Shift+Insert)
// and, outside secure entry, copies and cuts the selection (Ctrl+C, Ctrl+Insert,
// Ctrl+X, Shift+Delete), through the pasteboard; typed text may hold any printable
// character, emoji included.
// Differences from the phone: no on-screen keyboard; the keyboard and return-key
// types are kept for callers but change nothing; the cursor stays at the end and the
// only selection is the whole text (no selection handles).

#include "platform/ui/views/Control.h"

#include <QFont>

namespace platform {

class TextField;
class Label;

inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChange";
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "TextFieldTextDidBeginEditing";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "TextFieldTextDidEndEditing";

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // Defaults answer yes and do nothing.
    virtual bool textFieldShouldBeginEditing(TextField* field);
    virtual void textFieldDidBeginEditing(TextField* field);
    virtual bool textFieldShouldEndEditing(TextField* field);
    virtual void textFieldDidEndEditing(TextField* field);
    // start and length in UTF-16 code units of the current text.
    virtual bool textFieldShouldChangeCharacters(TextField* field, int start, int length, const QString& replacement);
    virtual bool textFieldShouldClear(TextField* field);
    virtual bool textFieldShouldReturn(TextField* field);
};

class TextField : public Control {
    Q_OBJECT
public:
    enum class BorderStyle { None, Line, Bezel, RoundedRect };
    enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };
    enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
    enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad,
                              EmailAddress, DecimalPad };

    explicit TextField(const QRectF& frame = QRectF(), View* superview = nullptr);
    ~TextField() override;

    [[nodiscard]] QString text() const { return m_text; }
    // Sets the text without asking the delegate or posting the change notification.
    void setText(const QString& text);
    [[nodiscard]] QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& text);
    [[nodiscard]] QColor placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QColor& color);
    [[nodiscard]] QFont font() const { return m_font; }
    void setFont(const QFont& font);
    [[nodiscard]] QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    [[nodiscard]] TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    [[nodiscard]] BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    [[nodiscard]] bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    [[nodiscard]] ReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKey = type; }
    [[nodiscard]] KeyboardType keyboardType() const { return m_keyboard; }
    void setKeyboardType(KeyboardType type) { m_keyboard = type; }
    [[nodiscard]] ViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(ViewMode mode);
    [[nodiscard]] bool clearsOnBeginEditing() const { return m_clearsOnBegin; }
    void setClearsOnBeginEditing(bool on) { m_clearsOnBegin = on; }
    // Characters beyond this are refused (0 = no limit); a phone has no such limit,
    // the delegate usually enforces one.
    [[nodiscard]] int maxLength() const { return m_maxLength; }
    void setMaxLength(int length) { m_maxLength = length; }

    [[nodiscard]] View* leftView() const { return m_leftView; }
    void setLeftView(View* view);
    [[nodiscard]] ViewMode leftViewMode() const { return m_leftMode; }
    void setLeftViewMode(ViewMode mode);
    [[nodiscard]] View* rightView() const { return m_rightView; }
    void setRightView(View* view);
    [[nodiscard]] ViewMode rightViewMode() const { return m_rightMode; }
    void setRightViewMode(ViewMode mode);
    [[nodiscard]] View* inputAccessoryView() const { return m_accessory; }
    void setInputAccessoryView(View* view) { m_accessory = view; }

    [[nodiscard]] TextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] bool isEditing() const { return m_editing; }

    // Overridable rectangles within bounds.
    [[nodiscard]] virtual QRectF textRectForBounds(const QRectF& bounds) const;
    [[nodiscard]] virtual QRectF editingRectForBounds(const QRectF& bounds) const;
    [[nodiscard]] virtual QRectF placeholderRectForBounds(const QRectF& bounds) const;
    [[nodiscard]] virtual QRectF leftViewRectForBounds(const QRectF& bounds) const;
    [[nodiscard]] virtual QRectF rightViewRectForBounds(const QRectF& bounds) const;
    [[nodiscard]] virtual QRectF clearButtonRectForBounds(const QRectF& bounds) const;
    virtual void drawPlaceholderInRect(QPainter* painter, const QRectF& rect);
    virtual void drawTextInRect(QPainter* painter, const QRectF& rect);

    // Typing as the keyboard does: asks the delegate, changes the text at the cursor
    // (the end), sends editing-changed and posts the notification. Returns whether
    // the change was made. Only while editing.
    bool insertText(const QString& text);
    bool deleteBackward();
    // The return key: asks textFieldShouldReturn, then sends EditingDidEndOnExit.
    void pressReturn();
    // The clear button: asks textFieldShouldClear, then empties the text.
    void clear();
    // The whole text selected, while editing a text that is not empty: the next typing,
    // deletion or paste replaces it. Any other change, a tap or the end of editing
    // drops the selection.
    void selectAll();
    [[nodiscard]] bool isAllSelected() const { return m_allSelected; }
    // The pasteboard's text typed in place of the selection (or at the end) as one
    // change the delegate may refuse; line breaks and tabs become spaces, and what goes
    // past maxLength is left out. Returns whether the text changed. Only while editing.
    bool paste();
    // The selection to the pasteboard (cut also removes it); nothing in secure entry.
    bool copy();
    bool cut();

    [[nodiscard]] bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void touchesEnded(const Touch& touch) override;
    void layoutSubviews() override;
    void drawRect(QPainter* painter, const QRectF& rect) override;
    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    bool replace(int start, int length, const QString& replacement);
    // Typing replaces the selection; without one it goes at the end.
    bool typeReplacingSelection(const QString& text);
    bool handleEditingShortcut(QKeyEvent* event);
    [[nodiscard]] bool showsView(ViewMode mode) const;
    // rect ending where the right view or the clear button begins, when one shows.
    [[nodiscard]] QRectF beforeTrailingView(const QRectF& rect) const;
    [[nodiscard]] QString displayText() const;
    // The left edge of the caret of an empty, left-aligned field whose text would start
    // at textRect's left.
    [[nodiscard]] double leadingCaretX(const QRectF& textRect) const;

    QString m_text;
    QString m_placeholder;
    QColor m_placeholderColor = QColor(199, 199, 205);
    QFont m_font;
    QColor m_textColor = Qt::black;
    TextAlignment m_alignment = TextAlignment::Left;
    BorderStyle m_borderStyle = BorderStyle::None;
    bool m_secure = false;
    ReturnKeyType m_returnKey = ReturnKeyType::Default;
    KeyboardType m_keyboard = KeyboardType::Default;
    ViewMode m_clearMode = ViewMode::Never;
    bool m_clearsOnBegin = false;
    int m_maxLength = 0;
    QPointer<View> m_leftView;
    ViewMode m_leftMode = ViewMode::Never;
    QPointer<View> m_rightView;
    ViewMode m_rightMode = ViewMode::Never;
    QPointer<View> m_accessory;
    TextFieldDelegate* m_delegate = nullptr;
    bool m_editing = false;
    bool m_allSelected = false;
};

}  // namespace platform
