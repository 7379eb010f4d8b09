/*
 * Runs a list page whose rows, header, footer and paging come from its KPColumnControl, while the
 * controller decides when to load and when to rebuild the table. The first load takes one of two
 * paths: a section id loads from viewDidLoad behind the loading view, any other source waits for
 * viewDidAppear and an animated pull. Both lead to tableView_beginToLoadData, whose reply handler
 * moves the control's new contents into the table. A memory warning off screen drops the table but
 * not the control, so the next viewDidLoad can bind the rows already held to a new table.
 */
#include "catalogue/KPColumnListViewController.h"

#include "catalogue/KPCatalogueCells.h"
#include "catalogue/KPCatalogueReply.h"
#include "catalogue/KPColumnControl.h"
#include "catalogue/KPSectionModel.h"
#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPCatalogueLook.h"
#include "common/KPClassRegistry.h"
#include "common/KPPosterView.h"
#include "common/KPSpecialTopicDetailsModel.h"
#include "service/KPError.h"
#include "service/KPUser.h"
#include "service/KPVariantList.h"
#include "ui/KPStatusView.h"
#include "ui/KPSystemVersion.h"
#include "ui/KPTableViewDataSource.h"

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

KPColumnListViewController::KPColumnListViewController(const QVariant& source, QObject* parent)
    : KPViewController(parent)
    , m_control(std::make_unique<KPColumnControl>(this))
{
    // Runs before bindRowClass, which looks the row class up by its name in KPClassRegistry.
    KPCatalogueCells::registerClasses();
    // The control keeps the source; viewDidLoad and createRightButton later read its kind back
    // through listData instead of storing it here as well.
    m_control->setListData(source);
    if (const auto* section = KPVariantList::as<KPSectionModel>(source))
        setTitle(section->name);
    else if (const auto* topic = KPVariantList::as<KPSpecialTopicModel>(source))
        setTitle(topic->topic_name);
    else
        setTitle(QString());
    // A list named by its id loads at once behind the loading overlay instead.
    if (source.metaType() == QMetaType::fromType<QString>())
        m_isAutoPull = false;
}

KPColumnListViewController::~KPColumnListViewController() = default;

void KPColumnListViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    // The view can be built more than once in the controller's life, so the buttons, the table and
    // its binding are all set up again here rather than in the constructor.
    createLeftButton();
    if (!KPUser::shareInstance().isReviewStage())
        createRightButton();
    createTableView();
    bindDataSource();
    // The flag alone would not do, since viewDidAppear clears it for the other kinds of source
    // too; hence the type check. The data source check keeps a page rebuilt after a memory warning
    // from requesting rows the control already holds.
    if (!m_isAutoPull && m_control->listData().metaType() == QMetaType::fromType<QString>()
        && !m_control->dataSource()) {
        showLoadingView(QString());
        tableView_beginToLoadData(m_tableView, 0);
    }
}

void KPColumnListViewController::createRightButton()
{
    // Only the two topic kinds get the button; for a section or an id the method returns early and
    // m_shareItem stays null, which setShareEnabled tolerates.
    const QVariant& source = m_control->listData();
    const bool details = KPVariantList::is<KPSpecialTopicDetailsModel>(source);
    if (!details && !KPVariantList::is<KPSpecialTopicModel>(source))
        return;
    // The extra width and the right inset cancel out: with e at 9 the button is 27 wide and 9 of
    // that is inset, with e at 0 it is 18 wide without inset. The picture has 18 points either
    // way, but in the first case sits 9 points further from the right edge.
    const double e = KPSystemVersion::compareWith(QStringLiteral("7.0")) > 0 ? 0 : 9;
    auto* button = new platform::Button(platform::Button::Type::Custom);
    button->setFrame(QRectF(0, 0, 18 + e, 19));
    button->setImage(KPCatalogueLook::imageNamed(QStringLiteral("share_btn")), platform::ControlStateNormal);
    button->setImage(KPCatalogueLook::imageNamed(QStringLiteral("share_btn_selected")),
                     platform::ControlStateHighlighted);
    button->setContentEdgeInsets(platform::EdgeInsets{0, 0, 0, e});
    button->setExclusiveTouch(true);
    KPColumnControl* control = m_control.get();
    button->addTarget(platform::ControlEventTouchUpInside, [control](platform::Control*) { control->shareAction(); },
                      this);
    auto* item = new platform::BarButtonItem(button, navigationItem());
    // A rebuilt page of a topic whose page has arrived can share at once.
    item->setEnabled(details);
    navigationItem()->setRightBarButtonItem(item);
    m_shareItem = item;
}

void KPColumnListViewController::setShareEnabled(bool enabled)
{
    if (m_shareItem)
        m_shareItem->setEnabled(enabled);
}

void KPColumnListViewController::createTableView()
{
    // A table that still exists is kept; didReceiveMemoryWarning nulls the pointer so that this
    // check lets a new one be built.
    if (m_tableView)
        return;
    QRectF frame = view()->bounds();
    if (KPSystemVersion::compareWith(QStringLiteral("7.0")) < 0)
        frame.setHeight(frame.height() - 44);
    auto* table = new KPPulledTableView(frame);
    table->setBackgroundColor(QColor());
    table->setOpenInsets(true);
    table->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    view()->addSubview(table);
    // Under the see-through bar the content starts below it, where a finished pull
    // leaves it, also before the first pull and when the table is built again. (The
    // footer comes with the binding: placed now it would take the move for a pull.)
    table->setBFooter(false);
    if (KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0) {
        table->setContentInset(platform::EdgeInsets(64, 0, 0, 0));
        // The offset has to match the inset: at -64 the content's first point lies 64 points below
        // the table's top, exactly where the inset ends.
        table->setContentOffset(QPointF(0, -64));
    }
    m_tableView = table;
}

void KPColumnListViewController::bindRowClass()
{
    // The class name comes from the control and may be unknown before the first reply. In that
    // case nothing is registered and the row height stays as it was; the reply handler calls this
    // method again.
    const std::optional<KPClassRegistry::TableCellClass> rowClass =
        KPClassRegistry::tableCell(m_control->classTypeString());
    if (!rowClass)
        return;
    m_tableView->registerClass(QString::fromLatin1(KPColumnControl::kCellIdentifier), rowClass->make);
    m_tableView->setRowHeight(rowClass->cellHeight);
}

void KPColumnListViewController::bindDataSource()
{
    if (!m_tableView)
        return;
    // Everything is taken from the control's present state, so a rebuilt table gets back the
    // header, footer, paging and rows of the earlier one. Row events go to the control, pull
    // events come to this controller.
    m_tableView->setTableHeaderView(m_control->headerView());
    m_tableView->setTableFooterView(m_control->footerView());
    m_tableView->setBFooter(m_control->isNext());
    m_tableView->setDataSource(m_control->dataSource());
    m_tableView->setDelegate(m_control.get());
    m_tableView->setPulledDelegate(this);
    bindRowClass();
}

void KPColumnListViewController::tableView_beginToLoadData(KPPulledTableView*, int direction)
{
    // The reply can come after the controller is gone, so the handler holds a guarded pointer and
    // checks it before touching any member.
    QPointer<KPColumnListViewController> self(this);
    m_control->sendRequestForRefreshPos(direction, [self](bool success, const platform::Error& error) {
        if (!self)
            return;
        self->hideLoadingView();
        // The table may have been dropped by a memory warning while the request ran. A successful
        // reply then needs no further work here, because the control is asked again when the next
        // table is bound; a failure still shows its message.
        KPPulledTableView* table = self->m_tableView;
        if (success && table) {
            // A list named by its id knows its kind of rows only now.
            self->bindRowClass();
            // Rows, header and footer flag are replaced before reloadData, and the rows are
            // counted after it, so the empty look is judged by the new contents. A list with no
            // rows but with a poster as its header does not count as empty.
            table->setDataSource(self->m_control->dataSource());
            table->setTableHeaderView(self->m_control->headerView());
            table->setBFooter(self->m_control->isNext());
            table->reloadData();
            self->showEmptyLook(table->numberOfRowsInSection(0) == 0
                                && !qobject_cast<KPPosterView*>(table->tableHeaderView()));
        } else if (!success) {
            self->showTipMessage(KPCatalogueReply::messageOf(error));
        }
        // Ends the pull after success and failure alike; without it a failed load would leave the
        // table in its reloading state.
        if (table)
            table->finishReloading();
    });
}

void KPColumnListViewController::showEmptyLook(bool empty)
{
    // Called after every successful load that has a table, so a status view left from an earlier
    // empty reply goes away once rows arrive.
    if (!empty) {
        hideStatusView();
        return;
    }
    QPointer<KPColumnListViewController> self(this);
    KPStatusView* status = statusViewToView(m_tableView, platform::Error(QString::fromLatin1(KPError::kDomain), 6),
                                            [self] {
                                                // Both are checked at the time of the tap, since the
                                                // controller or its table may be gone by then. The
                                                // retry is an ordinary animated pull.
                                                if (self && self->m_tableView)
                                                    self->m_tableView->startPullToRefreshWithAnimated(true);
                                            });
    if (status)
        status->labTitle()->setText(QStringLiteral("这里还没有影片，稍后再来看看吧"));
}

void KPColumnListViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    // Set only when the table was dropped; the flag is cleared first so that one warning leads to
    // one reload.
    if (m_isMemoryWarning) {
        m_isMemoryWarning = false;
        if (m_tableView)
            m_tableView->reloadData();
    }
}

void KPColumnListViewController::viewDidAppear(bool animated)
{
    KPViewController::viewDidAppear(animated);
    // The flag is cleared before the pull starts, so returning to the page later does not load it
    // again. For an id source it is already false.
    if (m_isAutoPull && m_tableView) {
        m_isAutoPull = false;
        m_tableView->startPullToRefreshWithAnimated(true);
    }
}

void KPColumnListViewController::didReceiveMemoryWarning()
{
    // A view that has a window is on screen and keeps its table. The view's own loaded state is
    // asked first because calling view() is only of use when there is one.
    if (isViewLoaded() && !view()->window() && m_tableView) {
        m_isMemoryWarning = true;
        m_tableView->removeFromSuperview();
        m_tableView->deleteLater();
        // deleteLater leaves the object alive for now, so the guarded pointer would not become
        // null by itself in time; createTableView would then keep the old table instead of
        // building one.
        m_tableView = nullptr;
    }
    // The base releases the view; the next appearance builds it again from the
    // control's rows and header, without a request.
    KPViewController::didReceiveMemoryWarning();
}

#include "moc_KPColumnListViewController.cpp"
