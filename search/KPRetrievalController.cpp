/*
 * Loads the filtered list through the table's own pull: the opening request reads the stored
 * reply, then starts a pull, which comes back through beginToLoadData to
 * requestRetrievalListWithURL and the network. Sound pages from either source meet in applyPage,
 * which updates m_tableModel before the footer and the table; failed or unreadable network replies
 * go to showListFailure. m_selection ties these asynchronous steps together, as each reply
 * callback compares the number it captured with the current one. The gesture handlers only check
 * the animation and collapse flags before asking the page to move the panel.
 */
#include "search/KPRetrievalController.h"

#include "search/KPNextPageURL.h"
#include "search/KPRetrievalManager.h"
#include "search/KPRetrievalViewController.h"
#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPReplyRecords.h"

#include "platform/net/RequestOperation.h"
#include "platform/ui/gestures/SwipeGestureRecognizer.h"
#include "platform/ui/lists/ScrollView.h"

#include <memory>
#include <optional>
#include <utility>

namespace {
// The error of a reply that holds no page the list can show.
constexpr int kNoDataCode = 6;
}  // namespace

KPRetrievalController::KPRetrievalController(QObject* parent) : QObject(parent) {}

KPRetrievalController::~KPRetrievalController() = default;

// Out of line: the screen's header includes this one.
KPRetrievalViewController* KPRetrievalController::retrievalVC() const
{
    return m_retrievalVC;
}

void KPRetrievalController::setRetrievalVC(KPRetrievalViewController* screen)
{
    m_retrievalVC = screen;
}

// m_networkPending covers the gap in which the cache request has been answered but the pull has
// not yet started the network request; the operations alone would look idle there.
bool KPRetrievalController::isLoading() const
{
    auto pending = [](const QPointer<platform::RequestOperation>& operation) {
        return operation && !operation->isFinished() && !operation->isCancelled();
    };
    return m_networkPending || pending(m_cacheOperation) || pending(m_listOperation);
}

void KPRetrievalController::requestRetrievalListWithURLForTheFirstTime()
{
    // Makes replies still under way for an earlier selection stale before the cache is asked.
    const quint64 selection = ++m_selection;
    const QString url = KPRetrievalManager::shareInstance().retrievalURL();
    QPointer<KPRetrievalController> self(this);
    // After the cache's answer (whatever it is) the network's first page follows.
    auto thenNetwork = [self, selection] {
        if (!self || selection != self->m_selection || !self->m_retrievalVC)
            return;
        if (KPPulledTableView* table = self->m_retrievalVC->retrievalTableView()) {
            // Set before the pull starts, because requestRetrievalListWithURL clears it; set
            // afterwards, it could stay true if the pull called back at once.
            self->m_networkPending = true;
            table->startPullToRefreshWithAnimated(true);
        }
    };
    KPAFDataSource* cacheClient = KPAFDataSource::transient(this);
    m_cacheOperation = cacheClient->GET(
        url, QVariantMap(), platform::CachePolicy::ReturnCacheDataDontLoad,
        [self, selection, thenNetwork](platform::RequestOperation*, const QJsonValue& reply) {
            if (!self || selection != self->m_selection)
                return;
            if (const std::optional<KPRetrievalTableModel> page = KPRetrievalTableModel::read(reply)) {
                self->m_isHaveCacheDate = true;
                self->applyPage(*page, false);
            }
            thenNetwork();
        },
        [self, selection, thenNetwork](platform::RequestOperation*, const platform::Error&) {
            if (!self || selection != self->m_selection)
                return;
            self->m_isHaveCacheDate = false;
            thenNetwork();
        });
}

void KPRetrievalController::requestRetrievalListWithURL(const QString& url)
{
    KPRetrievalViewController* screen = m_retrievalVC;
    // Cleared ahead of the early return, so that isLoading does not stay true when the page is
    // gone.
    m_networkPending = false;
    if (!screen)
        return;
    screen->hideStatusView();
    const bool nextPage = !url.isEmpty();
    if (nextPage && !KPNextPageURL::isAllowed(url)) {
        // An address off the catalogue's host gets no request: paging stops here.
        if (KPPulledTableView* table = screen->retrievalTableView())
            table->setBFooter(false);
        // The pull that asked for this page is still showing as loading, so it has to be ended
        // even though no request is made.
        finishReloading();
        return;
    }
    // The request this one replaces is not wanted any more.
    if (m_cacheOperation)
        m_cacheOperation->cancel();
    if (m_listOperation)
        m_listOperation->cancel();
    // A next page belongs to the selection already shown and keeps its number. With selection 4, a
    // next-page request also carries 4; a new first page makes it 5, and a late reply carrying 4
    // is dropped.
    if (!nextPage)
        ++m_selection;
    const quint64 selection = m_selection;
    const QString address = nextPage ? url : KPRetrievalManager::shareInstance().retrievalURL();
    QPointer<KPRetrievalController> self(this);
    // Keeps url rather than the resolved address: for a first page it is empty, so a retry asks
    // the manager again and follows the selection current at that time.
    auto retry = [self, url] {
        if (self)
            self->requestRetrievalListWithURL(url);
    };
    const KPReplyRecords<KPRetrievalTableModel> read(&KPRetrievalTableModel::read);
    m_listOperation = screen->dataSource()->GET(
        address, QVariantMap(), platform::CachePolicy::ReloadIgnoringLocalCacheData, read.admission(),
        [self, selection, nextPage, retry, read](platform::RequestOperation*, const QJsonValue& reply) {
            if (!self || selection != self->m_selection || !self->m_retrievalVC)
                return;
            // A reply without a sound page is one that holds no data.
            if (const std::optional<KPRetrievalTableModel> page = read.take(reply)) {
                self->applyPage(*page, nextPage);
                self->finishReloading();
            } else {
                self->showListFailure(platform::Error(QString(), kNoDataCode), retry);
            }
        },
        [self, selection, retry](platform::RequestOperation*, const platform::Error& error) {
            if (!self || selection != self->m_selection || !self->m_retrievalVC)
                return;
            self->showListFailure(error, retry);
        });
}

// Ends the pull first, then shows the full-page status only when there are no rows; the tip
// message appears in both cases.
void KPRetrievalController::showListFailure(const platform::Error& error, const std::function<void()>& retry)
{
    finishReloading();
    if (!m_retrievalVC)
        return;
    // The rows shown stay, whatever failed; with none, the failure takes their place.
    if (!m_tableModel || m_tableModel->retrievalCellArray.isEmpty())
        m_retrievalVC->showListStatus(error, retry);
    m_retrievalVC->showTipMessage(KPError::errorWithError(error).localizedDescription());
}

// A first page replaces the model and a next page is appended: 10 rows plus a next page of 10 give
// 20. An empty next page changes neither the rows nor m_isEmptyList.
void KPRetrievalController::applyPage(const KPRetrievalTableModel& page, bool nextPage)
{
    if (!page.retrievalCellArray.isEmpty()) {
        if (m_tableModel && nextPage) {
            m_tableModel->retrievalCellArray.append(page.retrievalCellArray);
        } else {
            m_tableModel = page;
        }
        m_isEmptyList = false;
    } else if (!nextPage) {
        // A selection nothing matches shows that, not the rows of the one before.
        m_tableModel.reset();
        m_isEmptyList = true;
    }
    // Must follow the merge, since it writes the next address into m_tableModel and shows no
    // footer without a model.
    setFooterFrom(page);
    if (m_retrievalVC)
        m_retrievalVC->showEmptyView(m_isEmptyList);
    reloadList();
}

void KPRetrievalController::setFooterFrom(const KPRetrievalTableModel& page)
{
    KPPulledTableView* table = m_retrievalVC ? m_retrievalVC->retrievalTableView() : nullptr;
    const bool more = !page.next.isEmpty();
    // Appending rows leaves the model's next at the previous page's address, so it is moved on
    // here; otherwise the following pull would fetch the same page again.
    if (more && m_tableModel)
        m_tableModel->next = page.next;
    if (table)
        table->setBFooter(more && m_tableModel.has_value());
}

void KPRetrievalController::reloadList()
{
    if (m_retrievalVC && m_retrievalVC->retrievalTableView())
        m_retrievalVC->retrievalTableView()->reloadData();
}

void KPRetrievalController::finishReloading()
{
    if (m_retrievalVC && m_retrievalVC->retrievalTableView())
        m_retrievalVC->retrievalTableView()->finishReloading();
}

void KPRetrievalController::beginToLoadData(int direction)
{
    // Without a model, or with an empty next, the address is empty and the request becomes one for
    // the first page.
    if (direction == 1)
        requestRetrievalListWithURL(m_tableModel ? m_tableModel->next : QString());
    else if (direction == 0)
        requestRetrievalListWithURL(QString());
}

void KPRetrievalController::retrievalItemTouched()
{
    KPPulledTableView* table = m_retrievalVC ? m_retrievalVC->retrievalTableView() : nullptr;
    if (!table)
        return;
    // The list would wait for the load in progress (of the old selection) before it
    // reloads: ask for the new selection at once instead.
    if (table->reloading())
        requestRetrievalListWithURL(QString());
    else
        table->startPullToRefreshWithAnimated(true);
}

void KPRetrievalController::retrievalGroupViewTouched()
{
    if (!m_isAnimating && m_retrievalVC)
        m_retrievalVC->showRetrievalView();
}

void KPRetrievalController::upSwipeHandle(platform::GestureRecognizer* recognizer)
{
    auto* swipe = qobject_cast<platform::SwipeGestureRecognizer*>(recognizer);
    // Tested as a bit, so a recognizer set up for several directions passes as long as Up is among
    // them.
    if (!swipe || !(swipe->direction() & platform::SwipeGestureRecognizer::Up))
        return;
    if (!m_isAnimating && !m_isHidingRetrievalView && m_retrievalVC)
        m_retrievalVC->hideRetrievalView();
}

void KPRetrievalController::scrollViewWillEndDragging(platform::ScrollView* scrollView, QPointF, QPointF*)
{
    // A negative offset, such as -12, means the list is dragged down past its top; only then does
    // a collapsed panel reopen.
    if (scrollView->contentOffset().y() < 0 && !m_isAnimating && m_isHidingRetrievalView && m_retrievalVC)
        m_retrievalVC->showRetrievalViewByDragging();
}

bool KPRetrievalController::gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer*,
                                                                         platform::GestureRecognizer*)
{
    return true;
}

#include "moc_KPRetrievalController.cpp"
