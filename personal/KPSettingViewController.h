#pragma once
// The settings page: ask before playing over a cellular network, push messages,
// the cache's size with a row that clears it, the version state with a way to the
// store page, rating and the feedback web page. When the push preference changed
// during a visit, the push registration is updated as the page goes away. Pushed by
// the profile page; main thread.

#include "personal/KPCommonTableViewCell.h"
#include "ui/KPViewController.h"

#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "platform/ui/views/Button.h"

#include <QUrl>

#include <optional>

namespace platform {
class TableView;
}  // namespace platform

class KPSettingViewController final : public KPViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr char kNetwork[] = "APP_PREFERENCE_NETWORK";
    static constexpr char kPush[] = "APP_PREFERENCE_PUSH_ACCESS";
    static constexpr char kClearBuffer[] = "APP_PREFERENCE_CLEAR_BUFFER";
    static constexpr char kVersionUpdate[] = "APP_PREFERENCE_VERSION_UPDATE";
    static constexpr char kRating[] = "APP_PREFERENCE_RATING";
    static constexpr char kFeedback[] = "APP_PREFERENCE_FEEDBACK";

    explicit KPSettingViewController(QObject* parent = nullptr);
    ~KPSettingViewController() override;

    platform::TableView* tableView();
    // Built on first use from the review stage at that moment, then kept.
    const KPKeyedRows& settingArray();
    [[nodiscard]] bool isPush() const { return m_isPush; }

    // The feedback page of a passport, over https.
    [[nodiscard]] static QUrl feedbackUrl(const QString& passport);
    void openFeedback();
    // Clears the picture and reply caches off the main thread, then empties the
    // row's detail and shows "清除完毕".
    void clearBufferWithIndexPath(const platform::IndexPath& indexPath);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    int numberOfSectionsInTableView(platform::TableView* tableView) override;
    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView* tableView, int section) override;
    platform::View* viewForHeaderInSection(platform::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;

private:
    platform::TableView* m_tableView = nullptr;
    std::optional<KPKeyedRows> m_settingArray;
    bool m_isPush = false;
};
