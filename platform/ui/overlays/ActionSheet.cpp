/*
 * Builds a sheet of buttons on a panel at the bottom of the view and reports its progress to an
 * optional delegate. A button's index is its identity, used for clicks, roles and delegate
 * messages, while displayOrder() alone decides its place on screen. layoutSubviews() stacks title
 * and buttons in that order and sizes the panel from the result. The present, click and dismiss
 * hooks pass each event on to the delegate, if there is one.
 */
#include "platform/ui/overlays/ActionSheet.h"

#include "platform/ui/Window.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Touch.h"

namespace platform {

// Empty bodies let a delegate override just the messages it wants.
void ActionSheetDelegate::actionSheetClickedButtonAtIndex(ActionSheet*, int) {}
void ActionSheetDelegate::actionSheetCancel(ActionSheet*) {}
void ActionSheetDelegate::willPresentActionSheet(ActionSheet*) {}
void ActionSheetDelegate::didPresentActionSheet(ActionSheet*) {}
void ActionSheetDelegate::actionSheetWillDismissWithButtonIndex(ActionSheet*, int) {}
void ActionSheetDelegate::actionSheetDidDismissWithButtonIndex(ActionSheet*, int) {}

namespace {

constexpr double kButtonHeight = 44;
constexpr double kMargin = 8;

}  // namespace

ActionSheet::ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                         const QString& destructiveButtonTitle, const QStringList& otherButtonTitles)
    : m_title(title), m_delegate(delegate)
{
    // The order of adding sets the indices: a destructive title, two others and a cancel title
    // become 0, 1, 2 and 3. An empty title adds no button, so without a destructive one the others
    // start at 0.
    if (!destructiveButtonTitle.isEmpty())
        m_destructiveIndex = appendButton(destructiveButtonTitle);
    for (const QString& t : otherButtonTitles)
        appendButton(t);
    if (!cancelButtonTitle.isEmpty())
        setCancelIndex(appendButton(cancelButtonTitle));
    m_panel = new View(QRectF(), this);
    m_titleLabel = new Label(QRectF(), m_panel);
    m_titleLabel->setFont(Font::systemFont(13));
    m_titleLabel->setTextColor(QColor(143, 143, 143));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setBackgroundColor(QColor(248, 248, 248));
    m_titleLabel->setCornerRadius(4);
    // layoutSubviews() places the buttons in the panel's coordinates, so the panel has to be their
    // container before they are built.
    setButtonContainer(m_panel);
    rebuildButtons();
}

ActionSheet::~ActionSheet() = default;

void ActionSheet::setTitle(const QString& title)
{
    // The label is not touched here; layoutSubviews() copies the text into it and measures it.
    m_title = title;
    setNeedsLayout();
}

int ActionSheet::setCancelButton(const QString& title, Block block)
{
    return setCancelRoleButton(title, std::move(block), End::Last);
}

int ActionSheet::setDestructiveButton(const QString& title, Block block)
{
    return setRoleButton(m_destructiveIndex, title, std::move(block), End::Last);
}

// Skips the cancel and destructive buttons wherever they stand; -1 if there is no other button.
int ActionSheet::firstOtherButtonIndex() const
{
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex() && i != m_destructiveIndex)
            return i;
    return -1;
}

// Destructive first, cancel last, the others between by rising index. With four buttons,
// destructive at 3 and cancel at 0, the result is 3, 1, 2, 0.
QList<int> ActionSheet::displayOrder() const
{
    QList<int> order;
    if (m_destructiveIndex >= 0)
        order.append(m_destructiveIndex);
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != m_destructiveIndex && i != cancelButtonIndex())
            order.append(i);
    if (cancelButtonIndex() >= 0)
        order.append(cancelButtonIndex());
    return order;
}

void ActionSheet::styleButton(Button* button, int index)
{
    button->setBackgroundColor(QColor(248, 248, 248));
    button->setTitleFont(index == cancelButtonIndex() ? Font::boldSystemFont(20) : Font::systemFont(20));
    if (index == m_destructiveIndex)
        button->setTitleColor(QColor(255, 59, 48));
    button->setCornerRadius(4);
}

void ActionSheet::showInView(View* view)
{
    // A null view, or one that is in no window, falls back to the key window.
    Window* window = view ? view->window() : nullptr;
    if (!window)
        window = Window::keyWindow();
    presentOver(window, 0);
}

void ActionSheet::willPresent()
{
    if (m_delegate)
        m_delegate->willPresentActionSheet(this);
}

void ActionSheet::didPresent()
{
    if (m_delegate)
        m_delegate->didPresentActionSheet(this);
}

void ActionSheet::clickedButton(int buttonIndex)
{
    if (m_delegate)
        m_delegate->actionSheetClickedButtonAtIndex(this, buttonIndex);
}

void ActionSheet::willDismiss(int buttonIndex)
{
    if (m_delegate)
        m_delegate->actionSheetWillDismissWithButtonIndex(this, buttonIndex);
}

void ActionSheet::didDismiss(int buttonIndex)
{
    if (m_delegate)
        m_delegate->actionSheetDidDismissWithButtonIndex(this, buttonIndex);
}

QList<ActionSheet*> ActionSheet::visibleSheets()
{
    return shownOfType<ActionSheet>();
}

ActionSheet* ActionSheet::topSheet()
{
    const QList<ActionSheet*> sheets = visibleSheets();
    return sheets.isEmpty() ? nullptr : sheets.last();
}

void ActionSheet::touchesEnded(const Touch& touch)
{
    // The panel's frame is in this view's coordinates, so the touch is converted to the same. A
    // touch outside it dismisses with the cancel index; one on the title or in a gap between
    // buttons does not.
    if (!m_panel->frame().contains(touch.locationInView(this)))
        dismissWithClickedButtonIndex(cancelButtonIndex(), true);
}

// Stacks downwards from 0 inside the panel, then uses the total as the panel's height. Without a
// title, two buttons and a cancel button start at 0, 45 and 98 and end at 143, so in a view 568
// high the panel's top is at 417.
void ActionSheet::layoutSubviews()
{
    const QRectF b = bounds();
    const double width = b.width() - 2 * kMargin;
    double y = 0;
    m_titleLabel->setText(m_title);
    if (!m_title.isEmpty()) {
        const QSizeF ts = m_titleLabel->sizeThatFits(QSizeF(width - 32, 0));
        // The title sits on a panel of the buttons' colour, not on the dimmed screen.
        m_titleLabel->setFrame(QRectF(0, 0, width, ts.height() + 19));
        y = ts.height() + 20;
    }
    for (int index : displayOrder()) {
        if (index == cancelButtonIndex())
            y += kMargin;
        // buttonViews() is looked up by button index, not by position on screen.
        buttonViews()[index]->setFrame(QRectF(0, y, width, kButtonHeight));
        y += kButtonHeight + 1;
    }
    m_panel->setFrame(QRectF(kMargin, b.height() - y - kMargin, width, y));
}

}  // namespace platform

#include "moc_ActionSheet.cpp"
