#pragma once
// The movie-coin page: in one table the coin balance, the coin packages and the way
// to the redeem-code page; under it the store agreement and the hotline. The page
// lays out and routes taps; its controller (KPCoinListController, owned by the page)
// does the requests and purchases. A return from the log-in screen or the redeem-code
// page refreshes it, so the balance row shows the new count. Pushed on the navigation
// stack; main thread.

#include "store/KPStoreListViewController.h"

class KPCoinListController;

class KPCoinListViewController final : public KPStoreListViewController {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "CoinListView";

    // The launch type only seeds type(): 0 from the profile page, 2 from the film
    // purchase page, 4 from the album page.
    explicit KPCoinListViewController(int lunchType = 0, QObject* parent = nullptr);
    ~KPCoinListViewController() override;

    // type(), the pending refresh: 1 back from the log-in screen, 3 from the redeem-code page.
    [[nodiscard]] KPCoinListController* CoinListController() const { return m_controller; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void createTableView();
    // Builds the footer anew: the agreement, and the hotline when known.
    void refreshTableView() override;
    KPUnderlinedButton* constructUnderLinedBtn();

    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;

private:
    [[nodiscard]] KPStoreListController* storeController() const override;

    KPCoinListController* m_controller = nullptr;
};
