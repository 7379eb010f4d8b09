/*
 * Loads, pages and edits the watched, followed and purchased lists of one page. Choosing a segment
 * starts that table's pull; tableView_beginToLoadData() turns a pull into a page number and a
 * request, and the reply goes into the list's optional model before the table is reloaded and its
 * pull ended. The purchased list has its own page counter and two possible services, chosen by
 * review stage, that share their reply handlers. Replies may come after this object or its page
 * has gone, or while another segment is chosen, so callbacks test for both and touch the shared
 * status view only for the chosen list.
 */
#include "personal/KPMyMoviesControl.h"

#include "personal/KPMyMoviesViewController.h"
#include "purchase/KPPurchaseManager.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "service/KPWatchingRecordManager.h"
#include "ui/KPRouter.h"
#include "ui/KPStatusView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/ui/views/Label.h"

namespace {

// The look of a refusal the service explained: its message on the no-answer view.
constexpr int kRefusedCode = 504;

}  // namespace

KPMyMoviesControl::KPMyMoviesControl(QObject* parent) : QObject(parent) {}

KPMyMoviesControl::~KPMyMoviesControl()
{
    // Matches the owner pointer handed over in deleteRecordsWithType(). The purchase requests rely
    // on their QPointer test instead.
    KPWatchingRecordManager::shareInstance().cancelNetworkRequestOperation(this);
}

KPUserDataSource* KPMyMoviesControl::userDataSource()
{
    // Built on first need over the page's own data source. If the page has gone before that, the
    // result is null, so callers test it.
    if (!m_userDataSource && m_vc)
        m_userDataSource = std::make_unique<KPUserDataSource>(m_vc->dataSource());
    return m_userDataSource.get();
}

KPPulledTableView* KPMyMoviesControl::tableFor(int list) const
{
    return m_vc ? m_vc->tableForList(list) : nullptr;
}

QString KPMyMoviesControl::cursorForPage(qint64 page)
{
    // The cursor is the number of rows to skip: page 1 gives 0, page 3 gives twice kPageSize.
    return QString::number((page - 1) * kPageSize);
}

void KPMyMoviesControl::segmentViewSelected(int index)
{
    if (!m_vc || index < 0 || index > 2)
        return;
    m_selectedSegmentIndex = index;
    m_vc->hideStatusView();
    m_vc->showOnly(index);
    KPPulledTableView* table = tableFor(index);
    KPUser& user = KPUser::shareInstance();
    // All lists need a signed-in user, except that purchases can also load in the review stage,
    // where the request carries a passport of its own.
    const bool canLoad = user.isLogin() || (index == Purchased && user.isReviewStage());
    if (canLoad) {
        table->startPullToRefreshWithAnimated(true);
        return;
    }
    // Without a user the old rows must not stay. The model is dropped before reloadData(), so that
    // the table reads the emptied list.
    if (index == Watched)
        m_watchedModel.reset();
    else if (index == Followed)
        m_followModel.reset();
    else
        m_purchasedReturnModel.reset();
    table->reloadData();
    m_vc->showEmptyViewStyle(index);
}

void KPMyMoviesControl::tableView_beginToLoadData(KPPulledTableView* tableView, int direction)
{
    if (!m_vc)
        return;
    const int list = m_vc->listOfTable(tableView);
    if (list == Purchased) {
        // Direction 0 reloads from the start and 1 asks for the next page; for others the pull is
        // ended here, as no reply will come to end it.
        if (direction != 0 && direction != 1) {
            tableView->finishReloading();
            return;
        }
        // The counter moves only on success: if page 3 fails it stays at 2, and the next pull asks
        // for page 3 again.
        const qint64 page = direction == 0 ? 1 : m_currentPurchasedPage + 1;
        if (KPUser::shareInstance().isReviewStage())
            requestPurchasedListWithCurrentPage_Sandbox(page);
        else
            requestPurchasedListWithCurrentPage(page);
        return;
    }
    if (list == Watched || list == Followed) {
        const std::optional<KPMyRecordsModel>& model = list == Watched ? m_watchedModel : m_followModel;
        // Here the page comes from the last reply kept, so page 2 leads to 3, and with no model a
        // footer pull starts at 1. Unlike purchases, other directions load page 1.
        const qint64 page = direction == 1 ? (model ? model->page + 1 : 1) : 1;
        // The service counts these record types from 1, the lists from 0; queryMyrecordsWithType()
        // takes the 1 off again.
        queryMyrecordsWithType(list + 1, page);
        return;
    }
    tableView->finishReloading();
}

// Shows a failure in one of two ways: a passing tip when the table still has rows, which stay in
// place, or a status view with a retry when it is empty. A failure of a list that is not chosen
// stays silent, so that it cannot cover the one on show.
void KPMyMoviesControl::showFailure(int list, const platform::Error& error, const QString& message)
{
    if (!m_vc || !isChosen(list))
        return;
    KPPulledTableView* table = tableFor(list);
    if (!table)
        return;
    const bool hasRows = table->numberOfRowsInSection(0) > 0;
    if (hasRows) {
        m_vc->showTipMessage(message.isEmpty() ? KPError::errorWithError(error).localizedDescription() : message);
        return;
    }
    // The retry block may be run after the table has gone, so it holds the table weakly.
    QPointer<KPPulledTableView> target(table);
    // A null error stands for a refusal by the service. It borrows a code for its look, and the
    // service's message then replaces the view's title below.
    const platform::Error shown = error.isNull() ? platform::Error(QString(), kRefusedCode) : error;
    KPStatusView* status = m_vc->statusViewToView(table, shown, [target] {
        if (target)
            target->startPullToRefreshWithAnimated(true);
    });
    if (status && !message.isEmpty())
        status->labTitle()->setText(message);
}

void KPMyMoviesControl::queryMyrecordsWithType(int type, qint64 page)
{
    if (!m_vc || (type != 1 && type != 2))
        return;
    const int list = type - 1;
    if (isChosen(list))
        m_vc->hideStatusView();
    QPointer<KPMyMoviesControl> self(this);
    KPUserDataSource* users = userDataSource();
    if (!users)
        return;
    users->queryRecordsListType(quint64(type), page, kPageSize, [self, type, page, list](bool success,
                                                                                      const KPCallBackResult& result) {
        if (!self || !self->m_vc)
            return;
        KPPulledTableView* table = self->tableFor(list);
        // A reference to the member itself, picked by type and not by the chosen segment, so a
        // reply for a list out of sight is still stored for later.
        std::optional<KPMyRecordsModel>& kept = type == 1 ? self->m_watchedModel : self->m_followModel;
        if (success && std::holds_alternative<KPMyRecordsModel>(result)) {
            KPMyRecordsModel model = std::get<KPMyRecordsModel>(result);
            // Later pages go behind the rows already kept: 20 kept and 5 new make 25. Page and
            // total_page are those of the new reply, so the next footer pull counts on from it.
            if (page >= 2 && kept)
                model.videos = kept->videos + model.videos;
            kept = model;
            if (self->isChosen(list))
                self->m_vc->showOnly(list);
            // The footer offers more only while pages remain: page 2 of 3 shows it, page 3 of 3
            // does not.
            table->setBFooter(page < model.total_page);
            table->reloadData();
            if (model.videos.isEmpty() && self->isChosen(list))
                self->m_vc->showEmptyViewStyle(list);
        } else if (std::holds_alternative<platform::Error>(result)) {
            self->showFailure(list, std::get<platform::Error>(result), QString());
        } else {
            // Also reached when success is reported with a payload of another kind. An empty
            // message gets the general failure text, so the user is told something.
            QString message = KPCallBackMessage(result);
            if (message.isEmpty())
                message = QString::fromUtf8(KPUserDataSource::kFailedText);
            self->showFailure(list, platform::Error(), message);
        }
        // Runs for success and failure alike; a branch that skipped it would leave the table in
        // its loading state.
        table->finishReloading();
    });
}

void KPMyMoviesControl::requestPurchasedListWithCurrentPage(qint64 page)
{
    if (!m_vc)
        return;
    const auto info = KPUser::shareInstance().userInfo();
    KPPurchasedReqModel model;
    model.passport = info->passport;
    model.auth_token = info->authToken;
    model.cursor = cursorForPage(page);
    model.page_size = QString::number(kPageSize);
    if (isChosen(Purchased))
        m_vc->hideStatusView();
    QPointer<KPMyMoviesControl> self(this);
    KPPurchaseManager::shareInstance().requestPurchasedListWithVC(
        this, model,
        [self, page](const KPPurchasedReturnModel& reply) {
            if (self)
                self->onPurchasedSuccess(page, reply, false);
        },
        [self](int code, const QString& message) {
            if (self)
                self->onPurchasedFailure(code, message);
        });
}

void KPMyMoviesControl::requestPurchasedListWithCurrentPage_Sandbox(qint64 page)
{
    if (!m_vc)
        return;
    KPPurchasedReqModel model;
    // The review stage passport takes the place of the user's own, and no auth_token is set.
    // Cursor and page size are worked out as in the ordinary request.
    model.passport = KPUser::shareInstance().userInfo()->reviewStagePassport();
    model.cursor = cursorForPage(page);
    model.page_size = QString::number(kPageSize);
    if (isChosen(Purchased))
        m_vc->hideStatusView();
    QPointer<KPMyMoviesControl> self(this);
    KPPurchaseManager_SandBox::shareInstance().requestPurchasedList_SandBox(
        this, model,
        [self, page](const KPPurchasedReturnModel& reply) {
            if (self)
                self->onPurchasedSuccess(page, reply, true);
        },
        [self](int code, const QString& message) {
            if (self)
                self->onPurchasedFailure(code, message);
        });
}

void KPMyMoviesControl::onPurchasedSuccess(qint64 page, const KPPurchasedReturnModel& reply, bool)
{
    if (!m_vc)
        return;
    KPPulledTableView* table = tableFor(Purchased);
    if (reply.contentArray.isEmpty()) {
        // A first page without films empties the list; a later one only ends it.
        if (page <= 1) {
            m_purchasedReturnModel.reset();
            table->reloadData();
            if (isChosen(Purchased))
                m_vc->showEmptyViewStyle(Purchased);
        }
        // An empty page ends the list whatever total_page says, so the footer cannot go on asking
        // for pages without films.
        table->setBFooter(false);
    } else {
        if (isChosen(Purchased))
            m_vc->showOnly(Purchased);
        // A later page is appended only if there is something to append to; without a kept reply
        // it becomes the list itself.
        if (page <= 1 || !m_purchasedReturnModel)
            m_purchasedReturnModel = reply;
        else
            m_purchasedReturnModel->contentArray += reply.contentArray;
        // Read from the new reply: appending copies only contentArray, so the kept model's
        // total_page is still that of the reply that started the list.
        table->setBFooter(page < reply.total_page);
        table->reloadData();
    }
    m_currentPurchasedPage = page;
    table->finishReloading();
}

void KPMyMoviesControl::onPurchasedFailure(int code, const QString& message)
{
    if (!m_vc)
        return;
    KPPulledTableView* table = tableFor(Purchased);
    // A code of -1 is the service's refusal; any other is the transport's.
    if (code == -1)
        showFailure(Purchased, platform::Error(), message);
    else
        showFailure(Purchased, platform::Error(QString(), code, message), QString());
    // Needed here because showFailure() returns early, and leaves the pull running, when purchases
    // are not the chosen list.
    table->finishReloading();
}

// Deletes on the service first and touches the local list only after success. Type 2 stops
// following an album, type 1 removes a watching record. done(true) means that the row at index has
// left the model and the caller still has to take it out of the table; done(false) means there is
// no row for the caller to remove.
void KPMyMoviesControl::deleteRecordsWithType(int type, int index, std::function<void(bool)> done)
{
    QPointer<KPMyMoviesControl> self(this);
    // The lists on show are the signed-in user's: a reply for another leaves them alone.
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    // Taken before the request starts. If A deletes a row, logs out and B logs in before the
    // reply, the passports differ and B's list stays as it is.
    const QString asker = info ? info->passport : QString();
    const auto isAskersList = [asker] {
        const KPUser& user = KPUser::shareInstance();
        return user.isLogin() && user.userInfo()->passport == asker;
    };
    if (type == 2) {
        if (!m_followModel || index < 0 || index >= m_followModel->videos.size() || !userDataSource())
            return;
        // Copied out of the model, which may be replaced or reset before the reply arrives.
        const QString aid = m_followModel->videos.at(index).aid;
        userDataSource()->followWithAlbumId(
            aid, 1, [self, aid, index, done, isAskersList](bool success, const KPCallBackResult& result) {
                if (!self)
                    return;
                if (success && !isAskersList()) {
                    done(false);
                } else if (success) {
                    // Capturing aid by reference is enough, as removeRow() runs the test before it
                    // returns and does not keep it.
                    done(
                        self->removeRow(Followed, index, [&aid](const KPHistoryModel& row) { return row.aid == aid; }));
                } else {
                    if (self->m_vc)
                        self->m_vc->showTipMessage(KPCallBackMessage(result));
                    done(false);
                }
            });
    } else if (type == 1) {
        if (!m_watchedModel || index < 0 || index >= m_watchedModel->videos.size())
            return;
        const QString aid = m_watchedModel->videos.at(index).aid;
        // A watched row is identified by both ids, so another row with the same aid but a
        // different vid is not taken for it.
        const QString vid = m_watchedModel->videos.at(index).vid;
        KPWatchingRecordManager::shareInstance().deleteOneWatchingRecordFromServerRecordByAid(
            aid, vid,
            [self, aid, vid, index, done, isAskersList] {
                if (!self)
                    return;
                if (!isAskersList()) {
                    done(false);
                    return;
                }
                done(self->removeRow(Watched, index, [&](const KPHistoryModel& row) {
                    return row.aid == aid && row.vid == vid;
                }));
            },
            [self, done](const platform::Error& error) {
                if (!self)
                    return;
                if (self->m_vc)
                    self->m_vc->showTipMessage(KPError::errorWithError(error).localizedDescription());
                done(false);
            },
            this);
    }
}

// Returns true only if the row was still at index, leaving the table for the caller to update.
// Otherwise it reloads the table itself: if a reload moved the row from 3 to 2, row 2 is removed
// and the result is false, since removing table row 3 would take out the wrong one.
bool KPMyMoviesControl::removeRow(int list, int index, const std::function<bool(const KPHistoryModel&)>& isGone)
{
    // The list may have been emptied (a log-out) or reloaded while the request ran:
    // the row goes by what it is, and the table follows what is left.
    std::optional<KPMyRecordsModel>& model = list == Watched ? m_watchedModel : m_followModel;
    qsizetype found = -1;
    if (model) {
        // Stops at the first match, so one deletion takes out at most one row, and the removal
        // waits until the loop is over.
        for (qsizetype i = 0; i < model->videos.size(); ++i) {
            if (isGone(model->videos.at(i))) {
                found = i;
                break;
            }
        }
        if (found >= 0)
            model->videos.removeAt(found);
    }
    if (model && model->videos.isEmpty() && m_vc)
        m_vc->showEmptyViewStyle(list);
    // With no match found is -1, which equals no valid index, so a list emptied in the meantime
    // also takes the reload path.
    if (found == index)
        return true;
    if (KPPulledTableView* table = tableFor(list))
        table->reloadData();
    return false;
}

void KPMyMoviesControl::didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath)
{
    if (!m_vc)
        return;
    QString aid;
    switch (m_vc->listOfTable(tableView)) {
    case Purchased:
        // The row is checked against the model because the list may have been reset or shortened
        // since the table last drew it. Purchases hold aid as a number, turned into text here so
        // that all three lists open through the same call.
        if (m_purchasedReturnModel && indexPath.row < m_purchasedReturnModel->contentArray.size())
            aid = QString::number(m_purchasedReturnModel->contentArray.at(indexPath.row).aid);
        break;
    case Followed:
        if (m_followModel && indexPath.row < m_followModel->videos.size())
            aid = m_followModel->videos.at(indexPath.row).aid;
        break;
    case Watched:
        if (m_watchedModel && indexPath.row < m_watchedModel->videos.size())
            aid = m_watchedModel->videos.at(indexPath.row).aid;
        break;
    default:
        return;
    }
    // A stale row or a record without an id leaves aid empty, and the tap then does nothing.
    if (!aid.isEmpty())
        KPRouter::openAlbumId(m_vc, aid);
}

QString KPMyMoviesControl::titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView* tableView,
                                                                             const platform::IndexPath&)
{
    // Followed rows offer to stop following, the others to delete; with no page left the delete
    // wording is the fallback.
    return m_vc && m_vc->listOfTable(tableView) == Followed ? QStringLiteral("取消关注") : QStringLiteral("删除");
}

double KPMyMoviesControl::heightForRowAtIndexPath(platform::TableView*, const platform::IndexPath&)
{
    return 77;
}

#include "moc_KPMyMoviesControl.cpp"
