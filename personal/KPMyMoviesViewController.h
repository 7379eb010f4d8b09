#pragma once
// The my-films page "我的片单": under a three-tab bar, the signed-in user's watch
// records, follows and bought films, each a paged table; rows of the first two can
// be swiped away, and a row opens its album. The page owns the views and is the
// tables' data source; its control (KPMyMoviesControl) does the rest. Pushed by the
// profile page and the home page's my-films shelf; main thread.

#include "ui/KPViewController.h"

#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/views/Button.h"

class KPMyMoviesControl;
class KPProfileSegmentView;
class KPPulledTableView;

class KPMyMoviesViewController final : public KPViewController, public platform::TableViewDataSource {
    Q_OBJECT
public:
    explicit KPMyMoviesViewController(QObject* parent = nullptr);
    ~KPMyMoviesViewController() override;

    [[nodiscard]] KPProfileSegmentView* segmentView() const { return m_segmentView; }
    [[nodiscard]] KPPulledTableView* watchingRecordTableView() const { return m_tables[0]; }
    [[nodiscard]] KPPulledTableView* attentionTableView() const { return m_tables[1]; }
    [[nodiscard]] KPPulledTableView* purchedTableView() const { return m_tables[2]; }
    // The table of a list (0 watch records, 1 follows, 2 bought films).
    [[nodiscard]] KPPulledTableView* tableForList(int list) const;
    [[nodiscard]] int listOfTable(const platform::TableView* table) const;
    KPMyMoviesControl* control();

    KPPulledTableView* createTableViewWithFrame(const QRectF& frame);
    // Only the table of list shows; the others hide.
    void showOnly(int list);
    // The empty state of a list: its table alone, with the no-data view and the text
    // for the session as it stands, whose retry reloads the list.
    void showEmptyViewStyle(int list);
    // The text of a list's empty state.
    [[nodiscard]] static QString emptyText(int list, bool isLogin);

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    void commitEditingStyle(platform::TableView* tableView, platform::TableViewCell::EditingStyle style,
                            const platform::IndexPath& indexPath) override;
    [[nodiscard]] bool implementsCommitEditingStyle() const override { return true; }

private:
    KPMyMoviesControl* m_control = nullptr;
    KPProfileSegmentView* m_segmentView = nullptr;
    KPPulledTableView* m_tables[3] = {};
};
