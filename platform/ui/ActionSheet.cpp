/*
 * Builds a bottom sheet from a list of button entries and runs its life from showing to
 * self-deletion. Changes to the entries recreate the button views, and layout places them in
 * display order, which can differ from index order. A tap on a button or outside the panel ends in
 * dismissWithClickedButtonIndex(), which runs the callbacks, takes the sheet off screen and queues
 * its deletion. Sheets on screen are kept in one static list, in the order shown. Since the sheet
 * deletes itself after dismissal, it must be created with new.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace platform {

// Empty bodies, so a delegate overrides only the calls it needs.
void ActionSheetDelegate::actionSheetClickedButtonAtIndex(ActionSheet*, int) {}
void ActionSheetDelegate::actionSheetCancel(ActionSheet*) {}
void ActionSheetDelegate::willPresentActionSheet(ActionSheet*) {}
void ActionSheetDelegate::didPresentActionSheet(ActionSheet*) {}
void ActionSheetDelegate::actionSheetWillDismissWithButtonIndex(ActionSheet*, int) {}
void ActionSheetDelegate::actionSheetDidDismissWithButtonIndex(ActionSheet*, int) {}

namespace {

constexpr double kButtonHeight = 44;
constexpr double kMargin = 8;

// Holds plain pointers and owns nothing: showing appends, dismissal and the destructor remove.
QList<ActionSheet*>& shown()
{
    static QList<ActionSheet*> list;
    return list;
}

}  // namespace

ActionSheet::ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                         const QString& destructiveButtonTitle, const QStringList& otherButtonTitles)
    : View(QRectF()), m_title(title), m_delegate(delegate)
{
    // Indexes follow this order: with a destructive button, two others and a cancel button they
    // are 0, 1, 2 and 3. An empty title means no such button, and its index stays -1.
    if (!destructiveButtonTitle.isEmpty()) {
        m_buttons.append(ButtonEntry{destructiveButtonTitle, {}});
        m_destructiveIndex = 0;
    }
    for (const QString& t : otherButtonTitles)
        m_buttons.append(ButtonEntry{t, {}});
    if (!cancelButtonTitle.isEmpty()) {
        m_buttons.append(ButtonEntry{cancelButtonTitle, {}});
        m_cancelIndex = int(m_buttons.size()) - 1;
    }
    setBackgroundColor(QColor(0, 0, 0, 100));
    m_panel = new View(QRectF(), this);
    m_titleLabel = new Label(QRectF(), m_panel);
    m_titleLabel->setFont(Font::systemFont(13));
    m_titleLabel->setTextColor(QColor(143, 143, 143));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    // Needs m_panel, the parent of the buttons.
    rebuildButtons();
}

ActionSheet::~ActionSheet()
{
    // Covers a sheet deleted while still shown, which would otherwise leave a dangling pointer for
    // topSheet().
    shown().removeAll(this);
}

void ActionSheet::setTitle(const QString& title)
{
    m_title = title;
    setNeedsLayout();
}

int ActionSheet::addButton(const QString& title, Block block)
{
    m_buttons.append(ButtonEntry{title, std::move(block)});
    rebuildButtons();
    return int(m_buttons.size()) - 1;
}

int ActionSheet::setCancelButton(const QString& title, Block block)
{
    // Replacing keeps the index, so indexes handed out earlier stay valid; a new cancel button
    // goes to the end of the entries.
    if (m_cancelIndex >= 0) {
        m_buttons[m_cancelIndex] = ButtonEntry{title, std::move(block)};
    } else {
        m_buttons.append(ButtonEntry{title, std::move(block)});
        m_cancelIndex = int(m_buttons.size()) - 1;
    }
    rebuildButtons();
    return m_cancelIndex;
}

int ActionSheet::setDestructiveButton(const QString& title, Block block)
{
    if (m_destructiveIndex >= 0) {
        m_buttons[m_destructiveIndex] = ButtonEntry{title, std::move(block)};
    } else {
        m_buttons.append(ButtonEntry{title, std::move(block)});
        m_destructiveIndex = int(m_buttons.size()) - 1;
    }
    rebuildButtons();
    return m_destructiveIndex;
}

int ActionSheet::firstOtherButtonIndex() const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (i != m_cancelIndex && i != m_destructiveIndex)
            return i;
    return -1;
}

QString ActionSheet::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index].title : QString();
}

QStringList ActionSheet::buttonTitles() const
{
    QStringList out;
    for (const auto& b : m_buttons)
        out.append(b.title);
    return out;
}

// Maps screen position, top to bottom, to button index: destructive, others, cancel. If
// addButton() adds index 4 to a sheet whose cancel button is 3 and destructive button 0, the order
// is 0, 1, 2, 4, 3.
QList<int> ActionSheet::displayOrder() const
{
    QList<int> order;
    if (m_destructiveIndex >= 0)
        order.append(m_destructiveIndex);
    for (int i = 0; i < m_buttons.size(); ++i)
        if (i != m_destructiveIndex && i != m_cancelIndex)
            order.append(i);
    if (m_cancelIndex >= 0)
        order.append(m_cancelIndex);
    return order;
}

// Must run after every change to m_buttons: it keeps m_buttonViews[i] matched to m_buttons[i],
// which layoutSubviews() and the index captured by each tap handler rely on.
void ActionSheet::rebuildButtons()
{
    for (Button* b : m_buttonViews)
        delete b;
    m_buttonViews.clear();
    for (int i = 0; i < m_buttons.size(); ++i) {
        auto* button = new Button(Button::Type::System, m_panel);
        button->setTitle(m_buttons[i].title);
        button->setBackgroundColor(QColor(248, 248, 248));
        button->setTitleFont(i == m_cancelIndex ? Font::boldSystemFont(20) : Font::systemFont(20));
        if (i == m_destructiveIndex)
            button->setTitleColor(QColor(255, 59, 48));
        button->setCornerRadius(4);
        button->setTag(i);
        button->addTarget(ControlEventTouchUpInside, [this, i](Control*) { dismissWithClickedButtonIndex(i, true); },
                          this);
        m_buttonViews.append(button);
    }
    setNeedsLayout();
}

// The view serves only to find a window. With no window, or when already shown, nothing happens
// and the delegate hears nothing.
void ActionSheet::showInView(View* view)
{
    Window* window = view ? view->window() : nullptr;
    if (!window)
        window = Window::keyWindow();
    if (!window || m_visible)
        return;
    if (m_delegate)
        m_delegate->willPresentActionSheet(this);
    setFrame(window->bounds());
    window->addSubview(this);
    m_visible = true;
    shown().append(this);
    // Gives the buttons their frames before the delegate is told that the sheet is up.
    layoutIfNeeded();
    if (m_delegate)
        m_delegate->didPresentActionSheet(this);
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool)
{
    if (!m_visible)
        return;
    // Any callback below may delete the sheet, so self is checked before members are touched
    // again.
    QPointer<ActionSheet> self(this);
    if (m_delegate)
        m_delegate->actionSheetClickedButtonAtIndex(this, buttonIndex);
    if (!self)
        return;
    // An index outside the list, such as -1 for no button, runs no block but still goes through
    // the rest of the dismissal.
    if (buttonIndex >= 0 && buttonIndex < m_buttons.size() && m_buttons[buttonIndex].block) {
        // Runs a copy, because the block may replace its own entry, for example through
        // setCancelButton(), and destroy the stored function while it runs.
        Block block = m_buttons[buttonIndex].block;
        block();
        if (!self)
            return;
    }
    if (m_delegate)
        m_delegate->actionSheetWillDismissWithButtonIndex(this, buttonIndex);
    if (!self)
        return;
    // Cleared only after the will-dismiss call, so isVisible() is still true in the callbacks
    // before this point.
    m_visible = false;
    shown().removeAll(this);
    removeFromSuperview();
    if (m_delegate)
        m_delegate->actionSheetDidDismissWithButtonIndex(this, buttonIndex);
    if (self && m_didDismiss) {
        auto didDismiss = m_didDismiss;
        didDismiss(buttonIndex);
    }
    // Deletion waits for a later turn of the main loop, since this call may come from a button
    // that the sheet owns. A sheet shown again in the meantime is kept.
    Dispatch::mainAsync(nullptr, [self] {
        if (self && !self->m_visible && !self->superview())
            delete self.data();
    });
}

QList<ActionSheet*> ActionSheet::visibleSheets()
{
    return shown();
}

ActionSheet* ActionSheet::topSheet()
{
    return shown().isEmpty() ? nullptr : shown().last();
}

void ActionSheet::touchesEnded(const Touch& touch)
{
    // Without a cancel button this passes -1, so the sheet still closes.
    if (!m_panel->frame().contains(touch.locationInView(this)))
        dismissWithClickedButtonIndex(m_cancelIndex, true);
}

void ActionSheet::layoutSubviews()
{
    const QRectF b = bounds();
    const double width = b.width() - 2 * kMargin;
    double y = 0;
    m_titleLabel->setText(m_title);
    if (!m_title.isEmpty()) {
        const QSizeF ts = m_titleLabel->sizeThatFits(QSizeF(width - 32, 0));
        m_titleLabel->setFrame(QRectF(16, 10, width - 32, ts.height()));
        y = ts.height() + 20;
    }
    // Each button takes 45 points, its height plus a 1 point gap, and cancel gets 8 more above it.
    // Without a title, one plain button sits at 0 and cancel at 53, which gives a panel 98 high;
    // in a 480 point high window its top is at 374, leaving 8 below.
    for (int index : displayOrder()) {
        if (index == m_cancelIndex)
            y += kMargin;
        m_buttonViews[index]->setFrame(QRectF(0, y, width, kButtonHeight));
        y += kButtonHeight + 1;
    }
    m_panel->setFrame(QRectF(kMargin, b.height() - y - kMargin, width, y));
}

}  // namespace platform
