#pragma once
// The purchase records page "购买记录": the signed-in user's store orders in the
// order the service sends them, 20 a page by the last order's id, under a hotline
// bar. Signed out it asks for a log-in before anything is sent, and loads once the
// user comes back signed in. A failed load shows its message (over the rows kept,
// or with a way to try again when there are none); the empty view goes when orders
// arrive. Pushed by the profile page; main thread.

#include "store/KPPurchasedRecordModel.h"
#include "ui/KPPulledTableView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"
#include "ui/KPViewController.h"

#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/views/Button.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace platform {
class Button;
}  // namespace platform

class KPPurchasedRecordsViewController final : public KPViewController,
                                               public LumoPulledTableViewDelegate,
                                               public platform::TableViewDataSource,
                                               public platform::TableViewDelegate {
    Q_OBJECT
public:
    // The customer hotline (compiled-in configuration) and its hours.
    static constexpr char kHotline[] = "4006180616";
    static constexpr char kHotlineHours[] = " (08:00-20:00节假日不休息)";
    static constexpr int kPageSize = 20;

    explicit KPPurchasedRecordsViewController(QObject* parent = nullptr);
    ~KPPurchasedRecordsViewController() override;

    [[nodiscard]] KPPulledTableView* tableView() const { return m_tableView; }
    [[nodiscard]] const std::optional<KPPurchasedRecordModel>& completeOpinionM() const { return m_completeOpinionM; }
    [[nodiscard]] const QList<KPRecordModel>& recordsData() const { return m_recordsData; }
    [[nodiscard]] platform::Button* hotlineBar() const { return m_hotlineBar; }

    // The request of a refresh (direction 0) or of the next page.
    [[nodiscard]] QString refreshUrlWithPos(int direction) const;
    // Sends it; callBack hears a failure (no, message) only.
    void sendRequestForRefreshPos(int direction, std::function<void(bool, const QString&)> callBack);
    void bodaphone();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void tableView_beginToLoadData(KPPulledTableView* tableView, int direction) override;
    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    bool shouldHighlightRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;

private:
    void createTableView();
    void createButtonView();
    void showEmpty(const QString& text);
    void showSignedOut();
    // The first load, once signed in.
    void startLoading();

    KPPulledTableView* m_tableView = nullptr;
    QPointer<platform::Button> m_hotlineBar;
    std::optional<KPPurchasedRecordModel> m_completeOpinionM;
    QList<KPRecordModel> m_recordsData;
    bool m_loaded = false;
};
