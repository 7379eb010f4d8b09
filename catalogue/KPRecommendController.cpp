/*
 * Loads the home page, keeps its banner and rows, and answers its taps and scrolling. For a
 * logged-in user a load asks for the shelf of films first and then the channel; otherwise it asks
 * for the channel alone. Replies meet in a shared Load, and the finished rows go to
 * m_arrayForCell, from which the table's data source is rebuilt. The load number and the user
 * change count decide whether a late reply still counts. Pulling past the end of the list slides
 * in a filter page, which closeRetrieval slides out again.
 */
#include "catalogue/KPRecommendController.h"

#include "catalogue/KPBannerView.h"
#include "catalogue/KPCatalogueReply.h"
#include "catalogue/KPColumnListViewController.h"
#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPRecommendCachedPage.h"
#include "catalogue/KPRecommendFooterView.h"
#include "catalogue/KPRecommendTableViewCell.h"
#include "catalogue/KPRecommendTableViewDataSource.h"
#include "catalogue/KPRecommendViewController.h"
#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPAlbumModel.h"
#include "common/KPCatalogueLook.h"
#include "service/KPAFDataSource.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPReplyRecords.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "service/KPVariantList.h"
#include "ui/KPRouter.h"
#include "ui/KPWebViewController.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Services.h"
#include "platform/net/OperationQueue.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/LayerAnimation.h"

#include <QJsonObject>

#include <cmath>

namespace {

constexpr double kSlideDuration = 0.3;  // seconds

// A reply that is not an object counts as not 200, so the callers treat it as refused.
bool isStatus200(const QJsonValue& reply)
{
    return reply.isObject() && KPJson::integer(reply.toObject(), QLatin1StringView("status")) == 200;
}

// The shelf's row: none for a shelf without groups.
QVariantList shelfRowsOf(const KPMyMovieListModel& shelf)
{
    if (!shelf.myMoviesDic || shelf.myMoviesDic->isEmpty())
        return {};
    return {KPVariantList::item(shelf)};
}

bool hasRows(const KPRecommendModel& channel)
{
    return channel.hasRows();
}

}  // namespace

// One load of the page: its number (a later load makes it stale), its policy, the
// rows it assembles and its caller's blocks.
struct KPRecommendController::Load {
    quint64 number = 0;
    // The user change count it began at: a shelf asked for another user is dropped.
    quint64 user = 0;
    platform::CachePolicy cachePolicy = platform::CachePolicy::ReloadIgnoringLocalCacheData;
    // Holds the shelf row, if there is one, until the channel's sections are appended after it.
    QVariantList rows;
    Success success;
    Failure fail;
    // Set when the channel succeeds or fails. Until then a new shelf goes into rows; afterwards it
    // goes straight into the shown rows.
    bool channelDone = false;
};

KPRecommendController::KPRecommendController(KPRecommendViewController* vc)
    : m_vc(vc)
    , m_dataSource(KPAFDataSource::manager())
{
}

// Requests still queued are cancelled with the controller. The reply blocks also hold it through a
// QPointer, so one that still runs finds null and stops.
KPRecommendController::~KPRecommendController()
{
    m_dataSource->operationQueue()->cancelAllOperations();
}

KPRecommendViewController* KPRecommendController::vc() const
{
    return m_vc;
}

void KPRecommendController::setVc(KPRecommendViewController* vc)
{
    m_vc = vc;
}

KPViewController* KPRecommendController::retrievalViewController() const
{
    return m_retrievalViewController;
}

// With load 1 still out, starting another makes m_loadNumber 2, and each reply to load 1 then
// fails this test.
bool KPRecommendController::isCurrent(const Load& load) const
{
    return load.number == m_loadNumber;
}

void KPRecommendController::sendRecommendDataRequest(platform::CachePolicy cachePolicy, Success success,
                                                     Failure fail)
{
    // The load this one replaces ends here: its replies are dropped unseen.
    m_dataSource->operationQueue()->cancelAllOperations();
    auto load = std::make_shared<Load>();
    load->number = ++m_loadNumber;
    load->user = m_userChangeCount;
    load->cachePolicy = cachePolicy;
    load->success = std::move(success);
    load->fail = std::move(fail);
    m_load = load;
    // The cancelled shelf request, if any, answers nothing any more.
    m_shelfPending = false;
    // The channel request of a logged-in user is sent from the shelf's reply block, on success and
    // failure alike, so a missing shelf never holds back the sections.
    if (KPUser::shareInstance().isLogin())
        sendMyMoviesRequest(load);
    else
        sendRecommendChannelRequest(load);
}

// Asks for the shelf and, whatever comes back, goes on to the channel. The load is shared with the
// blocks, which keeps it alive even after a newer load has replaced it in m_load.
void KPRecommendController::sendMyMoviesRequest(const std::shared_ptr<Load>& load)
{
    // Only a request that reaches the service can be refused for its token.
    const bool network = load->cachePolicy != platform::CachePolicy::ReturnCacheDataDontLoad;
    const ShelfRequest request = shelfRequest(network);
    const KPReplyRecords<KPMyMovieListModel> shelf(&KPMyMovieListModel::read);
    QPointer<KPRecommendController> self(this);
    m_dataSource->GET(
        request.url, {}, load->cachePolicy, shelf.admission(),
        [self, load, network, shelf, token = request.token](platform::RequestOperation*, const QJsonValue& reply) {
            if (!self || !self->isCurrent(*load))
                return;
            // The shelf of a user who has since left: the channel alone follows.
            if (load->user != self->m_userChangeCount) {
                // load->rows has not been filled at this point, so the page is assembled without a
                // shelf row.
                self->sendRecommendChannelRequest(load);
                return;
            }
            self->handleMyMoviesResponseData(shelf.take(reply), *load);
            // A cache-only load never touches the token state: network is false, and
            // noteShelfReply is not called at all.
            const bool askAgain = network && self->noteShelfReply(token, !isStatus200(reply));
            self->sendRecommendChannelRequest(load);
            // Sent after the channel request and outside the load's own sequence. If its answer
            // comes before the channel's, placeMyMoviesRows puts it into the load; if after, into
            // the rows on show.
            if (askAgain)
                self->askForMyMoviesAgain();
        },
        [self, load, network, token = request.token](platform::RequestOperation*, const platform::Error&) {
            // Whatever the shelf's fate, the channel follows (with the shelf shown).
            if (!self || !self->isCurrent(*load))
                return;
            // Starts from no shelf row; the one on show is put back only while the user is still
            // the one the load began with.
            load->rows.clear();
            if (load->user == self->m_userChangeCount) {
                load->rows = self->shownShelfRows();
                if (network)
                    self->noteShelfReply(token, false);
            }
            self->sendRecommendChannelRequest(load);
        });
}

// Records the outcome of the shelf request sent with this token and tells whether to ask again. A
// token other than the last one recorded belongs to a superseded request and changes nothing. The
// answer is true only for a refusal when the logged-in user's token has changed since: sent with
// "A", refused, and now "B" gives true, while still "A" gives false, so the same token is not
// tried over and over.
bool KPRecommendController::noteShelfReply(const QString& token, bool refused)
{
    if (token != m_shelfToken)
        return false;
    m_shelfPending = false;
    m_shelfRefused = refused;
    const std::shared_ptr<KPUserInfo> user = KPUser::shareInstance().userInfo();
    return refused && KPUser::shareInstance().isLogin() && user->authToken != token;
}

// Covers the other order of events from noteShelfReply: the refusal came first and the new token
// after it. Nothing is asked when the last shelf request was not refused or the token is the one
// already tried.
void KPRecommendController::sessionTokenChanged()
{
    const std::shared_ptr<KPUserInfo> user = KPUser::shareInstance().userInfo();
    // A request still out is judged when it comes back; an answered one that was
    // refused with the old token is asked again now.
    if (m_shelfPending || !m_shelfRefused || !KPUser::shareInstance().isLogin() || user->authToken == m_shelfToken)
        return;
    askForMyMoviesAgain();
}

// Builds the shelf's URL from the current user, with empty texts when there is no user record.
// Only a request that reaches the service is recorded as the one outstanding, which clears an
// earlier refusal; a cache-only one leaves that record as it is.
KPRecommendController::ShelfRequest KPRecommendController::shelfRequest(bool reachesService)
{
    const std::shared_ptr<KPUserInfo> user = KPUser::shareInstance().userInfo();
    ShelfRequest request;
    request.token = user ? user->authToken : QString();
    request.url = KPProxyProtocol::myMovieListUrlWithPassport(user ? user->passport : QString(), request.token,
                                                              kMyMoviesMaxCount);
    if (reachesService) {
        m_shelfToken = request.token;
        m_shelfPending = true;
        m_shelfRefused = false;
    }
    return request;
}

// Asks for the shelf alone, past the local cache, without starting a new load. The load number and
// user count are captured instead, so a new load or a change of user makes the answer stale.
void KPRecommendController::askForMyMoviesAgain()
{
    if (!KPUser::shareInstance().isLogin())
        return;
    const ShelfRequest request = shelfRequest(true);
    const quint64 number = m_loadNumber;
    const quint64 user = m_userChangeCount;
    const KPReplyRecords<KPMyMovieListModel> shelf(&KPMyMovieListModel::read);
    QPointer<KPRecommendController> self(this);
    m_dataSource->GET(
        request.url, {}, platform::CachePolicy::ReloadIgnoringLocalCacheData, shelf.admission(),
        [self, number, user, shelf, token = request.token](platform::RequestOperation*, const QJsonValue& reply) {
            if (!self || number != self->m_loadNumber || user != self->m_userChangeCount)
                return;
            const std::optional<KPMyMovieListModel> records = shelf.take(reply);
            // Noted before the rows are placed, yet repeated only after, so the new request starts
            // from settled rows. It repeats only if the token has changed once more in the
            // meantime.
            const bool askAgain = self->noteShelfReply(token, !isStatus200(reply));
            // A shelf that could not be read keeps the one shown.
            if (records)
                self->placeMyMoviesRows(shelfRowsOf(*records));
            if (askAgain)
                self->askForMyMoviesAgain();
        },
        [self, number, user, token = request.token](platform::RequestOperation*, const platform::Error&) {
            if (self && number == self->m_loadNumber && user == self->m_userChangeCount)
                self->noteShelfReply(token, false);
        });
}

// Puts a newly read shelf on the page outside the normal course of a load. An empty list takes the
// shelf row away, and without any rows shown yet nothing is placed.
void KPRecommendController::placeMyMoviesRows(const QVariantList& shelfRows)
{
    // The load still waiting for its channel takes the shelf with its rows.
    if (m_load && isCurrent(*m_load) && !m_load->channelDone) {
        m_load->rows = shelfRows;
        return;
    }
    if (shelfRows.isEmpty()) {
        removeMyMoviesRow();
        return;
    }
    if (!m_arrayForCell)
        return;
    // The new shelf goes first and the old one is filtered out, so [old shelf, A, B] becomes [new
    // shelf, A, B] and there is never a second copy.
    QVariantList rows = shelfRows;
    for (const QVariant& row : *m_arrayForCell) {
        if (!KPVariantList::is<KPMyMovieListModel>(row))
            rows.append(row);
    }
    m_arrayForCell = rows;
    if (m_vc && m_vc->pullTableView())
        initTabelViewDataSource();
}

// An unreadable shelf and an empty one differ here: the first keeps the row on show, while a shelf
// read without groups gives no rows and so drops it.
void KPRecommendController::handleMyMoviesResponseData(const std::optional<KPMyMovieListModel>& shelf, Load& load)
{
    // A shelf that could not be read (refused, broken) keeps the one shown.
    load.rows = shelf ? shelfRowsOf(*shelf) : shownShelfRows();
}

// Picks the shelf row out of the rows on show by its type, not its position; the result is empty
// before the first rows exist.
QVariantList KPRecommendController::shownShelfRows() const
{
    QVariantList rows;
    for (const QVariant& row : m_arrayForCell.value_or(QVariantList())) {
        if (KPVariantList::is<KPMyMovieListModel>(row))
            rows.append(row);
    }
    return rows;
}

// The last stage of a load, with two sources for one outcome: the page read ahead, used only by a
// cache-only load, or a GET. Both end in channelReplyArrived, except that a failed GET calls the
// load's fail block directly.
void KPRecommendController::sendRecommendChannelRequest(const std::shared_ptr<Load>& load)
{
    QPointer<KPRecommendController> self(this);
    const QString url = KPProxyProtocol::recommendChannelUrlWithId(QString::fromLatin1(kHomeChannel));
    // The start's cache-only load takes the reply read ahead, handed over later as a
    // reply would be.
    if (load->cachePolicy == platform::CachePolicy::ReturnCacheDataDontLoad
        && platform::Services::has<KPRecommendCachedPage>()) {
        // take gives the page out once, so a second cache-only load goes on to the GET below.
        if (std::optional<KPRecommendCachedPage::Page> cached =
                KPRecommendCachedPage::shared().take(KPRecommendCachedPage::requestURL(url))) {
            // Queued, so the success or fail block never runs before the call that started the
            // load has returned, just as with a reply from the network.
            QMetaObject::invokeMethod(
                this,
                [self, load, page = std::move(*cached)] {
                    if (self)
                        self->channelReplyArrived(page.reply, page.model, load);
                },
                Qt::QueuedConnection);
            return;
        }
    }
    const KPReplyRecords<KPRecommendModel> channel(&KPRecommendModel::read, &hasRows);
    m_dataSource->GET(
        url, {}, load->cachePolicy, channel.admission(),
        [self, load, channel](platform::RequestOperation*, const QJsonValue& reply) {
            if (self)
                self->channelReplyArrived(reply, channel.take(reply), load);
        },
        [self, load](platform::RequestOperation*, const platform::Error& error) {
            if (!self || !self->isCurrent(*load))
                return;
            // Marked before the caller hears of the failure, so a shelf that arrives later is
            // placed into the shown rows and not into a load that will never finish.
            load->channelDone = true;
            if (load->fail)
                load->fail(error);
        });
}

// Common end of a load for the page read ahead and the GET. A stale load is dropped without
// calling either of its blocks; a current one calls success or fail, whichever it was given.
void KPRecommendController::channelReplyArrived(const QJsonValue& reply, const std::optional<KPRecommendModel>& model,
                                                const std::shared_ptr<Load>& load)
{
    if (!isCurrent(*load))
        return;
    load->channelDone = true;
    // An abnormal envelope or records that are not sound are a failure: the page keeps
    // what it shows and says why.
    if (!model) {
        if (load->fail)
            load->fail(KPCatalogueReply::unsoundReplyError(reply));
        return;
    }
    // The banner and the table are both built from the members this sets, so it must come first;
    // success is reported when the page already shows the new rows.
    handleRecommendResponseData(*model, *load);
    initBannerView();
    initTabelViewDataSource();
    if (load->success)
        load->success();
}

// Splits the sections into the banner and the table's rows. If several sections are banners the
// last one wins, and a reply without one leaves the earlier banner in place.
void KPRecommendController::handleRecommendResponseData(const KPRecommendModel& model, Load& load)
{
    QVariantList sections;
    for (const KPSectionModel& section : model.sectionArray.value_or(QList<KPSectionModel>())) {
        if (section.template_type == KPSectionModel::TemplateBanner)
            m_bannerModel = section;
        else
            sections.append(KPVariantList::item(section));
    }
    // A reply without sections keeps the sections shown, so a poorer reply never
    // empties the page; the shelf row still follows this load.
    if (sections.isEmpty() && m_arrayForCell) {
        // The old shelf row is left out here because load.rows brings its own: with [shelf, A, B]
        // shown, an empty reply and a new shelf, the result is [new shelf, A, B].
        for (const QVariant& row : *m_arrayForCell) {
            if (!KPVariantList::is<KPMyMovieListModel>(row))
                sections.append(row);
        }
    }
    QVariantList rows = load.rows;
    rows.append(sections);
    if (rows.isEmpty())
        return;
    m_arrayForCell = rows;
}

// Rebuilds the rows without the shelf. When nothing was removed the sizes match and the table is
// not reloaded, so calling it again costs no redraw.
void KPRecommendController::removeMyMoviesRow()
{
    if (!m_arrayForCell)
        return;
    QVariantList rows;
    for (const QVariant& row : *m_arrayForCell) {
        if (!KPVariantList::is<KPMyMovieListModel>(row))
            rows.append(row);
    }
    if (rows.size() == m_arrayForCell->size())
        return;
    m_arrayForCell = rows;
    if (m_vc && m_vc->pullTableView())
        initTabelViewDataSource();
}

// Raising the count makes shelf replies already on their way stale, while the channel part of a
// running load goes on.
void KPRecommendController::userChanged()
{
    ++m_userChangeCount;
    // A shelf asked for with the last user's token says nothing about the next one's.
    m_shelfToken.clear();
    m_shelfPending = false;
    m_shelfRefused = false;
    // A load still waiting for its channel may already hold the last user's shelf, which would
    // otherwise come back when the rows are assembled.
    if (m_load && isCurrent(*m_load) && !m_load->channelDone)
        m_load->rows.clear();
    removeMyMoviesRow();
}

// Applies the stored banner to the view; with no contents the page count is 0 and the banner is
// hidden.
void KPRecommendController::initBannerView()
{
    if (!m_vc || !m_vc->bannerView())
        return;
    KPBannerView* banner = m_vc->bannerView();
    const int pages = hasBanner() ? int(m_bannerModel->contents.size()) : 0;
    m_vc->showBanner(pages > 0);
    banner->setPageCount(pages);
    banner->setPageControlPosition(2);
    banner->initVisiblePositon();
    banner->loadPageViewWithIndex(1);
}

// Gives the table a fresh data source over the current rows and reloads it. It does nothing
// without a table, so rows that arrive earlier wait in m_arrayForCell until resumeSubviewsData or
// a later load shows them.
void KPRecommendController::initTabelViewDataSource()
{
    if (!m_vc || !m_vc->pullTableView())
        return;
    QPointer<KPRecommendController> self(this);
    auto configure = [self](platform::TableViewCell* cell, const QVariant& item) {
        if (auto* row = qobject_cast<KPRecommendTableViewCell*>(cell)) {
            // Set before the row is filled, so the row and what it fills can already reach the
            // controller.
            row->setRecommendController(self);
            row->updateViewWithModel(item);
        }
    };
    auto dataSource = std::make_unique<KPRecommendTableViewDataSource>(m_arrayForCell.value_or(QVariantList()),
                                                                      QString(), configure);
    KPPulledTableView* table = m_vc->pullTableView();
    // The table is switched to the new source before the move destroys the old one; the other way
    // round it would briefly point at a deleted object.
    table->setDataSource(dataSource.get());
    m_tableViewDataSource = std::move(dataSource);
    table->reloadData();
    if (KPBannerView* banner = m_vc->bannerView())
        banner->setHidden(!hasBanner());
}

bool KPRecommendController::hasBanner() const
{
    return m_bannerModel && !m_bannerModel->contents.isEmpty();
}

// Shows the stored banner and rows again without sending a request, for when the page's views are
// made after the data has arrived.
void KPRecommendController::resumeSubviewsData()
{
    initBannerView();
    initTabelViewDataSource();
}

// A row outside the list leaves the item empty, and the height is then that of whatever template
// an empty item maps to.
double KPRecommendController::heightForRowAtIndexPath(platform::TableView*, const platform::IndexPath& indexPath)
{
    QVariant item;
    if (m_arrayForCell && indexPath.row >= 0 && indexPath.row < m_arrayForCell->size())
        item = m_arrayForCell->at(indexPath.row);
    return KPRecommendTableViewDataSource::cellHeightForTemplate(KPRecommendTableViewDataSource::templateOf(item));
}

void KPRecommendController::pageView_loadImageForImageView_index(KPPageView* pageView, platform::ImageView* imageView,
                                                                 int index)
{
    if (!m_bannerModel || index < 0 || index >= m_bannerModel->contents.size())
        return;
    const QVariant& item = m_bannerModel->contents.at(index);
    // An item that is neither a topic nor an album keeps both texts empty, which also clears the
    // title left by the page before.
    QString picture;
    QString name;
    if (const auto* topic = KPVariantList::as<KPSpecialTopicModel>(item)) {
        picture = topic->focus_image;
        name = topic->topic_name;
    } else if (const auto* album = KPVariantList::as<KPAlbumModel>(item)) {
        picture = album->focus_image;
        name = album->name;
    }
    if (auto* banner = qobject_cast<KPBannerView*>(pageView))
        banner->setBannerTitle(name);
    KPCatalogueLook::bindPicture(imageView, picture, QStringLiteral("placeholder_320_180"));
}

// The banner may have changed since its pages were made, so the index is checked against the
// current contents.
void KPRecommendController::pageView_didTapInImageView_index(KPPageView*, platform::ImageView*, int index)
{
    if (!m_bannerModel || index < 0 || index >= m_bannerModel->contents.size())
        return;
    pushViewControllerWithModel(m_bannerModel->contents.at(index));
}

// Opens a page by the type held in the variant: topics and sections get a column list, albums and
// plain texts go to the router, the text being taken as an album id. Any other type is ignored.
void KPRecommendController::pushViewControllerWithModel(const QVariant& item)
{
    if (!m_vc)
        return;
    if (KPVariantList::is<KPSpecialTopicModel>(item) || KPVariantList::is<KPSectionModel>(item)) {
        // Checked before the new page is made, so none is left without an owner.
        if (platform::NavigationController* navigation = m_vc->navigationController())
            navigation->pushViewController(new KPColumnListViewController(item), true);
    } else if (const auto* album = KPVariantList::as<KPAlbumModel>(item)) {
        KPRouter::openAlbum(m_vc, *album);
    } else if (item.metaType() == QMetaType::fromType<QString>()) {
        KPRouter::openAlbumId(m_vc, item.toString());
    }
}

void KPRecommendController::tapProfileButtonAction()
{
    if (m_vc)
        KPRouter::openProfile(m_vc);
}

void KPRecommendController::tapSearchButtonAction()
{
    if (m_vc)
        KPRouter::openSearch(m_vc);
}

void KPRecommendController::tapFilterButtonAction()
{
    if (m_vc)
        KPRouter::openFilter(m_vc);
}

// A null section stands for the shelf, which has no section model of its own, and opens the user's
// films.
void KPRecommendController::tapMoreButtonActionWithSectionModel(const KPSectionModel* section)
{
    if (!section) {
        if (m_vc)
            KPRouter::openMyFilms(m_vc);
        return;
    }
    tapMoreButtonWithSectionModel(*section);
}

void KPRecommendController::tapSpecialTopicCollectionViewCellActionWithSpecialTopicModel(
    const KPSpecialTopicModel& topic)
{
    pushViewControllerWithModel(KPVariantList::item(topic));
}

void KPRecommendController::tapCommonCollectionViewCellActionWithAlumModel(const KPAlbumModel& album)
{
    pushViewControllerWithModel(KPVariantList::item(album));
}

void KPRecommendController::tapCommonCollectionViewCellActionWithMyMovieModel(const KPMyMovieModel& film,
                                                                              int pushType)
{
    if (pushType == kPushPlay) {
        if (m_vc)
            KPRouter::playAlbum(m_vc, film.aid);
    } else if (pushType == kPushDetails) {
        // Only the aid is handed on, so the album opens through the text branch of
        // pushViewControllerWithModel.
        pushViewControllerWithModel(QVariant(film.aid));
    }
}

// Opens what the section's more_type asks for. The click is counted after the switch even if no
// page was opened, for instance for an unknown type or a refused web address; a section without
// has_more is not counted.
void KPRecommendController::tapMoreButtonWithSectionModel(const KPSectionModel& section)
{
    if (!section.has_more || !m_vc)
        return;
    switch (section.more_type) {
    case KPSectionModel::MoreFilter: {
        QList<KPRouter::FilterPreset> presets;
        // A filterDic that is not an object becomes an empty one, and the filter page then opens
        // without presets.
        const QJsonObject filter = section.filterDic.toObject();
        for (auto it = filter.begin(); it != filter.end(); ++it)
            presets.append({it.key(), KPJson::text(it.value())});
        KPRouter::openFilter(m_vc, presets);
        break;
    }
    case KPSectionModel::MoreColumn:
        pushViewControllerWithModel(KPVariantList::item(section));
        break;
    case KPSectionModel::MoreWebPage: {
        // Only a web address of http or https opens, and in the in-app page.
        if (KPUtility::isEmptyString(section.more_url) || KPCatalogueLook::pictureURL(section.more_url).isEmpty())
            break;
        auto* page = new KPWebViewController(section.more_url);
        page->setBLeftBtnShowed(true);
        page->view()->setBackgroundColor(Qt::white);
        if (platform::NavigationController* navigation = m_vc->navigationController())
            navigation->pushViewController(page, true);
        else
            page->deleteLater();
        break;
    }
    default:
        break;
    }
    platform::Analytics::shared().event(QStringLiteral("KEY_MORE_COLUMN_CLICK"),
                                        {{QStringLiteral("KEY_MORE_COLUMN_NAME"), section.name}});
}

// Feeds the footer with how far the list is pulled past its end. With content 1000 high in a frame
// of 600 the end is 400, so dragging to 450 passes 50. The footer's answer is kept in m_isPush for
// the moment the finger lifts.
void KPRecommendController::scrollViewDidScroll(platform::ScrollView* scrollView)
{
    KPRecommendFooterView* footer = m_vc ? m_vc->footerView() : nullptr;
    if (!footer)
        return;
    const double y = scrollView->contentOffset().y();
    const double end = scrollView->contentSize().height() - scrollView->frame().height();
    // Only a drag counts; a list that coasts past its end by itself resets the footer and leaves
    // m_isPush alone.
    if (scrollView->isDragging() && y > end)
        m_isPush = footer->updateUIWithOffHeight(y - end);
    else
        footer->resumeView();
}

// Opens the filter page when the drag ends at or past the end and the footer had agreed to it.
void KPRecommendController::scrollViewWillEndDragging(platform::ScrollView* scrollView, QPointF, QPointF*)
{
    // Whole points are compared, so a fraction does not spoil the pull: at 400.2 with the end at
    // 400.7 both become 400 and the test passes.
    const double y = std::trunc(scrollView->contentOffset().y());
    const double end = std::trunc(scrollView->contentSize().height() - scrollView->frame().height());
    if (y < end || !m_isPush)
        return;
    // Cleared before presenting, so one pull opens the page once.
    m_isPush = false;
    presentRetrievalViewController();
    if (KPRecommendFooterView* footer = m_vc ? m_vc->footerView() : nullptr)
        footer->resumeView();
}

// Embeds the filter page as a child of the home page and slides it up over the list. While
// m_retrievalViewController is set, further calls do nothing.
void KPRecommendController::presentRetrievalViewController()
{
    if (m_retrievalViewController || !m_vc)
        return;
    KPViewController* filter = KPRouter::makeEmbeddedFilter();
    if (!filter)
        return;
    KPRecommendViewController* home = m_vc;
    const QRectF frame = home->view()->frame();
    // Starts just below the visible area. In a frame 600 high the filter moves from y 600 to 0
    // while the table moves to -600.
    filter->view()->setFrame(QRectF(frame.x(), frame.height(), frame.width(), frame.height()));
    m_retrievalViewController = filter;
    home->addChildViewController(filter);
    home->view()->addSubview(filter->view());

    platform::NavigationItem* item = home->navigationItem();
    home->createLeftButtonWithPresent();
    item->setRightBarButtonItems({});
    item->setTitle(QStringLiteral("更多影片"));
    barAnimation();

    // Either page may be gone by the time the slide ends, so the completion block checks both
    // before it finishes the move to the parent.
    QPointer<KPViewController> slid(filter);
    QPointer<KPRecommendViewController> owner(home);
    platform::View::animate(
        kSlideDuration,
        [home, filter, frame] {
            if (KPPulledTableView* table = home->pullTableView())
                table->setFrame(QRectF(frame.x(), -frame.height(), frame.width(), frame.height()));
            filter->view()->setFrame(QRectF(frame.x(), 0, frame.width(), frame.height()));
        },
        [slid, owner](bool) {
            if (slid && owner)
                slid->didMoveToParentViewController(owner);
        });
}

// Fades the navigation bar for as long as the pages slide, so its buttons and title change in step
// with them.
void KPRecommendController::barAnimation()
{
    if (!m_vc || !m_vc->navigationController())
        return;
    m_vc->navigationController()->navigationBar()->addAnimation(QStringLiteral("animation"),
                                                                platform::LayerAnimation::fade(kSlideDuration));
}

// Reverses presentRetrievalViewController: the home page's bar comes back, the table returns to
// its frame and the filter slides down below it.
void KPRecommendController::closeRetrieval()
{
    if (!m_retrievalViewController || !m_vc)
        return;
    QPointer<KPViewController> filter = m_retrievalViewController;
    // Forgotten at once, not when the slide ends, so a second close is ignored and a new pull can
    // already open another filter page.
    m_retrievalViewController = nullptr;
    KPRecommendViewController* home = m_vc;
    const QRectF frame = home->view()->frame();
    home->createLogoAndButtonsOnNavigationBar();
    barAnimation();
    platform::View::animate(
        kSlideDuration,
        [home, filter, frame] {
            if (KPPulledTableView* table = home->pullTableView())
                table->setFrame(frame);
            if (filter)
                filter->view()->setFrame(QRectF(frame.x(), frame.height(), frame.width(), frame.height()));
            home->navigationItem()->setTitle(QString());
        },
        [filter](bool) {
            if (!filter)
                return;
            // The child is told first, then its view and then the controller are taken out, before
            // it is deleted.
            filter->willMoveToParentViewController(nullptr);
            filter->view()->removeFromSuperview();
            filter->removeFromParentViewController();
            // Nothing else holds the page once it is out of the home page.
            filter->deleteLater();
        });
}

#include "moc_KPRecommendController.cpp"
