#pragma once
// What the VIP page and the movie-coin page have in common: one plain table of the
// user's section (with a line while a payment of theirs is being confirmed), the
// packages and (outside the review stage) the way to the redeem-code page, its headers
// and heights, the footer's agreement and hotline links and the pending-refresh type.
// Each page adds its rows, footer and controller.
// Pushed on the navigation stack; main thread.

#include "ui/KPUnderlinedButton.h"
#include "ui/KPViewController.h"

#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"

#include <QPointer>

namespace platform {
class TableView;
}  // namespace platform

class KPStoreListController;

class KPStoreListViewController : public KPViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate {
    Q_OBJECT
public:
    ~KPStoreListViewController() override;

    [[nodiscard]] platform::TableView* tableView() const { return m_tableView; }
    [[nodiscard]] int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    [[nodiscard]] KPUnderlinedButton* underLinedBtn() const { return m_underLinedBtn; }
    [[nodiscard]] KPUnderlinedButton* contactBtn() const { return m_contactBtn; }

    void viewWillDisappear(bool animated) override;

    // Builds the footer anew for what is known now.
    virtual void refreshTableView() = 0;
    KPUnderlinedButton* constructContactBtn();

    int numberOfSectionsInTableView(platform::TableView* tableView) override;
    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::View* viewForHeaderInSection(platform::TableView* tableView, int section) override;
    void willDisplayHeaderView(platform::TableView* tableView, platform::View* view, int section) override;
    double heightForHeaderInSection(platform::TableView* tableView, int section) override;
    double heightForRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;

protected:
    // pageName is the analytics page name, kept for the life of the page.
    KPStoreListViewController(int lunchType, const char* pageName, QObject* parent);

    [[nodiscard]] virtual KPStoreListController* storeController() const = 0;
    // The plain table under the bar with the poster header; the page adds it.
    void createTable();
    // The agreement link at (10, top), wired to the controller.
    KPUnderlinedButton* makeAgreementBtn(double top);
    [[nodiscard]] int packageCount() const;
    [[nodiscard]] bool isRedeemRow(const platform::IndexPath& indexPath) const;
    // The line that a payment is being confirmed, when indexPath is its row; else null.
    [[nodiscard]] platform::TableViewCell* confirmingCell(const platform::IndexPath& indexPath) const;
    void beginPageView();

    platform::TableView* m_tableView = nullptr;
    int m_type = 0;
    QPointer<KPUnderlinedButton> m_underLinedBtn;
    QPointer<KPUnderlinedButton> m_contactBtn;

private:
    const char* m_pageName;
};
