#pragma once
// The logic of the search page: it searches as the text in the bar changes and on the
// return key, pages through the hits by the reply's "next", fetches the hot words,
// keeps the history, decides which of the page's views shows, and opens the album page
// of a tapped row. Owned by the page (which it holds weakly); main thread.
//
// Each search cancels the one it replaces and a reply for an older text is dropped,
// first pages and next pages alike, so the list always belongs to the text now in
// the field. A next page is asked for only while the list on show is the field's
// text's and no first page is on its way: it never cancels a newer search.

#include "search/KPSearchBar.h"
#include "search/KPSearchHistroyView.h"
#include "search/KPSearchHotWordView.h"
#include "search/KPSearchListModel.h"
#include "search/KPSearchRecordManager.h"
#include "ui/KPPulledTableView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/ui/lists/TableViewDelegate.h"

#include <QObject>
#include <QPointer>

#include <optional>

class KPSearchViewController;

namespace platform {
class Button;
class Error;
class RequestOperation;
}  // namespace platform

class KPSearchController : public QObject,
                           public platform::TableViewDelegate,
                           public KPSearchBarDelegate,
                           public LumoPulledTableViewDelegate,
                           public KPSearchHistroyViewDelegate,
                           public KPSearchHotWordViewDelegate {
    Q_OBJECT
public:
    // The most characters of a text sent to the service: no title is longer, and an
    // address stays well within what servers accept.
    static constexpr int kMaxQueryLength = 100;

    // The kinds of content the page shows. Failed: a search that failed or was refused,
    // said with a way to try it again (never as "nothing found").
    enum Kind { ResultTable = 1, NoResult = 2, History = 3, Failed = 4, HotWords = 5 };

    explicit KPSearchController(QObject* parent = nullptr);
    ~KPSearchController() override;

    [[nodiscard]] KPSearchViewController* searchViewController() const;
    void setSearchViewController(KPSearchViewController* page);
    [[nodiscard]] KPSearchRecordManager& searchRecordManger() { return m_searchRecordManger; }
    [[nodiscard]] const std::optional<KPSearchListModel>& searchListModel() const { return m_searchListModel; }
    [[nodiscard]] const QString& searchKey() const { return m_searchKey; }
    // A search sent and not yet answered.
    [[nodiscard]] bool isSearching() const;

    // One search: the first page of text when url is empty, else the page at url.
    void requestSearchResult(const QString& text, const QString& url);
    void requestHotWord();
    [[nodiscard]] const QStringList& searchRecordArray() const { return m_searchRecordManger.recordArray(); }

    // The first-page address of a text (cut to kMaxQueryLength characters).
    [[nodiscard]] static QString firstPageURL(const QString& text);

    // Search bar.
    void searchBar(KPSearchBar* bar, const QString& text) override;
    void doSearch(const QString& text) override;
    void clearInputSearchKey() override;
    void textFieldDidBeginEditing() override;
    // The page's "取消".
    void rightBtnClicked(platform::Button* button);

    // History and hot words.
    void selectedHistroyText(const QString& text) override;
    void selectedHotWord(const QString& word) override;
    void cleanSearchHistory() override;
    void scrollViewWillBegin(platform::ScrollView* scrollView) override;

    // Result list.
    void scrollViewWillBeginDragging(platform::ScrollView* scrollView) override;
    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    void beginToLoadData(int direction) override;

    // Shows a reply of the search now under way: its first page, or a next page. A
    // reply that is no answer (KPSearchListModel::read) is a failure.
    void applySearchReply(const QJsonValue& reply, bool firstPage);

private:
    // Drops the search in flight: its reply would belong to another text.
    void cancelSearch();
    [[nodiscard]] bool isSearchingFirstPage() const;
    void hideKeyboard();
    void finishReloading();
    // A first page that failed shows the failure with its retry in place of the list; a
    // next page that failed leaves the list and says why. tip: said as well, when given.
    void showSearchFailure(const platform::Error& error, bool firstPage, const QString& tip);

    QPointer<KPSearchViewController> m_searchViewController;
    KPSearchRecordManager m_searchRecordManger;
    std::optional<KPSearchListModel> m_searchListModel;
    QString m_searchKey;
    // The text whose first page the list holds.
    QString m_listKey;
    bool m_firstPageSearch = false;
    quint64 m_generation = 0;
    QPointer<platform::RequestOperation> m_searchOperation;
};
