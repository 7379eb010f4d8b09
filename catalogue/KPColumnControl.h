#pragma once
// The logic behind a column list: from what the list was opened with (a section, a
// special topic or a bare section id) it decides the kind of rows, builds the address
// of the first and of every further page, turns each reply into rows, makes the
// table's header (a ranking's first place, a topic's picture), answers row and header
// taps and shares a topic. Made and owned by its page, which it holds weakly. One load
// at a time; its requests end with it. Main thread.

#include "common/KPColumnTableViewCell.h"

#include "platform/net/Error.h"
#include "platform/ui/lists/TableViewDelegate.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class KPAFDataSource;
class KPColumnListViewController;
class KPTableViewDataSource;

class KPColumnControl : public QObject, public KPColumnTableViewCellDelegate, public platform::TableViewDelegate {
    Q_OBJECT
public:
    // List kinds.
    enum Type : int {
        TypeUndecided = 0,
        TypeSpecialTopic = 2,  // one topic per row
        TypePoster = 3,        // two posters per row
        TypeRanking = 4,       // the first place as header, the others in rows
    };
    static constexpr int kPageSize = 20;
    static constexpr char kCellIdentifier[] = "Cell";

    // callBack(success, error): never called for a cancelled load.
    using CallBack = std::function<void(bool success, const platform::Error& error)>;

    explicit KPColumnControl(KPColumnListViewController* vc = nullptr);
    ~KPColumnControl() override;

    [[nodiscard]] KPColumnListViewController* vc() const;

    // What the list shows: a KPSectionModel, a KPSpecialTopicModel, a section id
    // (QString) or, after a topic's reply, its KPSpecialTopicDetailsModel. Fills the
    // rows a section already holds.
    void setListData(const QVariant& listData);
    [[nodiscard]] const QVariant& listData() const { return m_listData; }

    // The kind of rows: fixed once decided. A section of the ranking, topics or
    // posters template, or a topic, decides at once; a bare id, or a section of any
    // other template, by the items of its first reply (topic rows when every item is
    // a topic, else posters).
    [[nodiscard]] int type();
    [[nodiscard]] QString classTypeString();
    [[nodiscard]] QString getAID();
    [[nodiscard]] bool isNext() const { return m_isNext; }
    [[nodiscard]] const QString& nextUrl() const { return m_nextUrl; }
    [[nodiscard]] KPTableViewDataSource* dataSource() const { return m_dataSource.get(); }
    // The table's header, as wide as the page's view (a thin blank one while the list has none).
    [[nodiscard]] platform::View* headerView();
    [[nodiscard]] platform::View* footerView();
    // The album the ranking header shows, if any.
    [[nodiscard]] const QVariant& headerItem() const { return m_headerItem; }

    // 0: the first page's address; otherwise the last reply's next page.
    [[nodiscard]] QString refreshUrlWithPos(int position);
    // Loads a page (0 first, otherwise next) and updates the rows and header on
    // success; the one running before it is dropped.
    void sendRequestForRefreshPos(int position, CallBack callBack);

    // The reply's "data" to the list's new flat items (previous ones kept for a next page).
    QVariantList serializeData(const QJsonObject& data, int position);
    // Flat items to rows (pairs for posters, the first place taken out for a ranking).
    QVariantList serializeData(const QVariantList& items);
    [[nodiscard]] static QVariantList serializeData(const QVariantList& items, int lineCount);
    [[nodiscard]] static QVariantList serializeMergeData(const QVariantList& rows);
    void initDataSourceWithArr(const QVariantList& rows);

    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    // The ranking header: its album's page.
    void tapAction();
    // The share button of a topic.
    void shareAction();

private:
    // Opens an album or a topic's list; nothing for another item.
    void openItem(const QVariant& item);
    void decideTypeFromItems(const QVariantList& items);
    void makeRankingHeader(const QVariant& item);
    void makeTopicHeader();
    [[nodiscard]] double pageWidth() const;

    QPointer<KPColumnListViewController> m_vc;
    std::unique_ptr<KPTableViewDataSource> m_dataSource;
    QVariant m_listData;
    QString m_classTypeString;
    QPointer<platform::View> m_headerView;
    QPointer<platform::View> m_footerView;
    QString m_aID;
    bool m_isNext = false;
    int m_type = TypeUndecided;
    QString m_nextUrl;
    QVariant m_headerItem;
    std::unique_ptr<KPAFDataSource> m_client;
    quint64 m_loadNumber = 0;
};
