#pragma once
// A modal alert with a title, a message and buttons, each button with an optional
// block. Shown over the key window (a dimmed layer that takes every touch); a button
// tap runs, in order: the delegate's clickedButtonAtIndex, the button's block, the
// delegate's willDismiss, removal, the delegate's didDismiss. Button indexes: the
// cancel button first (0) when there is one, then the others in the order added.
// Never blocks in a nested event loop. Owned by itself while shown (deleted after it
// is dismissed), by its creator before.

#include "platform/ui/overlays/ButtonOverlay.h"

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

class AlertView : public ButtonOverlay {
    Q_OBJECT
public:
    enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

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

    // Sets (or replaces) the cancel button; it becomes index 0.
    int setCancelButton(const QString& title, Block block = {});
    [[nodiscard]] int firstOtherButtonIndex() const;

    void show();
    // Shows over view alone, as its subview: what lies outside it (a bar above it among
    // that) still takes touches.
    void showInView(View* view);

    // The alerts shown now, oldest first.
    [[nodiscard]] static QList<AlertView*> visibleAlerts();
    [[nodiscard]] static AlertView* topAlert();

    void layoutSubviews() override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

protected:
    void styleButton(Button* button, int index) override;
    void willPresent() override;
    void didPresent() override;
    void clickedButton(int buttonIndex) override;
    void willDismiss(int buttonIndex) override;
    void didDismiss(int buttonIndex) override;

private:
    QString m_title;
    QString m_message;
    AlertViewDelegate* m_delegate = nullptr;
    Style m_style = Style::Default;
    View* m_box = nullptr;
    Label* m_titleLabel = nullptr;
    Label* m_messageLabel = nullptr;
    QList<TextField*> m_fields;
};

}  // namespace platform
