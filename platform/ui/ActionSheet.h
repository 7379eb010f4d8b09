#pragma once
// A sheet of buttons sliding up from the bottom of the key window, each with an
// optional block: the other buttons in the order added, then the destructive button
// and the cancel button at the bottom. Indexes follow the order of adding (destructive
// and cancel keep the index they got). A tap outside the sheet counts as cancel.
// Order of calls on a tap as for AlertView. Owned by itself while shown.

#include "platform/ui/View.h"

#include <QStringList>

#include <functional>

namespace platform {

class ActionSheet;
class Button;
class Label;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet* sheet, int buttonIndex);
    virtual void actionSheetCancel(ActionSheet* sheet);
    virtual void willPresentActionSheet(ActionSheet* sheet);
    virtual void didPresentActionSheet(ActionSheet* sheet);
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet* sheet, int buttonIndex);
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet* sheet, int buttonIndex);
};

class ActionSheet : public View {
    Q_OBJECT
public:
    using Block = std::function<void()>;

    explicit ActionSheet(const QString& title = {}, ActionSheetDelegate* delegate = nullptr,
                         const QString& cancelButtonTitle = {}, const QString& destructiveButtonTitle = {},
                         const QStringList& otherButtonTitles = {});
    ~ActionSheet() override;

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);
    [[nodiscard]] ActionSheetDelegate* delegate() const { return m_delegate; }
    void setDelegate(ActionSheetDelegate* delegate) { m_delegate = delegate; }

    int addButton(const QString& title, Block block = {});
    int setCancelButton(const QString& title, Block block = {});
    int setDestructiveButton(const QString& title, Block block = {});
    [[nodiscard]] int cancelButtonIndex() const { return m_cancelIndex; }
    [[nodiscard]] int destructiveButtonIndex() const { return m_destructiveIndex; }
    [[nodiscard]] int firstOtherButtonIndex() const;
    [[nodiscard]] int numberOfButtons() const { return int(m_buttons.size()); }
    [[nodiscard]] QString buttonTitleAtIndex(int index) const;
    [[nodiscard]] QStringList buttonTitles() const;
    void setDidDismissBlock(std::function<void(int buttonIndex)> block) { m_didDismiss = std::move(block); }

    // Shows over the window of view (the key window when null).
    void showInView(View* view);
    [[nodiscard]] bool isVisible() const { return m_visible; }
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    void tapButtonAtIndex(int buttonIndex) { dismissWithClickedButtonIndex(buttonIndex, false); }

    [[nodiscard]] static QList<ActionSheet*> visibleSheets();
    [[nodiscard]] static ActionSheet* topSheet();

    void touchesEnded(const Touch& touch) override;
    void layoutSubviews() override;

private:
    struct ButtonEntry {
        QString title;
        Block block;
    };
    [[nodiscard]] QList<int> displayOrder() const;
    void rebuildButtons();

    QString m_title;
    ActionSheetDelegate* m_delegate = nullptr;
    QList<ButtonEntry> m_buttons;
    int m_cancelIndex = -1;
    int m_destructiveIndex = -1;
    std::function<void(int)> m_didDismiss;
    bool m_visible = false;
    View* m_panel = nullptr;
    Label* m_titleLabel = nullptr;
    QList<Button*> m_buttonViews;
};

}  // namespace platform
