#pragma once
// The home page, root of the navigation stack: the logo and the profile, search and
// filter buttons in the bar, and a pulled table whose header is the banner carousel,
// whose rows are the catalogue's sections (and the signed-in user's my-films shelf)
// and whose footer leads to the filter page. It shows the cached page at once, then
// refreshes it from the network, and reloads at its next appearance when the signed-in
// user changed. Its logic is its KPRecommendController. Main thread.

#include "ui/KPPulledTableView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"
#include "ui/KPViewController.h"

#include <QPointer>

#include <memory>

class KPBannerView;
class KPRecommendController;
class KPRecommendFooterView;

class KPRecommendViewController : public KPViewController, public LumoPulledTableViewDelegate {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "MainView";

    explicit KPRecommendViewController(QObject* parent = nullptr);
    ~KPRecommendViewController() override;

    [[nodiscard]] KPRecommendController* recommendController() const { return m_recommendController.get(); }
    // Null before the view is built and after a memory warning released it.
    [[nodiscard]] KPPulledTableView* pullTableView() const;
    [[nodiscard]] KPBannerView* bannerView() const;
    // The banner as the list's header, or, with nothing in it to show, no band at all.
    void showBanner(bool shown);
    [[nodiscard]] KPRecommendFooterView* footerView() const;
    // Set when the signed-in user changed; cleared once a reload from the network begun
    // since the last change of user succeeded.
    [[nodiscard]] bool bRefreshNetwork() const { return m_bRefreshNetwork; }

    // The first load: the cached page behind the loading overlay, then a pull-to-refresh.
    void requestRecommendData();
    void createLogoAndButtonsOnNavigationBar();
    void loadTabelViewFooter();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void tableView_beginToLoadData(KPPulledTableView* tableView, int direction) override;
    // The close button shown while the filter page is in the page.
    void leftButtonClicked(platform::Control* sender) override;

private:
    void createTableView();
    void createBannerView();
    // A load from the network and what the page shows when it ends; a load sent ahead
    // of a pull holds its end until the pull asks for its data.
    struct PullAhead;
    void reloadFromNetwork(const std::shared_ptr<PullAhead>& ahead = nullptr);
    // The pull the page starts itself (after the cached page, and the status view's
    // retry): the pull asks for its data once its opening animation has run, and the
    // load it asks for is sent as the pull begins instead.
    void startPull();
    // forCurrentUser: the load began after the last change of user.
    void loadSucceeded(bool forCurrentUser);
    void loadFailed(const platform::Error& error);
    void retryFromCache();

    std::unique_ptr<KPRecommendController> m_recommendController;
    QPointer<KPPulledTableView> m_pullTableView;
    QPointer<KPBannerView> m_bannerView;
    QPointer<KPRecommendFooterView> m_footerView;
    std::shared_ptr<PullAhead> m_pullAhead;
    bool m_bRefreshNetwork = false;
};
