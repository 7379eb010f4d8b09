#pragma once
// The search input of the search page: a field on a rounded background with a
// magnifier, a clean button while there is text and a placeholder label while there
// is none. It hears only its own field: every change of the field's text, typed or
// set with setSearchKey(), goes to its delegate the same way. Owned by the search
// page's title view; main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/text/TextField.h"
#include "platform/ui/views/View.h"

#include <QString>

class KPSearchBar;

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

class KPSearchBarDelegate {
public:
    virtual ~KPSearchBarDelegate() = default;
    // After every change of the field's text.
    virtual void searchBar(KPSearchBar* bar, const QString& text)
    {
        Q_UNUSED(bar);
        Q_UNUSED(text);
    }
    // The return key, with the text.
    virtual void doSearch(const QString& text) { Q_UNUSED(text); }
    // The clean button emptied the field.
    virtual void clearInputSearchKey() {}
    virtual void textFieldDidBeginEditing() {}
};

class KPSearchBar : public platform::View, public platform::TextFieldDelegate {
    Q_OBJECT
public:
    // The field's text and editing area start this far in from its left edge and end
    // this much narrower than the field.
    static constexpr double kTextLeftInset = 25;
    static constexpr double kTextNarrower = 39;

    // showKeyboard: the field takes the keyboard at once.
    KPSearchBar(const QRectF& frame, bool isShowKeyboard, platform::View* superview = nullptr);
    ~KPSearchBar() override;

    [[nodiscard]] KPSearchBarDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPSearchBarDelegate* delegate) { m_delegate.reset(delegate); }

    // The field's text as last taken over (a change or the return key).
    [[nodiscard]] const QString& searchKey() const { return m_searchKey; }
    // Puts text into the field, handled exactly as if it had been typed.
    void setSearchKey(const QString& text);
    [[nodiscard]] const QString& placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& text);

    [[nodiscard]] bool isFirstResponder() const;
    bool resignFirstResponder() override;
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }

    [[nodiscard]] platform::TextField* textField() const { return m_textField; }
    [[nodiscard]] platform::ImageView* textFieldBg() const { return m_textFieldBg; }
    [[nodiscard]] platform::ImageView* searchIconView() const { return m_searchIconView; }
    [[nodiscard]] platform::Button* cleanTextBtn() const { return m_cleanTextBtn; }
    [[nodiscard]] platform::Label* labelPlaceholder() const { return m_labelPlaceholder; }

    // The clean button.
    void clearOptionAction();

    void textFieldDidBeginEditing(platform::TextField* field) override;
    bool textFieldShouldReturn(platform::TextField* field) override;
    void layoutSubviews() override;

private:
    void textDidChange();

    platform::ImageView* m_textFieldBg = nullptr;
    platform::TextField* m_textField = nullptr;
    platform::ImageView* m_searchIconView = nullptr;
    platform::Button* m_cleanTextBtn = nullptr;
    platform::Label* m_labelPlaceholder = nullptr;
    KPWeakDelegate<KPSearchBarDelegate> m_delegate;
    QString m_placeholder;
    QString m_searchKey;
};
