#pragma once
// The logic of the my-films page: it is the delegate of the tab bar and of the three
// tables, loads watch records and follows (pages of 20) and bought films (offsets of
// 20, through the review-stage store while the review stage is reported), deletes
// watch records and follows, and opens the album of a tapped row. A failure shows
// its message with a way to try again and keeps the rows already shown; a reply for
// a tab no longer chosen updates its list but changes nothing on screen. Owned by
// the page, which it holds weakly; its requests end with it. Main thread.

#include "personal/KPMyMoviesViewController.h"
#include "personal/KPProfileSegmentView.h"
#include "purchase/KPStoreReplyModels.h"
#include "service/KPMyRecordsModel.h"
#include "ui/KPPulledTableView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/net/Error.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class KPUserDataSource;

class KPMyMoviesControl final : public QObject,
                                public KPProfileSegmentViewDelegate,
                                public LumoPulledTableViewDelegate,
                                public platform::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    enum List { Watched = 0, Followed = 1, Purchased = 2 };

    explicit KPMyMoviesControl(QObject* parent = nullptr);
    ~KPMyMoviesControl() override;

    [[nodiscard]] KPMyMoviesViewController* vc() const { return m_vc; }
    void setVc(KPMyMoviesViewController* vc) { m_vc = vc; }
    KPUserDataSource* userDataSource();

    [[nodiscard]] const std::optional<KPMyRecordsModel>& watchedModel() const { return m_watchedModel; }
    [[nodiscard]] const std::optional<KPMyRecordsModel>& followModel() const { return m_followModel; }
    [[nodiscard]] const std::optional<KPPurchasedReturnModel>& purchasedReturnModel() const
    {
        return m_purchasedReturnModel;
    }
    [[nodiscard]] qint64 currentPurchasedPage() const { return m_currentPurchasedPage; }
    [[nodiscard]] qint64 selectedSegmentIndex() const { return m_selectedSegmentIndex; }

    void segmentViewSelected(int index) override;
    void tableView_beginToLoadData(KPPulledTableView* tableView, int direction) override;

    // type 1 watch records, 2 follows; page from 1.
    void queryMyrecordsWithType(int type, qint64 page);
    void requestPurchasedListWithCurrentPage(qint64 page);
    void requestPurchasedListWithCurrentPage_Sandbox(qint64 page);
    // type 1 watch record, 2 follow; done hears whether the row went.
    void deleteRecordsWithType(int type, int index, std::function<void(bool)> done);

    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    QString titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView* tableView,
                                                             const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;

    // The request offset of a bought-films page.
    [[nodiscard]] static QString cursorForPage(qint64 page);

private:
    void onPurchasedSuccess(qint64 page, const KPPurchasedReturnModel& model, bool sandbox);
    void onPurchasedFailure(int code, const QString& message);
    // A failed load of list: a tip over the rows kept, or, without rows, the error's
    // status view whose retry loads again.
    void showFailure(int list, const platform::Error& error, const QString& message);
    [[nodiscard]] KPPulledTableView* tableFor(int list) const;
    // Takes the first row isGone names out of list; true when it was row index (the
    // table's row may then go), else the table is reloaded.
    bool removeRow(int list, int index, const std::function<bool(const KPHistoryModel&)>& isGone);
    [[nodiscard]] bool isChosen(int list) const { return m_selectedSegmentIndex == list; }

    QPointer<KPMyMoviesViewController> m_vc;
    std::unique_ptr<KPUserDataSource> m_userDataSource;
    std::optional<KPMyRecordsModel> m_watchedModel;
    std::optional<KPMyRecordsModel> m_followModel;
    std::optional<KPPurchasedReturnModel> m_purchasedReturnModel;
    qint64 m_currentPurchasedPage = 1;
    qint64 m_selectedSegmentIndex = 0;
};
