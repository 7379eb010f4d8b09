#pragma once
// The user's own page: a header picture with the avatar in a translucent ring and
// the nickname under it, and a keyed menu leading to my films, the VIP and coin
// pages, the purchase records, the redeem-code page, the scanner and the settings.
// It sends nothing: what it shows comes from the session. A block left by whoever
// opened it runs once, when it first comes on screen. Pushed on the navigation
// stack, which hides its bar while the page is on top; main thread.

#include "personal/KPCommonTableViewCell.h"
#include "ui/KPNavigationBarView.h"
#include "ui/KPViewController.h"

#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace platform {
class ImageView;
class Label;
class TableView;
}  // namespace platform

class KPProfileViewController final : public KPViewController,
                                      public KPNavigationBarViewDelegate,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "ProfileView";
    static constexpr char kMyMovies[] = "APP_PROFILE_MYMOVIES";
    static constexpr char kVip[] = "APP_PROFILE_VIP";
    static constexpr char kMovieCoins[] = "APP_PROFILE_MOVIECOINS";
    static constexpr char kPurchaseRecord[] = "APP_PROFILE_PURCHASERECORD";
    static constexpr char kActivateCard[] = "APP_PROFILE_ACTIVATECARD";
    static constexpr char kScan[] = "APP_PROFILE_SCAN";
    static constexpr char kSetting[] = "APP_PROFILE_SETTING";
    static constexpr double kHeaderHeight = 208;

    explicit KPProfileViewController(QObject* parent = nullptr);
    ~KPProfileViewController() override;

    [[nodiscard]] std::function<void()> pushBlock() const { return m_pushBlock; }
    void setPushBlock(std::function<void()> block) { m_pushBlock = std::move(block); }

    [[nodiscard]] KPNavigationBarView* navBarView() const { return m_navBarView; }
    [[nodiscard]] platform::ImageView* bgImageView() const { return m_bgImageView; }
    [[nodiscard]] platform::ImageView* photoImageView() const { return m_photoImageView; }
    [[nodiscard]] platform::Label* nameLabel() const { return m_nameLabel; }
    // Made on first use.
    platform::TableView* tableView();
    // The menu: built on first use from the review stage at that moment, then kept.
    const KPKeyedRows& settingArray();

    // The avatar's tap: personal information when signed in, else the log-in screen.
    void actionLogin();
    void requestUserPhotoImage();
    void loginState();
    // Opens the screen of a menu key; other keys do nothing.
    void openKey(const QString& key);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void navigationBarViewDidPop(KPNavigationBarView* bar) override;

    int numberOfSectionsInTableView(platform::TableView* tableView) override;
    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView* tableView, int section) override;
    platform::View* viewForHeaderInSection(platform::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;

private:
    std::function<void()> m_pushBlock;
    QPointer<KPNavigationBarView> m_navBarView;
    QPointer<platform::ImageView> m_bgImageView;
    platform::ImageView* m_photoImageView = nullptr;
    platform::Label* m_nameLabel = nullptr;
    platform::TableView* m_tableView = nullptr;
    std::optional<KPKeyedRows> m_settingArray;
};
