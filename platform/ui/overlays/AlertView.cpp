/*
 * Builds a modal box with a title, a message, optional text fields and buttons, and works out its
 * layout. The constructor creates the views and the button list; the title and message setters
 * store the text and ask for layout, and layoutSubviews then writes texts and frames. Presenting
 * and dismissing happen in ButtonOverlay, which calls back through the virtual hooks here, and
 * these pass the event to the delegate when one is set. The delegate is a plain pointer, so it
 * must outlive the alert or be cleared with setDelegate.
 */
#include "platform/ui/overlays/AlertView.h"

#include "platform/ui/Window.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/text/TextField.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

namespace platform {

// Empty bodies instead of pure virtuals let a delegate override just the events it wants.
void AlertViewDelegate::alertViewClickedButtonAtIndex(AlertView*, int) {}
void AlertViewDelegate::alertViewCancel(AlertView*) {}
void AlertViewDelegate::willPresentAlertView(AlertView*) {}
void AlertViewDelegate::didPresentAlertView(AlertView*) {}
void AlertViewDelegate::alertViewWillDismissWithButtonIndex(AlertView*, int) {}
void AlertViewDelegate::alertViewDidDismissWithButtonIndex(AlertView*, int) {}

namespace {

constexpr double kBoxWidth = 270;
constexpr double kButtonHeight = 44;

}  // namespace

AlertView::AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
                     const QString& cancelButtonTitle, const QStringList& otherButtonTitles)
    : m_title(title), m_message(message), m_delegate(delegate)
{
    // Cancel goes in first to take index 0: with two other titles the indexes are 0, 1 and 2. An
    // empty cancel title leaves the cancel index at -1 and the others start at 0.
    if (!cancelButtonTitle.isEmpty())
        setCancelIndex(appendButton(cancelButtonTitle));
    for (const QString& t : otherButtonTitles)
        appendButton(t);
    // The height of 100 is provisional; layoutSubviews sets the real one from the content.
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
    // The container must be set before the rebuild, which creates the button views inside it.
    setButtonContainer(m_box);
    rebuildButtons();
}

AlertView::~AlertView() = default;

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

// Old fields are deleted with their text even when the style stays the same, so pointers from
// textFieldAtIndex must be fetched again after this call.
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
        // Only the login style reaches i == 1, so its first field stays readable and its second is
        // masked.
        field->setSecureTextEntry(style == Style::SecureTextInput || i == 1);
        m_fields.append(field);
    }
    setNeedsLayout();
}

TextField* AlertView::textFieldAtIndex(int index) const
{
    // value() yields a null pointer for an index out of range, as for any index in the Default
    // style.
    return m_fields.value(index);
}

// The first cancel button is put in front, so indexes returned earlier by addButton move up by
// one; a later call replaces title and block in place.
int AlertView::setCancelButton(const QString& title, Block block)
{
    return setCancelRoleButton(title, std::move(block), End::First);
}

int AlertView::firstOtherButtonIndex() const
{
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex())
            return i;
    return -1;
}

void AlertView::styleButton(Button* button, int index)
{
    button->setTitleFont(index == cancelButtonIndex() ? Font::boldSystemFont(17) : Font::systemFont(17));
}

void AlertView::show()
{
    // Without a key window the last window listed is used; with no window at all, presentOver gets
    // null and does nothing.
    Window* window = Window::keyWindow();
    if (!window) {
        const auto all = Window::windows();
        window = all.isEmpty() ? nullptr : all.last();
    }
    presentOver(window, AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

void AlertView::showInView(View* view)
{
    presentOver(view, AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

void AlertView::willPresent()
{
    if (m_delegate)
        m_delegate->willPresentAlertView(this);
}

void AlertView::didPresent()
{
    if (m_delegate)
        m_delegate->didPresentAlertView(this);
}

void AlertView::clickedButton(int buttonIndex)
{
    if (m_delegate)
        m_delegate->alertViewClickedButtonAtIndex(this, buttonIndex);
}

void AlertView::willDismiss(int buttonIndex)
{
    if (m_delegate)
        m_delegate->alertViewWillDismissWithButtonIndex(this, buttonIndex);
}

void AlertView::didDismiss(int buttonIndex)
{
    if (m_delegate)
        m_delegate->alertViewDidDismissWithButtonIndex(this, buttonIndex);
}

QList<AlertView*> AlertView::visibleAlerts()
{
    return shownOfType<AlertView>();
}

AlertView* AlertView::topAlert()
{
    const QList<AlertView*> alerts = visibleAlerts();
    return alerts.isEmpty() ? nullptr : alerts.last();
}

// Stacks the content from the top with y as the running height, which ends up as the box height. A
// title 20 high, a message 17 high, no fields and two buttons give 19 + 20 + 4 + 17 + 19 + 44 =
// 123.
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
    const int n = int(buttonViews().size());
    // Two buttons share one row of 135 each. Since the indexes are 0 and 1, 1 - left is the other
    // one.
    if (n == 2) {
        // Cancel on the left, the other on the right.
        const int left = cancelButtonIndex() >= 0 ? cancelButtonIndex() : 0;
        const int right = 1 - left;
        buttonViews()[left]->setFrame(QRectF(0, y, kBoxWidth / 2, kButtonHeight));
        buttonViews()[right]->setFrame(QRectF(kBoxWidth / 2, y, kBoxWidth / 2, kButtonHeight));
        y += kButtonHeight;
    } else {
        // Others first, cancel at the bottom.
        for (int i = 0; i < n; ++i) {
            // With three buttons and cancel at 0, the rows from the top are 1, 2, 0.
            if (i == cancelButtonIndex())
                continue;
            buttonViews()[i]->setFrame(QRectF(0, y, kBoxWidth, kButtonHeight));
            y += kButtonHeight;
        }
        if (cancelButtonIndex() >= 0 && cancelButtonIndex() < n) {
            buttonViews()[cancelButtonIndex()]->setFrame(QRectF(0, y, kBoxWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    m_box->setFrame(QRectF((b.width() - kBoxWidth) / 2, (b.height() - y) / 2, kBoxWidth, y));
}

void AlertView::drawRect(QPainter*, const QRectF&) {}

}  // namespace platform

#include "moc_AlertView.cpp"
