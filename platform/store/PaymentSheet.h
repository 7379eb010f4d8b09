#pragma once
// The simulated platform store's payment sheet: the confirmation a platform store asks
// for before it takes a payment, drawn at the bottom of the key window like the
// system's own sheets (the product, its price, 取消 and 购买). The dimmed screen around
// it takes every touch. So that each payment is a deliberate act, 购买 takes a tap only
// once the sheet has been on screen for kArmSeconds: taps of a burst that asked for the
// payment, or that were queued before the sheet came, do nothing. A confirmed payment
// the store took leaves the sheet up for kFinishSeconds saying so, still taking every
// touch, so the rest of a double tap on 购买 reaches nothing under it.
//
// Made and answered by the payment queue, which it tells the answer once (a sheet that
// goes away unanswered, with its window, answers "cancel"). Owned by the window it shows
// in; main thread.

#include "platform/store/PaymentTransaction.h"
#include "platform/ui/views/View.h"

#include <functional>

namespace platform {

class Button;
class Label;

class PaymentSheet final : public View {
    Q_OBJECT
public:
    static constexpr double kArmSeconds = 0.6;
    static constexpr double kFinishSeconds = 1.0;

    using Answer = std::function<void(bool confirmed)>;
    PaymentSheet(const Product& product, Answer answer);
    ~PaymentSheet() override;

    // Shows over the key window; false when there is none.
    bool show();
    // Goes away without answering (the queue answered for it).
    void dismiss();
    [[nodiscard]] bool isClosed() const { return m_closed; }
    // After a confirmation: shows text in place of 购买, then goes after kFinishSeconds.
    void finish(const QString& text);

    [[nodiscard]] bool isArmed() const { return m_armed; }
    [[nodiscard]] Button* confirmButton() const { return m_confirm; }
    [[nodiscard]] Button* cancelButton() const { return m_cancel; }
    [[nodiscard]] QString productTitle() const;
    [[nodiscard]] QString priceText() const;

    // The sheet shown now, if any.
    [[nodiscard]] static PaymentSheet* shownSheet();
    // Fen as the sheet writes them: "¥19.90"; empty for an unknown (0) price.
    [[nodiscard]] static QString formatPrice(qint64 fen);

    void layoutSubviews() override;

signals:
    // Gone from the screen (dismissed or finished).
    void closed();

private:
    void arm();
    void respond(bool confirmed);

    Answer m_answer;
    View* m_panel = nullptr;
    View* m_header = nullptr;
    Label* m_title = nullptr;
    Button* m_cancel = nullptr;
    View* m_icon = nullptr;
    Label* m_product = nullptr;
    Label* m_seller = nullptr;
    Label* m_priceCaption = nullptr;
    Label* m_price = nullptr;
    QList<View*> m_rules;
    Button* m_confirm = nullptr;
    Label* m_hint = nullptr;
    bool m_armed = false;
    bool m_finishing = false;
    bool m_closed = false;
};

}  // namespace platform
