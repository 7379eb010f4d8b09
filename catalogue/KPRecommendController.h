#pragma once
// The logic behind the home page: it keeps the page's rows and banner section, loads
// the page (the signed-in user's my-films shelf, then the home channel), turns the
// replies into table rows and the banner, answers the table's row heights and scrolls
// and the banner's questions, and carries out every tap of the page. Made and owned
// by the home screen, which it holds weakly; rows, strips and cells call its tap
// operations. One load at a time: a new load cancels the one it replaces, whose
// blocks then never run. Main thread.

#include "catalogue/KPSectionModel.h"
#include "common/KPStripController.h"
#include "ui/KPPageView.h"

#include "platform/net/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/lists/TableViewDelegate.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class KPAFDataSource;
class KPRecommendTableViewDataSource;
class KPRecommendViewController;
class KPViewController;
struct KPAlbumModel;
struct KPMyMovieListModel;
struct KPMyMovieModel;
struct KPSpecialTopicModel;

class KPRecommendController : public KPStripController,
                              public platform::TableViewDelegate,
                              public KPPageViewDelegate {
    Q_OBJECT
public:
    static constexpr char kHomeChannel[] = "104";
    static constexpr int kMyMoviesMaxCount = 6;
    // Push types of the shelf's taps.
    static constexpr int kPushPlay = 0;
    static constexpr int kPushDetails = 1;

    using Success = std::function<void()>;
    using Failure = std::function<void(const platform::Error& error)>;

    explicit KPRecommendController(KPRecommendViewController* vc = nullptr);
    ~KPRecommendController() override;

    [[nodiscard]] KPRecommendViewController* vc() const;
    void setVc(KPRecommendViewController* vc);

    // The table's rows in display order (the shelf first when shown); nothing before
    // the first successful load.
    [[nodiscard]] const std::optional<QVariantList>& arrayForCell() const { return m_arrayForCell; }
    // Whether the banner has pages to show.
    [[nodiscard]] bool hasBanner() const;
    [[nodiscard]] const std::optional<KPSectionModel>& bannerModel() const { return m_bannerModel; }
    [[nodiscard]] KPRecommendTableViewDataSource* tableViewDataSource() const { return m_tableViewDataSource.get(); }
    [[nodiscard]] KPAFDataSource* dataSource() const { return m_dataSource.get(); }
    [[nodiscard]] KPViewController* retrievalViewController() const;

    // Loads the whole page with the cache policy (cache only, or the network); success
    // runs once the channel reply is shown, failure gets the channel's error (an
    // abnormal envelope included). Neither runs for a load that a later one replaced.
    void sendRecommendDataRequest(platform::CachePolicy cachePolicy, Success success, Failure fail);
    // The number of the last load begun; each load begun counts one more.
    [[nodiscard]] quint64 loadNumber() const { return m_loadNumber; }
    // Shows the held rows and banner again without a request (views rebuilt).
    void resumeSubviewsData();
    // Takes the my-films shelf off the page at once.
    void removeMyMoviesRow();
    // The signed-in user changed (signed in, out, or another one): the shelf goes at
    // once, and no shelf asked for before (by the load in flight or asked again)
    // reaches the page; the load in flight still shows the channel's rows.
    void userChanged();
    // How many times the user changed so far: a load begun at another count did not
    // show the current user's page.
    [[nodiscard]] quint64 userChangeCount() const { return m_userChangeCount; }
    // The signed-in user's token was renewed. A shelf the service refused because it
    // was asked with another token is asked for again with the new one, at once or
    // when that request comes back, whichever order the replies take.
    void sessionTokenChanged();

    void initBannerView();
    void initTabelViewDataSource();

    // Table.
    double heightForRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    void scrollViewDidScroll(platform::ScrollView* scrollView) override;
    void scrollViewWillEndDragging(platform::ScrollView* scrollView, QPointF velocity,
                                   QPointF* targetContentOffset) override;

    // Banner.
    void pageView_loadImageForImageView_index(KPPageView* pageView, platform::ImageView* imageView,
                                              int index) override;
    void pageView_didTapInImageView_index(KPPageView* pageView, platform::ImageView* imageView, int index) override;

    // Taps of the navigation bar.
    void tapProfileButtonAction();
    void tapSearchButtonAction();
    void tapFilterButtonAction();
    // The "more" of a row: a section, or none for the my-films shelf.
    void tapMoreButtonActionWithSectionModel(const KPSectionModel* section);
    void tapSpecialTopicCollectionViewCellActionWithSpecialTopicModel(const KPSpecialTopicModel& topic);
    void tapCommonCollectionViewCellActionWithAlumModel(const KPAlbumModel& album) override;
    // pushType: kPushPlay plays the film, kPushDetails opens its album; others nothing.
    void tapCommonCollectionViewCellActionWithMyMovieModel(const KPMyMovieModel& film, int pushType);
    // Opens the page that fits the item: a topic's or a section's list, an album (a
    // record or an id text); anything else opens nothing.
    void pushViewControllerWithModel(const QVariant& item);
    // Opens what the section's "more" link names (only when it has one) and counts the click.
    void tapMoreButtonWithSectionModel(const KPSectionModel& section);

    // The filter page slid in over the page after a pull-up, and out again.
    void presentRetrievalViewController();
    void closeRetrieval();
    void barAnimation();

private:
    struct Load;
    void sendMyMoviesRequest(const std::shared_ptr<Load>& load);
    void sendRecommendChannelRequest(const std::shared_ptr<Load>& load);
    // model: the reply's records, none when they are not sound.
    void channelReplyArrived(const QJsonValue& reply, const std::optional<KPRecommendModel>& model,
                             const std::shared_ptr<Load>& load);
    // shelf: the shelf reply's records, none when they are not sound.
    void handleMyMoviesResponseData(const std::optional<KPMyMovieListModel>& shelf, Load& load);
    // The shelf's row on the page, if one is shown.
    [[nodiscard]] QVariantList shownShelfRows() const;
    void handleRecommendResponseData(const KPRecommendModel& model, Load& load);
    [[nodiscard]] bool isCurrent(const Load& load) const;
    // Notes how the shelf asked for from the network with token fared; true when the
    // service refused it and a newer token of the same user is now in place.
    bool noteShelfReply(const QString& token, bool refused);
    // Asks for the shelf alone with the current token and puts it at the top of the
    // page (or into the load still assembling it).
    void askForMyMoviesAgain();
    void placeMyMoviesRows(const QVariantList& shelfRows);
    struct ShelfRequest {
        QString url;
        QString token;
    };
    // The shelf's address with the current user's token; one that reaches the service
    // becomes the shelf request that is out.
    ShelfRequest shelfRequest(bool reachesService);

    QPointer<KPRecommendViewController> m_vc;
    std::optional<QVariantList> m_arrayForCell;
    std::optional<KPSectionModel> m_bannerModel;
    std::unique_ptr<KPRecommendTableViewDataSource> m_tableViewDataSource;
    std::unique_ptr<KPAFDataSource> m_dataSource;
    QPointer<KPViewController> m_retrievalViewController;
    bool m_isPush = false;
    quint64 m_loadNumber = 0;
    quint64 m_userChangeCount = 0;
    std::shared_ptr<Load> m_load;
    // The last shelf request that went to the network: its token, whether it is still
    // out, and whether the service refused it.
    QString m_shelfToken;
    bool m_shelfPending = false;
    bool m_shelfRefused = false;
};
