#pragma once
// A sheet of buttons sliding up from the bottom of the key window, each with an
// optional block: the other buttons in the order added, then the destructive button
// and the cancel button at the bottom. Indexes follow the order of adding (destructive
// and cancel keep the index they got). A tap outside the sheet counts as cancel.
// Order of calls on a tap as for AlertView. Owned by itself while shown.

#include "platform/ui/overlays/ButtonOverlay.h"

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

class ActionSheet : public ButtonOverlay {
    Q_OBJECT
public:

    explicit ActionSheet(const QString& title = {}, ActionSheetDelegate* delegate = nullptr,
                         const QString& cancelButtonTitle = {}, const QString& destructiveButtonTitle = {},
                         const QStringList& otherButtonTitles = {});
    ~ActionSheet() override;

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);
    [[nodiscard]] ActionSheetDelegate* delegate() const { return m_delegate; }
    void setDelegate(ActionSheetDelegate* delegate) { m_delegate = delegate; }

    int setCancelButton(const QString& title, Block block = {});
    int setDestructiveButton(const QString& title, Block block = {});
    [[nodiscard]] int destructiveButtonIndex() const { return m_destructiveIndex; }
    [[nodiscard]] int firstOtherButtonIndex() const;

    // Shows over the window of view (the key window when null).
    void showInView(View* view);

    [[nodiscard]] static QList<ActionSheet*> visibleSheets();
    [[nodiscard]] static ActionSheet* topSheet();

    void touchesEnded(const Touch& touch) override;
    void layoutSubviews() override;

protected:
    void styleButton(Button* button, int index) override;
    void willPresent() override;
    void didPresent() override;
    void clickedButton(int buttonIndex) override;
    void willDismiss(int buttonIndex) override;
    void didDismiss(int buttonIndex) override;

private:
    [[nodiscard]] QList<int> displayOrder() const;

    QString m_title;
    ActionSheetDelegate* m_delegate = nullptr;
    int m_destructiveIndex = -1;
    View* m_panel = nullptr;
    Label* m_titleLabel = nullptr;
};

}  // namespace platform
