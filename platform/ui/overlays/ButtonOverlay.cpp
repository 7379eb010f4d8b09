/*
 * Keeps a list of titled buttons with blocks, shows the overlay over a view and runs the chain of
 * calls when it is dismissed. The button list is the source; rebuildButtons turns it into views
 * whose taps end in dismissWithClickedButtonIndex. A file-wide list holds the overlays on screen
 * in the order shown, without owning them.
 */
#include "platform/ui/overlays/ButtonOverlay.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/views/Button.h"

namespace platform {

namespace {

QList<ButtonOverlay*>& shown()
{
    static QList<ButtonOverlay*> list;
    return list;
}

}  // namespace

ButtonOverlay::ButtonOverlay() : View(QRectF())
{
    setBackgroundColor(QColor(0, 0, 0, 100));
}

ButtonOverlay::~ButtonOverlay()
{
    // Covers deletion while still shown, which would otherwise leave a dangling pointer in the
    // list.
    shown().removeAll(this);
}

const QList<ButtonOverlay*>& ButtonOverlay::shownOverlays()
{
    return shown();
}

int ButtonOverlay::appendButton(const QString& title, Block block)
{
    m_buttons.append(ButtonEntry{title, std::move(block)});
    return int(m_buttons.size()) - 1;
}

int ButtonOverlay::addButton(const QString& title, Block block)
{
    const int index = appendButton(title, std::move(block));
    rebuildButtons();
    return index;
}

int ButtonOverlay::setRoleButton(int& index, const QString& title, Block block, End end)
{
    if (index >= 0) {
        m_buttons[index] = ButtonEntry{title, std::move(block)};
    } else if (end == End::First) {
        m_buttons.prepend(ButtonEntry{title, std::move(block)});
        index = 0;
    } else {
        index = appendButton(title, std::move(block));
    }
    // The rebuild must follow the index update, because styleButton may compare against the role
    // index.
    rebuildButtons();
    return index;
}

QString ButtonOverlay::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index].title : QString();
}

QStringList ButtonOverlay::buttonTitles() const
{
    QStringList out;
    for (const auto& b : m_buttons)
        out.append(b.title);
    return out;
}

void ButtonOverlay::rebuildButtons()
{
    // All views are remade because each tap handler captures its index, which a prepended button
    // would make stale.
    for (Button* b : m_buttonViews)
        delete b;
    m_buttonViews.clear();
    for (int i = 0; i < m_buttons.size(); ++i) {
        auto* button = new Button(Button::Type::System, m_container);
        button->setTitle(m_buttons[i].title);
        styleButton(button, i);
        button->setTag(i);
        button->addTarget(ControlEventTouchUpInside, [this, i](Control*) { dismissWithClickedButtonIndex(i, true); },
                          this);
        m_buttonViews.append(button);
    }
    setNeedsLayout();
}

void ButtonOverlay::presentOver(View* over, unsigned autoresizingMask)
{
    if (!over || m_visible)
        return;
    // Runs before layout, so changes the delegate makes to the texts or buttons are in the first
    // layout.
    willPresent();
    setFrame(over->bounds());
    if (autoresizingMask)
        setAutoresizingMask(autoresizingMask);
    over->addSubview(this);
    m_visible = true;
    shown().append(this);
    layoutIfNeeded();
    didPresent();
}

void ButtonOverlay::dismissWithClickedButtonIndex(int buttonIndex, bool)
{
    if (!m_visible)
        return;
    // Any callback below may delete the overlay; the QPointer then turns null and the chain stops.
    QPointer<ButtonOverlay> self(this);
    clickedButton(buttonIndex);
    if (!self)
        return;
    if (buttonIndex >= 0 && buttonIndex < m_buttons.size() && m_buttons[buttonIndex].block) {
        // Runs a copy, since the block may replace its own button entry and so destroy the stored
        // function.
        Block block = m_buttons[buttonIndex].block;
        block();
        if (!self)
            return;
    }
    willDismiss(buttonIndex);
    if (!self)
        return;
    // Cleared before didDismiss, so the overlay can be presented again from that call.
    m_visible = false;
    shown().removeAll(this);
    removeFromSuperview();
    didDismiss(buttonIndex);
    if (self && m_didDismiss) {
        auto didDismissBlock = m_didDismiss;
        didDismissBlock(buttonIndex);
    }
    // Deletion is deferred because this may be running inside a tap handler of one of the
    // overlay's own buttons. An overlay shown again or given a superview by then is kept.
    Dispatch::mainAsync(nullptr, [self] {
        if (self && !self->m_visible && !self->superview())
            delete self.data();
    });
}

}  // namespace platform

#include "moc_ButtonOverlay.cpp"
