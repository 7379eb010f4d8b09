#pragma once
// The VIP membership page: in one table the membership state, the VIP packages and
// the way to the redeem-code page; under it the store agreement, the hotline and,
// while the service reports the review stage, a hint and the restore button. The page
// lays out and routes taps; its controller (KPVIPListController, owned by the page)
// does the requests and purchases. A log-in or log-out while the page exists marks it
// for a refresh the next time it comes on screen. Pushed on the navigation stack;
// main thread.

#include "ui/KPUnderlinedButton.h"
#include "ui/KPViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <QPointer>

namespace platform {
class TableView;
}  // namespace platform

class KPVIPListController;

class KPVIPListViewController final : public KPViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "BuyVipView";

    // The launch type only seeds type(): 0 from the profile page, notifications and the
    // film purchase page, 2 from the album page.
    explicit KPVIPListViewController(int lunchType = 0, QObject* parent = nullptr);
    ~KPVIPListViewController() override;

    [[nodiscard]] platform::TableView* tableView() const { return m_tableView; }
    // Pending refresh: 1 the session may have changed, 3 a card may have been redeemed.
    [[nodiscard]] int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    [[nodiscard]] KPVIPListController* VIPListController() const { return m_controller; }
    [[nodiscard]] KPUnderlinedButton* underLinedBtn() const { return m_underLinedBtn; }
    [[nodiscard]] KPUnderlinedButton* contactBtn() const { return m_contactBtn; }
    [[nodiscard]] platform::Button* restoreBtn() const { return m_restoreBtn; }
    [[nodiscard]] platform::Label* vipLabel() const { return m_vipLabel; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void createTableView();
    // Builds the footer anew for the stage and the hotline known.
    void refreshTableView();
    KPUnderlinedButton* constructUnderLinedBtn();
    KPUnderlinedButton* constructContactBtn();
    platform::Button* constructRestoreBtn();
    platform::Label* constructVIPLable();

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

    KPVIPListController* m_controller = nullptr;
    platform::TableView* m_tableView = nullptr;
    int m_type = 0;
    QPointer<KPUnderlinedButton> m_underLinedBtn;
    QPointer<KPUnderlinedButton> m_contactBtn;
    QPointer<platform::Button> m_restoreBtn;
    QPointer<platform::Label> m_vipLabel;
};
