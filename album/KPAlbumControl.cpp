/*
 * Loads an album and drives its page: it fetches the album when just an id is known, shows it,
 * then asks separately for the purchase bar, follow state, stills, videos and series, keeping the
 * lists as models that later taps read by index. The videos reply leads to two more requests, for
 * the free list and the related albums. Taps, scrolling and alerts arrive as delegate calls and
 * end in playing, following, sharing, exchanging coins or opening another page. Nearly everything
 * rests on the album model, which sendRequest() fetches or finds already set; reply handlers check
 * that this object still exists before touching it.
 */
#include "album/KPAlbumControl.h"

#include "album/KPAlbumCollectionView.h"
#include "album/KPAlbumViewController.h"
#include "album/KPFollowButton.h"
#include "album/KPGridViewController.h"
#include "album/KPStorylineViewController.h"
#include "album/photos/KPAlbumPhotos.h"
#include "common/KPCatalogueLook.h"
#include "purchase/KPPurchaseManager.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPRights.h"
#include "purchase/KPStoreReplyModels.h"
#include "purchase/KPStoreRequestModels.h"
#include "service/KPAFDataSource.h"
#include "service/KPAppSetting.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "service/KPUtility.h"
#include "ui/ImageEffects.h"
#include "ui/KPRouter.h"
#include "ui/KPStatusView.h"
#include "ui/WebCache.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Services.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/RequestOperation.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/LayerAnimation.h"

#include <QCache>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

namespace {

using platform::RequestOperation;

constexpr int kMaxConcurrentRequests = 10;
constexpr char kBackgroundPlaceholder[] = "placeholder_320_568@2x";

QJsonObject dataOf(const QJsonValue& reply)
{
    return KPJson::object(reply.toObject(), QLatin1StringView("data"));
}

QString statusTextOf(const QJsonValue& reply)
{
    return KPJson::text(reply.toObject(), QLatin1StringView("statusText"));
}

// The blurred copies of the last pictures, by address (in KiB): a page opened again
// does not blur its picture again. Main thread.
// Blurred backdrops by picture, up to 16 MiB, for the launch.
struct BlurredPictures {
    QCache<QString, QImage> cache{16 * 1024};
};

QCache<QString, QImage>& blurredPictures()
{
    return platform::Services::get<BlurredPictures>().cache;
}

}  // namespace

// The page is the QObject parent, so this object is destroyed with it at the latest. Replies can
// still arrive after that, which is why the callbacks below hold a QPointer instead of a bare
// this.
KPAlbumControl::KPAlbumControl(KPAlbumViewController* vc) : QObject(vc), m_vc(vc) {}

KPAlbumControl::~KPAlbumControl()
{
    // Store requests belong to the store's clients: end the ones asked for here.
    KPPurchaseManager::shareInstance().cancelNetworkRequest(this);
    // Both clients are told, because requestCommodities() picks one by the user's stage at the
    // time of the call and keeps no record of which it was.
    KPPurchaseManager_SandBox::shareInstance().cancelNetworkRequest(this);
    // A share the page started ends with it.
    if (m_sharing)
        KPRouter::cancelShare();
}

// Built at first use on the page's own data source. The result is null when the page is gone and
// none was built before, so callers need to allow for that.
KPUserDataSource* KPAlbumControl::userDataSource()
{
    if (!m_userDataSource && m_vc)
        m_userDataSource = std::make_unique<KPUserDataSource>(m_vc->dataSource());
    return m_userDataSource.get();
}

// The id the page was opened with wins over the one in the loaded model; with neither the key is
// empty. playedEpisode() files the last episode under this key, so changing the order of
// preference could orphan entries already saved.
QString KPAlbumControl::albumKey() const
{
    if (!KPUtility::isEmptyString(m_albumId))
        return m_albumId;
    return m_albumModel ? m_albumModel->album_id : QString();
}

// --- Loading ---

void KPAlbumControl::sendRequest()
{
    KPAlbumViewController* page = m_vc;
    if (!page)
        return;
    page->hideStatusView();
    // An album already in hand is shown without being fetched again. The retry on the failure view
    // comes back through here too, after the line above has taken that view down.
    if (m_albumModel) {
        loadMainRequest();
        return;
    }
    if (KPUtility::isEmptyString(m_albumId))
        return;
    // Raised only once a request is certain to go out: the two reply handlers are what take it
    // down, so raising it before the id check would leave it standing on a page with no id.
    page->showLoadingView(QString());
    QPointer<KPAlbumControl> self(this);
    page->dataSource()->GET(
        KPProxyProtocol::albumWithId(m_albumId),
        [self](RequestOperation*, const QJsonValue& reply) {
            if (!self || !self->m_vc)
                return;
            self->m_vc->hideLoadingView();
            // A refusal, an empty body or an album that cannot be read leaves the page
            // with nothing to show: it says so where it stays, with the retry (a tip
            // alone goes, and at launch shows under the launch picture).
            std::optional<KPAlbumModel> album;
            if (KPAFDataSource::statusIsNormal(reply))
                album = KPAlbumModel::readForPage(reply.toObject().value(QLatin1String("data")));
            if (!album) {
                self->showAlbumFailure(KPError::errorWithCode(6, QString()), statusTextOf(reply));
                return;
            }
            self->m_albumModel = std::move(album);
            self->loadMainRequest();
        },
        [self](RequestOperation*, const platform::Error& error) {
            if (!self || !self->m_vc)
                return;
            self->m_vc->hideLoadingView();
            self->showAlbumFailure(error);
        });
}

// Serves both a refused reply and a failed connection. The retry runs sendRequest() again; as the
// album model is still unset at that point, it repeats the fetch by id.
void KPAlbumControl::showAlbumFailure(const platform::Error& error, const QString& serviceText)
{
    KPAlbumViewController* page = m_vc;
    if (!page || !page->scrollView())
        return;
    QPointer<KPAlbumControl> self(this);
    KPStatusView* status = page->statusViewToView(page->scrollView(), error, [self] {
        if (self)
            self->sendRequest();
    });
    // The service's own words, when it gave some, say more than the look's title.
    if (status && status->labTitle() && !serviceText.trimmed().isEmpty())
        status->labTitle()->setText(serviceText);
}

void KPAlbumControl::loadMainRequest()
{
    KPAlbumViewController* page = m_vc;
    if (!page || !m_albumModel)
        return;
    // Set before the section requests below are sent through the same data source, so they already
    // run under this limit.
    page->dataSource()->operationQueue()->setMaxConcurrentOperationCount(kMaxConcurrentRequests);
    page->configViewWithDataSource(*m_albumModel);
    bounceAnimation();
    if (page->navBarView())
        page->navBarView()->updateBtnStatus(true);

    QPointer<KPAlbumControl> self(this);
    // A null image ends here: nothing is blurred and the blurred view is left as it was. Otherwise
    // the loaded picture goes on to drawImageEffects(), which files the result under this same
    // address.
    WebCache::zd_setImageWithURL(
        page->backgroundPhotoView(), QUrl(m_albumModel->background_image_vertical_640x1136),
        KPCatalogueLook::imageWithName(QString::fromLatin1(kBackgroundPlaceholder)),
        [self](const QImage& image, const platform::Error&, platform::ImageCacheType, const QUrl&) {
            if (self && !image.isNull())
                self->drawImageEffects(image);
        });
    // Sent once the page has been given the album and before queryData() asks for the sections, so
    // a listener can prepare for the sectionLoaded signals that follow.
    emit albumShown();
    // The sections do not wait for the store: only the bar does.
    requestCommodities(
        [self](const KPVideoCommoditiesReturnModel& commodities) {
            if (self && self->m_vc)
                self->showPurchaseBar(self->m_vc->purchaseBtnByModel(commodities));
        },
        [self](int code, const QString& message) {
            if (self)
                self->showPurchaseFailure(code, message, true);
        });
    queryData();
}

// Asks the store what the album can be bought as. The user's stage chooses both the client and the
// kind of passport, and the two must match; a missing user record gives empty credentials, and the
// request is still sent. Without an album neither callback runs, so a caller must not count on one
// of them being called.
void KPAlbumControl::requestCommodities(std::function<void(const KPVideoCommoditiesReturnModel&)> success,
                                        std::function<void(int, const QString&)> failure)
{
    if (!m_albumModel)
        return;
    KPUser& user = KPUser::shareInstance();
    const std::shared_ptr<KPUserInfo> info = user.userInfo();
    KPVideoCommoditiesReqModel request;
    request.aid = m_albumModel->album_id;
    request.auth_token = info ? info->authToken : QString();
    if (user.isReviewStage()) {
        request.passport = info ? info->reviewStagePassport() : QString();
        KPPurchaseManager_SandBox::shareInstance().requestViedoCommodities_SandBox(this, request, std::move(success),
                                                                                  std::move(failure));
    } else {
        request.passport = info ? info->passport : QString();
        KPPurchaseManager::shareInstance().requestViedoCommoditiesWithVC(this, request, std::move(success),
                                                                        std::move(failure));
    }
}

// Swaps the purchase bar: the old one leaves the page at once but is destroyed later, from the
// event loop, so that a call still running inside it can finish. A null bar changes nothing and
// sends no signal, which leaves the old bar in place.
void KPAlbumControl::showPurchaseBar(platform::View* bar)
{
    KPAlbumViewController* page = m_vc;
    if (!page || !bar)
        return;
    if (platform::View* old = page->purchaseBtnView()) {
        old->removeFromSuperview();
        old->deleteLater();
    }
    page->setPurchaseBtnView(bar);
    page->view()->addSubview(bar);
    emit purchaseBarBuilt(true);
}

void KPAlbumControl::showPurchaseFailure(int code, const QString& message, bool tip)
{
    // Logging out comes before the page check, so an expired session is ended even when the page
    // has already gone.
    if (code == kSessionExpiredCode)
        KPUser::shareInstance().logout();
    KPAlbumViewController* page = m_vc;
    if (!page)
        return;
    if (tip && !message.isEmpty())
        page->showTipMessage(message);
    // What the user holds stays said (unless the session that held it ended), with the
    // retry beside it; any other bar is no longer known to be right and gives way to it.
    platform::View* held = page->purchaseBtnView();
    if (code != kSessionExpiredCode && held && KPAlbumViewController::isHeldStrip(held)) {
        page->offerRetryOnStrip(held);
        emit purchaseBarBuilt(false);
        return;
    }
    // showPurchaseBar() sends purchaseBarBuilt(true) for the retry bar as well, so a listener on
    // this path hears true first and then the false below.
    showPurchaseBar(page->purchaseRetryBar());
    emit purchaseBarBuilt(false);
}

// Fetches the bar again, for instance after an exchange or a tap on retry. With play set, the
// feature starts at once and does not wait for the store's answer.
void KPAlbumControl::refreshPurchaseBtn(bool play)
{
    QPointer<KPAlbumControl> self(this);
    requestCommodities(
        [self](const KPVideoCommoditiesReturnModel& commodities) {
            if (self && self->m_vc)
                self->showPurchaseBar(self->m_vc->purchaseBtnByModel(commodities));
        },
        [self](int code, const QString& message) {
            if (self)
                self->showPurchaseFailure(code, message, true);
        });
    if (play)
        playIntactVideo();
}

// The four requests are independent and may be answered in any order. The free list and the
// related albums are not asked for here: queryVideos() starts them once it holds a usable video
// list.
void KPAlbumControl::queryData()
{
    queryFollowState();
    queryStills();
    queryVideos();
    querySeries();
}

// Asks for the follow state again only if the passport differs from the one of the last query.
// Logged out counts as an empty passport, so going from logged out to "123" asks again, and so
// does going back. Before the first query m_followPassport is unset and nothing happens, since
// loading the album will ask anyway.
void KPAlbumControl::followStateIfSessionChanged()
{
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    const QString passport = KPUser::shareInstance().isLogin() && info ? info->passport : QString();
    if (m_followPassport && *m_followPassport != passport)
        queryFollowState();
}

void KPAlbumControl::queryFollowState()
{
    KPUserDataSource* users = userDataSource();
    if (!users || !m_albumModel)
        return;
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    // Recorded when the question is sent, not when it is answered, so a change of session while
    // the reply is on its way is noticed as well.
    m_followPassport = KPUser::shareInstance().isLogin() && info ? info->passport : QString();
    QPointer<KPAlbumControl> self(this);
    users->queryAlbumFollowWithId(m_albumModel->album_id, [self](bool followed, const KPCallBackResult&) {
        if (!self || !self->m_vc)
            return;
        KPFollowButton* button = self->m_vc->followBtn();
        KPAlbumScrollView* scroll = self->m_vc->scrollView();
        if (button && scroll) {
            // The reply may come when the reader has already scrolled down. The button is then
            // kept hidden, in line with didScroll(), which brings it back at rest.
            button->setHidden(scroll->contentOffset().y() > 0);
            button->changeStatus(followed);
        }
        // For this section the flag carries the follow state itself, not whether the request
        // succeeded: false also means an album that is not followed.
        emit self->sectionLoaded(QStringLiteral("follow"), followed);
    });
}

// Shared path of the section requests: a refused reply or a failed connection reports the section
// as not loaded, and a normal one goes to onNormal, whose result becomes the flag. The page is
// used here without a check, so callers must test m_vc first. They also return early when they
// lack what they need, and then no sectionLoaded is sent for that name at all.
void KPAlbumControl::requestSection(const QString& name, const QString& url,
                                    std::function<bool(KPAlbumControl* self, const QJsonValue& reply)> onNormal)
{
    QPointer<KPAlbumControl> self(this);
    auto failed = [self, name] {
        if (self)
            emit self->sectionLoaded(name, false);
    };
    m_vc->dataSource()->GET(
        url,
        [self, name, failed, onNormal](RequestOperation*, const QJsonValue& reply) {
            if (!self || !self->m_vc)
                return;
            if (!KPAFDataSource::statusIsNormal(reply)) {
                failed();
                return;
            }
            const bool loaded = onNormal(self, reply);
            // Checked a second time because onNormal runs page code, which could have ended this
            // object in the meantime.
            if (self)
                emit self->sectionLoaded(name, loaded);
        },
        [failed](RequestOperation*, const platform::Error&) { failed(); });
}

void KPAlbumControl::queryStills()
{
    if (!m_vc || !m_albumModel)
        return;
    const QString url = KPProxyProtocol::albumStagephotoListWithAid(m_albumModel->album_id);
    requestSection(QStringLiteral("stills"), url, [](KPAlbumControl* self, const QJsonValue& reply) {
        const KPStagephotoListModel stills(dataOf(reply));
        self->m_stagephotoListModel = stills;
        self->m_vc->configViewWithDataSource(stills);
        // Emptied first, so a second load does not double the pictures. Both lists get one entry
        // per still, in the same order: entry 3 of the small pictures and entry 3 of the large
        // ones are the same still. Skipping a still in one list alone would break that match.
        self->m_photos.clear();
        self->m_thumbs.clear();
        for (const KPStagephotoModel& still : stills.results) {
            self->m_photos.append(Photo{still.image_640x1136, still.introduce});
            self->m_thumbs.append(Photo{still.image_350x350, QString()});
        }
        return true;
    });
}

// Loads the list that playing depends on. When it is unusable the section is reported as not
// loaded, and neither the free list nor the related albums are requested.
void KPAlbumControl::queryVideos()
{
    if (!m_vc || !m_albumModel)
        return;
    const QString url = KPProxyProtocol::albumWithVideo(m_albumModel->album_id, true);
    requestSection(QStringLiteral("videos"), url, [](KPAlbumControl* self, const QJsonValue& reply) {
        // An unusable list is not kept: play asks again and says so when it stays so.
        if (!KPVideoListModel::isUsable(reply.toObject().value(QLatin1String("data"))))
            return false;
        // Kept before the two follow-up requests go out, since both read it: queryFreeVideos()
        // compares it with the free list in its reply, and queryAlbumRecommend() takes the ids of
        // its first video.
        self->m_videoListModel = KPVideoListModel(dataOf(reply));
        self->queryFreeVideos();
        if (!self->m_videoListModel->video.isEmpty() && self->m_vc->detailsView())
            self->m_vc->detailsView()->updateVideoTime(self->m_videoListModel->video.first().formatRuntime());
        self->queryAlbumRecommend();
        return true;
    });
}

void KPAlbumControl::queryFreeVideos()
{
    if (!m_vc || !m_albumModel)
        return;
    const QString url = KPProxyProtocol::albumFreeListWithAid(m_albumModel->album_id);
    requestSection(QStringLiteral("free"), url, [](KPAlbumControl* self, const QJsonValue& reply) {
        self->m_freeListModel = KPFreeListModel(dataOf(reply).value(QLatin1String("videoFreeList")));
        if (self->m_videoListModel && self->m_vc->detailsView())
            self->m_vc->detailsView()->updateTVBtnState(*self->m_freeListModel, *self->m_videoListModel);
        return true;
    });
}

void KPAlbumControl::queryAlbumRecommend()
{
    // Related albums hang on a feature video: without one there is nothing to ask.
    if (!m_vc || !m_videoListModel || m_videoListModel->video.isEmpty())
        return;
    const KPVideoPlayModel& first = m_videoListModel->video.first();
    const QString url = KPProxyProtocol::albumWithAid(first.aid, first.vid);
    requestSection(QStringLiteral("related"), url, [](KPAlbumControl* self, const QJsonValue& reply) {
        const KPAlbumRecommendModel related(dataOf(reply));
        self->m_recommendModel = related;
        // An empty list gives the page no section but still counts as loaded. The same holds for
        // the series below.
        if (!related.results.isEmpty())
            self->m_vc->configViewWithDataSource(related);
        return true;
    });
}

void KPAlbumControl::querySeries()
{
    if (!m_vc || !m_albumModel || KPUtility::isEmptyString(m_albumModel->series_id))
        return;
    const QString url = KPProxyProtocol::albumWithSeriesId(m_albumModel->series_id);
    requestSection(QStringLiteral("series"), url, [](KPAlbumControl* self, const QJsonValue& reply) {
        if (!self->m_albumModel)
            return false;
        KPSeriesModel series(dataOf(reply));
        // Trimmed before it is both kept and shown. A tap on the series strip is looked up in
        // m_seriesModel by its row, so a list changed after being shown would open the wrong
        // album.
        series.sortedArrayOfRemoveAlbumId(self->m_albumModel->album_id);
        self->m_seriesModel = series;
        if (!series.albums.isEmpty())
            self->m_vc->configViewWithDataSource(series);
        return true;
    });
}

void KPAlbumControl::bounceAnimation()
{
    KPAlbumDetailsView* details = m_vc ? m_vc->detailsView() : nullptr;
    if (!details)
        return;
    platform::LayerAnimation bounce;
    bounce.keyPath = QStringLiteral("position.y");
    bounce.fromValue = -100.0;
    bounce.toValue = 0.0;
    bounce.additive = true;
    bounce.duration = 0.8;
    bounce.repeatCount = 1;
    bounce.easing = QEasingCurve::OutBounce;
    details->addAnimation(QStringLiteral("Animation"), bounce);
}

// Shows the blurred backdrop, from the cache if the address is known, otherwise by blurring on a
// worker thread and handing the result back to the main thread. The cache is touched on the main
// thread alone, both here and in the callback.
void KPAlbumControl::drawImageEffects(const QImage& image)
{
    const QString key = m_albumModel ? m_albumModel->background_image_vertical_640x1136 : QString();
    QPointer<KPAlbumControl> self(this);
    // Copied into the worker's closure but called on the main thread only; the guard inside it
    // makes a late result harmless once the page is gone.
    auto show = [self](const QImage& blurred) {
        if (!self || !self->m_vc)
            return;
        platform::ImageView* effects = self->m_vc->backgroundPhotoWithImageEffects();
        if (!effects)
            return;
        effects->setImage(blurred);
        effects->addAnimation(QStringLiteral("animation"), platform::LayerAnimation::fade(0.5));
    };
    // The cache owns the image and may drop it at a later insert, so the pointer is used at once
    // and not kept.
    if (const QImage* kept = blurredPictures().object(key)) {
        show(*kept);
        return;
    }
    // The picture is drawn for the page's width in points: blurring it as that many
    // points, not as one point per pixel, spares three quarters of the work.
    QImage source = image;
    const double pageWidth = m_vc ? m_vc->view()->bounds().width() : 320;
    // A picture 640 pixels wide on a page of 320 points gets a ratio of 2 and counts as 320 points
    // across. A picture no wider than the page, or one that already carries a ratio, is left
    // alone.
    if (source.devicePixelRatio() == 1 && pageWidth > 0 && source.width() > pageWidth)
        source.setDevicePixelRatio(source.width() / pageWidth);
    // The page may go while the blur runs: it is looked for again on the main thread
    // only (a guard read on the worker could see it half destroyed).
    platform::Dispatch::globalAsync([source, key, show] {
        const QImage blurred = ImageEffects::applyDarkEffect(source);
        // No context object is given, so the result is still stored when this page has closed,
        // ready for the next opening.
        platform::Dispatch::mainAsync(nullptr, [key, blurred, show] {
            // The cache takes ownership of the copy and weighs it in KiB: 640 by 1136 pixels at 4
            // bytes each cost 2840, so five such pictures fit in 16384 and a sixth pushes out the
            // least recently used. An empty address is not stored, as unrelated pictures would
            // share it.
            if (!key.isEmpty() && !blurred.isNull())
                blurredPictures().insert(key, new QImage(blurred), int(blurred.sizeInBytes() / 1024));
            show(blurred);
        });
    });
}

// --- Following, sharing, strips and scrolling ---

void KPAlbumControl::actionFollow(platform::Control* sender)
{
    auto* button = qobject_cast<KPFollowButton*>(sender);
    if (!button || !m_albumModel)
        return;
    // Disabled until the answer comes, so a second tap cannot send a contrary request meanwhile.
    // Each way out that leaves the button on the page has to enable it again, as the login branch
    // and the reply do.
    button->setEnabled(false);
    if (!KPUser::shareInstance().isLogin()) {
        KPRouter::openLogin(m_vc, 0);
        button->setEnabled(true);
        return;
    }
    // Taken from the button's state at the tap: 0 asks to follow, 1 to stop following. The reply
    // uses this captured value rather than reading the button again, so success with 0 marks it
    // followed and with 1 not followed.
    const quint64 kind = button->isSelected() ? 1 : 0;
    QPointer<KPAlbumControl> self(this);
    QPointer<KPFollowButton> target(button);
    userDataSource()->followWithAlbumId(
        m_albumModel->album_id, kind, [self, target, kind](bool ok, const KPCallBackResult& result) {
            if (!self || !target)
                return;
            target->setEnabled(true);
            if (!ok) {
                if (self->m_vc)
                    self->m_vc->showTipMessage(KPCallBackMessage(result));
                return;
            }
            target->changeStatus(kind == 0);
            if (kind == 0 && KPAppSetting::isFirstFollow()) {
                auto* alert = new platform::AlertView(QStringLiteral("提示"),
                                                      QStringLiteral("成功加入关注列表\n您可以在“我的片单”中查看"),
                                                      nullptr, QStringLiteral("确定"));
                alert->show();
            }
        });
}

void KPAlbumControl::navigationBarViewDidPop(KPNavigationBarView*)
{
    if (m_vc && m_vc->navigationController())
        m_vc->navigationController()->popViewController(true);
}

void KPAlbumControl::navigationBarViewDidShare(KPNavigationBarView*)
{
    shareMovie();
}

void KPAlbumControl::shareMovie()
{
    if (!m_vc || !m_albumModel)
        return;
    m_sharing = true;
    KPRouter::shareAlbum(m_vc, *m_albumModel);
}

// One delegate serves the strips, which are told apart by the name of their cell class. The row is
// checked against the kept model, as the strip may have been filled from an earlier reply. A tap
// in the star strip matches no branch and does nothing.
void KPAlbumControl::KPCollectionView_didSelectItemAtIndexPath(KPAlbumCommonView* collectionView,
                                                               const platform::IndexPath& indexPath)
{
    if (!collectionView || !m_vc)
        return;
    const QString kind = collectionView->cellClassName();
    const int row = indexPath.item();
    if (kind == QLatin1String("KPSeriesCollectionViewCell")) {
        if (m_seriesModel && row >= 0 && row < m_seriesModel->albums.size())
            KPRouter::openAlbum(m_vc, m_seriesModel->albums.at(row));
    } else if (kind == QLatin1String("KPRecommendCollectionViewCell")) {
        if (m_recommendModel && row >= 0 && row < m_recommendModel->results.size())
            KPRouter::openAlbum(m_vc, m_recommendModel->results.at(row));
    } else if (kind == QLatin1String("KPStagephotoCollectionViewCell")) {
        displayPhotoToIndex(row);
    }
}

void KPAlbumControl::tapMoreAction()
{
    if (m_vc && m_vc->navigationController())
        m_vc->navigationController()->pushViewController(new KPGridViewController(this), true);
}

void KPAlbumControl::displayPhotoToIndex(qint64 index)
{
    photoBrowsing()->viewController_displayPhotoToIndex(m_vc, index);
}

// Made when the first still is opened, then used again for the later ones.
KPAlbumPhotos* KPAlbumControl::photoBrowsing()
{
    if (!m_photoBrowsing)
        m_photoBrowsing = new KPAlbumPhotos(this);
    return m_photoBrowsing;
}

void KPAlbumControl::changeScrollViewOffset()
{
    if (m_vc && m_vc->scrollView())
        m_vc->scrollView()->changeOffsetWithAnimated(true);
}

// Keeps the backdrop, the navigation bar and the follow button in step with the scroll position,
// which arrives as one of three states: at rest, sliding with a fraction, or beyond the band. It
// runs on scroll reports, so it should stay cheap.
void KPAlbumControl::didScroll(KPAlbumScrollView*, quint64 slideType, float percent)
{
    KPAlbumViewController* page = m_vc;
    if (!page)
        return;
    platform::ImageView* effects = page->backgroundPhotoWithImageEffects();
    KPNavigationBarView* bar = page->navBarView();
    KPFollowButton* follow = page->followBtn();
    // Under a blurred copy at full strength the sharp picture cannot show: it is not
    // drawn then, which spares a whole-screen picture on every frame of reading.
    if (platform::ImageView* sharp = page->backgroundPhotoView())
        sharp->setHidden(slideType == KPAlbumScrollViewDelegate::Beyond && effects && !effects->image().isNull());
    switch (slideType) {
    case KPAlbumScrollViewDelegate::AtRest:
        if (effects)
            effects->setAlpha(0);
        if (bar)
            bar->didChangeBackgroundAlpha(0);
        // Only a hidden button is grown, so repeated reports at rest do not restart the animation.
        if (follow && follow->isHidden()) {
            follow->setHidden(false);
            // Starts at a hundredth of its size: a scale of exactly 0 would make the transform
            // impossible to invert.
            follow->setTransform(QTransform::fromScale(0.01, 0.01));
            QPointer<KPFollowButton> grow(follow);
            platform::View::animate(0.2, 0, platform::AnimationNone, [grow] {
                if (grow)
                    grow->setTransform(QTransform());
            });
        }
        break;
    case KPAlbumScrollViewDelegate::Sliding:
        if (effects)
            effects->setAlpha(percent);
        // Half way, at 0.5, the bar's alpha is 0.35; at 1 it reaches 0.7, the value used beyond
        // the band, so there is no jump where the two states meet.
        if (bar)
            bar->didChangeBackgroundAlpha(percent * 0.7f);
        if (follow && !follow->isHidden())
            follow->setHidden(true);
        break;
    case KPAlbumScrollViewDelegate::Beyond:
        if (effects)
            effects->setAlpha(1);
        if (bar)
            bar->didChangeBackgroundAlpha(0.7f);
        // A jump past the band skips the sliding reports that would have hidden it.
        if (follow && !follow->isHidden())
            follow->setHidden(true);
        break;
    default:
        break;
    }
}

// --- Playing ---

void KPAlbumControl::KPEpisodeViewDidSelectedActionEpisode(KPEpisodeView*)
{
    if (!m_vc || !m_vc->navigationController())
        return;
    // If the videos have not arrived yet, the storyline page opens with an empty list. It is given
    // the list as it stands now and does not go through this object for it.
    auto* storyline = new KPStorylineViewController(m_videoListModel.value_or(KPVideoListModel()));
    storyline->setHidesBottomBarWhenPushed(true);
    m_vc->navigationController()->pushViewController(storyline, true);
}

// The analytics event belongs to the tap, not to playback: it is sent when a list with such a
// video is already held, even if the tap led to the login page. When the list still has to be
// fetched, no event is sent unless it has arrived by then.
void KPAlbumControl::DetailsTitleView(KPAlbumDetailsTitleView*, qint64 tag)
{
    if (tag == KPAlbumDetailsTitleView::kFeatureTag) {
        playFeatureOrLogIn();
        if (m_videoListModel && !m_videoListModel->video.isEmpty())
            platform::Analytics::shared().event(
                QString::fromLatin1(kFeatureEvent),
                {{QString::fromLatin1(kFeatureNameKey), m_videoListModel->video.first().name}});
    } else if (tag == KPAlbumDetailsTitleView::kTrailerTag) {
        playTrailerVideo();
        if (m_videoListModel && !m_videoListModel->trailer_video.isEmpty())
            platform::Analytics::shared().event(
                QString::fromLatin1(kTrailerEvent),
                {{QString::fromLatin1(kTrailerNameKey), m_videoListModel->trailer_video.first().name}});
    }
}

// Users in the review stage pass without logging in; others are sent to the login page, and
// playing is not resumed from here afterwards.
void KPAlbumControl::playFeatureOrLogIn()
{
    KPUser& user = KPUser::shareInstance();
    if (!user.isLogin() && !user.isReviewStage()) {
        KPRouter::openLogin(m_vc, 0);
        return;
    }
    playIntactVideo();
}

void KPAlbumControl::playIntactVideo()
{
    playListEntry(false, 0, QStringLiteral("暂无可播放的正片"), false);
}

void KPAlbumControl::playTrailerVideo()
{
    playListEntry(true, 0, QStringLiteral("暂无预告片"), false);
}

void KPAlbumControl::KPEpisodeView_didSelectedAtItemIndex(KPEpisodeView*, qint64 index)
{
    // The index counts from 0 and the message from 1: index 2 reads "第3集暂未上线".
    playListEntry(false, index, QStringLiteral("第%1集暂未上线").arg(index + 1), true);
}

// Plays one entry of the feature or trailer list. If the held list has it, it plays at once; if
// there is no list, or the index lies outside it, the list is fetched anew, so an episode added
// since can still be found. With two videos held, index 2 leads to a fetch, and whyNot is shown if
// the new list has no third one either.
void KPAlbumControl::playListEntry(bool trailer, qint64 index, const QString& whyNot, bool episode)
{
    auto entry = [trailer, index](const KPVideoListModel& list) -> const KPVideoPlayModel* {
        const QList<KPVideoPlayModel>& videos = trailer ? list.trailer_video : list.video;
        return index >= 0 && index < videos.size() ? &videos.at(index) : nullptr;
    };
    if (m_videoListModel) {
        if (const KPVideoPlayModel* video = entry(*m_videoListModel)) {
            present(*video, episode, index);
            return;
        }
    }
    KPAlbumViewController* page = m_vc;
    if (!page || !m_albumModel)
        return;
    QPointer<KPAlbumControl> self(this);
    page->dataSource()->GET(
        KPProxyProtocol::albumWithVideo(m_albumModel->album_id, true),
        [self, entry, trailer, whyNot, episode, index](RequestOperation*, const QJsonValue& reply) {
            if (!self || !self->m_vc)
                return;
            if (!KPAFDataSource::statusIsNormal(reply)) {
                const QString text = statusTextOf(reply);
                // The service's own text comes first; whyNot fills in when it sent none.
                self->m_vc->showTipMessage(text.isEmpty() ? whyNot : text);
                return;
            }
            if (!KPVideoListModel::isUsable(reply.toObject().value(QLatin1String("data")))) {
                self->offerPlayAgain(trailer, index, whyNot, episode);
                return;
            }
            self->m_videoListModel = KPVideoListModel(dataOf(reply));
            // The pointer is taken from the kept member, not from a temporary list, because it
            // points into the list's storage and must stay valid while present() runs.
            if (const KPVideoPlayModel* video = entry(*self->m_videoListModel))
                self->present(*video, episode, index);
            else
                self->m_vc->showTipMessage(whyNot);
        },
        [self](RequestOperation*, const platform::Error& error) {
            if (self && self->m_vc)
                self->m_vc->showTipMessage(KPError::errorWithError(error).localizedDescription());
        });
}

// Offers a retry when the list came back unusable. Nothing was stored, so trying again with the
// same arguments either finds the entry in a list held by then or asks the service once more.
void KPAlbumControl::offerPlayAgain(bool trailer, qint64 index, const QString& whyNot, bool episode)
{
    if (!m_vc)
        return;
    QPointer<KPAlbumControl> self(this);
    auto* alert = new platform::AlertView(QString(), QString::fromUtf8(KPVideoPlayModel::kUnusableText));
    alert->setCancelButton(QStringLiteral("取消"));
    alert->addButton(QStringLiteral("重试"), [self, trailer, index, whyNot, episode] {
        if (self)
            self->playListEntry(trailer, index, whyNot, episode);
    });
    alert->show();
}

void KPAlbumControl::present(const KPVideoPlayModel& video, bool episode, qint64 index)
{
    if (!m_vc)
        return;
    if (!episode) {
        KPRouter::playRecord(m_vc, video);
        return;
    }
    QPointer<KPAlbumControl> self(this);
    // An episode is marked and remembered only when playing was granted, so a refused one does not
    // replace the last one really watched. Features and trailers take the branch above and leave
    // no mark.
    KPRouter::playRecord(m_vc, video, [self, index](bool granted) {
        if (self && granted)
            self->playedEpisode(index);
    });
}

// Highlights the episode's button, then remembers it for albums that display episodes. The
// highlight does not depend on the file, so it appears even if nothing can be saved.
void KPAlbumControl::playedEpisode(qint64 index)
{
    if (m_vc && m_vc->detailsView())
        m_vc->detailsView()->hightLightBtn(index);
    if (!m_albumModel || !m_albumModel->isDisplayEpisode())
        return;
    // One file holds every album's memory: a damaged one is set aside before a new one
    // is begun, and one that cannot be opened (or set aside) is never written over.
    const QString path = KPAlbumViewController::episodeMemoryPath();
    const platform::KeyedArchive::Stored stored = platform::KeyedArchive::load(path);
    if (stored.state == platform::StoredFile::Unreadable || (!stored.root && QFileInfo::exists(path)))
        return;
    // The whole map is read, one key changed and everything written back, which keeps the other
    // albums' entries. Index 2 is stored as "第3集" under this album's key, replacing its earlier
    // value.
    QVariantMap memory = stored.root.value_or(QVariantMap());
    memory.insert(albumKey(), QStringLiteral("第%1集").arg(index + 1));
    platform::KeyedArchive::write(path, memory);
}

// --- Buying ---

std::optional<double> KPAlbumControl::coinPrice() const
{
    bool ok = false;
    const double price = m_moviePurchaseUIModel.coinNum.toDouble(&ok);
    if (!ok || price < 0)
        return std::nullopt;
    return price;
}

void KPAlbumControl::leftBtnAction(platform::Control*)
{
    if (!m_vc)
        return;
    // Set before the login check, so the page has its refresh kind whether the tap ends at the
    // login page or at the exchange offer.
    m_vc->setPurchaseRefeshType(KPAlbumViewController::RefreshBar);
    KPUser& user = KPUser::shareInstance();
    if (!user.isReviewStage() && !user.isLogin()) {
        KPRouter::openLogin(m_vc, 0);
        return;
    }
    offerExchange();
}

// Asks before anything is spent. Enough coins lead to a confirmation, too few to an offer to
// recharge; the purchase itself starts in alertViewClickedButtonAtIndex().
void KPAlbumControl::offerExchange()
{
    const std::optional<double> price = coinPrice();
    if (!price) {
        // An offer without a price in coins is no offer: nothing is bought blind.
        if (m_vc)
            m_vc->showTipMessage(QStringLiteral("暂时无法兑换本片，请稍后再试"));
        return;
    }
    const qint64 balance = KPRights::coinCount();
    // The price may have a fraction while the balance is whole, so they are compared as doubles:
    // 12.5 is too much for 12 coins and covered by 13. An equal balance is enough.
    if (*price <= double(balance)) {
        auto* alert = new platform::AlertView(
            QStringLiteral("确定兑换本片?"),
            QStringLiteral("影币余额 : %1").arg(balance), this,
            QStringLiteral("取消"), {QStringLiteral("立即兑换")});
        // Both alerts report to the same handler, which knows them by their tag alone.
        alert->setTag(kExchangeAlertTag);
        alert->show();
    } else {
        auto* alert = new platform::AlertView(QString(), QStringLiteral("很抱歉，影币余额不足，请先充值影币。"), this,
                                              QStringLiteral("取消"), {QStringLiteral("立即充值")});
        alert->setTag(kRechargeAlertTag);
        alert->show();
    }
}

// Takes up the exchange again once the coins suffice. If the price is unknown or still not covered
// it stays silent, where offerExchange() would put up a tip or ask for another recharge.
void KPAlbumControl::reBuyMovieWhenInchargeTheCoin()
{
    const std::optional<double> price = coinPrice();
    if (price && *price <= double(KPRights::coinCount()))
        offerExchange();
}

// Index 1 is the action button of both alerts; any other index leaves without a change. The
// refresh kind is set before the coins page opens, so that it is in place when the user comes
// back.
void KPAlbumControl::alertViewClickedButtonAtIndex(platform::AlertView* alertView, int buttonIndex)
{
    if (!alertView || buttonIndex != 1 || !m_vc)
        return;
    if (alertView->tag() == kExchangeAlertTag) {
        exchangeFilm();
    } else if (alertView->tag() == kRechargeAlertTag) {
        m_vc->setPurchaseRefeshType(KPAlbumViewController::RefreshAfterCoins);
        KPRouter::openCoins(m_vc, 4);
    }
}

// Sends the order for the offered film at the confirmed tap. The balance is not checked again
// here, so a balance that has changed since the alert was shown is left for the store to judge.
void KPAlbumControl::exchangeFilm()
{
    KPAlbumViewController* page = m_vc;
    if (!page)
        return;
    KPUser& user = KPUser::shareInstance();
    const std::shared_ptr<KPUserInfo> info = user.userInfo();
    KPPrePayRequestModel order;
    order.pay_method = QStringLiteral("f_coin");
    order.commodity_id = m_moviePurchaseUIModel.commodity_id;
    QPointer<KPAlbumControl> self(this);
    auto failed = [self](const QString& message) {
        if (self && self->m_vc)
            self->m_vc->showTipMessage(message);
    };
    // The store reloads the rights after the exchange, whether or not this page is
    // still there; a failed reload only delays the new balance, the film is held.
    auto done = [self] {
        if (self)
            self->exchanged();
    };
    if (user.isReviewStage()) {
        order.passport = info ? info->reviewStagePassport() : QString();
        // The order is made in the page's name, whereas the destructor cancels requests made in
        // this object's name, so that cancel does not address a purchase under way.
        KPPurchaseManager_SandBox::shareInstance().requestMoviePurchase_SandBox(page, order, done, failed, m_albumId);
        return;
    }
    order.passport = info ? info->passport : QString();
    order.auth_token = info ? info->authToken : QString();
    order.memo = QString();
    KPPurchaseManager::shareInstance().requestMoviePurchaseWithVC(page, order, done, failed, m_albumId);
}

// Fetches the bar afresh, since the old one still offers the film for sale. The film is not
// started on its own.
void KPAlbumControl::exchanged()
{
    if (m_vc)
        m_vc->showTipMessage(QString::fromUtf8(kExchangedText));
    refreshPurchaseBtn(false);
}

void KPAlbumControl::rightBtnAction(platform::Control*)
{
    openVipPage();
}

void KPAlbumControl::allBtnAction(platform::Control*)
{
    openVipPage();
}

// Shared by two buttons of the bar. As with the exchange, the refresh kind comes first, and a user
// who is neither logged in nor in the review stage gets the login page instead.
void KPAlbumControl::openVipPage()
{
    if (!m_vc)
        return;
    m_vc->setPurchaseRefeshType(KPAlbumViewController::RefreshBar);
    KPUser& user = KPUser::shareInstance();
    if (user.isReviewStage() || user.isLogin())
        KPRouter::openVip(m_vc, 2);
    else
        KPRouter::openLogin(m_vc, 0);
}

void KPAlbumControl::playBtnAction(platform::Control*)
{
    playFeatureOrLogIn();
}

void KPAlbumControl::retryBtnAction(platform::Control*)
{
    // Asks for the commodities again without playing. Success replaces the retry bar or the held
    // strip; another failure comes back through showPurchaseFailure().
    refreshPurchaseBtn(false);
}

#include "moc_KPAlbumControl.cpp"
