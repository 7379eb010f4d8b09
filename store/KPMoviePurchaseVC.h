#pragma once
// The film purchase page "支付": a film's picture, name and coin price, the user's coin
// balance, the exchange button (or the way to top up coins), the VIP offer when a
// membership also covers the film, and the store agreement; after the exchange, the
// result with a button that goes back to the album page to play. Nothing in the
// client opens it yet: a caller pushes it with the album page and the offer. Main
// thread.

#include "purchase/KPMoviePurchaseUIModel.h"
#include "ui/KPViewController.h"

#include "platform/ui/views/Button.h"

#include <QPointer>

#include <functional>

class KPMoviePurchaseController;

namespace platform {
class Button;
class Label;
}  // namespace platform

class KPMoviePurchaseVC final : public KPViewController {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "ConisBuyMovieView";

    // playRequested: what the opener does when the buyer asks to play the bought film
    // (an album page refreshes its bar and plays once it shows again); may be empty.
    KPMoviePurchaseVC(std::function<void()> playRequested, const KPMoviePurchaseUIModel& model,
                      QObject* parent = nullptr);
    ~KPMoviePurchaseVC() override;

    [[nodiscard]] const KPMoviePurchaseUIModel& UIModel() const { return m_UIModel; }
    [[nodiscard]] const std::function<void()>& playRequested() const { return m_playRequested; }
    [[nodiscard]] KPMoviePurchaseController* moviePurchaseController() const { return m_controller; }
    [[nodiscard]] platform::View* parentView() const { return m_parentView; }
    [[nodiscard]] platform::View* refreshView() const { return m_refreshView; }
    [[nodiscard]] platform::Label* coinLabel() const { return m_coinLabel; }
    [[nodiscard]] platform::Button* buyBtn() const { return m_buyBtn; }
    [[nodiscard]] platform::Button* vipBtn() const { return m_vipBtn; }

    // Whether the balance pays for the film.
    [[nodiscard]] bool canAfford() const;
    // Replaces the form by the result of the exchange.
    void reDrawCurrentView(bool success, const QString& message = {});

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void createTitleLabel();
    void createPosterImage();
    void refreshBalance();
    [[nodiscard]] static double top();
    [[nodiscard]] static bool isTallScreen();

    KPMoviePurchaseUIModel m_UIModel;
    std::function<void()> m_playRequested;
    KPMoviePurchaseController* m_controller = nullptr;
    platform::View* m_parentView = nullptr;
    platform::View* m_refreshView = nullptr;
    platform::Label* m_coinLabel = nullptr;
    platform::Button* m_buyBtn = nullptr;
    platform::Button* m_vipBtn = nullptr;
};
