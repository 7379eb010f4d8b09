#pragma once
// The search page: the search bar and "取消" in the title area (sliding in when the
// page opens and out before it closes), and under them one of four views: the hot
// words, the history, the result list or the no-result message. The home page presents
// it in a navigation stack of its own. Main thread.

#include "search/KPSearchBar.h"
#include "search/KPSearchController.h"
#include "search/KPSearchHistroyView.h"
#include "search/KPSearchHotWordView.h"
#include "search/KPSearchListModel.h"
#include "search/KPSearchNoResultView.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPViewController.h"

#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/views/Button.h"

#include <QList>
#include <QPointer>

#include <functional>

class KPSearchViewController : public KPViewController, public platform::TableViewDataSource {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "SearchView";
    static constexpr char kCellIdentifier[] = "CellIdentifier";
    static constexpr double kSlideDuration = 0.35;  // seconds
    static constexpr double kNoResultHeaderHeight = 70;

    explicit KPSearchViewController(QObject* parent = nullptr);
    ~KPSearchViewController() override;

    [[nodiscard]] KPSearchController* searchController() const { return m_searchController; }
    [[nodiscard]] platform::View* titleView() const { return m_titleView; }
    [[nodiscard]] KPSearchBar* searchBar() const { return m_searchBar; }
    [[nodiscard]] platform::Button* rightBtn() const { return m_rightBtn; }
    [[nodiscard]] KPPulledTableView* tableList() const { return m_tableList; }
    [[nodiscard]] KPSearchHistroyView* historyList() const { return m_historyList; }
    [[nodiscard]] KPSearchHotWordView* hotWordView() const { return m_hotWordView; }
    [[nodiscard]] KPSearchNoResultView* noResultView() const { return m_noResultView; }

    // Slides the title area in, or out and then closes the page.
    void showViewOnNaviBar(bool show);
    // Shows one kind of content (KPSearchController::Kind).
    void showReslutViewWithType(int kind);
    // The failed kind: the status view of the error's look where the content goes, its
    // reload button running retry.
    void showFailure(const platform::Error& error, std::function<void()> retry);
    // The kind on show, 0 before any.
    [[nodiscard]] int shownKind() const { return m_shownKind; }
    // The rows of the result list: the held hits, else the held suggestions.
    [[nodiscard]] QList<KPSearchInfoModel> searchResultArray() const;
    void adjustHeaderView();

    void createSearchBar();
    void createRightButton();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;

    // Where the content views go: under the bar, as tall as the screen leaves.
    [[nodiscard]] static QRectF contentFrame();
    // The title area as wide as the navigation bar lets it be, and the search bar's
    // width in it (the rest is "取消").
    [[nodiscard]] double titleWidth();
    [[nodiscard]] double searchBarWidth();

private:
    [[nodiscard]] platform::View* makeNoResultHeader();

    KPSearchController* m_searchController = nullptr;
    QPointer<platform::View> m_titleView;
    QPointer<KPSearchBar> m_searchBar;
    QPointer<platform::Button> m_rightBtn;
    QPointer<KPPulledTableView> m_tableList;
    QPointer<KPSearchHistroyView> m_historyList;
    QPointer<KPSearchHotWordView> m_hotWordView;
    QPointer<KPSearchNoResultView> m_noResultView;
    int m_shownKind = 0;
};
