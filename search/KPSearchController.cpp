/*
 * Turns text changes, the return key, pulls on the list and taps on history or hot words into
 * requests, and replies into what the page shows. A tapped word is just put into the bar, whose
 * change report comes back through searchBar() and ends in requestSearchResult() like typed text.
 * m_generation ties a reply to the search that asked for it, m_searchKey is the text of the latest
 * search, and m_listKey the text the listed rows belong to.
 */
#include "search/KPSearchController.h"

#include "search/KPNextPageURL.h"
#include "search/KPSearchViewController.h"
#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUtility.h"
#include "ui/KPRouter.h"

#include "platform/net/RequestOperation.h"
#include "platform/ui/lists/TableView.h"

namespace {

constexpr int kGoodStatus = 200;
// The error of a reply that holds no answer.
constexpr int kNoDataCode = 6;

// False for an empty text too. Just the plain space counts as blank, so a tab or a full-width
// space is searched for.
bool hasCharactersBesidesSpaces(const QString& text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' '))
            return true;
    }
    return false;
}

// At most max characters, never cutting a character in two.
QString leading(const QString& text, int max)
{
    qsizetype units = 0;
    int characters = 0;
    while (units < text.size() && characters < max) {
        // A surrogate pair is two units but one character: with max 100, 99 letters and an emoji
        // make 101 units and are kept whole. A high surrogate at the very end has no partner and
        // counts as one unit, so units can't pass the text's size.
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
        ++characters;
    }
    return text.left(units);
}

}  // namespace

KPSearchController::KPSearchController(QObject* parent) : QObject(parent) {}

KPSearchController::~KPSearchController() = default;

// Out of line: the screen's header includes this one.
KPSearchViewController* KPSearchController::searchViewController() const
{
    return m_searchViewController;
}

void KPSearchController::setSearchViewController(KPSearchViewController* page)
{
    m_searchViewController = page;
}

QString KPSearchController::firstPageURL(const QString& text)
{
    // The cut comes before the encoding, so the limit counts characters of the text, not of its
    // escapes, and no escape is split. m_searchKey and m_listKey keep the uncut text.
    return KPProxyProtocol::searchListUrlWithKey(KPUtility::urlEncoded(leading(text, kMaxQueryLength)));
}

bool KPSearchController::isSearching() const
{
    return m_searchOperation && !m_searchOperation->isFinished() && !m_searchOperation->isCancelled();
}

bool KPSearchController::isSearchingFirstPage() const
{
    return isSearching() && m_firstPageSearch;
}

void KPSearchController::cancelSearch()
{
    // Raising the number disowns the callbacks already handed out, so a reply that arrives despite
    // cancel() is ignored. Those callbacks then no longer end the table's loading state either.
    ++m_generation;
    if (m_searchOperation)
        m_searchOperation->cancel();
    m_searchOperation = nullptr;
}

void KPSearchController::requestSearchResult(const QString& text, const QString& url)
{
    KPSearchViewController* page = m_searchViewController;
    if (!page)
        return;
    const bool firstPage = url.isEmpty();
    if (!firstPage && !KPNextPageURL::isAllowed(url)) {
        // An address off the catalogue's host gets no request: paging stops here.
        if (KPPulledTableView* table = page->tableList())
            table->setBFooter(false);
        // No reply will come to do it, so the pull that asked for the page is ended here.
        finishReloading();
        return;
    }
    // A next page belongs to the list on show, which must still be the text's, and
    // never cancels a newer text's search.
    if (!firstPage && (isSearchingFirstPage() || !m_searchListModel || m_listKey != text)) {
        finishReloading();
        return;
    }
    // Also drops an earlier request for the same next page, so two quick pulls at the end of the
    // list can't append its rows twice.
    cancelSearch();
    m_searchKey = text;
    m_firstPageSearch = firstPage;
    // Read after cancelSearch() has raised it. If it went from 4 to 5, the new callbacks carry 5
    // and a reply still holding 4 is dropped; read earlier, this search's own reply would be
    // dropped.
    const quint64 generation = m_generation;
    QPointer<KPSearchController> self(this);
    m_searchOperation = page->dataSource()->GET(
        firstPage ? firstPageURL(text) : url,
        [self, generation, firstPage](platform::RequestOperation*, const QJsonValue& reply) {
            if (self && generation == self->m_generation)
                self->applySearchReply(reply, firstPage);
        },
        [self, generation, firstPage](platform::RequestOperation*, const platform::Error& error) {
            // An error reported by a cancelled request fails the generation test, so replacing a
            // search shows no failure.
            if (!self || generation != self->m_generation || !self->m_searchViewController)
                return;
            self->showSearchFailure(error, firstPage, KPError::errorWithError(error).localizedDescription());
            self->finishReloading();
        });
}

void KPSearchController::showSearchFailure(const platform::Error& error, bool firstPage, const QString& tip)
{
    KPSearchViewController* page = m_searchViewController;
    if (!page)
        return;
    if (firstPage) {
        QPointer<KPSearchController> self(this);
        // Copied, since m_searchKey may have changed by the time of the retry, which starts again
        // from the first page.
        const QString text = m_searchKey;
        page->showFailure(error, [self, text] {
            if (self)
                self->requestSearchResult(text, QString());
        });
    }
    // An empty tip is filled in for a next page, where nothing else tells of the failure; for a
    // first page showFailure() has already done so.
    if (!tip.isEmpty())
        page->showTipMessage(tip);
    else if (!firstPage)
        page->showTipMessage(KPError::errorWithError(error).localizedDescription());
}

void KPSearchController::applySearchReply(const QJsonValue& reply, bool firstPage)
{
    KPSearchViewController* page = m_searchViewController;
    if (!page)
        return;
    const QJsonObject envelope = reply.toObject();
    KPPulledTableView* table = page->tableList();
    // Whatever a first page brings, the list on show is no longer another text's.
    if (firstPage)
        m_listKey.clear();
    // After a first page fails or finds nothing, m_searchListModel may still hold older rows. The
    // cleared key keeps them from being paged on, as requestSearchResult() finds that it differs
    // from the text in the field.
    const std::optional<KPSearchListModel> read = KPSearchListModel::read(reply);
    if (!read) {
        showSearchFailure(platform::Error(QString(), kNoDataCode), firstPage,
                          KPJson::text(envelope, QLatin1StringView("statusText")));
        finishReloading();
        return;
    }
    const KPSearchListModel& model = *read;
    // Both a count and rows are needed. A first page with count 5 but no rows falls through to
    // NoResult, since the no_resultsArray branch asks for a count of 0.
    if (model.count != 0 && !model.resultsArray.isEmpty()) {
        if (firstPage || !m_searchListModel) {
            m_searchListModel = model;
            // m_searchKey is still this reply's text: a newer search would have raised the
            // generation and had the reply dropped.
            m_listKey = m_searchKey;
        } else {
            m_searchListModel->resultsArray.append(model.resultsArray);
        }
        page->showReslutViewWithType(ResultTable);
        if (table) {
            table->setBHeader(true);
            table->setBFooter(!model.next.isEmpty());
        }
        if (!model.next.isEmpty())
            m_searchListModel->next = model.next;
    } else if (!firstPage && m_searchListModel && !m_searchListModel->resultsArray.isEmpty()) {
        // A page past the end of a list on show ends the list; it is no "no result".
        if (table)
            table->setBFooter(false);
    } else if (model.count == 0 && !model.no_resultsArray.isEmpty()) {
        m_searchListModel = model;
        m_listKey = m_searchKey;
        page->showReslutViewWithType(ResultTable);
        if (table) {
            table->setBHeader(false);
            table->setBFooter(false);
        }
    } else {
        page->showReslutViewWithType(NoResult);
    }
    finishReloading();
}

void KPSearchController::finishReloading()
{
    if (m_searchViewController && m_searchViewController->tableList())
        m_searchViewController->tableList()->finishReloading();
}

void KPSearchController::requestHotWord()
{
    KPSearchViewController* page = m_searchViewController;
    if (!page)
        return;
    // No generation is checked here: hot words don't depend on the text, so a new search leaves
    // this request alone.
    QPointer<KPSearchController> self(this);
    page->dataSource()->GET(
        KPProxyProtocol::hotWordURL(),
        [self](platform::RequestOperation*, const QJsonValue& reply) {
            if (!self || !self->m_searchViewController)
                return;
            KPSearchViewController* page = self->m_searchViewController;
            const QJsonObject envelope = reply.toObject();
            if (KPJson::int32(envelope, QLatin1StringView("status")) != kGoodStatus) {
                page->showReslutViewWithType(NoResult);
                page->showTipMessage(KPJson::text(envelope, QLatin1StringView("statusText")));
                return;
            }
            KPSearchHotWordView* hotWords = page->hotWordView();
            if (!hotWords)
                return;
            for (const QJsonValue& word : KPJson::array(envelope, QLatin1StringView("data"))) {
                if (word.isObject())
                    hotWords->listData().append(KPSearchHotModel(word.toObject()));
            }
            hotWords->refreshView();
        },
        [self](platform::RequestOperation*, const platform::Error& error) {
            if (self && self->m_searchViewController)
                self->m_searchViewController->showTipMessage(KPError::errorWithError(error).localizedDescription());
        });
}

void KPSearchController::searchBar(KPSearchBar*, const QString& text)
{
    if (text.isEmpty()) {
        cancelSearch();
        clearInputSearchKey();
        return;
    }
    if (!hasCharactersBesidesSpaces(text)) {
        // Nothing is searched, and no older search may answer for this text either.
        cancelSearch();
        return;
    }
    requestSearchResult(text, QString());
}

void KPSearchController::doSearch(const QString& text)
{
    if (text.isEmpty() || !hasCharactersBesidesSpaces(text))
        return;
    requestSearchResult(text, QString());
    // Recorded on the return key, not in searchBar(), which runs on every change and would fill
    // the history with half-typed words.
    m_searchRecordManger.addOneRecord(text);
}

void KPSearchController::clearInputSearchKey()
{
    KPSearchViewController* page = m_searchViewController;
    if (!page)
        return;
    cancelSearch();
    // The cancelled search's callbacks are ignored from now on, so a pull still waiting for them
    // is ended here.
    finishReloading();
    page->showReslutViewWithType(searchRecordArray().isEmpty() ? HotWords : History);
}

void KPSearchController::textFieldDidBeginEditing()
{
    KPSearchViewController* page = m_searchViewController;
    // With text in the field the view on show stays, so tapping into the bar doesn't replace its
    // results.
    if (page && page->searchBar() && page->searchBar()->textField()->text().isEmpty())
        page->showReslutViewWithType(searchRecordArray().isEmpty() ? HotWords : History);
}

void KPSearchController::rightBtnClicked(platform::Button*)
{
    KPSearchViewController* page = m_searchViewController;
    if (!page)
        return;
    if (page->searchBar())
        page->searchBar()->resignFirstResponder();
    page->showViewOnNaviBar(false);
}

void KPSearchController::selectedHistroyText(const QString& text)
{
    if (m_searchViewController && m_searchViewController->searchBar())
        m_searchViewController->searchBar()->setSearchKey(text);
}

void KPSearchController::selectedHotWord(const QString& word)
{
    // Setting the text searches for it already: one request is enough.
    if (m_searchViewController && m_searchViewController->searchBar())
        m_searchViewController->searchBar()->setSearchKey(word);
}

void KPSearchController::cleanSearchHistory()
{
    // Emptied first, because clearInputSearchKey() reads the records to choose between HotWords
    // and History.
    m_searchRecordManger.removeAllRecords();
    clearInputSearchKey();
}

void KPSearchController::hideKeyboard()
{
    KPSearchViewController* page = m_searchViewController;
    if (page && page->searchBar() && page->searchBar()->isFirstResponder())
        page->searchBar()->resignFirstResponder();
}

void KPSearchController::scrollViewWillBegin(platform::ScrollView*)
{
    hideKeyboard();
}

void KPSearchController::scrollViewWillBeginDragging(platform::ScrollView*)
{
    hideKeyboard();
}

void KPSearchController::didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    hideKeyboard();
    KPSearchViewController* page = m_searchViewController;
    if (!page)
        return;
    const QList<KPSearchInfoModel> rows = page->searchResultArray();
    // Checked against the rows the page has now, which may be fewer than when the table drew them:
    // with 20 rows, 19 is the last that opens an album.
    if (indexPath.row < 0 || indexPath.row >= rows.size())
        return;
    KPRouter::openAlbumId(page, QString::number(rows.at(indexPath.row).album_id));
}

void KPSearchController::beginToLoadData(int direction)
{
    KPSearchViewController* page = m_searchViewController;
    if (!page || !page->searchBar())
        return;
    const QString text = page->searchBar()->textField()->text();
    // 0 reloads the first page of the field's text, 1 asks for the next page, and another value
    // does nothing. Where there is nothing to request, the loading state is ended at once.
    if (direction == 0) {
        if (text.isEmpty())
            finishReloading();
        else
            requestSearchResult(text, QString());
    } else if (direction == 1) {
        if (m_searchListModel && !m_searchListModel->next.isEmpty())
            requestSearchResult(text, m_searchListModel->next);
        else
            finishReloading();
    }
}

#include "moc_KPSearchController.cpp"
