#pragma once
// A modal alert with a title, a message and buttons, each button with an optional
// block. Shown over the key window (a dimmed layer that takes every touch); a button
// tap runs, in order: the delegate's clickedButtonAtIndex, the button's block, the
// delegate's willDismiss, removal, the delegate's didDismiss. Button indexes: the
// cancel button first (0) when there is one, then the others in the order added.
// Never blocks in a nested event loop. Owned by itself while shown (deleted after it
// is dismissed), by its creator before.

#include "platform/ui/View.h"

#include <QStringList>

#include <functional>

namespace platform {

class AlertView;
class Button;
class Label;
class TextField;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex);
    virtual void alertViewCancel(AlertView* alertView);
    virtual void willPresentAlertView(AlertView* alertView);
    virtual void didPresentAlertView(AlertView* alertView);
    virtual void alertViewWillDismissWithButtonIndex(AlertView* alertView, int buttonIndex);
    virtual void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex);
};

class AlertView : public View {
    Q_OBJECT
public:
    enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };
    using Block = std::function<void()>;

    AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate = nullptr,
              const QString& cancelButtonTitle = {}, const QStringList& otherButtonTitles = {});
    ~AlertView() override;

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);
    [[nodiscard]] QString message() const { return m_message; }
    void setMessage(const QString& message);
    [[nodiscard]] AlertViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AlertViewDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] Style alertViewStyle() const { return m_style; }
    void setAlertViewStyle(Style style);
    // The text fields of the input styles (0 = login or text, 1 = password).
    [[nodiscard]] TextField* textFieldAtIndex(int index) const;

    // Returns the index of the new button.
    int addButton(const QString& title, Block block = {});
    // Sets (or replaces) the cancel button; it becomes index 0.
    int setCancelButton(const QString& title, Block block = {});
    [[nodiscard]] int cancelButtonIndex() const { return m_cancelIndex; }
    [[nodiscard]] int firstOtherButtonIndex() const;
    [[nodiscard]] int numberOfButtons() const { return int(m_buttons.size()); }
    [[nodiscard]] QString buttonTitleAtIndex(int index) const;
    [[nodiscard]] QStringList buttonTitles() const;
    // Runs when the alert is dismissed, with the button index (-1 when dismissed
    // without a button).
    void setDidDismissBlock(std::function<void(int buttonIndex)> block) { m_didDismiss = std::move(block); }

    void show();
    [[nodiscard]] bool isVisible() const { return m_visible; }
    // As if the button were tapped.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    // Tests: the same as a tap on the button.
    void tapButtonAtIndex(int buttonIndex) { dismissWithClickedButtonIndex(buttonIndex, false); }

    // The alerts shown now, oldest first.
    [[nodiscard]] static QList<AlertView*> visibleAlerts();
    [[nodiscard]] static AlertView* topAlert();

    void layoutSubviews() override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    struct ButtonEntry {
        QString title;
        Block block;
    };
    void rebuildButtons();

    QString m_title;
    QString m_message;
    AlertViewDelegate* m_delegate = nullptr;
    Style m_style = Style::Default;
    QList<ButtonEntry> m_buttons;
    int m_cancelIndex = -1;
    std::function<void(int)> m_didDismiss;
    bool m_visible = false;
    View* m_box = nullptr;
    Label* m_titleLabel = nullptr;
    Label* m_messageLabel = nullptr;
    QList<Button*> m_buttonViews;
    QList<TextField*> m_fields;
};

}  // namespace platform
