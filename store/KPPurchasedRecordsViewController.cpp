/*
 * Loads a paged list of orders from the service into a table and keeps a hotline bar beneath it. A
 * pull on the table arrives at tableView_beginToLoadData, which calls sendRequestForRefreshPos;
 * that takes its URL from refreshUrlWithPos, and the reply replaces or extends m_recordsData, from
 * which the table's data source methods answer. m_loaded keeps the first load to one run, whether
 * it starts in viewDidLoad or in viewWillAppear. createTableView has to run before a load or a
 * status view, as both use m_tableView.
 */
#include "store/KPPurchasedRecordsViewController.h"

#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "store/KPPurchasedRecordsTableViewCell.h"
#include "store/KPStorePage.h"
#include "ui/KPRouter.h"
#include "ui/KPStatusView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QJsonObject>
#include <QPointer>

namespace {

const QString kCellIdentifier = QStringLiteral("PRCellIdentifier");
constexpr double kBarHeight = 32;

}  // namespace

KPPurchasedRecordsViewController::KPPurchasedRecordsViewController(QObject* parent) : KPViewController(parent) {}

KPPurchasedRecordsViewController::~KPPurchasedRecordsViewController() = default;

// The table is made whether or not the user is signed in, since the signed-out notice is attached
// to it. The hotline bar waits for startLoading.
void KPPurchasedRecordsViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    createLeftButton();
    setTitle(QStringLiteral("购买记录"));
    createTableView();
    if (KPUser::shareInstance().isLogin())
        startLoading();
    else
        showSignedOut();
}

// Runs on the first appearance too; m_loaded is already true then if viewDidLoad started the load,
// so the list isn't asked for twice.
void KPPurchasedRecordsViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    // Back from the log-in screen signed in.
    if (!m_loaded && isViewLoaded() && KPUser::shareInstance().isLogin())
        startLoading();
}

void KPPurchasedRecordsViewController::startLoading()
{
    // Set before the pull begins and not cleared afterwards, so a failed first load is repeated by
    // a pull or by the status view's action, not by coming back to the page.
    m_loaded = true;
    hideStatusView();
    createButtonView();
    m_tableView->startPullToRefreshWithAnimated(true);
}

void KPPurchasedRecordsViewController::createTableView()
{
    if (m_tableView)
        return;
    // Leaves the bottom 32 for the hotline bar: in a view 480 high the table gets 448, and
    // createButtonView puts the bar at y 448. The strip stays free while signed out too.
    QRectF frame = view()->bounds();
    frame.setHeight(frame.height() - kBarHeight);
    m_tableView = new KPPulledTableView(frame);
    m_tableView->setBackgroundColor(QColor());
    m_tableView->setOpenInsets(true);
    m_tableView->setBFooter(false);
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    view()->addSubview(m_tableView);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setPulledDelegate(this);
    m_tableView->setRowHeight(65);
    m_tableView->registerClass<KPPurchasedRecordsTableViewCell>(kCellIdentifier);
}

// Makes the bar once; a later call finds m_hotlineBar set and returns. Being a QPointer, it goes
// null if the bar is destroyed, and the next call then builds a new one.
void KPPurchasedRecordsViewController::createButtonView()
{
    if (m_hotlineBar)
        return;
    const double width = view()->bounds().width();
    auto* bar = new platform::Button(QRectF(0, view()->bounds().height() - kBarHeight, width, kBarHeight));
    bar->setBackgroundColor(QColor(34, 34, 34));
    bar->setTitleFont(platform::Font::systemFont(11));
    const QString number = QLatin1String(kHotline);
    const QString title = QStringLiteral("客服电话: ") + number + QString::fromUtf8(kHotlineHours);
    bar->setTitle(title);
    bar->setTitleColor(QColor(133, 133, 133));
    // The lead has four characters, a colon at index 4 and a space at index 5. The gold run starts
    // at that space, hence the + 1: a number of ten digits gives length 11 and covers 5 to 15,
    // leaving the hours in grey.
    platform::TextAttributeRange gold;
    gold.start = 5;
    gold.length = int(number.size()) + 1;
    gold.color = QColor(195, 160, 96);
    bar->titleLabel()->setAttributedText(title, {gold});
    bar->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { bodaphone(); }, this);
    view()->addSubview(bar);
    m_hotlineBar = bar;
}

void KPPurchasedRecordsViewController::bodaphone()
{
    KPStorePage::dial(QLatin1String(kHotline), QStringLiteral("此设备不支持拨打电话或号码无效"));
}

void KPPurchasedRecordsViewController::showEmpty(const QString& text)
{
    // The status view keeps the closure, so the table is held weakly and the action does nothing
    // once the table has gone.
    QPointer<KPPulledTableView> table(m_tableView);
    KPStatusView* status = statusViewToView(m_tableView, QPointF(0, 40), platform::Error(QString(), 6), [table] {
        if (table)
            table->startPullToRefreshWithAnimated(true);
    });
    if (status)
        status->labTitle()->setText(text);
}

// Unlike in showEmpty, the action opens the log-in; a pull while signed out would just lead back
// to this notice.
void KPPurchasedRecordsViewController::showSignedOut()
{
    KPStatusView* status = statusViewToView(m_tableView, QPointF(0, 40), platform::Error(QString(), 6), [this] {
        KPRouter::openLogin(this, 0);
    });
    if (status)
        status->labTitle()->setText(QStringLiteral("当前无购买记录，登录后进行同步"));
}

// The first page is asked for with cursor "0" and flag "1", a later one with the id of the last
// row held and flag "0". With no rows there is no last id to read, so a next-page request falls
// back to the first page. Needs a signed-in user, because userInfo() is dereferenced.
QString KPPurchasedRecordsViewController::refreshUrlWithPos(int direction) const
{
    const auto info = KPUser::shareInstance().userInfo();
    const bool refresh = direction == 0 || m_recordsData.isEmpty();
    const QString cursor = refresh ? QStringLiteral("0") : m_recordsData.last().id;
    return KPProxyProtocol::phurchasedUrl(info->passport, cursor, QVariant(), refresh ? QStringLiteral("1")
                                                                                        : QStringLiteral("0"),
                                          info->authToken);
}

void KPPurchasedRecordsViewController::sendRequestForRefreshPos(int direction,
                                                               std::function<void(bool, const QString&)> callBack)
{
    // callBack isn't called on this path: the notice and the log-in screen take the place of an
    // error message. The table still has to be told that loading is over.
    if (!KPUser::shareInstance().isLogin()) {
        m_tableView->finishReloading();
        showSignedOut();
        KPRouter::openLogin(this, 0);
        return;
    }
    const bool refresh = direction == 0;
    // The reply can come after the page is closed, so both handlers hold it weakly and return
    // before touching a member.
    QPointer<KPPurchasedRecordsViewController> self(this);
    dataSource()->GET(
        refreshUrlWithPos(direction),
        [self, refresh, callBack](platform::RequestOperation*, const QJsonValue& reply) {
            if (!self)
                return;
            self->hideLoadingView();
            // A request can succeed and its reply still report a failure. The service's text then
            // goes to callBack, and the rows held stay as they are.
            if (!KPAFDataSource::statusIsNormal(reply)) {
                const QString message = KPJson::text(reply.toObject(), QLatin1StringView("statusText"));
                if (callBack)
                    callBack(false, message);
                self->m_tableView->finishReloading();
                return;
            }
            KPPurchasedRecordModel page(reply.toObject().value(QStringLiteral("data")).toObject());
            // A refresh starts the list over. A further page is added only while fewer rows are
            // held than the total, so an extra reply can't grow a list that is already full.
            if (refresh)
                self->m_recordsData = page.contents;
            else if (self->m_recordsData.size() < page.total)
                self->m_recordsData += page.contents;
            self->m_completeOpinionM = page;
            // With a total of 45 and pages of 20, the footer stays after 20 and 40 rows and goes
            // at 45. An empty page ends the paging too; otherwise a total higher than what the
            // service delivers would keep the footer for good.
            const bool more = self->m_recordsData.size() < page.total && !page.contents.isEmpty();
            self->m_tableView->setBFooter(more);
            if (self->m_recordsData.isEmpty())
                self->showEmpty(QStringLiteral("当前无购买记录"));
            else
                self->hideStatusView();
            // Has to follow the change of m_recordsData, since the row count and the cells are
            // read straight from it.
            self->m_tableView->reloadData();
            self->m_tableView->finishReloading();
        },
        [self, callBack](platform::RequestOperation*, const platform::Error& error) {
            if (!self)
                return;
            if (callBack)
                callBack(false, KPError::errorWithError(error).localizedDescription());
            self->m_tableView->finishReloading();
        });
}

// The callback hears failures only, so its flag is ignored and a success needs nothing here. With
// no rows the message becomes a status view whose action pulls again; with rows it is a tip and
// the rows stay.
void KPPurchasedRecordsViewController::tableView_beginToLoadData(KPPulledTableView*, int direction)
{
    QPointer<KPPurchasedRecordsViewController> self(this);
    sendRequestForRefreshPos(direction, [self](bool, const QString& message) {
        if (!self)
            return;
        const QString text = message.isEmpty() ? QString::fromUtf8("加载失败，请稍后重试") : message;
        if (self->m_recordsData.isEmpty()) {
            QPointer<KPPulledTableView> table(self->m_tableView);
            KPStatusView* status = self->statusViewToView(self->m_tableView, QPointF(0, 40),
                                                          platform::Error(QString(), 504), [table] {
                                                              if (table)
                                                                  table->startPullToRefreshWithAnimated(true);
                                                          });
            if (status)
                status->labTitle()->setText(text);
        } else {
            self->showTipMessage(text);
        }
    });
}

int KPPurchasedRecordsViewController::numberOfRowsInSection(platform::TableView*, int)
{
    return int(m_recordsData.size());
}

platform::TableViewCell* KPPurchasedRecordsViewController::cellForRowAtIndexPath(platform::TableView* table,
                                                                                 const platform::IndexPath& indexPath)
{
    auto* cell = qobject_cast<KPPurchasedRecordsTableViewCell*>(table->dequeueReusableCell(kCellIdentifier, indexPath));
    if (!cell)
        cell = new KPPurchasedRecordsTableViewCell(platform::TableViewCell::CellStyle::Default, kCellIdentifier);
    // A row outside the list leaves the cell unfilled instead of reading past the end.
    if (indexPath.row >= 0 && indexPath.row < m_recordsData.size())
        cell->setRecordModel(m_recordsData.at(indexPath.row));
    return cell;
}

// The same 65 as setRowHeight in createTableView; change both together.
double KPPurchasedRecordsViewController::heightForRowAtIndexPath(platform::TableView*, const platform::IndexPath&)
{
    return 65;
}

bool KPPurchasedRecordsViewController::shouldHighlightRowAtIndexPath(platform::TableView*, const platform::IndexPath&)
{
    return false;
}

#include "moc_KPPurchasedRecordsViewController.cpp"
