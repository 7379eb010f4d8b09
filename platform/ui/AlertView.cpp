/*
 * Builds a centred alert box with title, message, optional text fields and buttons, and runs it
 * from show() to self-deletion. Setters only store values and ask for layout; layoutSubviews()
 * then copies the texts into the labels and sizes the box to fit. Button taps and calls from code
 * share one dismissal path, which must survive the alert being deleted by any of its callbacks.
 * Alerts on screen are listed in a static list in the order shown, so the last one is the top
 * alert. An alert that gets shown must have been created with new.
 */
#include "platform/ui/AlertView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QPainter>

namespace platform {

// Empty bodies, so a delegate overrides only the calls it needs.
void AlertViewDelegate::alertViewClickedButtonAtIndex(AlertView*, int) {}
void AlertViewDelegate::alertViewCancel(AlertView*) {}
void AlertViewDelegate::willPresentAlertView(AlertView*) {}
void AlertViewDelegate::didPresentAlertView(AlertView*) {}
void AlertViewDelegate::alertViewWillDismissWithButtonIndex(AlertView*, int) {}
void AlertViewDelegate::alertViewDidDismissWithButtonIndex(AlertView*, int) {}

namespace {

constexpr double kBoxWidth = 270;
constexpr double kButtonHeight = 44;

// Holds plain pointers without owning them; the destructor takes out an alert that dies while
// shown.
QList<AlertView*>& shown()
{
    static QList<AlertView*> list;
    return list;
}

}  // namespace

AlertView::AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
                     const QString& cancelButtonTitle, const QStringList& otherButtonTitles)
    : View(QRectF()), m_title(title), m_message(message), m_delegate(delegate)
{
    // The cancel button is the first entry, so with two other titles the indexes are 0 for cancel,
    // then 1 and 2. With an empty cancel title the others start at 0 and m_cancelIndex stays -1.
    if (!cancelButtonTitle.isEmpty()) {
        m_buttons.append(ButtonEntry{cancelButtonTitle, {}});
        m_cancelIndex = 0;
    }
    for (const QString& t : otherButtonTitles)
        m_buttons.append(ButtonEntry{t, {}});
    setBackgroundColor(QColor(0, 0, 0, 100));
    m_box = new View(QRectF(0, 0, kBoxWidth, 100), this);
    m_box->setBackgroundColor(QColor(248, 248, 248, 245));
    m_box->setCornerRadius(7);
    m_box->setClipsToBounds(true);
    m_titleLabel = new Label(QRectF(), m_box);
    m_titleLabel->setFont(Font::boldSystemFont(17));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_messageLabel = new Label(QRectF(), m_box);
    m_messageLabel->setFont(Font::systemFont(14));
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    rebuildButtons();
}

AlertView::~AlertView()
{
    shown().removeAll(this);
}

void AlertView::setTitle(const QString& title)
{
    m_title = title;
    setNeedsLayout();
}

void AlertView::setMessage(const QString& message)
{
    m_message = message;
    setNeedsLayout();
}

// Recreates the fields even when the style is unchanged, so typed text is lost and pointers from
// textFieldAtIndex() become invalid. Set the style before filling the fields.
void AlertView::setAlertViewStyle(Style style)
{
    m_style = style;
    for (TextField* f : m_fields)
        delete f;
    m_fields.clear();
    const int count = style == Style::Default ? 0 : (style == Style::LoginAndPasswordInput ? 2 : 1);
    for (int i = 0; i < count; ++i) {
        auto* field = new TextField(QRectF(0, 0, kBoxWidth - 30, 28), m_box);
        field->setBorderStyle(TextField::BorderStyle::Line);
        field->setBackgroundColor(Qt::white);
        field->setFont(Font::systemFont(14));
        // Index 1 exists only in the login style, where it is the password field.
        field->setSecureTextEntry(style == Style::SecureTextInput || i == 1);
        m_fields.append(field);
    }
    setNeedsLayout();
}

TextField* AlertView::textFieldAtIndex(int index) const
{
    // Gives null for an index out of range, so in the default style for every index.
    return m_fields.value(index);
}

int AlertView::addButton(const QString& title, Block block)
{
    m_buttons.append(ButtonEntry{title, std::move(block)});
    rebuildButtons();
    return int(m_buttons.size()) - 1;
}

int AlertView::setCancelButton(const QString& title, Block block)
{
    if (m_cancelIndex >= 0) {
        m_buttons[m_cancelIndex] = ButtonEntry{title, std::move(block)};
    } else {
        // Putting the first cancel button in front moves the existing buttons up by one: an index
        // that addButton() returned earlier as 0 is now 1. Replacing a cancel button moves
        // nothing.
        m_buttons.prepend(ButtonEntry{title, std::move(block)});
        m_cancelIndex = 0;
    }
    rebuildButtons();
    return m_cancelIndex;
}

int AlertView::firstOtherButtonIndex() const
{
    // With a cancel button and at least one other this gives 1; with a cancel button alone, or no
    // buttons, -1.
    for (int i = 0; i < m_buttons.size(); ++i)
        if (i != m_cancelIndex)
            return i;
    return -1;
}

QString AlertView::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index].title : QString();
}

QStringList AlertView::buttonTitles() const
{
    QStringList out;
    for (const auto& b : m_buttons)
        out.append(b.title);
    return out;
}

// Must follow every change to m_buttons. The tap handlers capture their index and layoutSubviews()
// indexes m_buttonViews with it, so both lists need the same order and length.
void AlertView::rebuildButtons()
{
    for (Button* b : m_buttonViews)
        delete b;
    m_buttonViews.clear();
    for (int i = 0; i < m_buttons.size(); ++i) {
        auto* button = new Button(Button::Type::System, m_box);
        button->setTitle(m_buttons[i].title);
        button->setTitleFont(i == m_cancelIndex ? Font::boldSystemFont(17) : Font::systemFont(17));
        button->setTag(i);
        button->addTarget(ControlEventTouchUpInside, [this, i](Control*) { dismissWithClickedButtonIndex(i, true); },
                          this);
        m_buttonViews.append(button);
    }
    setNeedsLayout();
}

void AlertView::show()
{
    Window* window = Window::keyWindow();
    // Without a key window the last window in the list is used; with no windows at all show() does
    // nothing.
    if (!window) {
        const auto all = Window::windows();
        window = all.isEmpty() ? nullptr : all.last();
    }
    if (!window || m_visible)
        return;
    if (m_delegate)
        m_delegate->willPresentAlertView(this);
    setFrame(window->bounds());
    // Lets the alert follow a resize of its window while it is up, so that the box can be centred
    // anew.
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    window->addSubview(this);
    m_visible = true;
    shown().append(this);
    // Lays out now, so didPresentAlertView() finds the box and buttons in place.
    layoutIfNeeded();
    if (m_delegate)
        m_delegate->didPresentAlertView(this);
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool)
{
    if (!m_visible)
        return;
    // Turns null if a callback deletes the alert; each check below guards the member access after
    // it.
    QPointer<AlertView> self(this);
    if (m_delegate)
        m_delegate->alertViewClickedButtonAtIndex(this, buttonIndex);
    if (!self)
        return;
    if (buttonIndex >= 0 && buttonIndex < m_buttons.size() && m_buttons[buttonIndex].block) {
        // Copied because the block may change m_buttons, which could destroy the stored function
        // in mid-call.
        Block block = m_buttons[buttonIndex].block;
        block();
        if (!self)
            return;
    }
    if (m_delegate)
        m_delegate->alertViewWillDismissWithButtonIndex(this, buttonIndex);
    if (!self)
        return;
    // From here a repeated dismiss call returns at once, and a did-dismiss handler may call show()
    // again.
    m_visible = false;
    shown().removeAll(this);
    removeFromSuperview();
    if (m_delegate)
        m_delegate->alertViewDidDismissWithButtonIndex(this, buttonIndex);
    if (self && m_didDismiss) {
        auto didDismiss = m_didDismiss;
        didDismiss(buttonIndex);
    }
    // Deferred because the tapped button, a child of this alert, may still be on the call stack.
    // The conditions spare an alert that was shown again or placed in another view.
    Dispatch::mainAsync(nullptr, [self] {
        if (self && !self->m_visible && !self->superview())
            delete self.data();
    });
}

QList<AlertView*> AlertView::visibleAlerts()
{
    return shown();
}

AlertView* AlertView::topAlert()
{
    return shown().isEmpty() ? nullptr : shown().last();
}

// Works downwards with y as the running height. With no title, a message 17 high and two buttons,
// the message sits at 19, the buttons at 55, and the box is 99 high; in a 320 by 480 window its
// origin is 25, 190.5.
void AlertView::layoutSubviews()
{
    const QRectF b = bounds();
    const double inner = kBoxWidth - 32;
    m_titleLabel->setText(m_title);
    m_messageLabel->setText(m_message);
    double y = 19;
    const QSizeF ts = m_title.isEmpty() ? QSizeF(0, 0) : m_titleLabel->sizeThatFits(QSizeF(inner, 0));
    m_titleLabel->setFrame(QRectF(16, y, inner, ts.height()));
    y += ts.height();
    if (!m_message.isEmpty()) {
        // The 4 point gap separates title and message, so it is dropped when there is no title.
        y += ts.height() > 0 ? 4 : 0;
        const QSizeF ms = m_messageLabel->sizeThatFits(QSizeF(inner, 0));
        m_messageLabel->setFrame(QRectF(16, y, inner, ms.height()));
        y += ms.height();
    }
    for (TextField* f : m_fields) {
        y += 10;
        f->setFrame(QRectF(15, y, kBoxWidth - 30, 28));
        y += 28;
    }
    y += 19;
    const int n = int(m_buttonViews.size());
    if (n == 2) {
        // Cancel on the left, the other on the right.
        const int left = m_cancelIndex >= 0 ? m_cancelIndex : 0;
        // With exactly two buttons the indexes are 0 and 1, so this gives the other one.
        const int right = 1 - left;
        m_buttonViews[left]->setFrame(QRectF(0, y, kBoxWidth / 2, kButtonHeight));
        m_buttonViews[right]->setFrame(QRectF(kBoxWidth / 2, y, kBoxWidth / 2, kButtonHeight));
        y += kButtonHeight;
    } else {
        // Others first, cancel at the bottom.
        for (int i = 0; i < n; ++i) {
            if (i == m_cancelIndex)
                continue;
            m_buttonViews[i]->setFrame(QRectF(0, y, kBoxWidth, kButtonHeight));
            y += kButtonHeight;
        }
        if (m_cancelIndex >= 0 && m_cancelIndex < n) {
            m_buttonViews[m_cancelIndex]->setFrame(QRectF(0, y, kBoxWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    m_box->setFrame(QRectF((b.width() - kBoxWidth) / 2, (b.height() - y) / 2, kBoxWidth, y));
}

// What is seen comes from the background colour and the child views, so nothing is painted here.
void AlertView::drawRect(QPainter*, const QRectF&) {}

}  // namespace platform
