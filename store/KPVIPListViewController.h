#pragma once
// The VIP membership page: in one table the membership state, the VIP packages and
// the way to the redeem-code page; under it the store agreement, the hotline and,
// while the service reports the review stage, a hint and the restore button. The page
// lays out and routes taps; its controller (KPVIPListController, owned by the page)
// does the requests and purchases. A log-in or log-out while the page exists marks it
// for a refresh the next time it comes on screen. Pushed on the navigation stack;
// main thread.

#include "store/KPStoreListViewController.h"

#include "platform/ui/views/Label.h"

class KPVIPListController;

class KPVIPListViewController final : public KPStoreListViewController {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "BuyVipView";

    // The launch type only seeds type(): 0 from the profile page, notifications and the
    // film purchase page, 2 from the album page.
    explicit KPVIPListViewController(int lunchType = 0, QObject* parent = nullptr);
    ~KPVIPListViewController() override;

    // type(), the pending refresh: 1 the session may have changed, 3 a card may have
    // been redeemed.
    [[nodiscard]] KPVIPListController* VIPListController() const { return m_controller; }
    [[nodiscard]] platform::Button* restoreBtn() const { return m_restoreBtn; }
    [[nodiscard]] platform::Label* vipLabel() const { return m_vipLabel; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void createTableView();
    // Builds the footer anew for the stage and the hotline known.
    void refreshTableView() override;
    KPUnderlinedButton* constructUnderLinedBtn();
    platform::Button* constructRestoreBtn();
    platform::Label* constructVIPLable();

    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;

private:
    [[nodiscard]] KPStoreListController* storeController() const override;

    KPVIPListController* m_controller = nullptr;
    QPointer<platform::Button> m_restoreBtn;
    QPointer<platform::Label> m_vipLabel;
};
