#pragma once
// The logic behind the album page: loads the album record (when the page has only an
// id), shows it, asks the store for the film's offers (which decide the purchase and
// play bar) and loads the follow state, stills, videos, free videos, related albums
// and series, each filling its section as its reply comes; and answers the page's
// taps and views (play, buy, follow, share, strips, scrolling). Made and owned by
// the page, which it refers to weakly; every reply it waits for dies with it. Main
// thread.

#include "album/KPAlbumDetailsView.h"
#include "album/KPAlbumRecommendModel.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPAlbumViewController.h"
#include "album/KPFreeListModel.h"
#include "album/KPSeriesModel.h"
#include "album/KPStagephotoListModel.h"
#include "common/KPAlbumModel.h"
#include "common/KPVideoListModel.h"
#include "purchase/KPMoviePurchaseUIModel.h"
#include "ui/KPNavigationBarView.h"

#include "platform/ui/overlays/AlertView.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace platform {
class Control;
class Error;
}  // namespace platform

class KPAlbumPhotos;
class KPUserDataSource;
struct KPVideoCommoditiesReturnModel;

class KPAlbumControl : public QObject,
                       public KPAlbumDetailsControll,
                       public KPAlbumScrollViewDelegate,
                       public KPNavigationBarViewDelegate,
                       public platform::AlertViewDelegate {
    Q_OBJECT
public:
    // One picture of a still for the photo browser and the stills grid.
    struct Photo {
        QString photoURL;
        QString caption;
        bool operator==(const Photo&) const = default;
    };

    static constexpr char kPageName[] = "MovieDetailView";
    // Alert tags: the exchange's confirmation and the recharge offer.
    static constexpr int kExchangeAlertTag = 2000;
    static constexpr int kRechargeAlertTag = 2001;
    static constexpr char kExchangedText[] = "兑换成功，可观看正片。";
    // Usage events of the play buttons and their attribute keys.
    static constexpr char kFeatureEvent[] = "KEY_FEATURE_CLICK";
    static constexpr char kFeatureNameKey[] = "KEY_FEATURE_NAME";
    static constexpr char kTrailerEvent[] = "KEY_TRAILER_CLICK";
    static constexpr char kTrailerNameKey[] = "KEY_TRAILER_NAME";
    // The store's answer that the session is no longer valid: the user is signed out.
    static constexpr int kSessionExpiredCode = 40006;

    explicit KPAlbumControl(KPAlbumViewController* vc);
    ~KPAlbumControl() override;

    // Starts (or restarts, from the status view) loading: the album record first when
    // only the id is known. Nothing without a record or an id.
    void sendRequest();
    // Shows the record, asks the store for the offers and loads the sections.
    void loadMainRequest();
    // Follow state, stills, videos (then free videos, running time and related
    // albums) and series, all at once.
    void queryData();
    // The related albums of the first feature video; nothing without one.
    void queryAlbumRecommend();
    // Builds the purchase and play bar again from a fresh answer of the store; the old
    // bar stays until the new one is there. With play, the feature starts at once.
    void refreshPurchaseBtn(bool play);
    // The entry bounce of the body.
    void bounceAnimation();
    // Blurs the background picture off the main thread and fades the copy in.
    void drawImageEffects(const QImage& image);
    [[nodiscard]] KPUserDataSource* userDataSource();

    // Asks again for the follow state when the session changed since it was asked
    // (the user logged in from the page, or out elsewhere).
    void followStateIfSessionChanged();
    // The album's key for what is kept on the device (the episode memory): the id the
    // page was opened with, else the record's id.
    [[nodiscard]] QString albumKey() const;

    // --- Buying and playing ---
    // The bar's exchange button (coins), its membership buttons, the play button of an
    // answer the bar cannot show, and the retry after the store failed.
    void leftBtnAction(platform::Control* button = nullptr);
    void rightBtnAction(platform::Control* button = nullptr);
    void allBtnAction(platform::Control* button = nullptr);
    void playBtnAction(platform::Control* button = nullptr);
    void retryBtnAction(platform::Control* button = nullptr);
    // Back from the coin page: offers the exchange again when the coins now suffice.
    void reBuyMovieWhenInchargeTheCoin();
    void alertViewClickedButtonAtIndex(platform::AlertView* alertView, int buttonIndex) override;
    // The first feature video and the first trailer; the lists are fetched first when
    // they are not there.
    void playIntactVideo();
    void playTrailerVideo();
    // An episode's rights were granted: it is highlighted and, for an album shown with
    // episodes, remembered as the album's last played (index from 0).
    void playedEpisode(qint64 index);

    // --- Following, sharing, strips and scrolling ---
    void actionFollow(platform::Control* button);
    void shareMovie();
    void displayPhotoToIndex(qint64 index);

    // KPAlbumDetailsControll
    void changeScrollViewOffset() override;
    void DetailsTitleView(KPAlbumDetailsTitleView* titleView, qint64 tag) override;
    void KPEpisodeView_didSelectedAtItemIndex(KPEpisodeView* episodeView, qint64 index) override;
    void KPEpisodeViewDidSelectedActionEpisode(KPEpisodeView* episodeView) override;
    void KPCollectionView_didSelectItemAtIndexPath(KPAlbumCommonView* collectionView,
                                                   const platform::IndexPath& indexPath) override;
    void tapMoreAction() override;
    // KPAlbumScrollViewDelegate
    void didScroll(KPAlbumScrollView* scrollView, quint64 slideType, float percent) override;
    // KPNavigationBarViewDelegate
    void navigationBarViewDidPop(KPNavigationBarView* bar) override;
    void navigationBarViewDidShare(KPNavigationBarView* bar) override;

    // --- State ---
    [[nodiscard]] KPAlbumViewController* vc() const { return m_vc; }
    [[nodiscard]] const std::optional<KPAlbumModel>& albumModel() const { return m_albumModel; }
    void setAlbumModel(const KPAlbumModel& album) { m_albumModel = album; }
    [[nodiscard]] const QString& albumId() const { return m_albumId; }
    void setAlbumId(const QString& albumId) { m_albumId = albumId; }
    [[nodiscard]] const KPMoviePurchaseUIModel& moviePurchaseUIModel() const { return m_moviePurchaseUIModel; }
    void setMoviePurchaseUIModel(const KPMoviePurchaseUIModel& model) { m_moviePurchaseUIModel = model; }
    [[nodiscard]] const std::optional<KPVideoListModel>& videoListModel() const { return m_videoListModel; }
    [[nodiscard]] const std::optional<KPFreeListModel>& freeListModel() const { return m_freeListModel; }
    [[nodiscard]] const std::optional<KPStagephotoListModel>& stagephotoListModel() const
    {
        return m_stagephotoListModel;
    }
    [[nodiscard]] const QList<Photo>& photos() const { return m_photos; }
    [[nodiscard]] const QList<Photo>& thumbs() const { return m_thumbs; }
    [[nodiscard]] const std::optional<KPAlbumRecommendModel>& recommendModel() const { return m_recommendModel; }
    [[nodiscard]] const std::optional<KPSeriesModel>& seriesModel() const { return m_seriesModel; }
    // The stills as the photo browser and the stills grid show them (made on first use).
    [[nodiscard]] KPAlbumPhotos* photoBrowsing();

signals:
    // Loading milestones, for owners and tests: the record is shown; a section's
    // request ended (name: "follow", "stills", "videos", "free", "related", "series")
    // with or without data.
    void albumShown();
    // A purchase and play bar was put up (or, with ok false, the store failed).
    void purchaseBarBuilt(bool ok);
    void sectionLoaded(const QString& name, bool ok);

private:
    void queryFollowState();
    void queryStills();
    void querySeries();
    void queryVideos();
    void queryFreeVideos();
    // One section's request over the page's requests. onNormal runs on a normal reply
    // while the control and its page last and says whether the section counts as
    // loaded (data it cannot use does not); a failed request or another status reports
    // the section not loaded.
    void requestSection(const QString& name, const QString& url,
                        std::function<bool(KPAlbumControl* self, const QJsonValue& reply)> onNormal);
    // The status view with the retry of the album's request; serviceText, when the
    // service gave one, is its title.
    void showAlbumFailure(const platform::Error& error, const QString& serviceText = {});
    // The store's answer for the film, by the store of the stage the service reports.
    void requestCommodities(std::function<void(const KPVideoCommoditiesReturnModel&)> success,
                            std::function<void(int code, const QString& message)> failure);
    void showPurchaseBar(platform::View* bar);
    void showPurchaseFailure(int code, const QString& message, bool tip);
    void offerExchange();
    void exchangeFilm();
    void exchanged();
    void openVipPage();
    void playFeatureOrLogIn();
    // Plays entry index of a list of the album's videos, fetching the lists first when
    // the entry is not there; whyNot is the tip when it is still missing.
    void playListEntry(bool trailer, qint64 index, const QString& whyNot, bool episode);
    // Says the lists could not be read, with a retry of that play.
    void offerPlayAgain(bool trailer, qint64 index, const QString& whyNot, bool episode);
    void present(const KPVideoPlayModel& video, bool episode, qint64 index);
    [[nodiscard]] std::optional<double> coinPrice() const;

    QPointer<KPAlbumViewController> m_vc;
    std::optional<KPAlbumModel> m_albumModel;
    QString m_albumId;
    KPMoviePurchaseUIModel m_moviePurchaseUIModel;
    std::optional<KPVideoListModel> m_videoListModel;
    std::optional<KPFreeListModel> m_freeListModel;
    std::optional<KPStagephotoListModel> m_stagephotoListModel;
    QList<Photo> m_photos;
    QList<Photo> m_thumbs;
    std::optional<KPAlbumRecommendModel> m_recommendModel;
    std::optional<KPSeriesModel> m_seriesModel;
    std::unique_ptr<KPUserDataSource> m_userDataSource;
    bool m_sharing = false;
    // The passport the follow state was asked for; unset before the first question.
    std::optional<QString> m_followPassport;
    QPointer<KPAlbumPhotos> m_photoBrowsing;
};
