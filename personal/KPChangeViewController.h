#pragma once
// The one-field screen on which the signed-in user edits the nickname: "保存" checks
// the text against the nickname rule and sends it; once the service accepted it the
// session's record takes it (and is saved) and the screen closes. "取消" closes it
// without a request. Its request runs over a client of its own and ends with the
// screen. Pushed by the personal-information page; main thread.

#include "ui/KPViewController.h"

#include "platform/ui/views/Button.h"

#include <QString>

#include <memory>

class KPAFDataSource;
class KPUserDataSource;

namespace platform {
class Button;
class TextField;
}  // namespace platform

class KPChangeViewController final : public KPViewController {
    Q_OBJECT
public:
    KPChangeViewController(const QString& title, const QString& value, QObject* parent = nullptr);
    ~KPChangeViewController() override;

    // 2 to 12 characters, each an ASCII letter or digit or a CJK ideograph
    // (U+4E00 to U+9FA5), over the whole text.
    [[nodiscard]] static bool isValidNickname(const QString& text);

    [[nodiscard]] const QString& changeValue() const { return m_changeValue; }
    [[nodiscard]] platform::TextField* textField() const { return m_textField; }
    KPUserDataSource* userDataSource();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // The cancel item: closes the editor without sending anything.
    using KPViewController::leftButtonClicked;
    void leftButtonClicked();
    // The save steps: unchanged closes, empty or refused text shows why, a good one
    // is sent.
    void rightButtonClicked();

private:
    platform::Button* createNavigationItem(const QString& title, std::function<void()> action);
    // The keyboard's window when there is one, else the screen's own view.
    platform::View* hudView();
    void showTip(const QString& text);

    QString m_changeValue;
    platform::TextField* m_textField = nullptr;
    std::unique_ptr<KPAFDataSource> m_client;
    std::unique_ptr<KPUserDataSource> m_userDataSource;
};
