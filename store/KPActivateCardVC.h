#pragma once
// The redeem-code page "兑换码": a code field (typed, or read by the scanner of the
// bar's button), the redeem button and, once the service gave it, the hotline. The
// page lays out and routes; its controller does the rest. Pushed for a signed-in
// user; main thread.

#include "ui/KPUnderlinedButton.h"
#include "ui/KPViewController.h"

#include "platform/ui/views/Button.h"

#include <QPointer>

class KPActivateCardController;
class KPTextField;

namespace platform {
class Button;
}  // namespace platform

class KPActivateCardVC final : public KPViewController {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "ActivateCardView";

    // type 0 from the VIP page and the profile page, 1 from the coin page.
    explicit KPActivateCardVC(int type, QObject* parent = nullptr);
    ~KPActivateCardVC() override;

    [[nodiscard]] KPTextField* textField() const { return m_textField; }
    [[nodiscard]] platform::Button* scanButton() const { return m_scanButton; }
    [[nodiscard]] platform::Button* activateBtn() const { return m_activateBtn; }
    [[nodiscard]] KPUnderlinedButton* contactBtn() const { return m_contactBtn; }
    [[nodiscard]] KPActivateCardController* activateCardController() const { return m_controller; }

    // Adds the hotline link once it is known.
    void refreshView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    KPActivateCardController* m_controller = nullptr;
    KPTextField* m_textField = nullptr;
    platform::Button* m_scanButton = nullptr;
    platform::Button* m_activateBtn = nullptr;
    QPointer<KPUnderlinedButton> m_contactBtn;
};
