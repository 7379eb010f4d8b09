#pragma once
// The page of a column list: one section's whole contents page by page, the page of a
// special topic (with its share button), or a section named only by its id. A back
// button and one pulled table whose contents, header, paging and taps are the work of
// its KPColumnControl. Main thread.

#include "ui/KPPulledTableView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"
#include "ui/KPViewController.h"

#include <QPointer>
#include <QVariant>

#include <memory>

class KPColumnControl;

namespace platform {
class BarButtonItem;
}

class KPColumnListViewController : public KPViewController, public LumoPulledTableViewDelegate {
    Q_OBJECT
public:
    // source: a KPSectionModel, a KPSpecialTopicModel or a section id (QString).
    explicit KPColumnListViewController(const QVariant& source, QObject* parent = nullptr);
    ~KPColumnListViewController() override;

    [[nodiscard]] KPColumnControl* control() const { return m_control.get(); }
    // Null until the view is built and after a memory warning dropped it.
    [[nodiscard]] KPPulledTableView* tableView() const { return m_tableView; }
    [[nodiscard]] bool isAutoPull() const { return m_isAutoPull; }
    [[nodiscard]] bool isMemoryWarning() const { return m_isMemoryWarning; }
    // The share button's bar item; null outside a topic and in the review stage.
    [[nodiscard]] platform::BarButtonItem* shareItem() const { return m_shareItem; }
    void setShareEnabled(bool enabled);

    void createRightButton();
    void createTableView();
    void bindDataSource();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void tableView_beginToLoadData(KPPulledTableView* tableView, int direction) override;

private:
    // Registers the control's row class and takes its row height.
    void bindRowClass();
    // A list whose reply held nothing says so (a retry pulls again).
    void showEmptyLook(bool empty);

    std::unique_ptr<KPColumnControl> m_control;
    QPointer<KPPulledTableView> m_tableView;
    QPointer<platform::BarButtonItem> m_shareItem;
    bool m_isAutoPull = true;
    bool m_isMemoryWarning = false;
};
