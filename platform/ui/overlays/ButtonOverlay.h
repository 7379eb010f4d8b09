#pragma once
// Common ground of the overlays made of titled buttons with optional blocks (AlertView,
// ActionSheet): the list of buttons, showing over a window, and what a button tap runs,
// in order: the clicked call, the button's block, the will-dismiss call, removal, the
// did-dismiss call, the did-dismiss block. Each overlay names those calls for its own
// delegate. Owned by itself while shown (deleted after it is dismissed), by its
// creator before.

#include "platform/ui/views/View.h"

#include <QStringList>

#include <functional>

namespace platform {

class Button;

class ButtonOverlay : public View {
    Q_OBJECT
public:
    using Block = std::function<void()>;

    ~ButtonOverlay() override;

    // Returns the index of the new button.
    int addButton(const QString& title, Block block = {});
    [[nodiscard]] int cancelButtonIndex() const { return m_cancelIndex; }
    [[nodiscard]] int numberOfButtons() const { return int(m_buttons.size()); }
    [[nodiscard]] QString buttonTitleAtIndex(int index) const;
    [[nodiscard]] QStringList buttonTitles() const;
    // Runs when the overlay is dismissed, with the button index (-1 when dismissed
    // without a button).
    void setDidDismissBlock(std::function<void(int buttonIndex)> block) { m_didDismiss = std::move(block); }

    [[nodiscard]] bool isVisible() const { return m_visible; }
    // As if the button were tapped.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    // Tests: the same as a tap on the button.
    void tapButtonAtIndex(int buttonIndex) { dismissWithClickedButtonIndex(buttonIndex, false); }

protected:
    enum class End { First, Last };

    ButtonOverlay();

    // Adds a button without rebuilding the button views (for constructors).
    int appendButton(const QString& title, Block block = {});
    // Gives the button of a role (cancel, destructive) its title and block: replaces the
    // one at index, or adds one at end when index is -1 and stores its index there.
    // Adding at the first place moves every other index up by one, so only an overlay
    // with no other role button may use it.
    int setRoleButton(int& index, const QString& title, Block block, End end);
    int setCancelRoleButton(const QString& title, Block block, End end)
    {
        return setRoleButton(m_cancelIndex, title, std::move(block), end);
    }
    void setCancelIndex(int index) { m_cancelIndex = index; }

    // Remakes one button view per button in container, styled by styleButton.
    void rebuildButtons();
    void setButtonContainer(View* container) { m_container = container; }
    [[nodiscard]] const QList<Button*>& buttonViews() const { return m_buttonViews; }
    virtual void styleButton(Button* button, int index) = 0;

    // Shows over a window or a view (filling its bounds, as its subview), unless there is
    // none or the overlay is shown already.
    void presentOver(View* over, unsigned autoresizingMask);

    // The delegate calls of the overlay, in the order of the header comment.
    virtual void willPresent() {}
    virtual void didPresent() {}
    virtual void clickedButton(int) {}
    virtual void willDismiss(int) {}
    virtual void didDismiss(int) {}

    // The overlays of type T shown now, oldest first.
    template <class T>
    [[nodiscard]] static QList<T*> shownOfType()
    {
        QList<T*> out;
        for (ButtonOverlay* overlay : shownOverlays())
            if (auto* typed = qobject_cast<T*>(overlay))
                out.append(typed);
        return out;
    }

private:
    struct ButtonEntry {
        QString title;
        Block block;
    };
    [[nodiscard]] static const QList<ButtonOverlay*>& shownOverlays();

    QList<ButtonEntry> m_buttons;
    int m_cancelIndex = -1;
    std::function<void(int)> m_didDismiss;
    bool m_visible = false;
    View* m_container = nullptr;
    QList<Button*> m_buttonViews;
};

}  // namespace platform
