#pragma once
// The movie-coin page: in one table the coin balance, the coin packages and the way
// to the redeem-code page; under it the store agreement and the hotline. The page
// lays out and routes taps; its controller (KPCoinListController, owned by the page)
// does the requests and purchases. A return from the log-in screen or the redeem-code
// page refreshes it, so the balance row shows the new count. Pushed on the navigation
// stack; main thread.

#include "ui/KPUnderlinedButton.h"
#include "ui/KPViewController.h"

#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <QPointer>

namespace platform {
class TableView;
}

class KPCoinListController;

class KPCoinListViewController final : public KPViewController,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "CoinListView";

    // The launch type only seeds type(): 0 from the profile page, 2 from the film
    // purchase page, 4 from the album page.
    explicit KPCoinListViewController(int lunchType = 0, QObject* parent = nullptr);
    ~KPCoinListViewController() override;

    [[nodiscard]] platform::TableView* tableView() const { return m_tableView; }
    // Pending refresh: 1 back from the log-in screen, 3 from the redeem-code page.
    [[nodiscard]] int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    [[nodiscard]] KPCoinListController* CoinListController() const { return m_controller; }
    [[nodiscard]] KPUnderlinedButton* underLinedBtn() const { return m_underLinedBtn; }
    [[nodiscard]] KPUnderlinedButton* contactBtn() const { return m_contactBtn; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void createTableView();
    // Builds the footer anew: the agreement, and the hotline when known.
    void refreshTableView();
    KPUnderlinedButton* constructUnderLinedBtn();
    KPUnderlinedButton* constructContactBtn();

    int numberOfSectionsInTableView(platform::TableView* tableView) override;
    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;
    platform::View* viewForHeaderInSection(platform::TableView* tableView, int section) override;
    void willDisplayHeaderView(platform::TableView* tableView, platform::View* view, int section) override;
    double heightForHeaderInSection(platform::TableView* tableView, int section) override;
    double heightForRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;

private:
    [[nodiscard]] int packageCount() const;
    [[nodiscard]] bool isRedeemRow(const platform::IndexPath& indexPath) const;

    KPCoinListController* m_controller = nullptr;
    platform::TableView* m_tableView = nullptr;
    int m_type = 0;
    QPointer<KPUnderlinedButton> m_underLinedBtn;
    QPointer<KPUnderlinedButton> m_contactBtn;
};
